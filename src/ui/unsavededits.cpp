#include "unsavededits.h"

#include "core/engine/dataset.h"
#include "ui/datacontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace kadrix {

UnsavedEdits::UnsavedEdits(QDialog *screen, QList<Dataset *> datasets)
    : QObject(screen), m_screen(screen)
{
    for (Dataset *ds : datasets)
        m_datasets.append(ds);
    qApp->installEventFilter(this);
}

UnsavedEdits::~UnsavedEdits()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool UnsavedEdits::hasTyping() const
{
    if (typing)
        return typing();
    for (const QPointer<Dataset> &ds : m_datasets)
        if (DataControls::hasTyping(ds))
            return true;
    return false;
}

bool UnsavedEdits::saveAll()
{
    if (save)
        return save();
    for (const QPointer<Dataset> &ds : m_datasets) {
        if (!ds || !ds->isOpen() || !ds->isEditing())
            continue;
        if (!DataControls::updateRecord(ds))
            return false;
        if (!guarded([&] { DataControls::postTyped(*ds); }, m_screen))
            return false; // the row stays in edit for correction
    }
    return true;
}

bool UnsavedEdits::mayClose()
{
    if (m_asking || !m_screen->isVisible() || !hasTyping())
        return true;
    m_asking = true;
    const Messages::Answer answer = Messages::ask(QStringLiteral("Сохранить изменения?"), m_screen);
    m_asking = false;
    switch (answer) {
    case Messages::Answer::Yes:
        return saveAll();
    case Messages::Answer::No:
        return true;
    case Messages::Answer::Cancel:
        break;
    }
    return false;
}

bool UnsavedEdits::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_asking || !m_screen->isVisible())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != m_screen || QApplication::activeModalWidget() != m_screen)
        return false;
    if (!hasTyping())
        return false;   // Escape does what it does: a grid leaves an untouched row, a dialog closes
    m_screen->reject(); // asks through the screen's own way out
    return true;
}

void startNewRowsInFirstColumn(DBGrid *grid)
{
    Dataset *ds = grid->dataset();
    if (!ds)
        return;
    // The grid has read the new state before this runs (it connected first), so the cell
    // moves on the new row.
    QObject::connect(ds, &Dataset::stateChanged, grid, [grid, ds] {
        if (ds->state() != Dataset::State::Insert || ds->isModified() || grid->isEditorOpen())
            return;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->column(c)->visible()) {
                grid->setSelectedIndex(c);
                return;
            }
        }
    });
}

} // namespace kadrix
