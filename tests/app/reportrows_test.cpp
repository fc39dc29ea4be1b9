#include "app/reportcommand.h"
#include "app/reportlayouts.h"
#include "core/clock.h"
#include "core/demodata.h"
#include "core/report/reportregistry.h"
#include "core/report/reporttable.h"
#include "core/settings.h"
#include "core/store/database.h"
#include "support/teststore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

using namespace kadrix;

namespace {

// A year of a small demo shop: every layout has lines to print.
class ReportRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        m_path = test::testDatabase(m_dir, m_server);
        if (m_path.isEmpty())
            GTEST_SKIP() << test::NoTestServer;
        Settings::setDatabasePath(m_path);
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        Database::create(m_path, "admin", "secret", [] { fillDemo({300, 3000, 3000, 2000}); });
        registerReportLayouts();
    }
    void TearDown() override
    {
        Database::close();
        m_server.drop();
        Clock::set({});
        Settings::resetOverrides();
    }

    // Values for every parameter of a layout: the year for dates, a key that finds a row for
    // the documents.
    QVariantHash valuesFor(const ReportEntry &entry)
    {
        static const QHash<QString, QString> keys = {
            {"oper", "SELECT MAX(a.ko) FROM hisfoto a, account d WHERE a.ko = d.ko"},
            {"kk", "SELECT MAX(a.ko) FROM prosklad a, account d WHERE a.ko = d.ko"},
            {"kod", "SELECT MAX(ko) FROM naklvozv"},
            {"nn", "SELECT MAX(c.nnak) FROM hissklad a, nakladna c WHERE a.ko = c.ko"},
            {"TChek.ko", "SELECT MAX(ko) FROM prosklad"},
            {"TKvit.ko", "SELECT MAX(ko) FROM hisfoto"},
        };
        QVariantHash values;
        for (const ReportParameter &p : entry.parameters) {
            if (p.type == FieldType::Date)
                values.insert(p.name, p.name == "d1"   ? QDate(2025, 3, 15)
                                      : p.name == "dd" ? QDate(2026, 3, 10)
                                                       : QDate(2026, 3, 14));
            else
                values.insert(p.name, Database::scalar(
                                          keys.value(entry.name + "." + p.name, keys.value(p.name)))
                                          .toInt());
        }
        return values;
    }

    int run(const QStringList &args, QString *err = nullptr)
    {
        std::ostringstream e, o;
        std::streambuf *oldErr = std::cerr.rdbuf(e.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(o.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        if (err)
            *err = QString::fromStdString(e.str());
        return code;
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    test::ScratchServerDatabase m_server;
    QString m_path;
};

// The sink that keeps what it was given, for comparing the types of the two runs.
class KeptTables : public ReportTableSink
{
public:
    QVector<ReportTable> tables;
    void beginTable(const QString &subtitle, const QStringList &columns, bool) override
    {
        tables.append({subtitle, columns, {}, {}});
    }
    void row(const QStringList &cells, const QVector<ReportCellType> &types) override
    {
        tables.last().rows.append(cells);
        tables.last().types = types;
    }
};

// A line of CSV as LibreOffice writes it: its cells, and which of them were quoted (text).
struct CsvCell
{
    QString text;
    bool quoted = false;
};

QVector<QVector<CsvCell>> parseCsv(QString all, QChar separator)
{
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    QVector<QVector<CsvCell>> lines;
    QVector<CsvCell> line;
    CsvCell cell;
    bool inQuotes = false;
    for (int i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < all.size() && all[i + 1] == '"') {
                cell.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                cell.text += c;
            }
        } else if (c == '"') {
            inQuotes = cell.quoted = true;
        } else if (c == separator) {
            line.append(cell);
            cell = {};
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n')
                ++i;
            line.append(cell);
            lines.append(line);
            line.clear();
            cell = {};
        } else {
            cell.text += c;
        }
    }
    if (!line.isEmpty() || !cell.text.isEmpty())
        line.append(cell), lines.append(line);
    return lines;
}

QVector<QVector<CsvCell>> readCsv(const QString &path, QChar separator = ',')
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return parseCsv(QString::fromUtf8(f.readAll()), separator);
}

} // namespace

// The lines of every layout, written as the rows are read without a page laid out, are the
// very bytes of the CSV of the laid-out document (what the CSV has always been), of the same
// count of rows and the same column types; the rows-only run makes no page.
TEST_F(ReportRowsTest, EveryLayoutWritesTheSameLinesWithoutLayingOutPages)
{
    QStringList withRows;
    const QStringList names = ReportRegistry::names();
    ASSERT_GE(names.size(), 25);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const ReportEntry *entry = ReportRegistry::find(name);
        const QVariantHash values = valuesFor(*entry);
        const ReportDocument laidOut = entry->render(values, {});

        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        CsvWriter csv(&buffer);
        KeptTables kept;
        TableSinks both({&csv, &kept});
        const int rows = ReportRegistry::writeRows(*entry, values, {}, both);
        csv.finish();
        EXPECT_EQ(bytes, laidOut.csv());
        EXPECT_EQ(rows, laidOut.rows);
        ASSERT_EQ(kept.tables.size(), laidOut.tables.size());
        for (int t = 0; t < kept.tables.size(); ++t)
            if (!kept.tables[t].rows.isEmpty() && !laidOut.tables[t].types.isEmpty())
                EXPECT_EQ(kept.tables[t].types, laidOut.tables[t].types) << t;
        if (rows > 0)
            withRows << name;
    }
    // Every list and part had lines to compare (of the documents, those the demo shop has).
    EXPECT_GE(withRows.size(), 26) << withRows.join(", ").toStdString();
}

// The separator of the settings, "csvSeparator=;" as a person writes it in the file, and the
// quoting by it; a comma where none or a bad one is set.
TEST_F(ReportRowsTest, CsvSeparatorComesFromTheSettings)
{
    const struct
    {
        const char *line; // under [export]
        char separator;
    } cases[] = {{"", ','},
                 {"csvSeparator=;", ';'},
                 {"csvSeparator=\"\\t\"", '\t'},
                 {"csvSeparator=ab", ','},
                 {"csvSeparator=\"\"\"\"", ','}};
    const QString ini = filePath("kadrix.ini");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[export]\n") + c.line + "\n");
        f.close();
        Settings::useFile(ini);
        EXPECT_EQ(CsvWriter::configuredSeparator(), c.separator);
    }
    Settings::useFile({});
    const QVector<ReportTable> tables = {
        {"Часть", {"Название", "Сумма"}, {{"Плёнка; 36", "12.5"}, {"Рамка, 10x15", "3"}}}};
    EXPECT_EQ(csvOf(tables, false, ';'),
              QByteArray("\xEF\xBB\xBF") +
                  QString("Название;Сумма\r\n\"Плёнка; 36\";12.5\r\nРамка, 10x15;3\r\n").toUtf8());
    EXPECT_EQ(csvOf(tables, false),
              QByteArray("\xEF\xBB\xBF") +
                  QString("Название,Сумма\r\nПлёнка; 36,12.5\r\n\"Рамка, 10x15\",3\r\n").toUtf8());
}

// The workbooks of a composite report, a list and the stock list, as LibreOffice Calc reads
// them (converted back to CSV, one sheet a file, text cells quoted, the cells as shown): a sheet
// per part under its subtitle, the column titles, and every cell of the CSV there with its figure:
// numbers and dates unquoted (typed cells), money with two decimals, dates as dates.
TEST_F(ReportRowsTest, WorkbooksOpenInCalcWithTypedCellsAndTheFiguresOfTheCsv)
{
    KADRIX_FILE_ONLY();
    const struct
    {
        QStringList args;
        QString file;
    } reports[] = {
        {{"QRCompositeReport1", "--param", "d1=2025-03-15", "--param", "d2=2026-03-14"}, "goods"},
        {{"Tneoplfotorep"}, "unpaid"},
        {{"TSkladOst"}, "stock"},
    };
    QStringList workbooks;
    for (const auto &r : reports) {
        QString err;
        ASSERT_EQ(run(r.args + QStringList{"--database", m_path, "--csv", filePath(r.file + ".csv"),
                                           "--xlsx", filePath(r.file + ".xlsx")},
                      &err),
                  0)
            << err.toStdString();
        workbooks << filePath(r.file + ".xlsx");
    }
    QFile wb(workbooks[0]);
    ASSERT_TRUE(wb.open(QIODevice::ReadOnly));
    EXPECT_TRUE(wb.read(4) == "PK\x03\x04");

    // One run of Calc for all of them, with a profile of its own.
    const QString out = filePath("calc");
    QProcess soffice;
    soffice.start("soffice", QStringList{"-env:UserInstallation=file://" + filePath("profile"),
                                         "--headless", "--convert-to",
                                         "csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,true,"
                                         "true,true,false,false,-1",
                                         "--outdir", out} +
                                 workbooks);
    ASSERT_TRUE(soffice.waitForFinished(60000)) << "soffice did not finish";
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();

    int money = 0, dates = 0, compared = 0;
    for (const auto &r : reports) {
        SCOPED_TRACE(r.file.toStdString());
        // Our CSV's tables: a composite report's under their subtitles.
        const QVector<QVector<CsvCell>> ours = readCsv(filePath(r.file + ".csv"));
        struct Table
        {
            QString sheet;
            QVector<QVector<CsvCell>> lines;
        };
        QVector<Table> tables;
        const bool composite = r.file == "goods";
        for (int i = 0; i < ours.size(); ++i) {
            if (tables.isEmpty() ||
                (composite && ours[i].size() == 1 && ours[i][0].text.isEmpty())) {
                if (composite && !tables.isEmpty())
                    ++i;
                tables.append(
                    {composite ? ours[i][0].text.simplified().left(31).trimmed() : QString(), {}});
                if (composite)
                    continue;
            }
            tables.last().lines << ours[i];
        }
        EXPECT_EQ(tables.size(), composite ? 7 : 1);
        const QStringList files = QDir(out).entryList({r.file + "-*.csv"});
        ASSERT_EQ(files.size(), tables.size()) << files.join(", ").toStdString();
        for (const Table &t : tables) {
            const QString sheetFile = composite ? QString("%1/%2-%3.csv").arg(out, r.file, t.sheet)
                                                : out + "/" + files[0];
            const QVector<QVector<CsvCell>> calc = readCsv(sheetFile, ';');
            ASSERT_EQ(calc.size(), t.lines.size()) << sheetFile.toStdString();
            const QVector<CsvCell> &titles = t.lines[0];
            for (int row = 0; row < t.lines.size(); ++row) {
                ASSERT_EQ(calc[row].size(), t.lines[row].size()) << row;
                for (int c = 0; c < t.lines[row].size(); ++c) {
                    const CsvCell &cell = calc[row][c];
                    const QString &mine = t.lines[row][c].text;
                    const QString column = titles.value(c).text;
                    if (row == 0) {
                        EXPECT_TRUE(cell.quoted && cell.text == mine) << mine.toStdString();
                        continue;
                    }
                    ++compared;
                    bool number = false;
                    const double value = mine.toDouble(&number);
                    const QDate date = QDate::fromString(mine, Qt::ISODate);
                    if (mine.isEmpty()) {
                        EXPECT_TRUE(cell.text.isEmpty());
                    } else if (date.isValid()) {
                        EXPECT_FALSE(cell.quoted) << column.toStdString();
                        EXPECT_EQ(cell.text, date.toString("dd.MM.yyyy"));
                        ++dates;
                    } else if (number) {
                        EXPECT_FALSE(cell.quoted)
                            << column.toStdString() << " " << mine.toStdString();
                        EXPECT_DOUBLE_EQ(QString(cell.text).remove(',').toDouble(), value)
                            << column.toStdString();
                        if (column.startsWith("Цена") || column.startsWith("Сумма") ||
                            column.startsWith("Аванс")) {
                            EXPECT_TRUE(QRegularExpression("^-?\\d{1,3}(,\\d{3})*\\.\\d\\d$")
                                            .match(cell.text)
                                            .hasMatch())
                                << column.toStdString() << " " << cell.text.toStdString();
                            ++money;
                        } else if (value == std::floor(value)) {
                            EXPECT_FALSE(cell.text.contains('.'))
                                << "a count with decimals: " << column.toStdString();
                        }
                    } else {
                        EXPECT_TRUE(cell.quoted) << mine.toStdString();
                        EXPECT_EQ(cell.text, mine);
                    }
                }
            }
        }
    }
    EXPECT_GT(money, 100);
    EXPECT_GT(dates, 100);
    EXPECT_GT(compared, 1000);
}
