#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kadrix {

// Runs a plain INSERT (delta +1), UPDATE (0) or DELETE (-1) meant for one row of table (its SQL
// name) and returns the statement; when it changed exactly one row the store keeps its row
// count instead of counting a long table again. Raises Error as Database::exec does.
QSqlQuery WriteRow(const QString &table, const QString &sql, const QVariantList &values, int delta);

} // namespace kadrix
