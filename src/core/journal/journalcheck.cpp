/*
 * Compares the shop's tables with the journal in both directions: operations the journal does not
 * tell of, and journal rows whose operation is gone or in another state. CheckShopAgainstJournal()
 * first finds the journal's first day and leaves it in g_since, which the helpers read, so it has
 * to be set before they run. Most comparisons are single SQL statements that return just the
 * mismatches, and collect() turns each returned row into a finding. Expenses and users are matched
 * in memory instead, because the day, the user and the type stand inside the journal's text and
 * are taken out by regular expressions. All findings go to one list in the order of the checks.
 */
#include "journalcheck.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/store/dialect.h"
#include "core/journal/journal.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>

namespace kadrix {

namespace {

QString text(const QSqlQuery &q, int i)
{
    return q.value(i).toString();
}

// Two decimals, as the findings print amounts; a NULL amount reads as 0.00.
QString money(const QVariant &v)
{
    return QString::number(v.toDouble(), 'f', 2);
}

// Names are compared without regard to case, so the table is found however the database spells it.
bool hasTable(const QString &name)
{
    QSqlQuery tables = Database::exec(Database::dialect().listTables());
    while (tables.next())
        if (tables.value(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The sql must select only what is wrong, since every row it returns becomes a finding. The values
// bind to its ? marks in order; describe gets the query standing on the row and must not move it.
void collect(QStringList &findings, const QString &sql, const QVariantList &values,
             const std::function<QString(const QSqlQuery &)> &describe)
{
    QSqlQuery q = Database::exec(sql, values);
    while (q.next())
        findings << describe(q);
}

// The operations of a table kept by operation number, each with its amount, against the
// journal rows of a kind: the amounts summed by number on both sides.
// The first day of the journal: a shop moved in from elsewhere keeps the operations it had
// before its journal began, which no row tells. (An empty journal compares everything.)
QDate g_since;

// Both sides are summed before the join, so a sale of two rows, 100 and 50, agrees with one
// journal row of 150. The table and amount column are put into the SQL text because names cannot
// be bound; they come from this file's own calls. The 0.005 limit lets floating-point noise pass,
// while a difference of 0.01 is reported.
void byNumber(QStringList &f, const QString &table, const QString &amount, const QString &kind,
              const QString &what)
{
    collect(f,
            QString("SELECT t.Ko, t.s, j.s FROM (SELECT Ko, SUM(COALESCE(%1, 0)) AS s FROM %2 "
                    "WHERE Ko IS NOT NULL AND Data >= ? GROUP BY Ko) t LEFT JOIN (SELECT Ko, "
                    "SUM(Summa) AS s "
                    "FROM journal WHERE Kind = ? AND Ko IS NOT NULL GROUP BY Ko) j ON j.Ko = t.Ko "
                    "WHERE j.Ko IS NULL OR ABS(t.s - j.s) >= 0.005 ORDER BY t.Ko")
                .arg(amount, table),
            {g_since, kind}, [&](const QSqlQuery &q) {
                // The LEFT JOIN leaves the journal's sum NULL when no journal row has the number,
                // which tells a missing row from a differing amount.
                return q.value(2).isNull()
                           ? QString("%1 № %2: нет в протоколе").arg(what, text(q, 0))
                           : QString("%1 № %2: сумма %3, а в протоколе %4")
                                 .arg(what, text(q, 0), money(q.value(1)), money(q.value(2)));
            });
}

// Journal rows of the kinds whose operation number no row of the table holds.
void journaledButGone(QStringList &f, const QString &table, const QStringList &kinds,
                      const QString &what, const QString &condition = {})
{
    // One ? for each kind, with the values gathered in the same order, so the list inside IN fits
    // however many kinds are given.
    QStringList marks;
    QVariantList values;
    for (const QString &k : kinds) {
        marks << "?";
        values << k;
    }
    // The condition goes inside the NOT EXISTS and must name the table as t. With it a row that is
    // present but fails the condition counts as absent, which is how returns are checked. The what
    // text needs a %1 for the number.
    collect(f,
            QString("SELECT DISTINCT j.Ko FROM journal j WHERE j.Kind IN (%1) AND j.Ko IS NOT "
                    "NULL AND NOT EXISTS (SELECT 1 FROM %2 t WHERE t.Ko = j.Ko%3) ORDER BY j.Ko")
                .arg(marks.join(", "), table, condition.isEmpty() ? "" : " AND " + condition),
            values, [&](const QSqlQuery &q) { return what.arg(text(q, 0)); });
}

// Two tests that complete each other: each expense's amount must be one the journal wrote for its
// day, and the day's number of expenses must match. The amounts alone would miss a deleted
// expense, the numbers alone a changed amount.
void expenses(QStringList &f)
{
    // Per day: the rows the journal added less those it removed, and every amount it wrote
    // for the day (added or changed).
    static const QRegularExpression entry("^Расход( изменён| удалён)? за (\\d{4}-\\d{2}-\\d{2}):");
    QHash<QString, int> count;
    QHash<QString, QList<double>> amounts;
    QSqlQuery j =
        Database::exec("SELECT Text, Summa FROM journal WHERE Kind = ?", {Journal::Expense});
    while (j.next()) {
        const QRegularExpressionMatch m = entry.match(text(j, 0));
        if (!m.hasMatch())
            continue;
        // The day comes from the text, not from the journal row's own date. The second capture
        // keeps its leading space and is empty for a plain addition.
        const QString day = m.captured(2), how = m.captured(1);
        // A removal lowers the number but leaves the amounts known. Added at 100, changed to 120,
        // then removed: the number goes 1, 1, 0 and the amounts stay 100 and 120.
        if (how == " удалён") {
            --count[day];
        } else {
            if (how.isEmpty())
                ++count[day];
            amounts[day] << j.value(1).toDouble();
        }
    }
    j.finish();
    QHash<QString, int> rows;
    QSqlQuery r = Database::exec("SELECT Data, Summa FROM rasxkass ORDER BY Data");
    while (r.next()) {
        const QString day = r.value(0).toDate().toString(Qt::ISODate);
        // Expenses from before the journal began have no row to match, so they are neither counted
        // nor looked up.
        if (r.value(0).toDate() < g_since)
            continue;
        ++rows[day];
        const double summa = r.value(1).toDouble();
        // A day the journal does not mention gets an empty list here, so none_of holds and the
        // expense is reported.
        const QList<double> &known = amounts[day];
        if (std::none_of(known.begin(), known.end(),
                         [&](double a) { return std::abs(a - summa) < 0.005; }))
            f << QString("Расход за %1 на %2: нет в протоколе").arg(day, money(summa));
    }
    r.finish();
    // Days known only to the journal are added, so a day whose expenses are all gone is still
    // compared: 0 in the table against, say, 3 in the journal. ISO dates sort as text in date
    // order.
    QStringList days = rows.keys();
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (!rows.contains(it.key()))
            days << it.key();
    days.sort();
    days.removeDuplicates();
    for (const QString &day : days)
        if (rows.value(day) != count.value(day))
            f << QString("Расходы за %1: записей %2, а по протоколу %3")
                     .arg(day)
                     .arg(rows.value(day))
                     .arg(count.value(day));
}

// Takes the latest word on each user from two sources, keyed by folded name for editor changes and
// by user number for sign-ins, and lets the one with the higher row id decide.
void users(QStringList &f)
{
    // The type the journal last recorded for each user: a change in the users editor names
    // the user and type, a sign-in the user's number and role.
    static const QRegularExpression change(
        "^Пользователь (.*) \\((.*)\\): (добавлен|изменён|удалён)$");
    QHash<QString, QString> byName; // folded name -> type
    QHash<qint64, QString> bySignIn;
    QHash<QString, qint64> nameRow;
    QHash<qint64, qint64> signInRow;
    QSqlQuery j = Database::exec("SELECT \"rowid\", Kind, Userid, Text FROM journal WHERE Kind "
                                 "IN (?, ?) ORDER BY \"rowid\"",
                                 {Journal::UserChange, Journal::SignIn});
    // Rows come in row id order, so a later one overwrites what an earlier one said of the same
    // user.
    while (j.next()) {
        const qint64 row = j.value(0).toLongLong();
        if (text(j, 1) == Journal::UserChange) {
            // The first group is greedy, so a name with brackets of its own stays whole: "Анна (2)
            // (A)" gives the name "Анна (2)" and the type "A".
            const QRegularExpressionMatch m = change.match(text(j, 3));
            if (!m.hasMatch())
                continue;
            const QString name = foldCase(m.captured(1).trimmed());
            // A removal is kept as an empty type, so an administrator still in the table after it
            // is reported as not recorded.
            byName[name] = m.captured(3) == "удалён" ? QString() : m.captured(2).trimmed();
            nameRow[name] = row;
        } else if (!j.value(2).isNull()) {
            const qint64 id = j.value(2).toLongLong();
            // Here "U" means only "not an administrator"; the comparison below looks at nothing
            // finer.
            bySignIn[id] = text(j, 3) == "Администратор" ? "A" : QStringLiteral("U");
            signInRow[id] = row;
        }
    }
    j.finish();
    QSqlQuery u = Database::exec("SELECT UserId, UserName, UserType FROM users ORDER BY UserId");
    bool first = true;
    while (u.next()) {
        const qint64 id = u.value(0).toLongLong();
        const QString name = text(u, 1), type = text(u, 2).trimmed();
        const QString folded = foldCase(name);
        const bool admin = type == "A";
        // 0 stands for no such row in the journal.
        const qint64 changed = nameRow.value(folded, 0), signedIn = signInRow.value(id, 0);
        // Only the administrator with the lowest UserId can be excused for leaving no trace; the
        // flag drops at the first one met, whether or not the journal knows them.
        const bool firstAdmin = first && admin;
        if (admin)
            first = false;
        if (changed == 0 && signedIn == 0) {
            if (admin && !firstAdmin)
                f << QString("Пользователь %1: администратор, которого нет в протоколе").arg(name);
            continue;
        }
        QString known = changed > signedIn ? byName.value(folded) : bySignIn.value(id);
        // A sign-in tells an administrator from everyone else.
        const bool knownAdmin = known == "A";
        if (knownAdmin != admin)
            f << QString("Пользователь %1: тип %2, а в протоколе %3")
                     .arg(name, type, known.isEmpty() ? QString("не записан") : known);
    }
}

} // namespace

QStringList CheckShopAgainstJournal()
{
    QStringList f;
    if (!hasTable("journal"))
        return {"Протокол: таблицы journal нет"};
    // MIN over an empty journal is NULL and gives an invalid date; 1900 then puts the shop's
    // operations within the compared period.
    g_since = Database::scalar("SELECT MIN(Data) FROM journal").toDate();
    if (!g_since.isValid())
        g_since = QDate(1900, 1, 1);
    byNumber(f, "prosklad", "Summa", Journal::Sale, "Продажа");
    journaledButGone(f, "prosklad", {Journal::Sale}, "Продажа № %1 есть в протоколе, но её нет");
    // A photo order's price is the one its last order or print row journaled.
    collect(f,
            "SELECT h.Ko, h.Cena, j.Summa, j.\"rowid\" FROM hisfoto h LEFT JOIN (SELECT Ko, "
            "MAX(\"rowid\") AS last FROM journal WHERE Kind IN (?, ?) AND Ko IS NOT NULL GROUP BY "
            "Ko) l ON l.Ko = h.Ko LEFT JOIN journal j ON j.\"rowid\" = l.last WHERE h.Ko IS NOT "
            "NULL AND h.Data >= ? AND (j.\"rowid\" IS NULL OR ABS(COALESCE(h.Cena, 0) - "
            "COALESCE(j.Summa, 0)) >= "
            "0.005) ORDER BY h.Ko",
            {Journal::Order, Journal::Prints, g_since}, [](const QSqlQuery &q) {
                // The row id is tested, not the amount: the SQL takes a NULL Summa as 0, so only a
                // missing row id means that no row was found.
                return q.value(3).isNull()
                           ? QString("Заказ № %1: нет в протоколе").arg(text(q, 0))
                           : QString("Заказ № %1: цена %2, а в протоколе %3")
                                 .arg(text(q, 0), money(q.value(1)), money(q.value(2)));
            });
    journaledButGone(f, "hisfoto", {Journal::Order}, "Заказ № %1 есть в протоколе, но его нет");
    // The journal has no index by operation number: its numbers of a kind are gathered once
    // and joined (a subquery per order would search every payment row for each order).
    collect(f,
            "SELECT h.Ko FROM hisfoto h LEFT JOIN (SELECT DISTINCT Ko FROM journal WHERE Ko IS "
            "NOT NULL AND (Kind = ? OR (Kind = ? AND Text LIKE '%, оплачен'))) j ON j.Ko = h.Ko "
            "WHERE h.Oplata = TRUE AND h.Data >= ? AND j.Ko IS NULL ORDER BY h.Ko",
            {Journal::Payment, Journal::Prints, g_since}, [](const QSqlQuery &q) {
                return QString("Заказ № %1 оплачен, а оплаты нет в протоколе").arg(text(q, 0));
            });
    // A payment's number may belong to a photo order or to a sale, so it is reported only when
    // neither table holds it as paid.
    collect(
        f,
        "SELECT DISTINCT j.Ko FROM journal j WHERE j.Kind = ? AND j.Ko IS NOT NULL AND NOT "
        "EXISTS (SELECT 1 FROM hisfoto h WHERE h.Ko = j.Ko AND h.Oplata = TRUE) AND NOT "
        "EXISTS (SELECT 1 FROM prosklad p WHERE p.Ko = j.Ko AND p.Oplata = TRUE) ORDER BY "
        "j.Ko",
        {Journal::Payment}, [](const QSqlQuery &q) {
            return QString("Оплата № %1 есть в протоколе, но операция не оплачена").arg(text(q, 0));
        });
    collect(f,
            "SELECT DISTINCT p.Ko FROM prosklad p LEFT JOIN (SELECT DISTINCT Ko FROM journal "
            "WHERE Kind = ? AND Ko IS NOT NULL) j ON j.Ko = p.Ko WHERE p.Back = TRUE AND p.Data "
            ">= ? AND j.Ko IS NULL ORDER BY p.Ko",
            {Journal::Return, g_since}, [](const QSqlQuery &q) {
                return QString("Возврат продажи № %1: нет в протоколе").arg(text(q, 0));
            });
    journaledButGone(f, "prosklad", {Journal::Return},
                     "Возврат № %1 есть в протоколе, но продажа не возвращена", "t.Back = TRUE");
    expenses(f);
    users(f);
    return f;
}

} // namespace kadrix
