// The table objects against plain SQL: a few thousand random steps of inserts, updates,
// deletes, replacements and failing statements, from this connection (plain SQL and the table
// objects' own edits) and from a second connection, in and out of transactions and savepoints.
// After every step each open table (filtered or not, in each index order) and each query shows
// the count and the rows that plain SQL gives.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "otherconnection.h"
#include "support/tempdatabase.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

using namespace kadrix;

namespace {

class DifferentialTest : public test::TempDatabase
{
};

struct ClientRow
{
    qint64 rowid = 0;
    int kodkl = 0;
    QVariant name; // invalid for Null
    int kolfilm = 0;
};

QString text(const ClientRow &r)
{
    return QString("%1|%2|%3")
        .arg(r.kodkl)
        .arg(r.name.isValid() && !r.name.isNull() ? r.name.toString() : QString("\\N"))
        .arg(r.kolfilm);
}

// The rows plain SQL gives, in the engine's orders: the key, or the name ignoring case (Nulls
// first, then the name itself, then the order rows were added).
QList<ClientRow> sqlRows(const QString &where)
{
    QList<ClientRow> rows;
    QSqlQuery q = Database::exec("SELECT rowid, Kodkl, Klname, Kolfilm FROM klient" +
                                 (where.isEmpty() ? QString() : " WHERE " + where) +
                                 " ORDER BY Kodkl, rowid");
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toInt(),
                     q.value(2).isNull() ? QVariant() : q.value(2), q.value(3).toInt()});
    return rows;
}

QList<ClientRow> byName(QList<ClientRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ClientRow &a, const ClientRow &b) {
        const bool an = !a.name.isValid(), bn = !b.name.isValid();
        if (an != bn)
            return an;
        if (!an) {
            const QString fa = a.name.toString().toLower(), fb = b.name.toString().toLower();
            if (fa != fb)
                return fa < fb;
            if (a.name.toString() != b.name.toString())
                return a.name.toString() < b.name.toString();
        }
        return a.rowid < b.rowid;
    });
    return rows;
}

QStringList texts(const QList<ClientRow> &rows)
{
    QStringList out;
    for (const ClientRow &r : rows)
        out << text(r);
    return out;
}

QStringList tableTexts(Dataset &t)
{
    QStringList out;
    Field *kod = t.fieldByName("Kodkl");
    Field *name = t.fieldByName("Klname");
    Field *kol = t.fieldByName("Kolfilm");
    for (t.first(); !t.eof(); t.next())
        out << text({0, kod->asInteger(), name->value(), kol->asInteger()});
    return out;
}

// What a grid reads: values by row position, without moving the cursor.
QStringList gridTexts(Dataset &t)
{
    QStringList out;
    Field *kod = t.fieldByName("Kodkl");
    Field *name = t.fieldByName("Klname");
    Field *kol = t.fieldByName("Kolfilm");
    const int n = t.viewRowCount();
    for (int r = 0; r < n; ++r)
        out << text({0, t.valueAt(r, kod).toInt(), t.valueAt(r, name), t.valueAt(r, kol).toInt()});
    return out;
}

QList<ClientRow> byKolfilm(QList<ClientRow> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ClientRow &a, const ClientRow &b) {
        return a.kolfilm != b.kolfilm ? a.kolfilm < b.kolfilm : a.rowid < b.rowid;
    });
    return rows;
}

QList<ClientRow> reversed(QList<ClientRow> rows)
{
    std::reverse(rows.begin(), rows.end());
    return rows;
}

struct View
{
    std::unique_ptr<Table> table;
    QString where; // the same rows in SQL
    // The rows of the key's order in the view's order.
    std::function<QList<ClientRow>(QList<ClientRow>)> order;
};

TEST_F(DifferentialTest, TablesAndQueriesAgreeWithPlainSqlAfterEveryStep)
{
    std::mt19937 rng(20261218);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList names = {"Иванов", "иванов", "ИВАНОВА", "Петров", "петрова", "Ákos", "ákos",
                               "Bob",    "bob",    "Щукин",   "ёжиков", "Ёжиков",  "Ян"};
    auto randomName = [&]() -> QVariant {
        return pick(12) == 0 ? QVariant() : QVariant(names[pick(int(names.size()))]);
    };
    constexpr int Keys = 90;

    {
        Transaction tx;
        for (int k = 1; k <= 40; ++k)
            Database::exec(
                "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, ?, 'S')",
                {k * 2, randomName(), pick(6)});
        tx.commit();
    }

    std::vector<View> views;
    // A sort (by a field, descending or not) is given as "Field" or "-Field".
    auto addView = [&](const QString &index, const QString &filter, const QString &where,
                       const QString &sort = {}) {
        View v;
        v.table = std::make_unique<Table>("klient.DB");
        if (!index.isEmpty())
            v.table->setIndexName(index);
        if (!sort.isEmpty())
            EXPECT_TRUE(v.table->setSortOrder(sort.startsWith('-') ? sort.mid(1) : sort,
                                              sort.startsWith('-')));
        if (!filter.isEmpty()) {
            v.table->setFilter(filter);
            v.table->setFiltered(true);
        }
        v.table->open();
        v.where = where;
        const QString by = sort.isEmpty() ? index : sort.mid(sort.startsWith('-') ? 1 : 0);
        const bool down = sort.startsWith('-');
        v.order = [by, down](QList<ClientRow> rows) {
            if (by == "Klname")
                rows = byName(rows);
            else if (by == "Kolfilm")
                rows = byKolfilm(rows);
            return down ? reversed(rows) : rows;
        };
        views.push_back(std::move(v));
    };
    addView("", "", "");
    addView("Klname", "", "");
    addView("", "Kolfilm = 3", "Kolfilm = 3");
    addView("Klname", "Kolfilm > 2", "Kolfilm > 2");
    addView("klient_pk", "Kolfilm <= 1 and Kodkl > 20", "Kolfilm <= 1 AND Kodkl > 20");
    // Sorted as a title click sorts: through an index (the key's, the name's folded one), or
    // by a field no index leads with; either way round.
    addView("", "", "", "-Kodkl");
    addView("", "", "", "-Klname");
    addView("Klname", "", "", "Kolfilm");
    addView("", "Kodkl > 20", "Kodkl > 20", "-Kolfilm");
    addView("", "Kolfilm > 2", "Kolfilm > 2", "-Klname");

    Query query(
        "select Kodkl, Klname, Kolfilm from klient where Kolfilm < 4 order by Kodkl, rowid");
    query.open();
    Query filteredQuery("select Kodkl, Klname, Kolfilm from \"klient.db\" order by Kodkl, rowid");
    filteredQuery.open();
    filteredQuery.setFilter("Kolfilm = 2");
    filteredQuery.setFiltered(true);

    test::OtherConnection other(path());
    std::vector<std::unique_ptr<Transaction>> local; // this connection's open transactions
    int otherDepth = 0;                              // the other connection's: 1 + savepoints
    int refused = 0, failed = 0;

    auto localWrites = [&] { return otherDepth == 0; };
    auto otherWrites = [&] { return local.empty(); };
    auto freeKey = [&]() {
        for (;;) {
            const int k = 1 + pick(Keys);
            if (Database::scalar("SELECT COUNT(*) FROM klient WHERE Kodkl = ?", {k}).toInt() == 0)
                return k;
        }
    };
    auto usedKey = [&]() -> int {
        return Database::scalar("SELECT Kodkl FROM klient ORDER BY random() LIMIT 1").toInt();
    };
    // A statement for either side: its SQL and values.
    auto randomStatement = [&](QString &sql, QVariantList &values) {
        switch (pick(7)) {
        case 0:
            sql = "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, ?, ?, 'S')";
            values = {1 + pick(Keys), randomName(), pick(6)}; // fails on a used key
            break;
        case 1:
            // SQLite's REPLACE deletes without reporting it; the server has the standard upsert.
            sql = test::onServer() ? "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES "
                                     "(?, ?, ?, 'S') ON CONFLICT (Kodkl) DO UPDATE SET Klname = "
                                     "excluded.Klname, Kolfilm = excluded.Kolfilm"
                                   : "INSERT OR REPLACE INTO klient (Kodkl, Klname, Kolfilm, "
                                     "kltype) VALUES (?, ?, ?, 'S')";
            values = {1 + pick(Keys), randomName(), pick(6)};
            break;
        case 2:
            sql = "UPDATE klient SET Kolfilm = ?, Klname = ? WHERE Kodkl = ?";
            values = {pick(6), randomName(), usedKey()};
            break;
        case 3:
            sql = "DELETE FROM klient WHERE Kodkl BETWEEN ? AND ?";
            values = {1 + pick(Keys), 0};
            values[1] = values[0].toInt() + pick(3);
            break;
        case 4: {
            // Three rows, the third on a used key: the statement fails after two inserts.
            sql = "INSERT INTO klient (Kodkl, Klname, Kolfilm, kltype) VALUES (?, 'a', 1, 'S'), "
                  "(?, 'b', 2, 'S'), (?, 'c', 3, 'S')";
            const int a = freeKey();
            int b = freeKey();
            while (b == a)
                b = freeKey();
            values = {a, b, usedKey()};
            break;
        }
        case 5:
            // Moves keys up one by one until one meets a used key (or none does).
            sql = "UPDATE klient SET Kodkl = Kodkl + 1 WHERE Kodkl >= ?";
            values = {1 + pick(Keys)};
            break;
        default:
            sql = QString("%1 INTO klient (Kodkl, Klname, Kolfilm, kltype) SELECT Kodkl + 1, "
                          "Klname, Kolfilm + 1, 'S' FROM klient WHERE Kodkl BETWEEN ? AND ?%2")
                      .arg(test::onServer() ? "INSERT" : "REPLACE",
                           test::onServer() ? " ON CONFLICT (Kodkl) DO UPDATE SET Klname = "
                                              "excluded.Klname, Kolfilm = excluded.Kolfilm"
                                            : "");
            values = {1 + pick(Keys), 0};
            values[1] = values[0].toInt() + 4;
            break;
        }
    };

    const int steps = 2500;
    for (int step = 0; step < steps; ++step) {
        const int what = pick(100);
        QString sql;
        QVariantList values;
        if (what < 30 && localWrites()) {
            randomStatement(sql, values);
            try {
                // On the server, a savepoint keeps an open transaction going past a failure.
                std::optional<Transaction> guard;
                if (test::onServer() && !local.empty())
                    guard.emplace();
                Database::exec(sql, values);
                if (guard)
                    guard->commit();
            } catch (const Error &) {
                ++failed;
            }
        } else if (what < 55 && otherWrites()) {
            randomStatement(sql, values);
            // The server gives a transaction up at a failed statement: the other side keeps
            // its own going with a savepoint around the statement, as a careful client does.
            const bool guard = test::onServer() && otherDepth > 0;
            ASSERT_TRUE(!guard || other.ok("SAVEPOINT statement"));
            const int rc = other.exec(sql, values);
            if (rc != SQLITE_DONE)
                ++failed;
            if (guard) {
                ASSERT_TRUE((rc == SQLITE_DONE || other.ok("ROLLBACK TO statement")) &&
                            other.ok("RELEASE statement"));
            }
        } else if (what < 70 && localWrites()) {
            // An edit, an append or a delete through a table object.
            View &v = views[pick(int(views.size()))];
            Table &t = *v.table;
            try {
                const int n = t.recordCount();
                const int kind = pick(3);
                if (kind == 0 && n > 0) {
                    t.setRecNo(pick(n));
                    t.edit();
                    t.fieldByName("Kolfilm")->setAsInteger(pick(6));
                    t.fieldByName("Klname")->setValue(randomName());
                    t.post();
                } else if (kind == 1) {
                    t.appendRecord({1 + pick(Keys), randomName(), QVariant(), QVariant(), pick(6)});
                } else if (n > 0) {
                    t.setRecNo(pick(n));
                    t.remove();
                }
            } catch (const RowChanged &) {
                ++refused;
            } catch (const Error &) {
                ++failed;
                t.cancel();
            }
        } else if (what < 80 && localWrites()) {
            // This connection's transactions and savepoints.
            if (local.size() < 3 && pick(2) == 0) {
                local.push_back(std::make_unique<Transaction>());
            } else if (!local.empty()) {
                if (pick(3) != 0) {
                    try {
                        local.back()->commit();
                    } catch (const Error &) {
                        ++failed; // the server gave the transaction up after a failed statement
                    }
                }
                local.pop_back(); // rolls back unless committed
            }
        } else if (what < 90 && otherWrites()) {
            // The other connection's transactions and savepoints.
            if (otherDepth < 3 && pick(2) == 0) {
                ASSERT_TRUE(other.ok(otherDepth == 0 ? Database::dialect().beginTransaction()
                                                     : QString("SAVEPOINT s%1").arg(otherDepth)));
                ++otherDepth;
            } else if (otherDepth > 0) {
                const bool keep = pick(3) != 0;
                --otherDepth;
                if (otherDepth == 0)
                    ASSERT_TRUE(other.ok(keep ? "COMMIT" : "ROLLBACK"));
                else if (keep)
                    ASSERT_TRUE(other.ok(QString("RELEASE s%1").arg(otherDepth)));
                else
                    ASSERT_TRUE(other.ok(QString("ROLLBACK TO s%1").arg(otherDepth)) &&
                                other.ok(QString("RELEASE s%1").arg(otherDepth)));
            }
        }

        // Every view against plain SQL, after a refresh or a move.
        for (View &v : views) {
            Table &t = *v.table;
            if (pick(2) == 0)
                t.refresh();
            else
                t.first();
            const QList<ClientRow> expected = v.order(sqlRows(v.where));
            ASSERT_EQ(t.recordCount(), expected.size())
                << "step " << step << " view " << (&v - views.data());
            const QStringList want = texts(expected);
            ASSERT_EQ(tableTexts(t), want) << "step " << step << " view " << (&v - views.data());
            if (v.where.isEmpty()) {
                ASSERT_EQ(gridTexts(t), want) << "step " << step;
            }
        }
        query.refresh();
        ASSERT_EQ(query.recordCount(), sqlRows("Kolfilm < 4").size()) << "step " << step;
        ASSERT_EQ(tableTexts(query), texts(sqlRows("Kolfilm < 4"))) << "step " << step;
        filteredQuery.refresh();
        ASSERT_EQ(tableTexts(filteredQuery), texts(sqlRows("Kolfilm = 2"))) << "step " << step;
    }
    while (!local.empty())
        local.pop_back();
    // The run did meet refusals and failures, not only easy steps.
    EXPECT_GT(failed, 100);
    RecordProperty("refused", refused);
}

} // namespace
