#include "dbnavigator.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "ui/datacontrols.h"
#include "ui/messages.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <bit>

namespace kadrix {

namespace {

constexpr int ButtonCount = 10;

int indexOf(DBNavigator::Button b)
{
    return std::countr_zero(unsigned(b));
}

DBNavigator::Button buttonAt(int index)
{
    return DBNavigator::Button(1 << index);
}

const char *objectNames[ButtonCount] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                        "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};

// The buttons' pictures, drawn rather than shipped: a few strokes on 16 x 16.
QIcon buttonIcon(int index, const QColor &ink)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    auto triangle = [&](qreal tipX, qreal baseX) {
        QPainterPath path;
        path.moveTo(baseX, 3);
        path.lineTo(tipX, 8);
        path.lineTo(baseX, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (index) {
    case 0: // first
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(5.5, 12);
        break;
    case 1: // prior
        triangle(4, 11);
        break;
    case 2: // next
        triangle(12, 5);
        break;
    case 3: // last
        triangle(10.5, 4);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case 4: // insert
        p.drawRect(QRectF(3, 7, 10, 2));
        p.drawRect(QRectF(7, 3, 2, 10));
        break;
    case 5: // delete
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case 6: { // edit
        QPainterPath path;
        path.moveTo(3, 12);
        path.lineTo(8, 4);
        path.lineTo(13, 12);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 7: { // post
        QPen pen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(3, 8.5);
        path.lineTo(6.5, 12);
        path.lineTo(13, 4);
        p.drawPath(path);
        break;
    }
    case 8: { // cancel
        QPen pen(QColor(176, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case 9: { // refresh
        QPen pen(ink, 2, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(9, 1.5);
        head.lineTo(13.5, 4.5);
        head.lineTo(9, 7);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    default:
        break;
    }
    p.end();
    return QIcon(pm);
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor ink = palette().color(QPalette::ButtonText);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(objectNames[i]));
        b->setIcon(buttonIcon(i, ink));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(hint(buttonAt(i)));
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(26, 24);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, i] { btnClick(buttonAt(i)); });
        layout->addWidget(b);
        m_buttons[i] = b;
    }
    updateButtons();
}

DBNavigator::~DBNavigator() = default;

QString DBNavigator::hint(Button which)
{
    switch (which) {
    case First:
        return QStringLiteral("Первая запись");
    case Prior:
        return QStringLiteral("Предыдущая запись");
    case Next:
        return QStringLiteral("Следующая запись");
    case Last:
        return QStringLiteral("Последняя запись");
    case Insert:
        return QStringLiteral("Вставить запись");
    case Delete:
        return QStringLiteral("Удалить запись");
    case Edit:
        return QStringLiteral("Редактировать запись");
    case Post:
        return QStringLiteral("Сохранить изменения");
    case Cancel:
        return QStringLiteral("Отменить изменения");
    case Refresh:
        return QStringLiteral("Обновить данные");
    }
    return {};
}

QToolButton *DBNavigator::button(Button which) const
{
    const int i = indexOf(which);
    return i >= 0 && i < ButtonCount ? m_buttons[i] : nullptr;
}

void DBNavigator::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::currentChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(Buttons buttons)
{
    m_visible = buttons;
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.testFlag(buttonAt(i)));
}

void DBNavigator::updateButtons()
{
    bool active = m_dataset && m_dataset->isOpen();
    int row = -1;
    int rows = 0;
    if (active) {
        try {
            rows = m_dataset->viewRowCount();
            row = m_dataset->viewCurrentRow();
        } catch (const std::exception &) {
            active = false;
        }
    }
    const bool canModify = active && !m_dataset->isReadOnly();
    const bool editing = active && m_dataset->isEditing();
    const bool up = active && row > 0;
    const bool down = active && row >= 0 && row < rows - 1;
    m_buttons[indexOf(First)]->setEnabled(up);
    m_buttons[indexOf(Prior)]->setEnabled(up);
    m_buttons[indexOf(Next)]->setEnabled(down);
    m_buttons[indexOf(Last)]->setEnabled(down);
    m_buttons[indexOf(Insert)]->setEnabled(canModify);
    m_buttons[indexOf(Delete)]->setEnabled(canModify && rows > 0);
    m_buttons[indexOf(Edit)]->setEnabled(canModify && !editing && rows > 0);
    m_buttons[indexOf(Post)]->setEnabled(canModify && editing);
    m_buttons[indexOf(Cancel)]->setEnabled(canModify && editing);
    m_buttons[indexOf(Refresh)]->setEnabled(active && !editing);
}

bool DBNavigator::btnClick(Button which)
{
    Dataset *ds = m_dataset;
    if (!ds || !ds->isOpen())
        return false;
    if (beforeAction && !beforeAction(which))
        return false;
    // Moving, inserting and posting store the row as it stands: what the controls still hold
    // goes into it first. Cancel, delete and refresh drop it anyway.
    if (which & (First | Prior | Next | Last | Insert | Post)) {
        if (ds->isEditing() && !DataControls::updateRecord(ds))
            return false;
    }
    bool ok = false;
    switch (which) {
    case First:
        ok = guarded([&] { ds->first(); }, this);
        break;
    case Prior:
        ok = guarded(
            [&] {
                Database::noticeOtherWriters(); // the operator's step shows others' commits
                ds->prior();
            },
            this);
        break;
    case Next:
        ok = guarded(
            [&] {
                Database::noticeOtherWriters();
                ds->next();
            },
            this);
        break;
    case Last:
        ok = guarded([&] { ds->last(); }, this);
        break;
    case Insert:
        ok = guarded(
            [&] {
                DataControls::postTyped(*ds); // an untouched new row is not stored blank
                ds->insert();
            },
            this);
        break;
    case Delete:
        if (m_confirmDelete && !Messages::confirm(QStringLiteral("Удалить запись?"), this))
            return false;
        ok = guarded(
            [&] {
                if (ds->state() == Dataset::State::Insert) {
                    ds->cancel();
                    return;
                }
                if (ds->isEditing())
                    ds->cancel();
                ds->remove();
            },
            this);
        break;
    case Edit:
        ok = guarded([&] { ds->edit(); }, this);
        break;
    case Post:
        ok = guarded([&] { DataControls::postTyped(*ds); }, this);
        break;
    case Cancel:
        ok = guarded([&] { ds->cancel(); }, this);
        break;
    case Refresh:
        ok = guarded([&] { ds->refresh(); }, this);
        break;
    }
    updateButtons();
    if (ok)
        emit clicked(which);
    return ok;
}

} // namespace kadrix
