#include "photoorder.h"

#include "clients/deposit.h"
#include "core/amountinwords.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/opnumber.h"
#include "core/store/schema.h"

#include <QSqlQuery>

#include <cmath>

namespace kadrix {

int FilmsToCharge(int freeFilms, int kolfilm)
{
    const int d = freeFilms - kolfilm;
    return d < 0 ? -d : 0;
}

double PhotoOrderPrice(const PhotoTariff &t, double procent, const PrintCounts &p,
                       int filmsToCharge, double avans)
{
    auto kind = [procent](double price, int quantity) {
        return price * quantity - price * quantity * procent;
    };
    const double price = kind(t.f9x13, p.f9x13) + kind(t.f10x15, p.f10x15) +
                         kind(t.f13x18, p.f13x18) + kind(t.f15x22, p.f15x22) +
                         kind(t.pasp, p.pasp) + t.projavka * filmsToCharge;
    return (Kopecks(price) - Kopecks(avans)) / 100.0;
}

double UnusedAdvance(double cena)
{
    return cena < 0 ? RoundMoney(-cena) : 0.0;
}

QString PhotoOrderInputProblem(int kolfilm, const PrintCounts &p, double avans)
{
    for (int q : {kolfilm, p.f9x13, p.f10x15, p.f13x18, p.f15x22, p.pasp}) {
        if (q < 0)
            return QStringLiteral("Количество не может быть отрицательным !!!");
        if (q > MaxOrderQuantity)
            return QStringLiteral("Количество больше %1 — проверьте, что введено !!!")
                .arg(MaxOrderQuantity);
    }
    if (!std::isfinite(avans) || avans < 0)
        return QStringLiteral("Аванс не может быть отрицательным !!!");
    return QString();
}

std::optional<PhotoTariff> PhotoTariffOf(const QVariant &kodtarif)
{
    if (!kodtarif.isValid() || kodtarif.isNull())
        return std::nullopt;
    QSqlQuery q = Database::exec("SELECT F9x13, F10x15, F13x18, F15x22, Pasp, Projavka "
                                 "FROM ttfoto WHERE Kodtarif = ?",
                                 {kodtarif.toInt()});
    if (!q.next())
        return std::nullopt;
    PhotoTariff t;
    t.f9x13 = q.value(0).toDouble();
    t.f10x15 = q.value(1).toDouble();
    t.f13x18 = q.value(2).toDouble();
    t.f15x22 = q.value(3).toDouble();
    t.pasp = q.value(4).toDouble();
    t.projavka = q.value(5).toDouble();
    return t;
}

double DiscountOf(const QVariant &kbonus)
{
    if (!kbonus.isValid() || kbonus.isNull())
        return 0;
    return Database::scalar("SELECT Procent FROM bonus WHERE Kbonus = ?", {kbonus.toInt()})
        .toDouble();
}

namespace {

QVariant orNull(const QVariant &v)
{
    return v.isValid() ? v : QVariant(QMetaType(QMetaType::Int));
}

// Runs one statement that writes at most one row of the table, and tells the store how its row
// count moved, so that the lists on the table need not count a million rows again.
QSqlQuery write(const char *table, int delta, const QString &sql, const QVariantList &values)
{
    const QString name = QString::fromLatin1(table);
    const quint64 before = Database::generation(name);
    QSqlQuery q = Database::exec(sql, values);
    Database::rowCountChanged(name, before, delta);
    return q;
}

void checkOneRow(const QSqlQuery &q, const char *what)
{
    if (q.numRowsAffected() != 1)
        throw Error(QString::fromUtf8(what));
}

} // namespace

int SavePhotoOrder(const NewPhotoOrder &o)
{
    const double avans = RoundMoney(o.avans);
    Transaction transaction;
    // The client's row first, the rows every operation shares (the shop's counters, the
    // operation number, the journal's head) last, in the order a sale takes them: two
    // workstations' operations never wait for each other in a circle, and the shared rows are
    // held for the shortest time.
    // The advance leaves the deposit now: a sale meanwhile cannot take it again.
    TakeAdvance(o.kodkl, avans, 0);
    write("klient", 0, "UPDATE klient SET Kolfilm = COALESCE(Kolfilm, 0) + ? WHERE Kodkl = ?",
          {o.kolfilm, o.kodkl});
    checkOneRow(write("counter", 0, "UPDATE counter SET Film = COALESCE(Film, 0) + ?", {o.kolfilm}),
                "Счётчик counter.db пуст: нет строки.");
    const int ko = NextOperationNumber();
    write("hisfoto", 1,
          "INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
          "Data, Time, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, "
          "F15x22, Dataopl, Timeopl, Realis) "
          "VALUES (?, ?, ?, ?, ?, ?, FALSE, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, NULL, NULL, ?)",
          {o.kodkl, o.kolfilm, o.kbonus, RoundMoney(o.cena), o.free, o.beznal, o.data, o.time, ko,
           orNull(o.kodtarif), avans, o.realis});
    Journal::append(Journal::Order, ko, RoundMoney(o.cena),
                    QString("Заказ клиента %1: плёнок %2").arg(o.kodkl).arg(o.kolfilm));
    transaction.commit();
    return ko;
}

QString PassportPaperCode()
{
    Table guide("genguide.db");
    guide.open();
    const QString code = guide.isEmpty() ? QString() : guide.fieldByName("Znach")->asString();
    guide.close();
    return code;
}

CompletionResult CompletePhotoOrder(const PhotoOrderCompletion &o)
{
    CompletionResult result;
    const PrintCounts &p = o.prints;
    const int added = p.total() - o.previous.total();

    // Read before the transaction: the code is a setting, not part of the operation.
    const bool paperTariff =
        o.kodtarif.isValid() && !o.kodtarif.isNull() && o.kodtarif.toInt() == 3;
    const bool paperBefore = o.previousKodtarif.isValid() && !o.previousKodtarif.isNull() &&
                             o.previousKodtarif.toInt() == 3;
    // A repeated completion writes off only the passport photos not written off before.
    const int paperDue = (paperTariff ? p.pasp : 0) - (paperBefore ? o.previous.pasp : 0);
    const QString paperCode =
        paperTariff && p.pasp != 0 && paperDue > 0 ? PassportPaperCode() : QString();

    const double cena = RoundMoney(o.cena);
    Transaction transaction;
    // The counters grow by the prints added since the screen read the order, and the paper
    // leaves by the passport photos added: the order is written only while it still holds
    // what was read. Another workstation that completed it meanwhile has counted those prints.
    const PrintCounts &was = o.previous;
    const bool noTariffBefore = !o.previousKodtarif.isValid() || o.previousKodtarif.isNull();
    QSqlQuery order = write(
        "hisfoto", 0,
        QString("UPDATE hisfoto SET Kodtarif = ?, Kbonus = ?, Cena = ?, Free = ?, Beznal = ?, "
                "Realis = ?, Pasp = ?, Kolkadr = ?, F9x13 = ?, F10x15 = ?, F13x18 = ?, "
                "F15x22 = ?%1 WHERE Ko = ? AND (Oplata IS NULL OR Oplata = FALSE) "
                "AND COALESCE(Pasp, 0) = ? AND COALESCE(F9x13, 0) = ? "
                "AND COALESCE(F10x15, 0) = ? AND COALESCE(F13x18, 0) = ? "
                "AND COALESCE(F15x22, 0) = ? AND %2")
            .arg(o.oplata ? ", Oplata = TRUE, Dataopl = ?, Timeopl = ?" : "",
                 noTariffBefore ? "Kodtarif IS NULL" : "Kodtarif = ?"),
        [&] {
            QVariantList v{orNull(o.kodtarif), o.kbonus, cena,      o.free,  o.beznal,
                           o.realis,           p.pasp,   p.total(), p.f9x13, p.f10x15,
                           p.f13x18,           p.f15x22};
            if (o.oplata)
                v << o.today << o.now;
            v << o.ko << was.pasp << was.f9x13 << was.f10x15 << was.f13x18 << was.f15x22;
            if (!noTariffBefore)
                v << o.previousKodtarif.toInt();
            return v;
        }());
    if (order.numRowsAffected() < 1) {
        const QVariant paid =
            Database::scalar("SELECT COALESCE(Oplata, FALSE) FROM hisfoto WHERE Ko = ?", {o.ko});
        if (!paid.isValid() || paid.toBool())
            throw Error("Заказ не найден или уже оплачен: изменения не записаны.");
        throw Error("Заказ изменён другим пользователем после того, как его прочитали. "
                    "Изменения не записаны: откройте заказ заново и внесите их.");
    }
    // An invoice made for the order says its amount in words: it follows the new amount.
    write("account", 0, "UPDATE account SET Sumstr = ? WHERE Ko = ?",
          {Schema::fitAlpha(AmountInWords(cena), 255), o.ko});

    // The paper card before the client's row, as a sale takes its cards before its client.
    if (paperTariff && p.pasp != 0 && paperDue > 0) {
        const QVariant cenaPro =
            Database::scalar("SELECT COALESCE(Cena_pro, 0) FROM sklad WHERE Kart = ?", {paperCode});
        if (!cenaPro.isValid()) {
            result.paperMissing = true;
        } else {
            write("sklad", 0,
                  QString("UPDATE sklad SET Kol = COALESCE(Kol, 0) - ?, Summa = %1 WHERE Kart = ?")
                      .arg(MoneySql("(COALESCE(Kol, 0) - ?) * COALESCE(Cena_pro, 0)")),
                  {paperDue, paperDue, paperCode});
            // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
            write("hissklad", 1,
                  "INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, "
                  "Userid, Kfil) VALUES (?, ?, 4, ?, ?, ?, ?, ?, ?)",
                  {o.ko, paperCode, paperDue, cenaPro, o.today, o.now, o.userId, o.kfil});
            result.paperWrittenOff = paperDue;
        }
    }
    // The advance left the deposit when the order was taken; what the price does not use of it
    // goes back when the order is paid.
    write("klient", 0, "UPDATE klient SET Kolkadr = COALESCE(Kolkadr, 0) + ? WHERE Kodkl = ?",
          {added, o.kodkl});
    if (o.oplata)
        TakeAdvance(o.kodkl, 0, UnusedAdvance(cena));
    if (o.oplata)
        write("klient", 0,
              "UPDATE klient SET Free_films = CASE WHEN COALESCE(Free_films, 0) - ? > 0 "
              "THEN COALESCE(Free_films, 0) - ? ELSE 0 END WHERE Kodkl = ?",
              {o.kolfilm, o.kolfilm, o.kodkl});

    const QVariant kolkadr =
        Database::scalar("SELECT Kolkadr FROM klient WHERE Kodkl = ?", {o.kodkl});
    if (kolkadr.isValid() && !kolkadr.isNull() && kolkadr.toInt() >= 1000) {
        result.giftKolfoto = kolkadr.toInt();
        write("freeware", 1,
              "INSERT INTO freeware (Datawork, Kodkl, Kolfoto, Kodpres) "
              "VALUES (?, ?, ?, 'no_present')",
              {o.today, o.kodkl, result.giftKolfoto});
        write("klient", 0, "UPDATE klient SET Kolkadr = 0 WHERE Kodkl = ?", {o.kodkl});
    }

    checkOneRow(write("counter", 0, "UPDATE counter SET Foto = COALESCE(Foto, 0) + ?", {added}),
                "Счётчик counter.db пуст: нет строки.");

    Journal::append(Journal::Prints, o.ko, cena,
                    QString("Отпечатки заказа, клиент %1: %2 шт.%3")
                        .arg(o.kodkl)
                        .arg(p.total())
                        .arg(o.oplata ? ", оплачен" : ""));
    transaction.commit();
    return result;
}

} // namespace kadrix
