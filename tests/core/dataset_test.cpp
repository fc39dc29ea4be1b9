#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/opnumber.h"
#include "support/tempdatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace kadrix;

namespace {

class DatasetTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        // Clients in stored order 1..5; names mix letter case so the Klname index shows that
        // it folds case.
        const QList<QPair<int, QString>> clients = {
            {1, "Петров"}, {2, "иванова"}, {3, "Иванов"}, {4, "Сидоров"}, {5, "Абрамов"}};
        for (const auto &c : clients)
            Database::exec("INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?,?,?,'S')",
                           {c.first, c.second, c.first * 10});
    }

    static QStringList names(Dataset &ds, const char *field = "Klname")
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(field)->asString();
        return out;
    }
};

TEST_F(DatasetTest, TableByFileNameInAnyCase)
{
    for (const char *name : {"klient.DB", "KLIENT", "klient.db", ":foto:klient.db"}) {
        Table t(name);
        t.open();
        EXPECT_EQ(t.recordCount(), 5) << name;
    }
    Table missing("nosuch.db");
    EXPECT_THROW(missing.open(), Error);
}

TEST_F(DatasetTest, CursorInIndexOrder)
{
    Table t("klient.DB");
    t.open();
    // Default order: the primary key.
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 1);
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    t.setIndexName("Klname");
    EXPECT_EQ(names(t), (QStringList{"Абрамов", "Иванов", "иванова", "Петров", "Сидоров"}));
    EXPECT_TRUE(t.eof());
    t.last();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Сидоров");
    EXPECT_EQ(t.recNo(), 4);
    t.prior();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Петров");
    t.first();
    EXPECT_EQ(t.moveBy(3), 3);
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Петров");
    EXPECT_EQ(t.moveBy(10), 1); // stops on the last row
    EXPECT_TRUE(t.eof());
    EXPECT_THROW(t.setIndexName("NoSuchIndex"), Error);
}

struct LocateCase
{
    const char *value;
    LocateOptions options;
    const char *expected; // nullptr: not found
};

TEST_F(DatasetTest, LocateOptions)
{
    const LocateCase cases[] = {
        {"Иванов", {}, "Иванов"},
        {"иванов", {}, nullptr},
        {"иванов", LocateOption::CaseInsensitive, "Иванов"},
        {"Иван", {}, nullptr},
        {"Иван", LocateOption::PartialKey, "Иванов"},
        {"ива", LocateOption::PartialKey, "иванова"},
        {"ИВА", LocateOption::CaseInsensitive | LocateOption::PartialKey, "Иванов"},
        {"ванов", LocateOption::CaseInsensitive | LocateOption::PartialKey, nullptr},
    };
    Table t("klient.DB");
    t.setIndexName("Klname");
    t.open();
    for (const LocateCase &c : cases) {
        t.last();
        const bool found = t.locate("Klname", QString::fromUtf8(c.value), c.options);
        EXPECT_EQ(found, c.expected != nullptr) << c.value;
        // Not found leaves the cursor where it was.
        EXPECT_EQ(t.fieldByName("Klname")->asString().toStdString(),
                  c.expected ? c.expected : "Сидоров")
            << c.value;
    }
    // Several fields; the cursor's position is known after a locate.
    ASSERT_TRUE(t.locate("Kolfilm;kltype", {40, "S"}));
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Сидоров");
    ASSERT_TRUE(t.locate("Kodkl", 3));
    EXPECT_EQ(t.recNo(), 1);
    t.next();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "иванова");
}

TEST_F(DatasetTest, OpensAtARowAsOpenAndLocateWould)
{
    Table t("klient.DB");
    t.setIndexName("Klname");
    QSignalSpy moved(&t, &Dataset::currentChanged);
    ASSERT_TRUE(t.openAt("Kodkl", {1}));
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Петров");
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(moved.count(), 1);
    t.prior();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "иванова");
    t.last();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Сидоров");
    // Open already: a locate. A key that is not there opens at the first row.
    EXPECT_TRUE(t.openAt("Kodkl", {3}));
    EXPECT_EQ(t.recNo(), 1);
    t.close();
    EXPECT_FALSE(t.openAt("Kodkl", {99}));
    ASSERT_TRUE(t.isOpen());
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Абрамов");
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recordCount(), 5);
    t.close();
    EXPECT_THROW(t.openAt("Kodkl;Klname", {1}), Error);
    EXPECT_FALSE(t.isOpen());
}

TEST_F(DatasetTest, EditStatesAndPost)
{
    Table t("klient.DB");
    t.open();
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    try {
        t.post();
        FAIL() << "post in browse state";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Таблица не в режиме правки или добавления записи.");
    }
    EXPECT_THROW(t.fieldByName("Klname")->setAsString("x"), Error);
    t.cancel(); // nothing in browse state
    EXPECT_EQ(t.state(), Dataset::State::Browse);

    t.edit();
    EXPECT_EQ(t.state(), Dataset::State::Edit);
    t.fieldByName("Klname")->setAsString("Петров-Водкин");
    t.cancel();
    EXPECT_EQ(t.fieldByName("Klname")->asString(), "Петров");

    // An alpha(30) field keeps its first 30 characters.
    t.edit();
    t.fieldByName("Klname")->setAsString(QString(35, QChar(u'я')));
    t.post();
    EXPECT_EQ(Database::scalar("SELECT Klname FROM klient WHERE Kodkl=1").toString(),
              QString(30, QChar(u'я')));

    // Moving the cursor posts a pending change.
    t.edit();
    t.fieldByName("Kolfilm")->setAsInteger(77);
    t.next();
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl=1").toInt(), 77);

    // A value the field cannot take leaves the row in edit with its value.
    t.edit();
    EXPECT_THROW(t.fieldByName("Kolfilm")->setEditText("abc"), Error);
    EXPECT_THROW(t.fieldByName("Dataobsl")->setEditText("31.02.2026"), Error);
    EXPECT_EQ(t.state(), Dataset::State::Edit);
    t.fieldByName("Dataobsl")->setEditText("01.03.2026");
    t.fieldByName("Predopl")->setEditText("150,5");
    t.post();
    EXPECT_EQ(Database::scalar("SELECT Dataobsl FROM klient WHERE Kodkl=2").toString(),
              "2026-03-01");
    EXPECT_DOUBLE_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl=2").toDouble(),
                     150.5);

    // Closing drops an unposted change.
    t.edit();
    t.fieldByName("Kolfilm")->setAsInteger(1);
    t.close();
    EXPECT_EQ(Database::scalar("SELECT Kolfilm FROM klient WHERE Kodkl=2").toInt(), 20);
}

TEST_F(DatasetTest, InsertAppendDeleteAndKeyViolation)
{
    Table t("klient.DB");
    bool afterInsertRan = false;
    t.afterInsert = [&](Dataset &ds) {
        afterInsertRan = true;
        ds.fieldByName("kltype")->setAsString("S");
    };
    t.open();
    t.append();
    EXPECT_TRUE(afterInsertRan);
    EXPECT_EQ(t.viewRowCount(), 6);
    t.fieldByName("Kodkl")->setAsInteger(6);
    t.fieldByName("Klname")->setAsString("Яковлев");
    t.post();
    EXPECT_EQ(t.recordCount(), 6);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 6);
    EXPECT_EQ(t.recNo(), 5);

    t.append();
    t.fieldByName("Kodkl")->setAsInteger(6);
    try {
        t.post();
        FAIL() << "duplicate key posted";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Запись с таким ключом уже есть в таблице klient: Kodkl = 6.");
    }
    EXPECT_EQ(t.state(), Dataset::State::Insert);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 6);

    ASSERT_TRUE(t.locate("Kodkl", 3));
    t.remove();
    EXPECT_EQ(t.recordCount(), 5);
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 4); // the next row becomes current
    t.last();
    t.remove();
    EXPECT_EQ(t.fieldByName("Kodkl")->asInteger(), 5);
}

TEST_F(DatasetTest, PositionalAppendKeepsFieldOrder)
{
    Table h("hissklad.DB");
    h.open();
    h.appendRecord({12, "1/100", 3, 2, 45.5, QDate(2026, 3, 15), QTime(10, 0, 0), 1, 1});
    h.close();
    QSqlQuery q = Database::exec("SELECT Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil "
                                 "FROM hissklad");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 12);
    EXPECT_EQ(q.value(1).toString(), "1/100");
    EXPECT_EQ(q.value(2).toInt(), 3);
    EXPECT_EQ(q.value(3).toInt(), 2);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 45.5);
    EXPECT_EQ(q.value(5).toDate(), QDate(2026, 3, 15));
    EXPECT_EQ(q.value(6).toTime(), QTime(10, 0, 0));
}

struct FilterCase
{
    const char *filter;
    bool ignoreCase;
    QList<int> codes; // expected Kodkl in key order; empty with throws=true for errors
    bool throws = false;
};

TEST_F(DatasetTest, Filters)
{
    Database::exec("UPDATE klient SET Vip = TRUE, Predopl = 99.5 WHERE Kodkl IN (2, 4)");
    const FilterCase cases[] = {
        {"kodkl=3", false, {3}},
        {"KODKL = 3 or kodkl=5", false, {3, 5}},
        {"Vip=True", false, {2, 4}},
        {"vip=False", false, {}},
        {"Predopl<=99.5 and kolfilm>20", false, {4}},
        {"Klname='иванов'", false, {}},
        {"Klname='иванов'", true, {3}},
        {"Klname='Иван*'", false, {3}},
        {"Klname='иван*'", true, {2, 3}},
        {"not (kodkl<>1)", false, {1}},
        {"kodkl=1; drop table klient", false, {}, true},
        {"nosuch=1", false, {}, true},
        {"kodkl=", false, {}, true},
        {"kodkl='x'", false, {}, true},
    };
    Table t("klient.DB");
    t.open();
    for (const FilterCase &c : cases) {
        t.setFiltered(false);
        t.setFilterCaseInsensitive(c.ignoreCase);
        if (c.throws) {
            EXPECT_THROW(
                {
                    t.setFilter(c.filter);
                    t.setFiltered(true);
                },
                Error)
                << c.filter;
            t.setFiltered(false);
            t.setFilter(QString());
            continue;
        }
        t.setFilter(c.filter);
        t.setFiltered(true);
        QList<int> got;
        for (t.first(); !t.eof(); t.next())
            got << t.fieldByName("Kodkl")->asInteger();
        EXPECT_EQ(got, c.codes) << c.filter;
        EXPECT_EQ(t.recordCount(), c.codes.size()) << c.filter;
    }
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 5);
}

TEST_F(DatasetTest, CalculatedAndLookupFields)
{
    Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro) VALUES ('1/1', 'Плёнка', "
                   "'шт', 5, 60)");
    Database::exec("INSERT INTO insklad (Ko, Kart, Kol, Cena) VALUES (1, '1/1', 3, 60), "
                   "(2, 'none', 1, 2.5)");
    Table sklad("sklad.DB");
    sklad.open();
    Table lines("insklad.db");
    lines.addCalculatedField("summa", FieldType::Number);
    lines.addLookupField("name", FieldType::Alpha, 50, "Kart", &sklad, "Kart", "Art");
    lines.onCalcFields = [](Dataset &ds) {
        ds.fieldByName("summa")->setAsFloat(ds.fieldByName("Kol")->asInteger() *
                                            ds.fieldByName("Cena")->asFloat());
    };
    lines.open();
    EXPECT_DOUBLE_EQ(lines.fieldByName("summa")->asFloat(), 180.0);
    EXPECT_EQ(lines.fieldByName("name")->asString(), "Плёнка");
    EXPECT_EQ(lines.displayTextAt(1, lines.fieldByName("summa")), "2,5");
    EXPECT_TRUE(lines.valueAt(1, lines.fieldByName("name")).isNull());
    // The calculation follows an edit.
    lines.edit();
    lines.fieldByName("Kol")->setAsInteger(4);
    EXPECT_DOUBLE_EQ(lines.fieldByName("summa")->asFloat(), 240.0);
    EXPECT_THROW(lines.fieldByName("name")->setAsString("x"), Error);
    lines.cancel();
}

TEST_F(DatasetTest, FieldEventsAndDisplay)
{
    Table t("klient.DB");
    Field *predopl = t.fieldByName("Predopl");
    predopl->setDisplayFormat("###0.00");
    int changes = 0;
    t.fieldByName("Kolfilm")->onChange = [&](Field &) { ++changes; };
    t.fieldByName("Vip")->onGetText = [](const Field &f) {
        return f.asBoolean() ? QString("+") : QString();
    };
    t.open();
    t.edit();
    predopl->setAsFloat(1234.5);
    t.fieldByName("Kolfilm")->setAsInteger(3);
    t.fieldByName("Vip")->setAsBoolean(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(predopl->displayText(), "1234,50");
    EXPECT_EQ(t.fieldByName("Vip")->displayText(), "+");
    t.post();
    // Handlers and formats survive closing and reopening.
    t.close();
    t.open();
    EXPECT_EQ(t.fieldByName("Predopl")->displayText(), "1234,50");
}

TEST_F(DatasetTest, QueriesParamsAggregatesAndUnions)
{
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Oplata, Summa, Data) VALUES "
                   "(1, 'a', 1, FALSE, 100.5, '2026-03-01'), (1, 'b', 2, FALSE, 50, '2026-03-02'), "
                   "(1, 'c', 3, TRUE, 7, '2026-03-03'), (2, 'd', 4, FALSE, 9, '2026-03-04')");
    Query q;
    q.setSql(QStringList{"select sum(summa) from prosklad", "where oplata=False and kodkl=:kk"});
    ASSERT_EQ(q.paramCount(), 1);
    q.setParam(0, 1);
    q.open();
    EXPECT_DOUBLE_EQ(q.fieldByName("SUM OF summa")->asFloat(), 150.5);
    q.close();
    q.setParam(0, 99);
    q.open();
    EXPECT_TRUE(q.fieldByName("SUM OF summa")->isNull());
    EXPECT_THROW(q.edit(), Error);
    q.close();

    // File names with extension, a date parameter, union, constant columns, group by.
    Query u("select kart kod, 1 n from prosklad.DB where data > :d union "
            "select kart kod, sum(kol) n from \"hissklad.db\" group by kart order by 1");
    u.setParam("d", QDate(2026, 3, 2));
    u.open();
    QStringList got;
    for (u.first(); !u.eof(); u.next())
        got << u.fieldByName("kod")->asString();
    EXPECT_EQ(got, (QStringList{"c", "d"}));
    EXPECT_EQ(u.fieldByName("n")->type(), FieldType::Integer);

    // Schema types come back for known field names.
    Query dates("select data, oplata from prosklad where ko = :k");
    dates.setParam(0, 3);
    dates.open();
    EXPECT_EQ(dates.fieldByName("data")->asDate(), QDate(2026, 3, 3));
    EXPECT_TRUE(dates.fieldByName("oplata")->asBoolean());

    // Inserts from a select.
    Query ins("insert into podarok (Kart, Art, Kol, Kolpod) select kart, kart, kol, 1 "
              "from prosklad where kodkl = :k");
    ins.setParam(0, 1);
    ins.execSql();
    EXPECT_EQ(ins.rowsAffected(), 3);

    Query bad("select nosuch from prosklad");
    EXPECT_THROW(bad.open(), Error);
}

TEST_F(DatasetTest, OperationNumbers)
{
    // Only inside the operation's transaction, whose rollback gives the number back.
    EXPECT_THROW(NextOperationNumber(), Error);
    {
        Transaction tx;
        EXPECT_EQ(NextOperationNumber(), 1);
        EXPECT_EQ(NextOperationNumber(), 2);
        tx.commit();
    }
    {
        Transaction tx;
        EXPECT_EQ(NextOperationNumber(), 3);
    }
    EXPECT_EQ(Database::scalar("SELECT AUTO FROM genauto").toInt(), 2);
    Transaction tx;
    Database::exec("UPDATE genauto SET AUTO = NULL");
    EXPECT_THROW(NextOperationNumber(), Error);
    Database::exec("DELETE FROM genauto");
    EXPECT_THROW(NextOperationNumber(), Error);
}

TEST_F(DatasetTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction tx;
        Database::exec("DELETE FROM klient");
    }
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 5);
    {
        Transaction outer;
        Database::exec("DELETE FROM klient WHERE Kodkl = 1");
        try {
            Transaction inner;
            Database::exec("DELETE FROM klient WHERE Kodkl = 2");
            throw Error("failure in the middle");
        } catch (const Error &) {
        }
        outer.commit();
    }
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient").toInt(), 4);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM klient WHERE Kodkl = 2").toInt(), 1);
}

// Two table objects on one table, and a rolled-back operation: no object keeps showing rows
// that are no longer what the database holds.
TEST_F(DatasetTest, CachedRowsFollowOtherWritersAndRollbacks)
{
    Table a("klient.DB"), b("klient.DB");
    a.open();
    b.open();
    EXPECT_EQ(a.recordCount(), 5);
    b.append();
    b.fieldByName("Kodkl")->setAsInteger(9);
    b.post();
    EXPECT_EQ(a.recordCount(), 6);
    b.first();
    b.edit();
    b.fieldByName("Klname")->setAsString("Петрова");
    b.post();
    EXPECT_EQ(a.fieldByName("Klname")->asString(), "Петрова");
    {
        Transaction tx;
        Database::exec("DELETE FROM klient WHERE Kodkl > 2");
        EXPECT_EQ(a.recordCount(), 2);
    }
    EXPECT_EQ(a.recordCount(), 6);
    Database::exec("DELETE FROM klient");
    EXPECT_EQ(a.recordCount(), 0);
    EXPECT_TRUE(a.isEmpty());
}

// Another tool may store a value in a form other than the engine writes (SQLite keeps what it
// is given): a table, which reads its rows where SQLite's statement holds them, gives every
// field the value a query gives from the driver's copy of the row, in its type.
TEST_F(DatasetTest, ValuesStoredInOtherFormsReadAsAQueryReadsThem)
{
    KADRIX_FILE_ONLY();
    // Kodkl, then Klname, Dataobsl, Vip, Kolfilm, Predopl as SQL.
    const QStringList rows = {
        "11, 'Ян', '2026-03-05', 1, 12, 2.5",         // as the engine writes them
        "12, NULL, NULL, NULL, NULL, NULL",           // Nulls
        "13, '', '2026-3-5', 'True', '7x', 3",        // a date not ISO, text in numbers
        "14, x'41', '2026-02-30', 'false', 3.7, 'x'", // a blob as text, an impossible date
        "15, 'ё', 20260305, 2, 9000000000, '1e3'",    // a date as a number, a long integer
        "16, 'a', '05.03.2026', 0.0, -3.0, -0.5",     // a date as the locale writes it
        "17, 'b', '2026-03-05 10:30:00', '1', 'x', 1" // a date and a time
    };
    Database::exec("DELETE FROM klient");
    for (const QString &r : rows)
        Database::exec("INSERT INTO klient (Kodkl, Klname, Dataobsl, Vip, Kolfilm, Predopl, "
                       "kltype) VALUES (" +
                       r + ", 'S')");
    Query q("select * from klient order by Kodkl");
    q.open();
    for (const QString &index : {QString(), QString("Klname")}) {
        SCOPED_TRACE(index.toStdString());
        Table t("klient.DB");
        t.setIndexName(index);
        t.open();
        for (q.first(); !q.eof(); q.next()) {
            const int kod = q.fieldByName("Kodkl")->asInteger();
            ASSERT_TRUE(t.locate("Kodkl", kod));
            for (Field *f : t.fields()) {
                const QVariant want = q.fieldByName(f->name())->value(), got = f->value();
                EXPECT_EQ(got, want) << kod << " " << f->name().toStdString();
                EXPECT_EQ(got.typeId(), want.typeId()) << kod << " " << f->name().toStdString();
            }
        }
        // The rows read as a list (the grid's way) hold the same values.
        for (int r = 0; r < t.viewRowCount(); ++r)
            for (Field *f : t.fields()) {
                q.locate("Kodkl", t.valueAt(r, t.fieldByName("Kodkl")));
                EXPECT_EQ(t.valueAt(r, f), q.fieldByName(f->name())->value())
                    << r << " " << f->name().toStdString();
            }
    }
}

// A long query result is read as a grid reaches it; the grid is told when the count it was
// given turns out short or long.
TEST_F(DatasetTest, QueryRowsAreReadAsTheyAreReached)
{
    Transaction tx;
    for (int i = 0; i < 1000; ++i)
        Database::exec("INSERT INTO brak (Data, B9x13) VALUES ('2026-03-01', ?)", {i});
    tx.commit();
    Query q("select b9x13 from brak order by b9x13");
    q.open();
    QSignalSpy rows(&q, &Dataset::rowsChanged);
    const int first = q.viewRowCount();
    EXPECT_LT(first, 1000);
    EXPECT_EQ(q.valueAt(first - 1, q.fieldByName("b9x13")).toInt(), first - 1);
    QCoreApplication::processEvents();
    EXPECT_GE(rows.count(), 1);
    EXPECT_GT(q.viewRowCount(), first);
    EXPECT_EQ(q.recordCount(), 1000); // the exact count reads everything
    EXPECT_EQ(q.viewRowCount(), 1000);
    q.last();
    EXPECT_EQ(q.fieldByName("b9x13")->asInteger(), 999);
}

// A filtered table is counted only as far as it is read; the exact count stays at hand.
TEST_F(DatasetTest, FilteredRowsAreCountedAsTheyAreRead)
{
    Transaction tx;
    for (int i = 0; i < 1000; ++i)
        Database::exec("INSERT INTO brak (Data, B9x13, Bpasp) VALUES ('2026-03-01', ?, ?)",
                       {i, i % 2});
    tx.commit();
    Table t("brak.db");
    t.setFilter("Bpasp=1");
    t.setFiltered(true);
    t.open();
    const int first = t.viewRowCount();
    EXPECT_LT(first, 500);
    EXPECT_EQ(t.valueAt(first - 1, t.fieldByName("B9x13")).toInt(), 2 * (first - 1) + 1);
    EXPECT_EQ(t.recordCount(), 500);
    EXPECT_EQ(t.viewRowCount(), 500);
    t.setFilter("Bpasp=1 and B9x13<7");
    EXPECT_EQ(t.viewRowCount(), 3);
}

TEST_F(DatasetTest, ControlsAreToldOfChanges)
{
    Table t("klient.DB");
    t.open();
    QSignalSpy rows(&t, &Dataset::rowsChanged);
    QSignalSpy current(&t, &Dataset::currentChanged);
    t.next();
    EXPECT_EQ(current.count(), 1);
    QSignalSpy state(&t, &Dataset::stateChanged);
    t.disableControls();
    t.next();
    t.next();
    t.edit();
    t.cancel();
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(state.count(), 0);
    t.enableControls();
    EXPECT_EQ(current.count(), 2);
    EXPECT_EQ(state.count(), 1);
    t.edit();
    t.fieldByName("Kolfilm")->setAsInteger(5);
    t.post();
    EXPECT_GE(rows.count(), 1);
}

} // namespace
