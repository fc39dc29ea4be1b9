// The exchange with the accounting system as operations over values: deliveries in, operations
// out, with real dBase files written byte by byte here and read back by an independent reader
// (Python's dbf module).

#include "core/journal.h"
#include "exchange/dbfbytes.h"
#include "support/journalrows.h"
#include "support/tempdatabase.h"

#include "core/database.h"
#include "core/dbffile.h"
#include "core/error.h"
#include "exchange/exchange.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace kadrix;
using namespace kadrix::test;
using ::testing::HasSubstr;

namespace {

const ImportContext Context{QDate(2026, 3, 15), QTime(10, 0, 0), 7, 2};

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
        EXPECT_EQ(ImportDelivery(path, Context), 3);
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
    EXPECT_EQ(ImportDelivery(text, Context), 1);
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
        Database::exec("INSERT INTO input (Kod, Name, Edizm, Kol, Cena) VALUES ('OLD', 'x', "
                       "'шт', 1, 1)");
        Database::exec("INSERT INTO insklad (Ko, Kart, Koper, Kol) VALUES (999, 'OLD', 1, 1)");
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

TEST_F(ExchangeTest, EmptyDeliveryEmptiesBothTables)
{
    Database::exec("INSERT INTO insklad (Ko, Kart, Koper, Kol) VALUES (999, 'OLD', 1, 1)");
    const QString path = file("input1C.dbf");
    writeFile(path, dbfBytes(deliveryColumns(), {}));
    EXPECT_EQ(ImportDelivery(path, Context), 0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM insklad").toInt(), 0);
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

} // namespace
