#pragma once

// Stored rows as one text, for tests that compare what an operation wrote with one expected
// string: storedText("SELECT Oplata, Dataopl, Timeopl FROM prosklad") == "12026-03-1510:00:00".
//
// The values of a row follow each other with nothing between them, the rows are separated by
// rowSeparator. Each value is written as an SQLite file shows it as text, whichever store it
// comes from: logical values as 1/0, dates and times as ISO text, a real number with at least
// one decimal (50.0, 12.5), NULL as nothing.

#include "core/store/database.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTime>

#include <cmath>

namespace kadrix::test {

inline QString storedValueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString("HH:mm:ss");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return d == std::floor(d) && std::fabs(d) < 1e15 ? QString::number(d, 'f', 1)
                                                         : QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

inline QString storedText(const QString &sql, const QVariantList &values = {},
                          const QString &rowSeparator = ",")
{
    QSqlQuery q = Database::exec(sql, values);
    QStringList rows;
    while (q.next()) {
        QString row;
        for (int i = 0; i < q.record().count(); ++i)
            row += storedValueText(q.value(i));
        rows << row;
    }
    return rows.join(rowSeparator);
}

} // namespace kadrix::test
