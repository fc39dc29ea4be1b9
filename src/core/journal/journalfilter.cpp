#include "journalfilter.h"

#include "core/store/database.h"
#include "core/money.h"

#include <QSqlQuery>

namespace kadrix {

namespace {

// The search text as a LIKE pattern matching it anywhere, its own wildcards taken literally.
QString containsPattern(const QString &text)
{
    QString escaped = foldCase(text);
    escaped.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return '%' + escaped + '%';
}

} // namespace

QString JournalFilter::where() const
{
    QStringList parts{"Data BETWEEN ? AND ?"};
    if (!user.isEmpty())
        parts << "UserName = ?";
    if (!kind.isEmpty())
        parts << "Kind = ?";
    if (!search.isEmpty())
        parts << "kfold(Text) LIKE ? ESCAPE '\\'";
    return parts.join(" AND ");
}

QVariantList JournalFilter::values() const
{
    QVariantList v{from.toString(Qt::ISODate), to.toString(Qt::ISODate)};
    if (!user.isEmpty())
        v << user;
    if (!kind.isEmpty())
        v << kind;
    if (!search.isEmpty())
        v << containsPattern(search);
    return v;
}

QString JournalFilter::listSql() const
{
    // The screen's Query takes named parameters: :p0, :p1, ... in the order of values().
    QString named;
    int n = 0;
    for (const QChar c : where())
        named += c == '?' ? QString(":p%1").arg(n++) : QString(c);
    return "SELECT Data, Time, UserName, Kfil, Kind, Ko, Summa, Text FROM journal WHERE " + named +
           " ORDER BY Data DESC, \"rowid\" DESC";
}

JournalFilter::Totals JournalFilter::totals() const
{
    // The day totals hold the same condition's count and sum but for the text: without a
    // search they are read instead of the rows (a few rows a day instead of thousands).
    QSqlQuery q =
        search.isEmpty()
            ? Database::exec("SELECT COALESCE(SUM(Kol), 0), COALESCE(SUM(Summa), 0) FROM "
                             "journalday WHERE " +
                                 where(),
                             values())
            : Database::exec("SELECT COUNT(*), COALESCE(SUM(Summa), 0) FROM journal WHERE " +
                                 where(),
                             values());
    Totals t;
    if (q.next()) {
        t.rows = q.value(0).toLongLong();
        t.amount = RoundMoney(q.value(1).toDouble());
    }
    return t;
}

} // namespace kadrix
