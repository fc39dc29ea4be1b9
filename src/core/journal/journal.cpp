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
#include <future>
#include <utility>
#include <vector>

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

namespace {

// The day totals the rows make, by day, user and kind.
struct Total
{
    qint64 rows = 0;
    double amount = 0;
};

} // namespace

// Each row's hash depends only on its content and the hash stored in the row before, so the
// rows are hashed in batches on a thread beside the reading (or sending) of the next ones.
struct ChainWalk::State
{
    struct Read
    {
        qint64 id;
        QByteArray content; // the hashed text, its values separated by 0x1f
        QByteArray stored;  // the row's Hash
    };
    using Batch = std::vector<Read>;
    static constexpr size_t BatchRows = 8192;

    bool fileRows = false;
    QStringList findings;
    QHash<QByteArray, Total> days;
    QByteArray previous;      // the stored hash before the batch being read
    QByteArray batchPrevious; // the one before the batch being hashed
    std::future<std::vector<bool>> hashing;
    Batch hashed;
    Batch reading;
    QByteArray key;
    qint64 expected = 1;

    static std::vector<bool> hashAll(const Batch &rows, QByteArray before)
    {
        std::vector<bool> sound(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(before);
            h.addData(QByteArrayView("\x1e", 1));
            h.addData(rows[i].content);
            sound[i] = h.result().toHex() == rows[i].stored;
            before = rows[i].stored;
        }
        return sound;
    }
    // The findings of the batch hashed, in the order of its rows.
    void collect()
    {
        if (!hashing.valid())
            return;
        const std::vector<bool> sound = hashing.get();
        for (size_t i = 0; i < hashed.size(); ++i) {
            if (sound[i])
                continue;
            const QList<QByteArray> v = hashed[i].content.split('\x1f');
            findings << QString("Протокол: строка %1 (%2 %3, %4) изменена или не на своём месте")
                            .arg(hashed[i].id)
                            .arg(QString::fromUtf8(v.value(1)), QString::fromUtf8(v.value(2)),
                                 QString::fromUtf8(v.value(6)));
        }
    }
    void hand()
    {
        collect();
        hashed = std::exchange(reading, Batch());
        reading.reserve(BatchRows);
        hashing = std::async(std::launch::async, hashAll, std::cref(hashed), batchPrevious);
        batchPrevious = previous;
    }
};

ChainWalk::ChainWalk() : d(std::make_unique<State>())
{
    d->fileRows = !Database::dialect().isServer();
    d->reading.reserve(State::BatchRows);
}

ChainWalk::~ChainWalk()
{
    // A walk given up part-way still waits for the batch on the thread, which reads it.
    if (d->hashing.valid())
        d->hashing.wait();
}

QStringList walkedColumns()
{
    return QString::fromLatin1(Columns).remove('"').split(", ");
}

void ChainWalk::row(const StoredRow &q)
{
    // The values in the text forms the program hashed them in: texts (dates and times too)
    // as the file holds them, numbers as whole numbers, the amount with every digit.
    const bool server = !d->fileRows;
    QByteArray held[10];
    const auto text = [&](int column) -> QByteArrayView {
        if (!server && q.kind(column) == StoredRow::Kind::Text)
            return q.utf8(column);
        if (!server && q.kind(column) == StoredRow::Kind::Null)
            return {};
        return held[column] = storedText(q.value(column)).toUtf8();
    };
    const auto number = [&](int column) -> QByteArrayView {
        if (!server && q.kind(column) == StoredRow::Kind::Integer)
            return held[column] = QByteArray::number(q.integer(column));
        return held[column] = numberText(q.value(column)).toUtf8();
    };
    Values v;
    v.id = q.integer(0);
    v.data = text(1);
    v.time = text(2);
    v.userId = number(3);
    v.userName = text(4);
    v.kfil = number(5);
    v.kind = text(6);
    v.ko = number(7);
    v.amount = q.real(8);
    v.text = text(9);
    const QByteArray hash = server ? q.value(10).toString().toLatin1() : QByteArray();
    v.hash = server ? QByteArrayView(hash) : q.utf8(10);
    row(v);
}

void ChainWalk::row(const Values &v)
{
    State &s = *d;
    if (v.id != s.expected)
        s.findings
            << (v.id == s.expected + 1
                    ? QString("Протокол: строка %1 удалена").arg(s.expected)
                    : QString("Протокол: строки с %1 по %2 удалены").arg(s.expected).arg(v.id - 1));
    State::Read r{v.id, {}, v.hash.toByteArray()};
    QByteArray &c = r.content;
    c.reserve(96 + v.text.size());
    c += QByteArray::number(v.id);
    for (const QByteArrayView part : {v.data, v.time, v.userId, v.userName, v.kfil, v.kind, v.ko}) {
        c += '\x1f';
        c += part;
    }
    c += '\x1f';
    c += amountText(v.amount).toLatin1();
    c += '\x1f';
    c += v.text;
    // The day's total the row makes: its date, user and kind.
    s.key.clear();
    s.key += v.data;
    s.key += '\x1f';
    s.key += v.userName;
    s.key += '\x1f';
    s.key += v.kind;
    Total &day = s.days[s.key];
    ++day.rows;
    day.amount += v.amount;
    s.previous = r.stored;
    s.reading.push_back(std::move(r));
    if (s.reading.size() == State::BatchRows)
        s.hand();
    s.expected = v.id + 1;
}

QStringList ChainWalk::finish()
{
    State &s = *d;
    if (!s.reading.empty())
        s.hand();
    s.collect();
    QStringList findings = std::exchange(s.findings, {});
    QHash<QByteArray, Total> days = std::exchange(s.days, {});
    const QByteArray &previous = s.previous;

    const auto dayKey = [](const QString &data, const QString &user, const QString &kind) {
        return data + QChar(0x1f) + user + QChar(0x1f) + kind;
    };

    // The head names the last row appended: rows removed from the end leave it pointing past
    // the chain; rows added while the trigger was gone leave it behind.
    const qint64 last = s.expected - 1;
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
        const Total counted = days.take(dayKey(data, user, kind).toUtf8());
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
        const QStringList key = QString::fromUtf8(it.key()).split(QChar(0x1f));
        totals << describe(key[0], key[1], key[2]) +
                      QString(": нет; по строкам протокола: строк %1, сумма %2")
                          .arg(it->rows)
                          .arg(it->amount, 0, 'f', 2);
    }
    totals.sort();
    return findings << totals;
}

QStringList verify()
{
    bool present = false;
    QSqlQuery tables = Database::exec(Database::dialect().listTables());
    while (tables.next())
        present |= tables.value(0).toString().compare("journal", Qt::CaseInsensitive) == 0;
    tables.finish();
    if (!present)
        return {};
    // The chain, row by row; the day totals the rows make are counted on the way.
    ChainWalk walk;
    forEachRow([&](const StoredRow &q) { walk.row(q); });
    return walk.finish();
}

} // namespace kadrix::Journal
