/*
 * Presents the rows of a dBase file through the Dataset interface without changing the file.
 * Opening reads the header through DbfFile and turns its columns into data fields; after that the
 * source methods fetch one row at a time by position, and a row's id is simply that position. The
 * last row fetched lives in m_row, which the methods share, so a pointer from sourceRow() holds
 * until the next fetch or locate. Filters are refused.
 */
#include "dbftable.h"

#include "core/dbf/dbffile.h"
#include "core/error.h"

namespace kadrix {

namespace {

FieldType fieldTypeOf(const DbfField &f)
{
    switch (f.type) {
    case 'N':
    case 'F':
        return FieldType::Number;
    case 'L':
        return FieldType::Logical;
    case 'D':
        return FieldType::Date;
    default:
        return FieldType::Alpha;
    }
}

} // namespace

DbfTable::DbfTable(QObject *parent) : Dataset(parent) {}

DbfTable::~DbfTable() = default;

void DbfTable::setTableName(const QString &path)
{
    if (isOpen())
        throw Error("Cannot perform this operation on an open dataset");
    // Fields built from the former file must go with its path; setting the same path again keeps
    // them.
    if (path != m_path) {
        m_path = path;
        clearFields();
    }
}

void DbfTable::doOpen()
{
    if (m_path.isEmpty())
        throw Error("Unknown TableName or LDName");
    // Opened into a local pointer first: if the constructor throws, the fields and m_file are
    // still untouched.
    auto file = std::make_unique<DbfFile>(m_path);
    clearFields();
    for (const DbfField &f : file->fields())
        addDataField(f.name, fieldTypeOf(f), f.type == 'C' ? f.width : 0);
    m_file = std::move(file);
}

void DbfTable::doClose()
{
    m_file.reset();
}

qint64 DbfTable::sourceCount()
{
    return m_file ? m_file->rowCount() : 0;
}

const Dataset::Row *DbfTable::sourceRow(qint64 pos)
{
    if (!m_file || pos < 0 || pos >= m_file->rowCount())
        return nullptr;
    Row r;
    r.id = pos;
    const int n = int(m_file->fields().size());
    r.values.resize(n);
    for (int i = 0; i < n; ++i) {
        const QVariant v = m_file->value(int(pos), i);
        // Columns of other type letters are shown as text too, so their values are turned into
        // QString; a blank stays an invalid QVariant.
        r.values[i] = fieldTypeOf(m_file->fields()[i]) == FieldType::Alpha && v.isValid()
                          ? QVariant(v.toString())
                          : v;
    }
    m_row = std::move(r);
    return &m_row;
}

qint64 DbfTable::sourcePosition(const Row &row)
{
    return m_file && row.id < m_file->rowCount() ? row.id : -1;
}

bool DbfTable::sourceLocate(const QStringList &fields, const QVariantList &values,
                            LocateOptions options, Row &found)
{
    QVector<int> idx;
    for (const QString &f : fields)
        idx << fieldByName(f)->index();
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Scans from the first row and compares as text; sourceRow() overwrites m_row on the way,
    // hence the copy into found.
    for (qint64 pos = 0; pos < sourceCount(); ++pos) {
        const Row *r = sourceRow(pos);
        bool match = true;
        for (int i = 0; i < idx.size() && match; ++i) {
            const QString have = r->values.value(idx[i]).toString();
            const QString want = values.value(i).toString();
            match = options.testFlag(LocateOption::PartialKey) ? have.startsWith(want, cs)
                                                               : have.compare(want, cs) == 0;
        }
        if (match) {
            found = *r;
            return true;
        }
    }
    return false;
}

void DbfTable::sourceInvalidate() {}

void DbfTable::sourceFilterChanged()
{
    if (filtered() && !filter().isEmpty())
        throw Error("A dBase file shown as it is takes no filter");
}

} // namespace kadrix
