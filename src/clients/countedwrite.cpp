#include "countedwrite.h"

#include "core/store/database.h"

namespace kadrix {

QSqlQuery WriteRow(const QString &table, const QString &sql, const QVariantList &values, int delta)
{
    const quint64 before = Database::generation(table);
    QSqlQuery q = Database::exec(sql, values);
    if (q.numRowsAffected() == 1)
        Database::rowCountChanged(table, before, delta);
    return q;
}

} // namespace kadrix
