#pragma once

#include "core/engine/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kadrix {

class StoredRow;

// The operation journal (journal.db): one row for every operation that writes, appended in
// the operation's own transaction, so a rolled-back operation leaves no row and a committed
// one always has its row. The program only appends; it never changes or deletes a row.
//
// Each row holds Hash, the SHA-256 (hex) of the previous row's Hash and the row's own
// content (its row id, date, time, user, branch, kind, operation number, amount and text):
// a row changed or removed by any tool breaks the chain, and verify() names where. The head
// (journalhead: the last row's number and hash) shows the newest rows removed, which leave an
// intact but shorter chain. The day totals (journalday: count and sum of the amounts per day,
// user and kind) let the journal screen total a period without reading its rows. Both are
// kept by the journal's insert trigger, in the statement that appends the row.
namespace Journal {

// The kinds of rows (Kind).
inline const QString SignIn = QStringLiteral("Вход");
inline const QString SignInRefused = QStringLiteral("Вход отклонён");
inline const QString Order = QStringLiteral("Заказ");
inline const QString Prints = QStringLiteral("Печать");
inline const QString Gift = QStringLiteral("Подарок");
inline const QString Sale = QStringLiteral("Продажа");
inline const QString Payment = QStringLiteral("Оплата");
inline const QString Return = QStringLiteral("Возврат");
inline const QString Defect = QStringLiteral("Брак");
inline const QString Waybill = QStringLiteral("Накладная");
inline const QString Expense = QStringLiteral("Расход");
inline const QString Import = QStringLiteral("Импорт");
inline const QString Export = QStringLiteral("Экспорт");
inline const QString Backup = QStringLiteral("Резервная копия");
inline const QString UserChange = QStringLiteral("Пользователь");
inline const QString ReferenceBook = QStringLiteral("Справочник");
inline const QString Client = QStringLiteral("Клиент");
inline const QString Goods = QStringLiteral("Товар");
inline const QString Access = QStringLiteral("Доступ");
inline const QString Upgrade = QStringLiteral("Обновление");
inline const QString Migration = QStringLiteral("Перенос данных");

// What stands for a user name that no user has (a refused sign-in or restore): such a name
// may be a password typed into the name field, so it is never stored, only its length.
inline const QString UnknownName = QStringLiteral("неизвестное имя");
QString unknownNameText(const QString &typed); // "Неизвестное имя (длина 7)"

// Every kind, in the order the journal screen offers them.
QStringList kinds();

// Appends one row for the signed-in user and branch of this run (SessionState; none outside
// a session, as on the command line). ko is the operation number or an invalid/null value;
// text is cut to the field's width. Requires an open Transaction: raises Error otherwise, and
// when the insert fails (the caller's transaction then rolls back). Without a head (removed
// by some tool) the row follows the last row, and the check keeps reporting the missing head.
void append(const QString &kind, const QVariant &ko, double amount, const QString &text);
// The same for a named user (the sign-in, before the session is filled; restore-access).
void appendAs(const QVariant &userId, const QString &userName, const QVariant &kfil,
              const QString &kind, const QVariant &ko, double amount, const QString &text);

// The row of a record written through a table, called from the table's whileWriting, so it
// is stored with the record or not at all. The text names the record by the label and the
// values of the fields given, then what was done: "Клиент 12 Иванов: изменён".
void appendWrite(const QString &kind, Dataset::Write write, const QString &label,
                 const Dataset &record, const QStringList &fields, const QVariant &ko = {},
                 double amount = 0);

// Appends one row in a transaction of its own (operations that are not database writes: an
// export, a backup). Raises Error when it fails.
void record(const QString &kind, const QVariant &ko, double amount, const QString &text);

// The Hash append() gives a row with this content after a row whose Hash is previous: for a
// fill that writes journal rows itself (the demo shop), chained as the program chains them.
QByteArray rowHash(const QByteArray &previous, qint64 id, const QString &data, const QString &time,
                   const QVariant &userId, const QString &userName, const QVariant &kfil,
                   const QString &kind, const QVariant &ko, double amount, const QString &text);

// Makes the day totals and the head again from the rows, for a fill that wrote its rows
// without the insert trigger (the demo shop) and for the upgrade that brings them.
void rebuildTotalsAndHead();

// Walks the chain from its first row; one finding for every row whose Hash does not match
// its content and predecessor, for every gap in the row ids (rows removed), for a head that
// does not name the last row, and for every day total that differs from the rows (by a
// kopeck or more). No findings when all hold or the file has no journal. Raises Error when a
// query fails.
QStringList verify();

// The columns of a journal row as verify() and ChainWalk take them, in that order.
QStringList walkedColumns();

// verify()'s walk over rows handed over one at a time, in the order of their ids: the copy of a
// shop onto a server walks the rows it sends, as it sends them. Rows are hashed on a thread
// beside the caller. Not for use by two threads at once.
class ChainWalk
{
public:
    // Rows as the open store's reads hand them over (row(const StoredRow &)), or given by
    // their values.
    ChainWalk();
    ~ChainWalk();
    ChainWalk(const ChainWalk &) = delete;
    ChainWalk &operator=(const ChainWalk &) = delete;

    // A row's values in the text forms the program hashes: texts (dates and times too) as the
    // file keeps them, whole numbers in decimal, Null as an empty text (an amount as 0). The
    // views need hold only during the call.
    struct Values
    {
        qint64 id = 0;
        QByteArrayView data, time, userId, userName, kfil, kind, ko;
        double amount = 0;
        QByteArrayView text, hash;
    };

    // One row of the columns walkedColumns() names, as the open store reads it.
    void row(const StoredRow &row);
    void row(const Values &values);
    // The findings of verify(), in its order: the chain's, then the head and the day totals
    // of the open store against the rows walked. Once, after the last row. Raises Error when a
    // query fails.
    QStringList finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace Journal

} // namespace kadrix
