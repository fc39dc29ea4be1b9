#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>

namespace kadrix {

class Query;

// Gifts for one order's prints: the rules of present.DB whose range of prints holds the
// order's Kolkadr and whose goods are in stock are offered on podarok.db, and what the
// operator leaves to give leaves the warehouse as Koper 4 movements under the order's number.

// One gift on offer: goods code, name, stock, pieces to give.
struct GiftLine
{
    QString kart;
    QString art;
    int kol = 0;
    int kolpod = 0;
};

// The gift query, with its parameter oper (the order's operation number).
QStringList GiftQuerySql();

// Rows of an open query made from GiftQuerySql(), in the order it returns them.
QVector<GiftLine> GiftLinesOf(Query &query);

// Empties this session's rows of podarok.db and fills them with the lines for the order ko,
// and journals it, in one transaction; other sessions' offers stay as they are.
void FillGiftList(int ko, const QVector<GiftLine> &lines);

// Why the lines cannot be issued, or an empty text: pieces are whole numbers from 0 to the
// largest order quantity.
QString GiftLinesProblem(const QVector<GiftLine> &lines);

// Issues the gifts in one transaction: for each line with pieces to give whose goods card
// exists, the card's stock falls by them (its value becomes stock × selling price) and one
// Koper 4 movement (order's number, code, pieces, the card's selling price, today, now, user,
// branch) is added; lines with 0 pieces or without a card are skipped. Returns the movements
// added. On failure raises Error and the database is as it was.
int IssueGifts(int ko, const QVector<GiftLine> &lines, const QDate &today, const QTime &now,
               int userId, int kfil);

} // namespace kadrix
