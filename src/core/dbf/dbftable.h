#pragma once

#include "core/engine/dataset.h"

#include <memory>

namespace kadrix {

class DbfFile;

// A dBase file shown as it is: a read-only dataset over its live rows, in file order, with
// one field per column (text, number, logical or date as the column's type says). The file is
// opened on open() and read a screenful at a time; a broken file raises Error naming it, and
// the dataset stays closed. Filters are not supported on it.
class DbfTable : public Dataset
{
    Q_OBJECT
public:
    explicit DbfTable(QObject *parent = nullptr);
    ~DbfTable() override;

    // The file's full path; the table must be closed to change it.
    void setTableName(const QString &path);
    const QString &tableName() const { return m_path; }
    bool isReadOnly() const override { return true; }

protected:
    void doOpen() override;
    void doClose() override;
    qint64 sourceCount() override;
    const Row *sourceRow(qint64 pos) override;
    qint64 sourcePosition(const Row &row) override;
    bool sourceLocate(const QStringList &fields, const QVariantList &values, LocateOptions options,
                      Row &found) override;
    void sourceInvalidate() override;
    void sourceFilterChanged() override;

private:
    QString m_path;
    std::unique_ptr<DbfFile> m_file;
    Row m_row; // the row last read
};

} // namespace kadrix
