#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace kadrix {

// One column of a dBase table: its name (at most 10 characters), its dBase type letter
// ('C' text, 'N' and 'F' numbers, 'L' logical, 'D' date; other letters are read as text),
// width in bytes and decimals.
struct DbfField
{
    QString name;
    char type = 'C';
    int width = 10;
    int decimals = 0;
};

// The language-driver marks this program reads and writes. A file declaring none is read as
// ANSI Cyrillic: the accounting system on the other side is Russian.
constexpr quint8 DbfAnsiCyrillic = 0xC9; // Windows code page 1251
constexpr quint8 DbfDosCyrillic = 0x65;  // DOS code page 866

// A dBase (III and later) table file of the accounting system, read and written through
// shapelib.
//
// Reading: open() checks the whole header against the file before any row is read (file
// and header lengths, field descriptors, record length, record count), so a broken,
// truncated or foreign file raises Error naming the file instead of being misread. Rows
// marked deleted are skipped: rowCount() and the row numbers count live rows only. Text is
// decoded in the code page the file declares.
class DbfFile
{
public:
    // Raises Error "Файл ...: ..." when the file cannot be opened or is not a dBase table.
    explicit DbfFile(const QString &path);
    ~DbfFile();
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    const QString &path() const { return m_path; }
    const QVector<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // any letter case; -1 when absent
    int rowCount() const { return int(m_live.size()); }
    quint8 languageDriver() const { return m_ldid; }
    quint8 version() const { return m_version; } // the header's first byte (0x03: dBase III)

    // The value of a live row (0-based) as the column's type gives it: QString for text
    // (trailing blanks cut), double for numbers, bool for logical, QDate for dates; an invalid
    // QVariant for a blank value. Raises Error naming the file, row (1-based) and column for
    // a value its type cannot hold or a row that cannot be read.
    QVariant value(int row, int field) const;
    // The value's text as stored, decoded and trimmed; "" for a blank value.
    QString text(int row, int field) const;

    // Declares the language driver in the file's header, in place (the one byte that names
    // it), after checking that the file is a dBase table (a foreign file raises Error and is
    // not touched). Raises Error "Unknown TableName or LDName" for an empty path; a name with
    // the extension .DB (any case) is one of the program's own tables, whose text is Unicode:
    // nothing changes.
    static void setLanguageDriver(const QString &path, quint8 ldid);

    // A value to write: text, a number, a logical value, a date, or null (invalid QVariant).
    using Row = QVector<QVariant>;

    // Writes a whole table: the columns of the given template file (the accounting side's,
    // with its types, widths and language driver), then the rows, by column position, each
    // value converted to the column's type. A value that does not fit its column (text longer
    // than the width, a number with more decimals or digits than it holds) raises Error naming
    // the file, row and column: nothing is ever cut. A template this writer cannot write
    // faithfully (another dBase variant than III, such as Visual FoxPro, or a column type
    // other than C, N, F, L, D) is refused before anything is written.
    //
    // The table is built in a temporary file beside the target (a symlinked target: beside the
    // file it links to, which is written through the link) and renamed into place only when
    // complete, with the permissions and owner of the file it replaces (or the template's), so
    // a failure leaves the previous file as it was. Temporary files left by a run that was
    // killed are removed by the next write into the folder. Returns the rows written.
    static int writeLike(const QString &templatePath, const QString &target,
                         const std::function<bool(Row &)> &nextRow);

    // Several tables written as one (each as writeLike): all are built first, then put in
    // place one after the other; when one cannot be put in place, those already placed get
    // their previous contents back. Either every target holds its new contents or none does.
    struct TableWrite
    {
        QString templatePath;
        QString target;
        std::function<bool(Row &)> nextRow;
    };
    static QVector<int> writeTogether(const QVector<TableWrite> &tables);
    // Writes a new empty table with these columns and the ANSI Cyrillic mark, whole or not
    // at all (as writeLike).
    static void create(const QString &target, const QVector<DbfField> &fields);

private:
    struct Impl;
    QString rowError(int row, int field, const QString &what) const;
    QString m_path;
    QVector<DbfField> m_fields;
    QVector<int> m_live; // record numbers of the rows not marked deleted
    quint8 m_ldid = 0;
    quint8 m_version = 0;
    std::unique_ptr<Impl> d;
};

// The file of a folder whose name equals the given one in any letter case ("input1C" finds
// INPUT1C.DBF); the extension ".dbf" is added when the name has none. Empty when absent.
QString findDbfFile(const QString &folder, const QString &name);

} // namespace kadrix
