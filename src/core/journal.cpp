/*
 * Writes the journal table as a chain, each row hashed together with the hash of the row before
 * it, and checks that chain. Entries made through append or record end in appendAs, which takes
 * the last row's id and hash, builds the next row and inserts it. verify walks the rows by id,
 * computes each hash again from the stored values and returns its findings as text. Both sides
 * must turn a value into the same text, so they share the conversion helpers and the column order.
 */
#include "journal.h"

#include "clock.h"
#include "database.h"
#include "dialect.h"
#include "error.h"
#include "schema.h"
#include "sessionstate.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace kadrix::Journal {

namespace {

QString numberText(const QVariant &v)
{
    // Null gives an empty text and zero gives "0", so the hash tells them apart.
    if (!v.isValid() || v.isNull())
        return {};
    return QString::number(v.toLongLong());
}

// A date or time as the SQLite file keeps it; a server gives them back as dates and times,
// whose own text (a time with milliseconds) is not the one hashed.
QString storedText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString("HH:mm:ss");
    return v.toString();
}

QString amountText(double v)
{
    // Seventeen significant digits identify a double exactly: 0.1 becomes 0.10000000000000001, and
    // the value read back gives the same text.
    return QString::number(v, 'g', 17);
}

// The content a row's hash covers, as the store gives it back: every value in its text form,
// separated by a control character no field holds.
QByteArray hashOf(const QByteArray &previous, const QStringList &content)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(previous);
    // Ends the previous hash with a separator of its own; for the first row that hash is empty.
    h.addData(QByteArrayView("\x1e", 1));
    h.addData(content.join(QChar(0x1f)).toUtf8());
    return h.result().toHex();
}

QVariant orNull(const QVariant &v)
{
    // An invalid value becomes a typed integer Null, which binds as SQL Null.
    return v.isValid() && !v.isNull() ? v : QVariant(QMetaType::fromType<qlonglong>());
}

// The order is relied on by position: the values bound in appendAs and the indexes read in verify
// (0 the id, 10 the hash) follow it.
const char *const Columns =
    "\"rowid\", Data, Time, Userid, UserName, Kfil, Kind, Ko, Summa, Text, Hash";

} // namespace

QStringList kinds()
{
    return {SignIn,  SignInRefused, Order,      Prints,        Gift,    Sale,
            Payment, Return,        Defect,     Waybill,       Expense, Import,
            Export,  Backup,        UserChange, ReferenceBook, Access,  Upgrade};
}

void appendAs(const QVariant &userId, const QString &userName, const QVariant &kfil,
              const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    if (!Transaction::active())
        throw Error("Запись в протокол вне транзакции операции.");
    const TableDef &t = Schema::table("journal");
    const auto width = [&](const char *field) { return t.fields[t.fieldIndex(field)].size; };

    // Taken before the last row is read; otherwise two writers could read the same last row and
    // both continue from it. An empty statement means the dialect needs no lock.
    if (const QString lock = Database::dialect().lockForAppend("journal"); !lock.isEmpty())
        Database::exec(lock);
    // An empty journal starts at row 1 with an empty previous hash; after row 41 comes 42.
    qint64 id = 1;
    QByteArray previous;
    QSqlQuery last = Database::exec("SELECT \"rowid\", Hash FROM journal ORDER BY \"rowid\" DESC "
                                    "LIMIT 1");
    if (last.next()) {
        id = last.value(0).toLongLong() + 1;
        previous = last.value(1).toString().toLatin1();
    }
    last.finish();

    const QDateTime now = Clock::now();
    const QString data = now.date().toString(Qt::ISODate);
    const QString time = now.time().toString("HH:mm:ss");
    // The texts are fitted to their fields before hashing, so the hash covers what is inserted.
    const QString user = Schema::fitAlpha(userName, width("UserName"));
    const QString what = Schema::fitAlpha(kind, width("Kind"));
    const QString note = Schema::fitAlpha(text, width("Text"));
    // The values stand in the same order as verify's content list; changing one alone makes
    // existing rows fail the check.
    const QByteArray hash =
        hashOf(previous, {QString::number(id), data, time, numberText(userId), user,
                          numberText(kfil), what, numberText(ko), amountText(amount), note});
    Database::exec(
        QString("INSERT INTO journal (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(Columns),
        {id, data, time, orNull(userId), user, orNull(kfil), what, orNull(ko), amount, note,
         QString::fromLatin1(hash)});
}

void append(const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    const SessionState &s = SessionState::current();
    // With nobody signed in, the user id and Kfil are stored as Null and hashed as empty texts.
    if (s.signedIn)
        appendAs(s.UserId, s.LoginName, s.Kodfil, kind, ko, amount, text);
    else
        appendAs({}, {}, {}, kind, ko, amount, text);
}

void record(const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    // For entries that belong to no other operation: appendAs throws outside a transaction.
    Transaction transaction;
    append(kind, ko, amount, text);
    transaction.commit();
}

QStringList verify()
{
    QStringList findings;
    bool present = false;
    QSqlQuery tables = Database::exec(Database::dialect().listTables());
    while (tables.next())
        present |= tables.value(0).toString().compare("journal", Qt::CaseInsensitive) == 0;
    tables.finish();
    if (!present)
        return findings;
    QSqlQuery q = Database::exec(QString("SELECT %1 FROM journal ORDER BY \"rowid\"").arg(Columns));
    QByteArray previous;
    qint64 expected = 1;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // Ids run without gaps from 1. With 5 expected, finding 6 reports row 5, and finding 8
        // reports rows 5 to 7.
        if (id != expected)
            findings
                << (id == expected + 1
                        ? QString("Протокол: строка %1 удалена").arg(expected)
                        : QString("Протокол: строки с %1 по %2 удалены").arg(expected).arg(id - 1));
        const QStringList content{
            QString::number(id),    storedText(q.value(1)), storedText(q.value(2)),
            numberText(q.value(3)), q.value(4).toString(),  numberText(q.value(5)),
            q.value(6).toString(),  numberText(q.value(7)), amountText(q.value(8).toDouble()),
            q.value(9).toString()};
        const QByteArray stored = q.value(10).toString().toLatin1();
        // The row after a gap is reported here as well, its hash having been made from a row no
        // longer there.
        if (hashOf(previous, content) != stored)
            findings << QString("Протокол: строка %1 (%2 %3, %4) изменена или не на своём месте")
                            .arg(id)
                            .arg(storedText(q.value(1)), storedText(q.value(2)),
                                 q.value(6).toString());
        // Goes on from the stored hash, not the computed one, so a single altered text gives one
        // finding instead of one for every later row.
        previous = stored;
        expected = id + 1;
    }
    return findings;
}

} // namespace kadrix::Journal
