#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

namespace kadrix {

// What the journal screen shows: the rows of a period (both days included), of one user and
// one kind when given (empty: all), whose text holds the search text in any letter case
// (empty: all). The SQL is built from fixed parts; every value is bound.
struct JournalFilter
{
    QDate from;
    QDate to;
    QString user;
    QString kind;
    QString search;

    // The condition, with one "?" per value of values() in order.
    QString where() const;
    QVariantList values() const;
    // The rows, newest first (the period's index read backwards), with the values as the
    // named parameters :p0, :p1, ... in the order of values().
    QString listSql() const;

    struct Totals
    {
        qint64 rows = 0;
        double amount = 0;
    };
    // The count and sum of the amounts of the rows the filter shows: from the day totals
    // (journalday) without a search text, else from the rows. Raises Error.
    Totals totals() const;
};

} // namespace kadrix
