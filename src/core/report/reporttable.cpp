#include "reporttable.h"

#include "core/error.h"
#include "core/settings.h"

#include <QBuffer>
#include <QDate>
#include <QIODevice>

#include <utility>

namespace kadrix {

void noteCellType(QVector<ReportCellType> &types, int column, ReportCellType type)
{
    if (column < 0 || type == ReportCellType::Unknown)
        return;
    if (types.size() <= column)
        types.resize(column + 1, ReportCellType::Unknown);
    // Read first, written only when it changes: a sink may hold the types of earlier rows.
    const ReportCellType known = std::as_const(types)[column];
    if (known == ReportCellType::Unknown)
        types[column] = type;
    else if (known != type && known != ReportCellType::Text)
        types[column] = ReportCellType::Text;
}

namespace {

// The types of a table made by hand (not by a report run, which notes them from its values),
// read from its plain texts: a column of numbers only is of numbers (money by its title), of
// ISO dates only of dates.
QVector<ReportCellType> typesOfTexts(const ReportTable &table)
{
    QVector<ReportCellType> types(table.columns.size(), ReportCellType::Unknown);
    for (const QStringList &row : table.rows)
        for (int c = 0; c < row.size() && c < types.size(); ++c) {
            const QString &text = row[c];
            if (text.isEmpty() || types[c] == ReportCellType::Text)
                continue;
            bool ok = false;
            ReportCellType type = ReportCellType::Text;
            if (text.toLongLong(&ok), ok)
                type = ReportCellType::Integer;
            else if (text.toDouble(&ok), ok)
                type = ReportCellType::Number;
            else if (QDate::fromString(text, Qt::ISODate).isValid())
                type = ReportCellType::Date;
            ReportCellType &known = types[c];
            if (known == ReportCellType::Unknown ||
                (known == ReportCellType::Integer && type == ReportCellType::Number))
                known = type;
            else if (known != type &&
                     !(known == ReportCellType::Number && type == ReportCellType::Integer))
                known = ReportCellType::Text;
        }
    static const QStringList money = {"сумм", "выручк", "налич",     "безнал", "аванс",
                                      "цен",  "долг",   "предоплат", "оплат"};
    for (int c = 0; c < types.size(); ++c) {
        if (types[c] != ReportCellType::Integer && types[c] != ReportCellType::Number)
            continue;
        const QString title = table.columns[c].toLower();
        for (const QString &word : money)
            if (title.contains(word))
                types[c] = ReportCellType::Money;
    }
    return types;
}

} // namespace

void writeTable(const ReportTable &table, bool headed, ReportTableSink &sink)
{
    const QVector<ReportCellType> types =
        table.types.isEmpty() && !table.rows.isEmpty() ? typesOfTexts(table) : table.types;
    sink.beginTable(table.subtitle, table.columns, headed);
    for (const QStringList &row : table.rows)
        sink.row(row, types);
    sink.endTable();
}

void writeTables(const QVector<ReportTable> &tables, bool headed, ReportTableSink &sink)
{
    for (const ReportTable &table : tables)
        writeTable(table, headed, sink);
    sink.finish();
}

// --- rows only -------------------------------------------------------------------------------

namespace {

thread_local ReportTableSink *currentSink = nullptr;

} // namespace

ReportRowsOnly::ReportRowsOnly(ReportTableSink &sink) : m_previous(currentSink)
{
    currentSink = &sink;
}

ReportRowsOnly::~ReportRowsOnly()
{
    currentSink = m_previous;
}

ReportTableSink *ReportRowsOnly::current()
{
    return currentSink;
}

// --- CSV -------------------------------------------------------------------------------------

CsvWriter::CsvWriter(QIODevice *out, char separator) : m_out(out), m_separator(separator) {}

char CsvWriter::configuredSeparator()
{
    const QChar c = Settings::csvSeparator();
    // The quote and the line ends are the format's own; a letter beyond ASCII would not be
    // one byte.
    if (c.unicode() < 1 || c.unicode() > 126 || c == '"' || c == '\r' || c == '\n')
        return ',';
    return char(c.unicode());
}

void CsvWriter::line(const QStringList &cells)
{
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_buffer += m_separator;
        const QByteArray cell = cells[i].toUtf8();
        if (cell.contains(m_separator) || cell.contains('"') || cell.contains('\n') ||
            cell.contains('\r')) {
            QByteArray quoted = cell;
            quoted.replace("\"", "\"\"");
            m_buffer += '"';
            m_buffer += quoted;
            m_buffer += '"';
        } else {
            m_buffer += cell;
        }
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= 256 * 1024)
        flush();
}

void CsvWriter::flush()
{
    if (m_out->write(m_buffer) != m_buffer.size())
        throw Error(QString("Не удаётся записать CSV: %1").arg(m_out->errorString()));
    m_buffer.clear();
}

void CsvWriter::beginTable(const QString &subtitle, const QStringList &columns, bool headed)
{
    if (m_tables == 0)
        m_buffer += "\xEF\xBB\xBF";
    else if (headed)
        m_buffer += "\r\n";
    ++m_tables;
    m_headed = headed;
    if (headed)
        line({subtitle});
    line(columns);
}

void CsvWriter::row(const QStringList &cells, const QVector<ReportCellType> &)
{
    line(cells);
}

void CsvWriter::finish()
{
    if (m_tables == 0)
        m_buffer += "\xEF\xBB\xBF";
    flush();
}

QByteArray csvOf(const QVector<ReportTable> &tables, bool headed, char separator)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(&buffer, separator);
    writeTables(tables, headed, writer);
    return bytes;
}

} // namespace kadrix
