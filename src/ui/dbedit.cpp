#include "dbedit.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/report/reportexpression.h"
#include "ui/displayformat.h"
#include "ui/messages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace kadrix {

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    applyReadOnly();
}

DBEdit::DBEdit(Dataset *dataset, const QString &fieldName, QWidget *parent) : DBEdit(parent)
{
    m_fieldName = fieldName;
    setDataset(dataset);
}

DBEdit::~DBEdit() = default;

void DBEdit::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    bindDataControl(dataset);
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DBEdit::reload);
        connect(dataset, &Dataset::currentChanged, this, &DBEdit::reload);
        connect(dataset, &Dataset::stateChanged, this, [this] {
            // Post and cancel end the edit; a text typed and not written is gone with it.
            if (!m_dataset->isEditing())
                m_dirty = false;
            if (!m_dirty)
                reload();
            applyReadOnly();
        });
        connect(dataset, &Dataset::fieldChanged, this, &DBEdit::onFieldChanged);
        // Only forget it: the dataset may be going with the window this edit is on.
        connect(dataset, &QObject::destroyed, this, [this] {
            bindDataControl(nullptr);
            m_dirty = false;
        });
    }
    reload();
}

void DBEdit::setDataField(const QString &fieldName)
{
    m_fieldName = fieldName;
    m_dirty = false;
    reload();
}

Field *DBEdit::field() const
{
    if (!m_dataset || !m_dataset->isOpen() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataset->findField(m_fieldName);
}

void DBEdit::setDisplayFormat(const QString &mask)
{
    m_mask = mask;
    if (!m_dirty)
        reload();
}

void DBEdit::setDataReadOnly(bool readOnly)
{
    m_screenReadOnly = readOnly;
    applyReadOnly();
}

void DBEdit::applyReadOnly()
{
    const Field *f = field();
    const bool ro = m_screenReadOnly || !f || f->readOnly() || f->kind() != Field::Kind::Data ||
                    m_dataset->isReadOnly();
    setReadOnly(ro);
}

QString DBEdit::shownText() const
{
    const Field *f = field();
    if (!f)
        return {};
    try {
        if (hasFocus() && !isReadOnly())
            return editorText(f, m_mask);
        if (!m_mask.isEmpty() && !f->isNull() &&
            (f->type() == FieldType::Number || f->type() == FieldType::Integer) && !f->onGetText)
            return formatNumberMask(f->asFloat(), m_mask);
        return f->displayText();
    } catch (const std::exception &) {
        return {};
    }
}

void DBEdit::reload()
{
    if (m_busy)
        return;
    m_dirty = false;
    m_loading = true;
    // A text field takes no more characters than it stores, so nothing typed is cut off
    // silently on the way in. Texts drawn by the screen (onGetText) are not limited.
    const Field *f = field();
    const bool limited =
        f && f->type() == FieldType::Alpha && f->size() > 0 && !f->onGetText && m_mask.isEmpty();
    setMaxLength(limited ? f->size() : 32767);
    const QString text = shownText();
    if (text != this->text())
        setText(text);
    m_loading = false;
    applyReadOnly();
}

void DBEdit::onFieldChanged(Field *changed)
{
    if (!m_dirty && (!changed || changed == field() || field() == nullptr ||
                     field()->kind() != Field::Kind::Data))
        reload();
}

void DBEdit::onTextEdited()
{
    if (m_loading || isReadOnly())
        return;
    if (m_dirty)
        return;
    Field *f = field();
    if (!f)
        return;
    if (!m_dataset->isEditing()) {
        m_busy = true;
        const QString typed = text();
        const int cursor = cursorPosition();
        const bool ok = guarded([&] { m_dataset->edit(); }, this);
        m_busy = false;
        if (!ok) {
            reload();
            return;
        }
        // Going into edit re-reads the row; keep what the operator is typing.
        m_loading = true;
        setText(typed);
        setCursorPosition(cursor);
        m_loading = false;
    }
    m_dirty = true;
}

bool DBEdit::updateRecord()
{
    if (!m_dirty)
        return true;
    Field *f = field();
    if (!f || !m_dataset->isEditing()) {
        m_dirty = false;
        return true;
    }
    const QString typed = text();
    if (m_refusalFresh && typed == m_refusedText) {
        // Refused a moment ago in the same gesture (leaving for a button that posts): the
        // operator has just read the message.
        setFocus(Qt::OtherFocusReason);
        return false;
    }
    m_busy = true;
    const bool ok = guarded([&] { f->setEditText(typed); }, this);
    m_busy = false;
    if (!ok) {
        m_refusalFresh = true;
        m_refusedText = typed;
        QMetaObject::invokeMethod(
            this, [this] { m_refusalFresh = false; }, Qt::QueuedConnection);
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return false;
    }
    m_dirty = false;
    return true;
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_dirty && !m_busy) {
        reload();
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            selectAll();
    }
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_busy || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (!updateRecord())
        return;
    reload();
    emit exited();
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!updateRecord()) {
            event->accept(); // a refused text keeps Enter from pressing a default button
            return;
        }
        reload();
        // Enter is still the window's too (a default button, a screen's own handling).
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        if (m_dirty) {
            reload();
            selectAll();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kadrix
