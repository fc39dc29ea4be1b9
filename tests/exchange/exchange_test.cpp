// The exchange with the accounting system as operations over values: deliveries in, operations
// out, with real dBase files written byte by byte here and read back by an independent reader
// (Python's dbf module).

#include "core/journal/journal.h"
#include "exchange/dbfbytes.h"
#include "support/journalrows.h"
#include "support/storedtext.h"
#include "support/tempdatabase.h"

#include "core/store/database.h"
#include "core/dbf/dbffile.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "exchange/exchange.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kadrix;
using namespace kadrix::test;
using ::testing::HasSubstr;

namespace {

const ImportContext Context{QDate(2026, 3, 15), QTime(10, 0, 0), 7, 2, 11};

QStringList stagingLines()
{
    QStringList lines;
    QSqlQuery q = Database::exec("SELECT Ko, Kart, Tovar, Koper, Edizm, Kol, Cena, Data, Time, "
                                 "Userid, Kfil FROM insklad ORDER BY rowid");
    while (q.next()) {
        QStringList v;
        for (int i = 0; i < 11; ++i) {
            const QVariant x = q.value(i); // a server gives the time back as a time
            v << (x.typeId() == QMetaType::QTime ? x.toTime().toString("HH:mm:ss") : x.toString());
        }
        lines << v.join('|');
    }
    return lines;
}

QStringList bufferLines()
{
    QStringList lines;
    QSqlQuery q = Database::exec("SELECT Kod, Name, Edizm, Kol, Cena FROM input ORDER BY rowid");
    while (q.next())
        lines << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString()}
                     .join('|');
    return lines;
}

class ExchangeTest : public TempDatabase
{
protected:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(ExchangeTest, DeliveryBecomesReceiptLinesWithCyrillicNamesUnaltered)
{
    const QString path = file("INPUT1C.DBF");
    writeFile(path, dbfBytes(deliveryColumns(),
                             {{"A1", "Альбом «Семья»", "шт", "5", "12.50"},
                              {"Z9", "Ёлочная рамка", "шт", "3", "7.00"},
                              {"X0", "Удалённая строка", "шт", "1", "1.00"},
                              {"B2", "Батарейка", "уп", "10", "0.35"}},
                             0xC9, {false, false, true, false}));
    // Processing twice gives the lines once: both tables are emptied each time.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(ImportDelivery(path, Context).lines, 3);
    EXPECT_EQ(bufferLines(), (QStringList{"A1|Альбом «Семья»|шт|5|12.5", "Z9|Ёлочная рамка|шт|3|7",
                                          "B2|Батарейка|уп|10|0.35"}));
    EXPECT_EQ(stagingLines(),
              (QStringList{"999|A1|Альбом «Семья»|1|шт|5|12.5|2026-03-15|10:00:00|7|2",
                           "999|Z9|Ёлочная рамка|1|шт|3|7|2026-03-15|10:00:00|7|2",
                           "999|B2|Батарейка|1|уп|10|0.35|2026-03-15|10:00:00|7|2"}));

    // Text columns serve as well: the quantity and price are read through their text, the
    // price in the locale's notation.
    const QString text = file("in_text.dbf");
    writeFile(text, dbfBytes({{"kod", 'C', 10},
                              {"name", 'C', 30},
                              {"edizm", 'C', 5},
                              {"kol", 'C', 6},
                              {"cena", 'C', 10}},
                             {{"C3", "Плёнка", "кат", "4", "3,5"}}));
    EXPECT_EQ(ImportDelivery(text, Context).lines, 1);
    EXPECT_EQ(bufferLines(), QStringList{"C3|Плёнка|кат|4|3.5"});
    EXPECT_EQ(journalKinds(), QStringList(3, Journal::Import)); // one row per import
}

// Whatever is wrong with the file, nothing reaches the buffer or the staging table and the
// message names the file (and the row where there is one).
TEST_F(ExchangeTest, BadDeliveriesAreRefusedWholeNamingTheFileAndRow)
{
    const QVector<DbfColumn> textColumns = {
        {"KOD", 'C', 10}, {"NAME", 'C', 20}, {"EDIZM", 'C', 5}, {"KOL", 'C', 6}, {"CENA", 'C', 8}};
    const QByteArray good = dbfBytes(deliveryColumns(), {{"A1", "Альбом", "шт", "5", "1"}});
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"fractional quantity",
         dbfBytes(textColumns,
                  {{"A1", "Альбом", "шт", "5", "1"}, {"B2", "Рамка", "шт", "2,5", "1"}}),
         "строка 2: количество '2,5' не является целым числом"},
        {"letters for a price", dbfBytes(textColumns, {{"A1", "Альбом", "шт", "5", "abc"}}),
         "строка 1: цена 'abc' не является числом"},
        {"garbage in a numeric column",
         dbfBytes(deliveryColumns(), {{"A1", "Альбом", "шт", "5x", "1"}}), "не является числом"},
        {"truncated", good.left(good.size() - 12), "файл обрезан"},
        {"empty file", QByteArray(), "короче заголовка"},
        {"foreign file", QByteArray("\x89PNG\r\n\x1a\n").append(QByteArray(64, 'x')),
         "это не таблица dBase"},
        {"no price column",
         dbfBytes({{"KOD", 'C', 10}, {"NAME", 'C', 20}, {"EDIZM", 'C', 5}, {"KOL", 'N', 5}},
                  {{"A1", "Альбом", "шт", "5"}}),
         "нет поля cena"},
        {"unknown code page", dbfBytes(deliveryColumns(), {{"A1", "Album", "pc", "5", "1"}}, 0x4D),
         "кодовая страница"},
        {"damaged record flag",
         [&] {
             QByteArray b = good;
             b[32 + 32 * 5 + 1] = 'Q';
             return b;
         }(),
         "запись 1 повреждена"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Database::exec("DELETE FROM input");
        Database::exec("DELETE FROM insklad");
        Database::exec("INSERT INTO input (Kod, Name, Edizm, Kol, Cena, Sessionid) VALUES "
                       "('OLD', 'x', 'шт', 1, 1, 11)");
        Database::exec(
            "INSERT INTO insklad (Ko, Kart, Koper, Kol, Sessionid) VALUES (999, 'OLD', 1, 1, 11)");
        const QString path = file("input1c.dbf");
        writeFile(path, c.bytes);
        try {
            ImportDelivery(path, Context);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.message));
            EXPECT_THAT(e.message().toStdString(), HasSubstr("input1c.dbf"));
        }
        EXPECT_EQ(bufferLines(), QStringList{"OLD|x|шт|1|1"});
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM insklad").toInt(), 1);
    }
    EXPECT_EQ(journalRows(), 0); // a refused import is no import
}

// Every value of a delivery reaches the stock as the file gives it, or the delivery is refused
// whole, the row named: a code cut to the card's width would make one card of two goods, and a
// price or quantity beyond reason would reach the stock and the report totals. Names and units
// that must be shortened are listed, and a code page that does not fit the text is warned of.
TEST_F(ExchangeTest, DeliveryValuesAreTakenWholeOrRefusedByRow)
{
    const QVector<DbfColumn> textColumns = {{"KOD", 'C', 12},
                                            {"NAME", 'C', 60},
                                            {"EDIZM", 'C', 12},
                                            {"KOL", 'C', 12},
                                            {"CENA", 'C', 12}};
    const QVector<DbfColumn> numberColumns = {{"KOD", 'C', 12},
                                              {"NAME", 'C', 20},
                                              {"EDIZM", 'C', 5},
                                              {"KOL", 'N', 12},
                                              {"CENA", 'N', 20}};
    auto rows = [](const char *kod, const char *kol, const char *cena) {
        return QVector<QVector<QString>>{{"A1", "Альбом", "шт", "1", "1"},
                                         {kod, "Рамка", "шт", kol, cena}};
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message; // refused with it; nullptr: imported
    } refused[] = {
        {"code of 11", dbfBytes(textColumns, rows("12345678901", "1", "1")),
         "строка 2: код товара '12345678901' длиннее 10 знаков"},
        {"infinite price", dbfBytes(numberColumns, rows("B2", "1", "inf")), "строка 2: цена"},
        {"price not a number", dbfBytes(numberColumns, rows("B2", "1", "nan")), "строка 2: цена"},
        {"huge price", dbfBytes(numberColumns, rows("B2", "1", "1e308")), "строка 2: цена"},
        {"infinite price as text", dbfBytes(textColumns, rows("B2", "1", "inf")), "строка 2: цена"},
        {"huge quantity", dbfBytes(numberColumns, rows("B2", "2147483647", "1")),
         "строка 2: количество 2147483647 вне допустимого"},
        {"quantity beyond an integer", dbfBytes(textColumns, rows("B2", "99999999999", "1")),
         "строка 2: количество"},
        {"negative quantity", dbfBytes(numberColumns, rows("B2", "-3", "1")),
         "строка 2: количество -3 вне допустимого"},
        {"negative price", dbfBytes(numberColumns, rows("B2", "1", "-0.5")), "строка 2: цена"},
        {"quantity not whole", dbfBytes(numberColumns, rows("B2", "1.5", "1")),
         "строка 2: количество '1,5' не является целым числом"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        Database::exec("DELETE FROM insklad");
        Database::exec("INSERT INTO insklad (Ko, Kart, Koper, Kol, Sessionid) VALUES "
                       "(999, 'OLD', 1, 1, 11)");
        const QString path = file("input1c.dbf");
        writeFile(path, c.bytes);
        try {
            ImportDelivery(path, Context);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.message));
        }
        EXPECT_EQ(stagingLines().size(), 1);
        EXPECT_EQ(Database::scalar("SELECT Kart FROM insklad").toString(), "OLD");
    }

    // Two codes of 10 characters stay two goods; a long name and unit are shortened and listed.
    const QString longName = QString("Рамка деревянная ") + QString(40, QChar(u'ж'));
    const QString path = file("input1c.dbf");
    writeFile(path, dbfBytes(textColumns, {{"1234567890", "Альбом", "шт", "1", "1"},
                                           {"1234567891", longName, "упаковка10шт", "2", "0"},
                                           {"C3", "Плёнка", "кат", "0", "1000000000"}}));
    const ImportResult r = ImportDelivery(path, Context);
    EXPECT_EQ(r.lines, 3);
    EXPECT_EQ(r.notes,
              (QStringList{"Строка 2: название «" + longName + "» сокращено до 50 знаков: «" +
                               longName.left(50) + "»",
                           "Строка 2: единица измерения «упаковка10шт» сокращена до 10 знаков: "
                           "«упаковка10»"}));
    EXPECT_EQ(storedText("SELECT Kart FROM insklad ORDER BY rowid"), "1234567890,1234567891,C3");
    EXPECT_EQ(Database::scalar("SELECT Tovar FROM insklad WHERE Kart = '1234567891'").toString(),
              longName.left(50));
    // The journal lists them beside the import.
    EXPECT_EQ(journalKinds(), QStringList(3, Journal::Import));

    // Cyrillic text under a Western mark: the declared code page is kept, and a warning said.
    writeFile(path, dbfBytes(deliveryColumns(), {{"A1", "Альбом семейный", "шт", "1", "1"}}, 0x57));
    const ImportResult latin = ImportDelivery(path, Context);
    ASSERT_EQ(latin.notes.size(), 1);
    EXPECT_THAT(latin.notes[0].toStdString(), HasSubstr("похожи на русский текст"));
    EXPECT_EQ(Database::scalar("SELECT Tovar FROM insklad").toString(),
              QStringDecoder("windows-1252")
                  .decode(QStringEncoder("windows-1251").encode(QString("Альбом семейный"))));
    // A Western file with Western names is no matter for a warning.
    writeFile(path, dbfBytes(deliveryColumns(), {{"A1", "Album Kodak", "pc", "1", "1"}}, 0x57));
    EXPECT_TRUE(ImportDelivery(path, Context).notes.isEmpty());
}

// The working tables hold several sessions' lines: an import empties and fills only its own
// session's (and those waiting for its operator), and other sessions' stay as they were.
TEST_F(ExchangeTest, EachSessionsImportKeepsToItsOwnLines)
{
    const QString path = file("input1C.dbf");
    writeFile(path, dbfBytes(deliveryColumns(),
                             {{"A1", "Альбом", "шт", "5", "1"}, {"B2", "Рамка", "шт", "2", "3"}}));
    ImportContext other = Context;
    other.session = 22;
    other.userId = 8;
    EXPECT_EQ(ImportDelivery(path, Context).lines, 2);
    EXPECT_EQ(ImportDelivery(path, other).lines, 2);
    ImportContext forOperator = Context;
    forOperator.session = StagedFor(7);
    EXPECT_EQ(ImportDelivery(path, forOperator).lines, 2);
    EXPECT_EQ(storedText("SELECT Sessionid FROM insklad ORDER BY rowid"), "11,11,22,22,-7,-7");
    // The operator's session is offered its own lines and those waiting for the operator.
    EXPECT_EQ(StagedDeliveryLines(11, 7), 4);
    EXPECT_EQ(StagedDeliveryLines(22, 8), 2);
    TakeStagedDelivery(11, 7);
    EXPECT_EQ(storedText("SELECT Sessionid FROM insklad ORDER BY rowid"), "11,11,22,22,11,11");
    EXPECT_EQ(storedText("SELECT Sessionid FROM input ORDER BY rowid"), "11,11,22,22,11,11");

    // An empty delivery empties the session's lines only.
    writeFile(path, dbfBytes(deliveryColumns(), {}));
    EXPECT_EQ(ImportDelivery(path, Context).lines, 0);
    EXPECT_EQ(storedText("SELECT Sessionid FROM insklad ORDER BY rowid"), "22,22");
    EXPECT_EQ(storedText("SELECT Sessionid FROM input ORDER BY rowid"), "22,22");
}

TEST_F(ExchangeTest, LanguageDriverIsSetInPlaceOnlyInDbaseFiles)
{
    const QString path = file("in0001.dbf");
    const QByteArray original = dbfBytes(deliveryColumns(), {{"A1", "Альбом", "шт", "5", "1"}}, 0);
    writeFile(path, original);
    DbfFile::setLanguageDriver(path, DbfAnsiCyrillic);
    QByteArray expected = original;
    expected[29] = char(0xC9);
    EXPECT_EQ(readFile(path), expected);

    // A foreign file is refused and left as it was; the program's own tables need nothing.
    const QString foreign = file("in0002.txt");
    writeFile(foreign, "not a table at all, but long enough to have a header of 32 bytes");
    EXPECT_THROW(DbfFile::setLanguageDriver(foreign, DbfAnsiCyrillic), Error);
    EXPECT_EQ(readFile(foreign),
              "not a table at all, but long enough to have a header of 32 bytes");
    EXPECT_NO_THROW(DbfFile::setLanguageDriver(file("input.DB"), DbfAnsiCyrillic));
    try {
        DbfFile::setLanguageDriver("", DbfAnsiCyrillic);
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Unknown TableName or LDName");
    }
}

// --- export ----------------------------------------------------------------------------

class ExportTest : public ExchangeTest
{
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        Database::exec("INSERT INTO klient (Kodkl, Klname) VALUES (12, ?)", {"Иванов Пётр"});
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, '5%', 0.05)");
        auto move = [](int ko, const char *kart, int koper, int kol, double cena, QDate d) {
            Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Kfil) "
                           "VALUES (?, ?, ?, ?, ?, ?, 1)",
                           {ko, kart, koper, kol, cena, d});
        };
        const QDate d1(2026, 3, 1), d2(2026, 3, 2);
        move(1, "A1", 1, 20, 70, d1);                // a receipt: never exported
        move(2, "A1", 2, 3, 100, d1);                // to a point
        move(3, "0/PASP", 4, 2, 1.5, d2);            // photo paper
        move(4, "A1", 3, 1, 100, d2);                // a sale, below
        move(5, "A1", 5, 1, 100, d2);                // a return
        move(6, "A1", 2, 9, 100, QDate(2026, 4, 1)); // outside the period
        Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Cena, Kol, "
                       "Summa, Podarok, Kbonus, Avans, Dataopl, Back, Realis) VALUES (12, 'A1', "
                       "4, FALSE, TRUE, ?, 100, 1, 95, FALSE, 2, 0, NULL, FALSE, FALSE)",
                       {d2});
        Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
                       "Data, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, "
                       "Dataopl, Realis) VALUES (12, 2, 1, 123.45, FALSE, TRUE, TRUE, ?, 7, 3, 10, "
                       "0, NULL, 30, 2, 0, 0, ?, FALSE)",
                       {d1, QDate(2026, 3, 3)});
        Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
                       "Data, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, "
                       "Dataopl, Realis) VALUES (12, 1, 1, 20, FALSE, FALSE, FALSE, ?, 8, 3, 0, "
                       "4, 36, 36, 0, 0, 0, NULL, FALSE)",
                       {d2});
        ASSERT_EQ(CreateExportTemplates(m_dir.path()).size(), 2);
    }

    // The rows of a dBase file as Python's dbf module reads them, and its code page.
    static QStringList readBack(const QString &path)
    {
        QProcess p;
        p.start("/usr/bin/python3",
                {"-c",
                 "import dbf,sys\n"
                 "t=dbf.Table(sys.argv[1]); t.open()\n"
                 "print(t.codepage.name)\n"
                 "for r in t:\n"
                 "  print('|'.join('' if v is None else str(v).strip() for v in r))\n",
                 path});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {"python3 dbf failed: " + QString::fromUtf8(p.readAllStandardError())};
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(ExportTest, WritesThePeriodByPositionAsAnIndependentReaderSeesIt)
{
    const ExportResult r = ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_EQ(r.movements, 3);
    EXPECT_EQ(r.sales, 1);
    EXPECT_EQ(r.orders, 2);
    const QStringList goods = readBack(ExportGoodsFile(m_dir.path()));
    ASSERT_EQ(goods.size(), 5) << goods.join('\n').toStdString();
    EXPECT_THAT(goods[0].toStdString(), HasSubstr("1251"));
    EXPECT_EQ(goods[1], "A1|2|3|100|01.03.2026|1||||||||||");
    EXPECT_EQ(goods[2], "0/PASP|4|2|1,5|02.03.2026|1||||||||||");
    EXPECT_EQ(goods[3], "A1|5|1|100|02.03.2026|1||||||||||");
    EXPECT_EQ(goods[4], "A1|3|1|100|02.03.2026|1|12|Иванов Пётр|False|True|False|95|0,05|0|"
                        "00.00.00|False");
    const QStringList photo = readBack(ExportPhotoFile(m_dir.path()));
    ASSERT_EQ(photo.size(), 3) << photo.join('\n').toStdString();
    EXPECT_EQ(photo[1], "12|Иванов Пётр|3|2|0|10|123,45|False|True|False|True|01.03.2026|30|2|0|0|"
                        "0|0|03.03.2026|F");
    EXPECT_EQ(photo[2], "12|Иванов Пётр|3|1|0|0|20|False|False|False|False|02.03.2026|36|0|0|0|"
                        "4|36|00.00.00|F");

    // The bytes a dBase reader expects: version, language driver, live record flags and the
    // end-of-file mark.
    const QByteArray bytes = readFile(ExportGoodsFile(m_dir.path()));
    EXPECT_EQ(uchar(bytes[0]), 0x03);
    EXPECT_EQ(uchar(bytes[29]), 0xC9);
    EXPECT_EQ(uchar(bytes.back()), 0x1A);
    const int header = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    const int record = uchar(bytes[10]) | uchar(bytes[11]) << 8;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes[header + i * record], ' ');
    EXPECT_EQ(bytes.size(), header + 4 * record + 1);
}

TEST_F(ExportTest, AnEmptyPeriodEmptiesBothFilesAndSucceeds)
{
    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    for (auto period : {std::pair{QDate(2025, 1, 1), QDate(2025, 1, 31)},
                        std::pair{QDate(2026, 3, 31), QDate(2026, 3, 1)}}) {
        const ExportResult r = ExportOperations(m_dir.path(), period.first, period.second);
        EXPECT_EQ(r.movements + r.sales + r.orders, 0);
        EXPECT_EQ(readBack(ExportGoodsFile(m_dir.path())).size(), 1);
        EXPECT_EQ(readBack(ExportPhotoFile(m_dir.path())).size(), 1);
    }
}

TEST_F(ExportTest, AFailureKeepsThePreviousFilesAndNamesWhatIsMissing)
{
    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QByteArray before = readFile(ExportGoodsFile(m_dir.path()));
    // An empty amount cannot be handed over as a number: the export stops at that row.
    Database::exec("UPDATE prosklad SET Avans = NULL");
    try {
        ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
        ADD_FAILURE() << "exported";
    } catch (const Error &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("строка 4: поле avans пусто"));
    }
    EXPECT_EQ(readFile(ExportGoodsFile(m_dir.path())), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    QFile::remove(ExportPhotoFile(m_dir.path()));
    try {
        ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
        ADD_FAILURE() << "exported";
    } catch (const Error &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("Не найден файл шаблона"));
        EXPECT_THAT(e.message().toStdString(), HasSubstr("foto1c.dbf"));
    }
    // Only the export that wrote its files is in the journal.
    EXPECT_EQ(journalKinds(), QStringList{Journal::Export});
}

// The goods template's columns as the empty template has them, for templates that differ in
// one column.
QVector<DbfColumn> goodsColumns()
{
    return {{"KART", 'C', 10},    {"KOPER", 'C', 5},  {"KOL", 'C', 12},     {"CENA", 'C', 20},
            {"DATA", 'C', 10},    {"KFIL", 'C', 6},   {"KODKL", 'N', 10},   {"KLNAME", 'C', 50},
            {"BEZNAL", 'L', 1},   {"OPLATA", 'L', 1}, {"PODAROK", 'L', 1},  {"SUMMA", 'C', 20},
            {"PROCENT", 'C', 20}, {"AVANS", 'C', 20}, {"DATAOPL", 'C', 10}, {"REALIS", 'L', 1}};
}

QVector<DbfColumn> with(QVector<DbfColumn> columns, const char *name, char type, int width,
                        int decimals = 0)
{
    for (DbfColumn &c : columns)
        if (qstrcmp(c.name, name) == 0)
            c = {c.name, type, width, decimals};
    return columns;
}

// Templates the accounting side hands over that cannot take the export as it is: each is
// refused with the file (and the row and column, or the missing columns) named, and both files
// keep what they held; nothing is ever cut to fit.
TEST_F(ExportTest, TemplatesThatCannotTakeTheValuesAreRefusedWithNothingWritten)
{
    const QString goods = ExportGoodsFile(m_dir.path());
    const QString photo = ExportPhotoFile(m_dir.path());
    const QByteArray photoBefore = readFile(photo);
    auto vfp = [](QByteArray b) {
        b[0] = char(0x30);
        return b;
    };
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"a price wider than its text column", dbfBytes(with(goodsColumns(), "CENA", 'C', 2), {}),
         "tovar1c.DBF, строка 1, поле CENA: значение «100» не помещается в поле C(2)"},
        {"a date wider than its text column", dbfBytes(with(goodsColumns(), "DATA", 'C', 8), {}),
         "строка 1, поле DATA: значение «01.03.2026» не помещается в поле C(8)"},
        {"a fraction in a whole-number column",
         dbfBytes(with(goodsColumns(), "CENA", 'N', 10, 0), {}),
         "строка 2, поле CENA: число 1,5 не помещается в поле N(10,0)"},
        {"a template of 12 columns", dbfBytes(goodsColumns().mid(0, 12), {}),
         "нет полей: procent, avans, dataopl, realis"},
        {"Visual FoxPro", vfp(dbfBytes(with(goodsColumns(), "KOL", 'I', 4), {})),
         "Visual FoxPro (байт версии 0x30)"},
        {"a column type dBase III has not", dbfBytes(with(goodsColumns(), "KOL", 'I', 4), {}),
         "поле KOL типа I"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(goods, c.bytes);
        try {
            ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
            ADD_FAILURE() << "exported";
        } catch (const Error &e) {
            EXPECT_THAT(e.message().toStdString(), HasSubstr(c.message));
        }
        EXPECT_EQ(readFile(goods), c.bytes);
        EXPECT_EQ(readFile(photo), photoBefore);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Wide enough, the same values go over whole, as an independent reader sees them.
    writeFile(goods, dbfBytes(with(goodsColumns(), "CENA", 'N', 10, 1), {}));
    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_EQ(readBack(goods).value(2), "0/PASP|4|2|1.5|02.03.2026|1||||||||||");
}

// The two files are one hand-over: a failure while the second is written leaves the first as
// it was too (it is replaced only once both are complete).
TEST_F(ExportTest, AFailureInTheSecondFileLeavesBothAsTheyWere)
{
    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QByteArray goodsBefore = readFile(ExportGoodsFile(m_dir.path()));
    const QByteArray photoBefore = readFile(ExportPhotoFile(m_dir.path()));
    Database::exec("UPDATE hisfoto SET Kodtarif = NULL WHERE Ko = 8");
    try {
        ExportOperations(m_dir.path(), QDate(2026, 3, 2), QDate(2026, 3, 31));
        ADD_FAILURE() << "exported";
    } catch (const Error &e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("foto1c.dbf, строка 1: поле kodtarif"));
    }
    EXPECT_EQ(readFile(ExportGoodsFile(m_dir.path())), goodsBefore);
    EXPECT_EQ(readFile(ExportPhotoFile(m_dir.path())), photoBefore);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// An export killed while it put the two files in place (kill -9, a power cut) leaves them as
// below; the next writer into the folder puts the rest in place, so the accounting side never
// reads one period's goods with another's photo orders.
TEST_F(ExportTest, AnExportKilledBetweenTheTwoFilesIsFinishedByTheNextWriter)
{
    const QString goods = ExportGoodsFile(m_dir.path()), photo = ExportPhotoFile(m_dir.path());
    ExportOperations(m_dir.path(), QDate(2026, 3, 2), QDate(2026, 3, 31));
    const QByteArray newGoods = readFile(goods), newPhoto = readFile(photo);
    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QByteArray oldGoods = readFile(goods), oldPhoto = readFile(photo);
    ASSERT_NE(newGoods, oldGoods);
    ASSERT_NE(newPhoto, oldPhoto);

    QProcess gone;
    gone.start("/bin/cat"); // at work until its input ends
    ASSERT_TRUE(gone.waitForStarted());
    const QString pid = QString::number(gone.processId());
    gone.closeWriteChannel();
    ASSERT_TRUE(gone.waitForFinished());
    // (Named as this machine's writers name them, with the dead process's id.)
    const auto named = [&](const QString &target, const QString &rest) {
        QString prefix = OutputFile::temporaryPrefix(target);
        prefix.replace(QString("-%1-").arg(::getpid()), "-" + pid + "-");
        return m_dir.filePath(prefix + rest);
    };
    const QString goodsNew = named(goods, "a1B2c3.dbf"), photoNew = named(photo, "d4E5f6.dbf");
    const QString goodsOld = named(goods, "g7H8i9.old"), note = named(goods, "j1K2l3.placing");
    const QByteArray noted =
        QFile::encodeName(goodsNew) + '\0' + QFile::encodeName(photoNew) + '\0';
    struct Killed
    {
        const char *when;
        QMap<QString, QByteArray> files; // what the killed export left
        QByteArray goods, photo;         // what the next writer leaves
    } cases[] = {
        {"before the first file was put in place",
         {{goods, oldGoods},
          {photo, oldPhoto},
          {goodsNew, newGoods},
          {photoNew, newPhoto},
          {note, noted}},
         newGoods,
         newPhoto},
        {"between the two files",
         {{goods, newGoods},
          {goodsOld, oldGoods},
          {photo, oldPhoto},
          {photoNew, newPhoto},
          {note, noted}},
         newGoods,
         newPhoto},
        {"after both were in place",
         {{goods, newGoods}, {goodsOld, oldGoods}, {photo, newPhoto}},
         newGoods,
         newPhoto},
    };
    for (const Killed &k : cases) {
        SCOPED_TRACE(k.when);
        for (auto it = k.files.begin(); it != k.files.end(); ++it)
            writeFile(it.key(), it.value());
        OutputFile::removeLeftovers(m_dir.path());
        EXPECT_EQ(readFile(goods), k.goods);
        EXPECT_EQ(readFile(photo), k.photo);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"foto1c.dbf", "tovar1c.DBF"}));
    }
}

// The accounting program reads the files as its own user: they keep the permissions and owner
// they had, and a template that is a link to the accounting side's file is written through
// the link. Temporary files an export killed midway left behind are gone after the next one.
TEST_F(ExportTest, TheFilesKeepTheirPermissionsOwnerAndLinks)
{
    const QString goods = ExportGoodsFile(m_dir.path());
    ASSERT_EQ(::chmod(QFile::encodeName(goods).constData(), 0664), 0);
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(QFile::encodeName(goods).constData(), 4321, 4322), 0);
    QDir(m_dir.path()).mkdir("accounting");
    const QString real = m_dir.filePath("accounting/foto1c.dbf");
    ASSERT_TRUE(QFile::rename(ExportPhotoFile(m_dir.path()), real));
    ASSERT_TRUE(QFile::link(real, m_dir.filePath("foto1c.dbf")));

    // What a process killed during an export leaves: its half-written table and a kept copy.
    QProcess gone;
    gone.start("/bin/cat"); // at work until its input ends
    ASSERT_TRUE(gone.waitForStarted());
    const QString pid = QString::number(gone.processId());
    gone.closeWriteChannel();
    ASSERT_TRUE(gone.waitForFinished());
    // (Named as this machine's writers name them, with the dead process's id.)
    QString prefix = OutputFile::temporaryPrefix(goods);
    prefix.replace(QString("-%1-").arg(::getpid()), "-" + pid + "-");
    for (const QString &left : {prefix + "a1B2c3.dbf", prefix + "a1B2c3.old"})
        writeFile(m_dir.filePath(left), "half");

    ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(goods).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_TRUE(QFileInfo(m_dir.filePath("foto1c.dbf")).isSymLink());
    EXPECT_EQ(readBack(real).size(), 3);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"foto1c.dbf", "tovar1c.DBF"}));
}

} // namespace

namespace {

// What stands at a table's name meets the rules of every file the program writes: a link to
// a table under a name SQLite takes for its own (it would roll such a file into the database
// beside it), a link to a database, a FIFO, and for a new template a link to a file yet to be
// made. Each is refused with nothing written anywhere; a link to the accounting side's table
// is written through.
TEST_F(ExportTest, WhatStandsAtATablesNameMeetsTheRulesOfEveryWrittenFile)
{
    const QString goods = ExportGoodsFile(m_dir.path()), photo = ExportPhotoFile(m_dir.path());
    QDir(m_dir.path()).mkdir("elsewhere");
    const QString elsewhere = m_dir.filePath("elsewhere");
    const QString shop = elsewhere + "/shop.sqlite";
    QProcess tool;
    tool.start("sqlite3", {"-batch", shop, "CREATE TABLE t(a); INSERT INTO t VALUES (1);"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    const QByteArray shopBytes = readFile(shop);
    enum {
        Companion,
        Database,
        Fifo,
        NewTemplate,
        Through
    } kinds[] = {Companion, Database, Fifo, NewTemplate, Through};
    for (const auto kind : kinds) {
        SCOPED_TRACE(int(kind));
        QFile::remove(goods);
        QFile::remove(photo);
        ASSERT_EQ(CreateExportTemplates(m_dir.path()).size(), 2);
        QString linked;
        switch (kind) {
        case Companion:
            linked = elsewhere + "/tovar.sqlite-journal";
            ASSERT_TRUE(QFile::rename(goods, linked));
            ASSERT_TRUE(QFile::link(linked, goods));
            break;
        case Database:
            ASSERT_TRUE(QFile::remove(goods));
            ASSERT_TRUE(QFile::link(shop, goods));
            break;
        case Fifo:
            ASSERT_TRUE(QFile::remove(photo));
            ASSERT_EQ(::mkfifo(QFile::encodeName(photo).constData(), 0600), 0);
            break;
        case NewTemplate:
            linked = elsewhere + "/new.dbf";
            ASSERT_TRUE(QFile::remove(goods));
            ASSERT_TRUE(QFile::link(linked, goods));
            break;
        case Through:
            linked = elsewhere + "/tovar1c.DBF";
            ASSERT_TRUE(QFile::rename(goods, linked));
            ASSERT_TRUE(QFile::link(linked, goods));
            break;
        }
        const QByteArray before = readFile(linked.isEmpty() ? goods : linked);
        try {
            if (kind == NewTemplate)
                CreateExportTemplates(m_dir.path());
            else
                ExportOperations(m_dir.path(), QDate(2026, 3, 1), QDate(2026, 3, 31));
            EXPECT_EQ(kind, Through) << "written";
        } catch (const Error &e) {
            EXPECT_NE(kind, Through) << e.message().toStdString();
        }
        if (kind == Through) {
            EXPECT_TRUE(QFileInfo(goods).isSymLink());
            EXPECT_NE(readFile(linked), before);
            EXPECT_GT(readBack(linked).size(), 1); // the code page and the period's rows
        } else {
            EXPECT_EQ(readFile(linked.isEmpty() ? goods : linked), before);
        }
        if (kind == NewTemplate)
            EXPECT_FALSE(QFileInfo::exists(linked));
        if (kind == Fifo)
            EXPECT_TRUE(QFileInfo(photo).exists() && !QFileInfo(photo).isFile());
        EXPECT_EQ(readFile(shop), shopBytes);
        // Nothing half-made is left in either folder.
        for (const QString &folder : {m_dir.path(), elsewhere})
            EXPECT_TRUE(QDir(folder)
                            .entryList(QDir::Files | QDir::Hidden | QDir::System)
                            .filter(QRegularExpression("^\\."))
                            .isEmpty());
        QFile::remove(goods);
        QFile::remove(photo);
        if (!linked.isEmpty())
            QFile::remove(linked);
    }
}

} // namespace
