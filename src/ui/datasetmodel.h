#pragma once

#include "core/engine/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace kadrix {

// A dataset as an item model: one row per row a grid shows (the stored rows under the filter,
// plus the row being inserted), one column per field.
//
// The row count is the dataset's own figure for a grid (viewRowCount(): exact for a table of
// ordinary size, an estimate far into a long one, what has been read plus a screenful for a
// query), and each cell is read through the dataset's value and display readers, which fetch
// the rows around it a block at a time and keep only a few blocks: a view that asks only for
// the rows on screen costs the same at a million rows as at a hundred.
//
// The model follows the dataset: rows it inserts or deletes, a post, a refresh and what other
// writers committed (as the dataset notices them) change the row count by rows inserted or
// removed at the end and every row's data; opening and closing reset the model. A failing
// read shows as an empty cell (or no rows); the model never throws.
//
// Roles: DisplayRole the field's display text, EditRole its value, TextAlignmentRole numbers to
// the right and logical values centred. Columns are the fields named, or, when none are, every
// visible field in stored order (found again each time the dataset opens).
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    ~DatasetModel() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    // The fields shown, in order, and their titles (an empty title: the field's display label).
    void setColumns(const QStringList &fieldNames, const QStringList &titles = {});
    const QStringList &columnFields() const { return m_fields; }
    // The field of a column; nullptr while the dataset is closed or has no such field.
    Field *field(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Reads the row count again and tells the views of any change; for a view that knows the
    // dataset may have learnt of other writers without telling (a scroll of a table).
    void reread();
    // Tells the views that the look of every cell may have changed (columns kept).
    void repaintAll();

protected:
    // The column's title as a view shows it.
    virtual QString title(int column) const;
    // The rows to show, read from the dataset (0 when it is closed or its source fails).
    virtual int readCount() const;

private:
    void resetAll();
    void onRowsChanged();
    void onStateChanged();
    void onCurrentChanged();
    void onFieldChanged();
    void rowChanged(int row);

    QPointer<Dataset> m_dataset;
    QStringList m_fields;
    QStringList m_titles;
    bool m_autoColumns = true;
    QStringList m_shown; // the field names of the columns now shown
    int m_rows = 0;
    int m_current = -1; // the current row as last told
    bool m_wasOpen = false;
};

} // namespace kadrix
