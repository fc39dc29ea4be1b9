#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

namespace kadrix {

// What a column of detail lines holds, as a spreadsheet types its cells: learnt from the
// first value the column gets (a column whose values are of several kinds is text).
enum class ReportCellType : quint8 {
    Unknown, // no value yet
    Text,
    Integer, // a whole number of an integer field
    Money,   // a number of a number field: two decimals
    Number,  // a number whose mask gives other decimals than two
    Date,
    Time,
};

// Notes the type of a column's value in types (grown to the column), as said above.
void noteCellType(QVector<ReportCellType> &types, int column, ReportCellType type);

// The detail lines of one report run, as a spreadsheet gets them: the columns as printed,
// one row per detail line, each value in plain form (numbers with a point, dates
// YYYY-MM-DD, times hh:mm:ss, texts as printed).
struct ReportTable
{
    ReportTable(QString subtitle = {}, QStringList columns = {}, QVector<QStringList> rows = {},
                QVector<ReportCellType> types = {})
        : subtitle(std::move(subtitle)), columns(std::move(columns)), rows(std::move(rows)),
          types(std::move(types))
    {
    }

    QString subtitle; // heading of the part in a composite report's CSV
    QStringList columns;
    QVector<QStringList> rows;
    QVector<ReportCellType> types; // by column, as far as known
};

// Takes the detail lines of report runs as they are read: a table's head, its rows, its end,
// then the next table. The types are the table's so far (a row's cells are of its columns'
// types or empty). Errors (a file that cannot be written) raise Error.
class ReportTableSink
{
public:
    virtual ~ReportTableSink() = default;
    // headed: the tables are the parts of a composite report, each known by its subtitle.
    virtual void beginTable(const QString &subtitle, const QStringList &columns, bool headed) = 0;
    virtual void row(const QStringList &cells, const QVector<ReportCellType> &types) = 0;
    virtual void endTable() {}
    // After the last table.
    virtual void finish() {}
};

// Hands the lines to several sinks alike (a CSV and a workbook of one run).
class TableSinks : public ReportTableSink
{
public:
    explicit TableSinks(const QVector<ReportTableSink *> &sinks) : m_sinks(sinks) {}
    void beginTable(const QString &subtitle, const QStringList &columns, bool headed) override
    {
        for (ReportTableSink *s : m_sinks)
            s->beginTable(subtitle, columns, headed);
    }
    void row(const QStringList &cells, const QVector<ReportCellType> &types) override
    {
        for (ReportTableSink *s : m_sinks)
            s->row(cells, types);
    }
    void endTable() override
    {
        for (ReportTableSink *s : m_sinks)
            s->endTable();
    }

private:
    QVector<ReportTableSink *> m_sinks;
};

// Hands a whole table to a sink; one made by hand (without types) is typed by its texts.
void writeTable(const ReportTable &table, bool headed, ReportTableSink &sink);
// Hands whole tables to a sink, one after another, then finishes it.
void writeTables(const QVector<ReportTable> &tables, bool headed, ReportTableSink &sink);

// While one of these lives, the reports run on its thread (Report::render, renderInto,
// CompositeReport::render) lay out no page: they walk their datasets as they always do and
// hand each detail line to the sink as it is read, so that the lines of a report of any
// length are written in the memory of a few rows. The documents those runs return have no
// pages and no tables, only their count of rows. Scopes nest: the innermost one's sink takes
// the lines.
class ReportRowsOnly
{
public:
    explicit ReportRowsOnly(ReportTableSink &sink);
    ~ReportRowsOnly();
    ReportRowsOnly(const ReportRowsOnly &) = delete;
    ReportRowsOnly &operator=(const ReportRowsOnly &) = delete;

    static ReportTableSink *current(); // nullptr: the runs lay out their pages

private:
    ReportTableSink *m_previous;
};

// The CSV of detail lines: UTF-8 with a byte order mark (so spreadsheets take it for UTF-8),
// the separator given (a comma by default), CRLF line ends, RFC 4180 quoting. Each table is
// its header row and its rows; the parts of a composite report are each preceded by their
// subtitle on a line of their own and set apart by an empty line. Written into a device as it
// goes, the first bytes once more than a few rows are there (or at finish()), so that a run
// that fails early has written nothing.
class CsvWriter : public ReportTableSink
{
public:
    explicit CsvWriter(QIODevice *out, char separator = ',');
    void beginTable(const QString &subtitle, const QStringList &columns, bool headed) override;
    void row(const QStringList &cells, const QVector<ReportCellType> &types) override;
    void finish() override;

    // The separator of the CSV a person saves: [export] csvSeparator= of the settings (one
    // character, ";" for a spreadsheet of a Russian office), a comma when not set.
    static char configuredSeparator();

private:
    void line(const QStringList &cells);
    void flush();

    QIODevice *m_out;
    char m_separator;
    QByteArray m_buffer;
    int m_tables = 0;
    bool m_headed = false;
};

// The same CSV as bytes.
QByteArray csvOf(const QVector<ReportTable> &tables, bool headed, char separator = ',');

} // namespace kadrix
