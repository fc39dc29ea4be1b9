#include "journal.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/money.h"
#include "core/store/schema.h"
#include "core/sessionstate.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSqlQuery>

#include <cmath>
#include <functional>

namespace kadrix::Journal {

namespace {

QString numberText(const QVariant &v)
{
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
    return QString::number(v, 'g', 17);
}

// The content a row's hash covers, as the store gives it back: every value in its text form,
// separated by a control character no field holds.
QByteArray hashOf(const QByteArray &previous, const QStringList &content)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(previous);
    h.addData(QByteArrayView("\x1e", 1));
    h.addData(content.join(QChar(0x1f)).toUtf8());
    return h.result().toHex();
}

QVariant orNull(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v : QVariant(QMetaType::fromType<qlonglong>());
}

const char *const Columns =
    "\"rowid\", Data, Time, Userid, UserName, Kfil, Kind, Ko, Summa, Text, Hash";

// The journal's rows in the order of their ids, each handed over as the store holds it, in
// memory that does not grow with the journal: one statement, read as the store steps through
// it (on a server, as the server sends the rows).
void forEachRow(const std::function<void(const StoredRow &)> &row)
{
    Database::readRows(QString("SELECT %1 FROM journal ORDER BY \"rowid\"").arg(Columns), {}, row);
}

} // namespace

QStringList kinds()
{
    return {SignIn, SignInRefused, Order,      Prints,        Gift,   Sale,    Payment,
            Return, Defect,        Waybill,    Expense,       Client, Goods,   Import,
            Export, Backup,        UserChange, ReferenceBook, Access, Upgrade, Migration};
}

QString unknownNameText(const QString &typed)
{
    return QString("Неизвестное имя (длина %1)").arg(typed.size());
}

QByteArray rowHash(const QByteArray &previous, qint64 id, const QString &data, const QString &time,
                   const QVariant &userId, const QString &userName, const QVariant &kfil,
                   const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    return hashOf(previous, {QString::number(id), data, time, numberText(userId), userName,
                             numberText(kfil), kind, numberText(ko), amountText(amount), text});
}

void rebuildTotalsAndHead()
{
    Database::exec("DELETE FROM journalday");
    Database::exec("INSERT INTO journalday (Data, UserName, Kind, Kol, Summa) SELECT Data, "
                   "COALESCE(UserName, ''), Kind, COUNT(*), " +
                   MoneySql("COALESCE(SUM(Summa), 0)") +
                   " FROM journal "
                   "GROUP BY Data, COALESCE(UserName, ''), Kind ORDER BY Data, 2, Kind");
    // The head row is kept (its own row id stays as it was); one is made when it is missing.
    const QString last = "SELECT COALESCE(MAX(\"rowid\"), 0), COALESCE((SELECT Hash FROM journal "
                         "ORDER BY \"rowid\" DESC LIMIT 1), '') FROM journal";
    if (Database::exec("UPDATE journalhead SET (Lastrow, Hash) = (" + last + ")")
            .numRowsAffected() == 0)
        Database::exec("INSERT INTO journalhead (Lastrow, Hash) " + last);
    Database::exec("DELETE FROM journalhead WHERE \"rowid\" <> (SELECT MIN(\"rowid\") FROM "
                   "journalhead)");
}

void appendAs(const QVariant &userId, const QString &userName, const QVariant &kfil,
              const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    if (!Transaction::active())
        throw Error("Запись в протокол вне транзакции операции.");
    const TableDef &t = Schema::table("journal");
    const auto width = [&](const char *field) { return t.fields[t.fieldIndex(field)].size; };

    if (const QString lock = Database::dialect().lockForAppend("journal"); !lock.isEmpty())
        Database::exec(lock);
    // The row follows the head; without one (removed by some tool) it follows the last row.
    // The insert trigger (journal_kept, see Schema) moves the head on and adds the row to its
    // day's total. (The statements are prepared once for the connection: every operation
    // runs them.)
    qint64 id = 1;
    QByteArray previous;
    const QVariant last =
        Database::scalar("SELECT Lastrow FROM journalhead" + Database::dialect().forUpdate());
    const bool headed = last.isValid() && !last.isNull();
    if (headed) {
        id = last.toLongLong() + 1;
        previous = Database::scalar("SELECT Hash FROM journalhead").toString().toLatin1();
    } else {
        QSqlQuery tail = Database::exec("SELECT \"rowid\", Hash FROM journal ORDER BY \"rowid\" "
                                        "DESC LIMIT 1");
        if (tail.next()) {
            id = tail.value(0).toLongLong() + 1;
            previous = tail.value(1).toString().toLatin1();
        }
    }

    const QDateTime now = Clock::now();
    const QString data = now.date().toString(Qt::ISODate);
    const QString time = now.time().toString("HH:mm:ss");
    const QString user = Schema::fitAlpha(userName, width("UserName"));
    const QString what = Schema::fitAlpha(kind, width("Kind"));
    const QString note = Schema::fitAlpha(text, width("Text"));
    const QString hash = QString::fromLatin1(
        rowHash(previous, id, data, time, userId, user, kfil, what, ko, amount, note));
    Database::write(
        QString("INSERT INTO journal (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(Columns),
        {id, data, time, orNull(userId), user.isNull() ? QVariant() : QVariant(user), orNull(kfil),
         what, orNull(ko), amount, note, hash});
}

void append(const QString &kind, const QVariant &ko, double amount, const QString &text)
{
    const SessionState &s = SessionState::current();
    if (s.signedIn)
        appendAs(s.UserId, s.LoginName, s.Kodfil, kind, ko, amount, text);
    else
        appendAs({}, {}, {}, kind, ko, amount, text);
}

void appendWrite(const QString &kind, Dataset::Write write, const QString &label,
                 const Dataset &record, const QStringList &fields, const QVariant &ko,
                 double amount)
{
    QStringList subject{label};
    for (const QString &f : fields)
        subject << record.fieldByName(f)->asString();
    const char *done = write == Dataset::Write::Insert   ? "добавлен"
                       : write == Dataset::Write::Update ? "изменён"
                                                         : "удалён";
    append(kind, ko, amount, subject.join(' ') + ": " + QString::fromUtf8(done));
}

void record(const QString &kind, const QVariant &ko, double amount, const QString &text)
{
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

    // The chain, row by row; the day totals the rows make are counted on the way.
    struct Total
    {
        qint64 rows = 0;
        double amount = 0;
    };
    QHash<QString, Total> days;
    const auto dayKey = [](const QString &data, const QString &user, const QString &kind) {
        return data + QChar(0x1f) + user + QChar(0x1f) + kind;
    };
    QByteArray previous;
    qint64 expected = 1;
    forEachRow([&](const StoredRow &q) {
        const qint64 id = q.integer(0);
        if (id != expected)
            findings
                << (id == expected + 1
                        ? QString("Протокол: строка %1 удалена").arg(expected)
                        : QString("Протокол: строки с %1 по %2 удалены").arg(expected).arg(id - 1));
        const QStringList content{QString::number(id),    storedText(q.value(1)),
                                  storedText(q.value(2)), numberText(q.value(3)),
                                  q.value(4).toString(),  numberText(q.value(5)),
                                  q.value(6).toString(),  numberText(q.value(7)),
                                  amountText(q.real(8)),  q.value(9).toString()};
        const QByteArray stored = q.value(10).toString().toLatin1();
        if (hashOf(previous, content) != stored)
            findings << QString("Протокол: строка %1 (%2 %3, %4) изменена или не на своём месте")
                            .arg(id)
                            .arg(content[1], content[2], content[6]);
        Total &day = days[dayKey(content[1], content[4], content[6])];
        ++day.rows;
        day.amount += q.real(8);
        previous = stored;
        expected = id + 1;
    });

    // The head names the last row appended: rows removed from the end leave it pointing past
    // the chain; rows added while the trigger was gone leave it behind.
    const qint64 last = expected - 1;
    QSqlQuery head = Database::exec("SELECT Lastrow, Hash FROM journalhead");
    if (!head.next()) {
        if (last > 0)
            findings << "Протокол: нет записи о его последней строке (journalhead)";
    } else {
        const qint64 headRow = head.value(0).toLongLong();
        if (headRow > last)
            findings << (headRow == last + 1
                             ? QString("Протокол: последняя строка %1 удалена").arg(headRow)
                             : QString("Протокол: последние строки с %1 по %2 "
                                       "удалены")
                                   .arg(last + 1)
                                   .arg(headRow));
        else if (headRow < last)
            findings << QString("Протокол: строки с %1 по %2 добавлены не программой")
                            .arg(headRow + 1)
                            .arg(last);
        else if (head.value(1).toString().toLatin1() != previous)
            findings << QString("Протокол: последняя строка %1 не та, что была записана").arg(last);
        if (head.next())
            findings << "Протокол: запись о последней строке не одна (journalhead)";
    }
    head.finish();

    // The day totals against the rows.
    QStringList totals;
    const auto describe = [](const QString &data, const QString &user, const QString &kind) {
        return QString("Протокол: итоги за %1 (%2, %3)")
            .arg(data, user.isEmpty() ? QString("без пользователя") : user, kind);
    };
    QSqlQuery kept = Database::exec("SELECT Data, UserName, Kind, Kol, Summa FROM journalday");
    while (kept.next()) {
        const QString data = storedText(kept.value(0)), user = kept.value(1).toString(),
                      kind = kept.value(2).toString();
        const Total counted = days.take(dayKey(data, user, kind));
        const qint64 rows = kept.value(3).toLongLong();
        const double amount = kept.value(4).toDouble();
        if (rows != counted.rows || std::abs(amount - counted.amount) >= 0.005)
            totals << describe(data, user, kind) +
                          QString(": строк %1, сумма %2; по строкам протокола: строк %3, сумма %4")
                              .arg(rows)
                              .arg(amount, 0, 'f', 2)
                              .arg(counted.rows)
                              .arg(counted.amount, 0, 'f', 2);
    }
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const QStringList key = it.key().split(QChar(0x1f));
        totals << describe(key[0], key[1], key[2]) +
                      QString(": нет; по строкам протокола: строк %1, сумма %2")
                          .arg(it->rows)
                          .arg(it->amount, 0, 'f', 2);
    }
    totals.sort();
    return findings << totals;
}

} // namespace kadrix::Journal
