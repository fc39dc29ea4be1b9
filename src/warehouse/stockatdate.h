#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kadrix {

// The stock of the warehouse at the end of a past day, worked back from the goods cards'
// current quantities and the movements dated after that day: receipts and returns (Koper 1
// and 5) made since are taken off, transfers, sales and photo work (Koper 2, 3 and 4) made
// since are put back. A movement dated on the day itself counts as done by its end.
namespace StockAtDate {

// The text of Qvibor, line by line: one row per goods card (kod, its current Kol as ostk, 1,
// 1), one per code with increases after the date (kod, 0, their quantity as prix, 0) and one
// per code with decreases after it (kod, 0, 0, their quantity as rasx), ordered by code. The
// stock of a code at the date is the sum of ostk - prix + rasx over its rows (the 1s of the
// card row cancel). Parameters d1 and d2 are both the date.
//
// The parts are joined with "union all": two cards that share a code (nothing forbids it)
// give two equal rows, and both count.
QStringList sql();

// One row per code (the codes of cards and of movements after the date, a code without a
// card included), ordered by code: kod, art (the card's name, empty without a card), ost
// (the stock at the end of the date). Parameter d1 is the date.
QStringList perCodeSql();

struct Row
{
    QString kod;
    QString art;
    int ost = 0;
    bool operator==(const Row &) const = default;
};

// perCodeSql() run on the open database for that date. Raises Error when the query fails.
QVector<Row> compute(const QDate &date);

} // namespace StockAtDate

} // namespace kadrix
