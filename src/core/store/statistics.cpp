#include "statistics.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/store/schema.h"

#include <QHash>

#include <cmath>

namespace kadrix::Statistics {

namespace {

bool statTableExists()
{
    return Database::scalar("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'")
               .toInt() > 0;
}

} // namespace

void gather()
{
    Database::exec("ANALYZE");
}

QStringList refresh()
{
    QStringList analysed;
    if (Database::dialect().isServer())
        return analysed;
    if (!statTableExists()) {
        gather();
        for (const TableDef &t : Schema::tables())
            analysed << t.name;
        return analysed;
    }
    // The rows a table held when its figures were gathered: the first number of any of its
    // rows in sqlite_stat1.
    QHash<QString, qint64> counted;
    Database::read("SELECT tbl, stat FROM sqlite_stat1", {}, [&](const QSqlQuery &q) {
        counted.insert(q.value(0).toString().toLower(),
                       q.value(1).toString().section(' ', 0, 0).toLongLong());
    });
    for (const TableDef &t : Schema::tables()) {
        // The row ids count the rows of a table the program only appends to, and bound the
        // others; read from the two ends of the table, without counting (each end asked on its
        // own: MAX and MIN in one SELECT would scan the whole table).
        const qint64 rows =
            Database::scalar(QString("SELECT COALESCE((SELECT MAX(\"rowid\") FROM \"%1\") - "
                                     "(SELECT MIN(\"rowid\") FROM \"%1\") + 1, 0)")
                                 .arg(t.name))
                .toLongLong();
        const auto it = counted.constFind(t.name);
        const bool stale = it == counted.cend() ? rows > 0
                                                : std::abs(double(rows - *it)) >
                                                      0.25 * double(std::max<qint64>(*it, 1));
        if (!stale)
            continue;
        Database::exec(QString("ANALYZE \"%1\"").arg(t.name));
        analysed << t.name;
    }
    return analysed;
}

} // namespace kadrix::Statistics
