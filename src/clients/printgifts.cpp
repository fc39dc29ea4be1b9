#include "printgifts.h"

#include "clients/photoorder.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/sessionstate.h"

#include <QSqlQuery>

namespace kadrix {

namespace {

// Runs one statement that writes at most one row of the table, and tells the store how its row
// count moved, so that the lists on the table need not count it again.
void write(const char *table, int delta, const QString &sql, const QVariantList &values)
{
    const QString name = QString::fromLatin1(table);
    const quint64 before = Database::generation(name);
    Database::exec(sql, values);
    Database::rowCountChanged(name, before, delta);
}

} // namespace

QStringList GiftQuerySql()
{
    return {"select a.kodpres kart, b.art art, b.kol kol, a.kolpod kolpod",
            "from present a, sklad b, hisfoto c",
            "where a.kodpres=b.kart and c.kolkadr between a.minkf and a.maxkf and c.ko=:oper "
            "and b.kol<>0"};
}

QVector<GiftLine> GiftLinesOf(Query &query)
{
    QVector<GiftLine> lines;
    Field *kart = query.fieldByName("kart");
    Field *art = query.fieldByName("art");
    Field *kol = query.fieldByName("kol");
    Field *kolpod = query.fieldByName("kolpod");
    query.disableControls();
    for (query.first(); !query.eof(); query.next())
        lines.append({kart->asString(), art->asString(), kol->asInteger(), kolpod->asInteger()});
    query.enableControls();
    return lines;
}

void FillGiftList(int ko, const QVector<GiftLine> &lines)
{
    Transaction transaction;
    EmptyOwnRows("podarok");
    const int session = SessionState::current().Session;
    for (const GiftLine &line : lines)
        // Kart, Art, Kol, Kolpod, Sessionid
        write("podarok", 1,
              "INSERT INTO podarok (Kart, Art, Kol, Kolpod, Sessionid) VALUES (?, ?, ?, ?, ?)",
              {line.kart, line.art, line.kol, line.kolpod, session});
    Journal::append(Journal::Gift, ko, 0,
                    QString("Подарки к заказу предложены: позиций %1").arg(lines.size()));
    transaction.commit();
}

QString GiftLinesProblem(const QVector<GiftLine> &lines)
{
    for (const GiftLine &line : lines) {
        if (line.kolpod < 0)
            return QStringLiteral("Количество подарков не может быть отрицательным !!!");
        if (line.kolpod > MaxOrderQuantity)
            return QStringLiteral("Количество подарков больше %1 — проверьте, что введено !!!")
                .arg(MaxOrderQuantity);
    }
    return QString();
}

int IssueGifts(int ko, const QVector<GiftLine> &lines, const QDate &today, const QTime &now,
               int userId, int kfil)
{
    int movements = 0;
    Transaction transaction;
    for (const GiftLine &line : lines) {
        if (line.kolpod == 0)
            continue;
        const QVariant cenaPro =
            Database::scalar("SELECT COALESCE(Cena_pro, 0) FROM sklad WHERE Kart = ?", {line.kart});
        if (!cenaPro.isValid())
            continue; // the goods were removed since the offer was made
        write("sklad", 0,
              QString("UPDATE sklad SET Kol = COALESCE(Kol, 0) - ?, Summa = %1 WHERE Kart = ?")
                  .arg(MoneySql("(COALESCE(Kol, 0) - ?) * COALESCE(Cena_pro, 0)")),
              {line.kolpod, line.kolpod, line.kart});
        // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
        write("hissklad", 1,
              "INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
              "Kfil) VALUES (?, ?, 4, ?, ?, ?, ?, ?, ?)",
              {ko, line.kart, line.kolpod, cenaPro, today, now, userId, kfil});
        ++movements;
    }
    Journal::append(Journal::Gift, ko, 0, QString("Подарки выданы: позиций %1").arg(movements));
    transaction.commit();
    return movements;
}

} // namespace kadrix
