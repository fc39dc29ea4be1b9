/*
 * Answers a view from a cached row count, current row and list of column names, while cell values
 * are read from the dataset on demand. Changes take one of three ways: a reset when the dataset,
 * its columns or its open state change, a count adjusted at the end and followed by a full
 * repaint, or a repaint of single rows. The cached count changes only between the matching begin
 * and end calls, because views rely on being told before and after.
 */
#include "datasetmodel.h"

#include <exception>

namespace kadrix {

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    // Drops all connections from the old dataset to this model, the destroyed handler included, so
    // its later end cannot empty a model that shows another one.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DatasetModel::onRowsChanged);
        connect(dataset, &Dataset::stateChanged, this, &DatasetModel::onStateChanged);
        connect(dataset, &Dataset::currentChanged, this, &DatasetModel::onCurrentChanged);
        connect(dataset, &Dataset::fieldChanged, this, &DatasetModel::onFieldChanged);
        // The dataset may go with the window before the view does: the view then shows nothing.
        connect(dataset, &QObject::destroyed, this, [this] {
            // The QPointer already reads null when destroyed is emitted, so only the cached
            // figures are cleared and the dataset is not asked anything.
            beginResetModel();
            m_rows = 0;
            m_current = -1;
            m_shown.clear();
            endResetModel();
        });
    }
    resetAll();
}

void DatasetModel::setColumns(const QStringList &fieldNames, const QStringList &titles)
{
    m_fields = fieldNames;
    m_titles = titles;
    m_autoColumns = fieldNames.isEmpty();
    resetAll();
}

Field *DatasetModel::field(int column) const
{
    // Columns are kept as names and looked up on each call, so no Field pointer outlives a close
    // and reopen.
    if (!m_dataset || !m_dataset->isOpen() || column < 0 || column >= m_shown.size())
        return nullptr;
    return m_dataset->findField(m_shown[column]);
}

int DatasetModel::readCount() const
{
    if (!m_dataset || !m_dataset->isOpen())
        return 0;
    try {
        // A negative count is taken as 0, since the row ranges told to views are worked out from
        // this figure.
        return std::max(0, m_dataset->viewRowCount());
    } catch (const std::exception &) {
        // A failing source shows no rows; the engine tells whoever moved it.
        return 0;
    }
}

void DatasetModel::resetAll()
{
    beginResetModel();
    m_shown.clear();
    m_wasOpen = m_dataset && m_dataset->isOpen();
    if (m_autoColumns) {
        // A closed dataset gives no automatic columns, while columns named by setColumns() stay,
        // headers included.
        if (m_wasOpen)
            for (const Field *f : m_dataset->fields())
                if (f->visible())
                    m_shown << f->name();
    } else {
        m_shown = m_fields;
    }
    m_rows = readCount();
    m_current = -1;
    if (m_wasOpen) {
        try {
            m_current = m_dataset->viewCurrentRow();
        } catch (const std::exception &) {
        }
    }
    endResetModel();
}

void DatasetModel::reread()
{
    if (!m_dataset)
        return;
    const int rows = readCount();
    // Going from 10 rows to 13 announces rows 10 to 12 as new; going from 10 to 7 announces 7 to 9
    // as removed. The real change may lie in the middle, which is why every cell is repainted
    // afterwards, also when the count is the same.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    repaintAll();
}

void DatasetModel::repaintAll()
{
    // Without a row or a column the corner indexes would be invalid, so nothing is sent.
    if (m_rows > 0 && !m_shown.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_shown.size()) - 1));
}

void DatasetModel::onRowsChanged()
{
    reread();
}

void DatasetModel::onStateChanged()
{
    const bool open = m_dataset && m_dataset->isOpen();
    if (open != m_wasOpen) {
        // Opened or closed: the fields (and so the columns) may be others.
        resetAll();
        return;
    }
    // A row being inserted comes and goes with the state.
    reread();
}

void DatasetModel::rowChanged(int row)
{
    // Takes the -1 that stands for no current row, and rows beyond the cached count, without
    // telling the views anything.
    if (row >= 0 && row < m_rows && !m_shown.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_shown.size()) - 1));
}

void DatasetModel::onCurrentChanged()
{
    // The current row is read from the cursor's fields, the others from the rows read: both
    // the row left and the row reached may show other values now.
    const int before = m_current;
    m_current = -1;
    if (m_dataset && m_dataset->isOpen()) {
        try {
            m_current = m_dataset->viewCurrentRow();
        } catch (const std::exception &) {
        }
    }
    // A move can also change the count, for instance when an estimate is corrected. reread() then
    // repaints everything, so the two single rows need no signal of their own.
    if (readCount() != m_rows) {
        reread();
        return;
    }
    // Moving from row 4 to row 5 repaints both; when the row number is the same, it is repainted
    // once.
    rowChanged(before);
    if (m_current != before)
        rowChanged(m_current);
}

void DatasetModel::onFieldChanged()
{
    rowChanged(m_current);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_shown.size())
        return {};
    const Field *f = field(index.column());
    if (!f)
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
            // Exceptions from the readers end in the catch below as an empty cell, because a view
            // calls this while painting.
            return m_dataset->displayTextAt(index.row(), f);
        case Qt::EditRole:
            return m_dataset->valueAt(index.row(), f);
        case Qt::TextAlignmentRole:
            if (f->type() == FieldType::Integer || f->type() == FieldType::Number)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            if (f->type() == FieldType::Logical)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
        }
    } catch (const std::exception &) {
        return {};
    }
}

QString DatasetModel::title(int column) const
{
    // The title given comes first, then the field's label, then the bare field name, which is what
    // a named column shows while the dataset is closed. The column must not be negative;
    // headerData() has checked that.
    if (column < m_titles.size() && !m_titles[column].isEmpty())
        return m_titles[column];
    if (const Field *f = field(column))
        return f->displayLabel();
    return m_shown.value(column);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_shown.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field *f = field(index.column());
    // A field is found only in an open dataset, so m_dataset can be used here without a test of
    // its own.
    if (f && f->kind() == Field::Kind::Data && !f->readOnly() && !m_dataset->isReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace kadrix
