#include "dblookupcombobox.h"

#include "core/engine/dataset.h"
#include "ui/messages.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kadrix {

// The list dataset's rows as a model: the count is read when the list changes, the texts
// only for the rows a view asks for.
class LookupListModel : public QAbstractListModel
{
public:
    explicit LookupListModel(QObject *parent) : QAbstractListModel(parent) {}

    void setSource(Dataset *list, const QString &listField, const QString &descriptionField)
    {
        beginResetModel();
        m_list = list;
        m_listField = listField;
        m_descriptionField = descriptionField;
        m_count = 0;
        if (m_list && m_list->isOpen()) {
            try {
                m_count = m_list->viewRowCount();
            } catch (const std::exception &) {
                m_count = 0;
            }
        }
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_count;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != ListTextRole) || !index.isValid() || !m_list ||
            !m_list->isOpen())
            return {};
        try {
            const Field *f = m_list->findField(m_listField);
            QString text = f ? m_list->displayTextAt(index.row(), f) : QString();
            const Field *d =
                m_descriptionField.isEmpty() ? nullptr : m_list->findField(m_descriptionField);
            if (role == Qt::DisplayRole && d) {
                const QString description = m_list->displayTextAt(index.row(), d);
                if (!description.isEmpty())
                    text += QStringLiteral("  ") + description;
            }
            return text;
        } catch (const std::exception &) {
            return {};
        }
    }

    static constexpr int ListTextRole = Qt::UserRole + 1; // the list field alone

private:
    QPointer<Dataset> m_list;
    QString m_listField;
    QString m_descriptionField;
    int m_count = 0;
};

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_model(new LookupListModel(this))
{
    setEditable(false);
    setModel(m_model);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    if (auto *lv = qobject_cast<QListView *>(view()))
        lv->setUniformItemSizes(true);
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::onActivated);
}

DBLookupComboBox::~DBLookupComboBox() = default;

void DBLookupComboBox::setListSource(Dataset *list)
{
    if (m_list == list)
        return;
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    if (list) {
        connect(list, &Dataset::rowsChanged, this, &DBLookupComboBox::listChanged);
        connect(list, &Dataset::stateChanged, this, [this] {
            // Opening and closing change the rows; edits of a list row do not.
            if (!m_list->isEditing())
                listChanged();
        });
        connect(list, &QObject::destroyed, this, [this] { m_model->setSource(nullptr, {}, {}); });
    }
    listChanged();
}

void DBLookupComboBox::setKeyField(const QString &fieldName)
{
    m_keyField = fieldName;
    reload();
}

void DBLookupComboBox::setListField(const QString &fieldName)
{
    m_listField = fieldName;
    listChanged();
}

void DBLookupComboBox::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    bindDataControl(dataset);
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DBLookupComboBox::reload);
        connect(dataset, &Dataset::currentChanged, this, &DBLookupComboBox::reload);
        connect(dataset, &Dataset::stateChanged, this, &DBLookupComboBox::reload);
        connect(dataset, &Dataset::fieldChanged, this, [this](Field *f) {
            if (!f || f == field())
                reload();
        });
        connect(dataset, &QObject::destroyed, this, [this] { bindDataControl(nullptr); });
    }
    reload();
}

void DBLookupComboBox::setDataField(const QString &fieldName)
{
    m_dataField = fieldName;
    reload();
}

Field *DBLookupComboBox::field() const
{
    if (!m_dataset || !m_dataset->isOpen() || m_dataField.isEmpty())
        return nullptr;
    return m_dataset->findField(m_dataField);
}

bool DBLookupComboBox::isDataReadOnly() const
{
    if (m_screenReadOnly)
        return true;
    if (!m_dataset)
        return false; // unbound: the key is the control's own
    const Field *f = field();
    return !f || f->readOnly() || m_dataset->isReadOnly();
}

QVariant DBLookupComboBox::keyValue() const
{
    if (m_dataset) {
        const Field *f = field();
        return f ? f->value() : QVariant();
    }
    return m_key;
}

void DBLookupComboBox::setKeyValue(const QVariant &key)
{
    if (!m_dataset) {
        m_key = key;
        reload();
        return;
    }
    Field *f = field();
    if (!f)
        return;
    if (!m_dataset->isEditing() && !guarded([&] { m_dataset->edit(); }, this)) {
        reload();
        return;
    }
    guarded([&] { f->setValue(key); }, this);
    reload();
}

void DBLookupComboBox::setDescriptionField(const QString &fieldName)
{
    m_descriptionField = fieldName;
    listChanged();
}

void DBLookupComboBox::paintEvent(QPaintEvent *event)
{
    if (m_descriptionField.isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    // Closed, the box shows the list field only: the description is for choosing.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (currentIndex() >= 0)
        option.currentText = itemData(currentIndex(), LookupListModel::ListTextRole).toString();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DBLookupComboBox::listChanged()
{
    m_model->setSource(m_list, m_listField, m_descriptionField);
    reload();
}

void DBLookupComboBox::reload()
{
    if (m_syncing)
        return;
    m_syncing = true;
    int row = -1;
    const QVariant key = keyValue();
    if (key.isValid() && !key.isNull() && m_list && m_list->isOpen() && !m_keyField.isEmpty()) {
        try {
            // Text keys (a client type code) are matched without regard to letter case.
            const Field *listKey = m_list->findField(m_keyField);
            const LocateOptions options = listKey && listKey->type() == FieldType::Alpha
                                              ? LocateOptions(LocateOption::CaseInsensitive)
                                              : LocateOptions();
            if (m_list->locate(m_keyField, key, options))
                row = m_list->viewCurrentRow();
        } catch (const std::exception &) {
            row = -1;
        }
    }
    if (row >= m_model->rowCount())
        row = -1;
    setCurrentIndex(row);
    m_syncing = false;
}

bool DBLookupComboBox::choose(int row)
{
    if (!m_list || !m_list->isOpen() || row < 0 || isDataReadOnly()) {
        reload();
        return false;
    }
    QVariant key;
    const bool found = guarded(
        [&] {
            m_list->setRecNo(row);
            key = m_list->fieldByName(m_keyField)->value();
        },
        this);
    if (!found) {
        reload();
        return false;
    }
    if (!m_dataset) {
        m_key = key;
    } else {
        Field *f = field();
        if (!f) {
            reload();
            return false;
        }
        if (!m_dataset->isEditing() && !guarded([&] { m_dataset->edit(); }, this)) {
            reload();
            return false;
        }
        if (!guarded([&] { f->setValue(key); }, this)) {
            reload();
            return false;
        }
    }
    reload();
    emit selected();
    return true;
}

void DBLookupComboBox::onActivated(int row)
{
    if (m_syncing)
        return;
    m_search.clear();
    choose(row);
}

bool DBLookupComboBox::search(const QString &text, bool inPopup)
{
    if (!m_list || !m_list->isOpen() || m_listField.isEmpty())
        return false;
    bool found = false;
    int row = -1;
    try {
        found = m_list->locate(m_listField, text,
                               LocateOption::CaseInsensitive | LocateOption::PartialKey);
        if (found)
            row = m_list->viewCurrentRow();
    } catch (const std::exception &) {
        found = false;
    }
    if (!found || row < 0) {
        if (!inPopup)
            reload(); // the failed search moved nothing the operator should see
        return false;
    }
    if (inPopup) {
        view()->setCurrentIndex(m_model->index(row, 0));
        view()->scrollTo(m_model->index(row, 0));
        return true;
    }
    return choose(row);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const auto mods = event->modifiers();
    // A space starts the list when nothing is being searched (the combo box's own key).
    const bool opensList = text == QLatin1String(" ") && m_search.isEmpty();
    if (!isDataReadOnly() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() &&
        text.at(0).isPrint() && !opensList) {
        if (m_typed.isEmpty())
            m_keyBefore = keyValue();
        m_typed += text;
        const QString wanted = m_search + text;
        if (search(wanted, false))
            m_search = wanted;
        else
            QApplication::beep();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_enterPicksKey && !m_typed.isEmpty() && !(view() && view()->isVisible())) {
            const QString typed = m_typed;
            if (!pickTyped())
                emit unknownKey(typed);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Backspace:
        m_typed.chop(1);
        if (!m_search.isEmpty()) {
            m_search.chop(1);
            if (!m_search.isEmpty())
                search(m_search, false);
        }
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
    case Qt::Key_Space:
        if (isDataReadOnly()) {
            event->accept();
            return;
        }
        m_search.clear();
        m_typed.clear();
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
}

bool DBLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const QString text = ke->text();
        if (!(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() &&
            text.at(0).isPrint()) {
            const QString wanted = m_search + text;
            if (search(wanted, true))
                m_search = wanted;
            else
                QApplication::beep();
            return true;
        }
        if (ke->key() == Qt::Key_Backspace) {
            if (!m_search.isEmpty()) {
                m_search.chop(1);
                if (!m_search.isEmpty())
                    search(m_search, true);
            }
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void DBLookupComboBox::showPopup()
{
    if (isDataReadOnly())
        return;
    m_search.clear();
    if (!m_descriptionField.isEmpty()) {
        // Wide enough for a code and its name, whatever the width of the box itself.
        const Field *d = m_list ? m_list->findField(m_descriptionField) : nullptr;
        const int chars = 14 + (d && d->size() > 0 ? qMin(d->size(), 60) : 30);
        view()->setMinimumWidth(qMax(width(), fontMetrics().averageCharWidth() * chars));
    }
    QComboBox::showPopup();
}

void DBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_search.clear();
    // A search in the list may have moved the list's cursor without a pick: show the key's row
    // again once a pick, if any, has been stored (the combo box reports it after closing).
    QMetaObject::invokeMethod(this, &DBLookupComboBox::reload, Qt::QueuedConnection);
}

bool DBLookupComboBox::pickTyped()
{
    const QString typed = m_typed;
    m_typed.clear();
    m_search.clear();
    if (typed.isEmpty() || !m_list || !m_list->isOpen() || m_keyField.isEmpty())
        return false;
    int row = -1;
    try {
        if (m_list->locate(m_keyField, typed, LocateOption::CaseInsensitive))
            row = m_list->viewCurrentRow();
    } catch (const std::exception &) {
        row = -1;
    }
    if (row >= 0 && choose(row))
        return true;
    // The search picked rows on the way: the key before the typing comes back.
    if (keyValue() != m_keyBefore) {
        if (m_dataset) {
            if (Field *f = field(); f && m_dataset->isEditing())
                guarded([&] { f->setValue(m_keyBefore); }, this);
        } else {
            m_key = m_keyBefore;
        }
    }
    reload();
    return false;
}

void DBLookupComboBox::focusInEvent(QFocusEvent *event)
{
    m_typed.clear();
    m_search.clear();
    QComboBox::focusInEvent(event);
}

void DBLookupComboBox::focusOutEvent(QFocusEvent *event)
{
    m_search.clear();
    QComboBox::focusOutEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (isDataReadOnly()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace kadrix
