#include "shopcheck.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/journal/journal.h"
#include "core/journal/journalcheck.h"

#include <QSqlQuery>

#include <functional>

namespace kadrix {

namespace {

// Runs a query and turns each row into one finding.
void collect(QStringList &findings, const QString &sql,
             const std::function<QString(const QSqlQuery &)> &describe)
{
    QSqlQuery q = Database::exec(sql);
    while (q.next())
        findings << describe(q);
}

QString text(const QSqlQuery &q, int i)
{
    return q.value(i).toString();
}

} // namespace

QStringList CheckShopRules()
{
    // Every rule over the same moment, while other workstations and programs go on writing:
    // a sale and its movement, the journal's rows, head and day totals are all seen as one
    // commit left them.
    ReadSnapshot snapshot;
    // A movement is looked up by its operation number ("+h.Koper" keeps the planner off the
    // index by kind, which would read every sale's movement for each sale).
    QStringList f;
    collect(f,
            "SELECT p.Ko, p.Kart FROM prosklad p WHERE NOT EXISTS (SELECT 1 FROM hissklad h "
            "WHERE h.Ko = p.Ko AND +h.Koper = 3) ORDER BY p.Ko",
            [](const QSqlQuery &q) {
                return QString("Продажа № %1 (товар %2): нет движения продажи (Koper 3)")
                    .arg(text(q, 0), text(q, 1));
            });
    collect(f,
            "SELECT p.Ko, p.Kart FROM prosklad p WHERE p.Back = TRUE AND NOT EXISTS (SELECT 1 FROM "
            "hissklad h WHERE h.Ko = p.Ko AND +h.Koper = 5) ORDER BY p.Ko",
            [](const QSqlQuery &q) {
                return QString("Возврат продажи № %1 (товар %2): нет движения возврата (Koper 5)")
                    .arg(text(q, 0), text(q, 1));
            });
    collect(f,
            "SELECT p.Ko, p.Kart FROM prosklad p WHERE p.Back = TRUE AND NOT EXISTS (SELECT 1 FROM "
            "naklvozv n WHERE n.Ko = p.Ko) ORDER BY p.Ko",
            [](const QSqlQuery &q) {
                return QString("Возврат продажи № %1 (товар %2): нет накладной возврата")
                    .arg(text(q, 0), text(q, 1));
            });
    {
        // Each operation of a number held twice, listed under it.
        QSqlQuery q = Database::exec(
            "SELECT Ko, what FROM (SELECT Ko, 'заказ' AS what, 1 AS kind FROM hisfoto UNION ALL "
            "SELECT Ko, 'продажа', 2 FROM prosklad UNION ALL SELECT Ko, 'накладная', 3 FROM "
            "nakladna) operations WHERE Ko IN (SELECT Ko FROM (SELECT Ko FROM hisfoto UNION ALL "
            "SELECT Ko FROM prosklad UNION ALL SELECT Ko FROM nakladna) numbers WHERE Ko IS NOT "
            "NULL GROUP BY Ko HAVING COUNT(*) > 1) ORDER BY Ko, kind");
        QString ko;
        QStringList what;
        const auto told = [&] {
            if (!what.isEmpty())
                f << QString("Номер операции %1 занят %2 операциями: %3")
                         .arg(ko)
                         .arg(what.size())
                         .arg(what.join(", "));
            what.clear();
        };
        while (q.next()) {
            if (text(q, 0) != ko)
                told();
            ko = text(q, 0);
            what << text(q, 1);
        }
        told();
    }
    // The stock of a goods code is what its movements brought: receipts and returns in, the
    // rest out. Every operation writes its movement with the stock, so a code that has any
    // movement holds exactly their sum. (The card's value is not checked against its price: a
    // waybill adds its lines at their own prices.)
    collect(f,
            "SELECT s.Kart, s.kol, m.kol FROM (SELECT Kart, SUM(COALESCE(Kol, 0)) AS kol FROM "
            "sklad GROUP BY Kart) s JOIN (SELECT Kart, SUM(CASE WHEN Koper IN (1, 5) THEN "
            "COALESCE(Kol, 0) ELSE -COALESCE(Kol, 0) END) AS kol FROM hissklad GROUP BY Kart) m "
            "ON m.Kart = s.Kart WHERE s.kol <> m.kol ORDER BY " +
                Database::dialect().byCode("s.Kart"),
            [](const QSqlQuery &q) {
                return QString("Товар %1: остаток %2 не равен итогу его движений %3")
                    .arg(text(q, 0), text(q, 1), text(q, 2));
            });
    collect(f,
            // NOT EXISTS, not NOT IN: a server runs NOT IN over a subquery larger than its
            // working memory row by row against the whole of it (hours at a million clients).
            "SELECT 'Заказ', Ko, Kodkl FROM hisfoto h WHERE Kodkl IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM klient k WHERE k.Kodkl = h.Kodkl) UNION ALL SELECT 'Продажа', Ko, "
            "Kodkl FROM prosklad p WHERE Kodkl IS NOT NULL AND NOT EXISTS (SELECT 1 FROM klient "
            "k WHERE k.Kodkl = p.Kodkl) ORDER BY 2",
            [](const QSqlQuery &q) {
                return QString("%1 № %2: нет клиента с кодом %3")
                    .arg(text(q, 0), text(q, 1), text(q, 2));
            });
    f << Journal::verify();
    f << CheckShopAgainstJournal();
    return f;
}

} // namespace kadrix
