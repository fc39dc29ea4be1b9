#include "settlement.h"

#include "clients/countedwrite.h"
#include "clients/deposit.h"
#include "clients/photoorder.h"
#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/money.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/sessionstate.h"

#include <algorithm>

namespace kadrix {

namespace {

const char *const OrderPaid = "Заказ уже оплачен или не введён!!!";
const char *const SalePaid = "Заказ уже оплачен!!!";
const char *const SaleUnpaid = "Заказ не оплачен!!!";
const char *const SaleReturned = "Товар по этой продаже уже возвращён!!!";

} // namespace

QString PayOrderMessage(SettlementOutcome outcome)
{
    return outcome == SettlementOutcome::Done ? QString() : QString(OrderPaid);
}

QString PaySaleMessage(SettlementOutcome outcome)
{
    switch (outcome) {
    case SettlementOutcome::Done:
        return {};
    default: // with no sale there is nothing left to pay either
        return SalePaid;
    }
}

QString ReturnMessage(SettlementOutcome outcome, const QString &kart)
{
    switch (outcome) {
    case SettlementOutcome::Done:
        return {};
    case SettlementOutcome::NoRow: // no sale: nothing paid to give back
    case SettlementOutcome::NotPaid:
        return SaleUnpaid;
    case SettlementOutcome::AlreadyReturned:
        return SaleReturned;
    case SettlementOutcome::NoGoodsCard:
        return QString("Товара с кодом %1 больше нет на складе: возврат невозможен!!!").arg(kart);
    case SettlementOutcome::AlreadyPaid:
        break;
    }
    return SaleReturned;
}

int FreeFilmsAfterPayment(int freeFilms, int kolfilm)
{
    return std::max(freeFilms - kolfilm, 0);
}

SettlementOutcome PayOrder(int ko)
{
    Transaction transaction;
    QSqlQuery order = Database::exec("SELECT Kodkl, Kolfilm, Cena FROM hisfoto WHERE Ko = ?", {ko});
    if (!order.next())
        return SettlementOutcome::NoRow;
    const QVariant kodkl = order.value(0);
    const int kolfilm = order.value(1).toInt();
    const double cena = RoundMoney(order.value(2).toDouble());
    order.finish();
    QSqlQuery paid = WriteRow("hisfoto",
                              "UPDATE hisfoto SET Oplata = TRUE, Dataopl = ?, Timeopl = ? "
                              "WHERE Ko = ? AND (Oplata IS NULL OR Oplata = FALSE)",
                              {Clock::today(), Clock::time(), ko}, 0);
    if (paid.numRowsAffected() < 1)
        return SettlementOutcome::AlreadyPaid;
    WriteRow("klient",
             "UPDATE klient SET Free_films = CASE WHEN COALESCE(Free_films, 0) - ? > 0 "
             "THEN COALESCE(Free_films, 0) - ? ELSE 0 END WHERE Kodkl = ?",
             {kolfilm, kolfilm, kodkl}, 0);
    // An amount below the advance: what the order did not use goes back to the deposit.
    TakeAdvance(kodkl.toInt(), 0, UnusedAdvance(cena));
    Journal::append(Journal::Payment, ko, cena,
                    QString("Оплата заказа, клиент %1").arg(kodkl.toString()));
    transaction.commit();
    return SettlementOutcome::Done;
}

SettlementOutcome PaySale(int ko, const QString &kart)
{
    Transaction transaction;
    const QVariant found =
        Database::scalar("SELECT 1 FROM prosklad WHERE Ko = ? AND Kart = ?", {ko, kart});
    if (!found.isValid())
        return SettlementOutcome::NoRow;
    QSqlQuery paid = WriteRow("prosklad",
                              "UPDATE prosklad SET Oplata = TRUE, Dataopl = ?, Timeopl = ? "
                              "WHERE Ko = ? AND Kart = ? AND (Oplata IS NULL OR Oplata = FALSE)",
                              {Clock::today(), Clock::time(), ko, kart}, 0);
    if (paid.numRowsAffected() < 1)
        return SettlementOutcome::AlreadyPaid;
    Journal::append(
        Journal::Payment, ko,
        Database::scalar("SELECT Summa FROM prosklad WHERE Ko = ? AND Kart = ?", {ko, kart})
            .toDouble(),
        QString("Оплата продажи %1").arg(kart));
    transaction.commit();
    return SettlementOutcome::Done;
}

SaleRefund RefundOf(double summa, double avans, bool podarok)
{
    SaleRefund r;
    if (podarok)
        return r;
    const qint64 paid = Kopecks(summa), advance = Kopecks(avans);
    const qint64 total = std::max<qint64>(paid + advance, 0);
    const qint64 cash = std::clamp<qint64>(paid, 0, total);
    r.total = total / 100.0;
    r.cash = cash / 100.0;
    r.deposit = (total - cash) / 100.0;
    return r;
}

QString ReturnAmountInWords(double refund)
{
    return Schema::fitAlpha(AmountInWords(std::max(RoundMoney(refund), 0.0)), 255);
}

ReturnResult ReturnSale(int ko, const QString &kart)
{
    const SessionState &session = SessionState::current();
    const QDate today = Clock::today();
    ReturnResult result;

    Transaction transaction;
    QSqlQuery sale =
        Database::exec("SELECT Oplata, Back, Kol, Cena, Summa, Avans, Podarok, Kodkl FROM prosklad "
                       "WHERE Ko = ? AND Kart = ?",
                       {ko, kart});
    if (!sale.next())
        return result;
    const bool oplata = sale.value(0).toInt() != 0;
    const bool back = sale.value(1).toInt() != 0;
    const int kol = sale.value(2).toInt();
    const QVariant cena = sale.value(3);
    const SaleRefund refund =
        RefundOf(sale.value(4).toDouble(), sale.value(5).toDouble(), sale.value(6).toInt() != 0);
    const int kodkl = sale.value(7).toInt();
    sale.finish();
    if (!oplata) {
        result.outcome = SettlementOutcome::NotPaid;
        return result;
    }
    if (back) {
        result.outcome = SettlementOutcome::AlreadyReturned;
        return result;
    }
    if (!Database::scalar("SELECT 1 FROM sklad WHERE Kart = ?", {kart}).isValid()) {
        result.outcome = SettlementOutcome::NoGoodsCard;
        return result;
    }
    // The flag decides: whoever sets it first returns the sale, anyone after finds it set.
    QSqlQuery flagged =
        WriteRow("prosklad",
                 "UPDATE prosklad SET Back = TRUE, Databack = ? "
                 "WHERE Ko = ? AND Kart = ? AND Oplata = TRUE AND (Back IS NULL OR Back = FALSE)",
                 {today, ko, kart}, 0);
    if (flagged.numRowsAffected() < 1) {
        result.outcome = SettlementOutcome::AlreadyReturned;
        return result;
    }
    WriteRow("sklad",
             QString("UPDATE sklad SET Kol = Kol + ?, Summa = %1 WHERE Kart = ?")
                 .arg(MoneySql("(Kol + ?) * Cena_pro")),
             {kol, kol, kart}, 0);
    // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
    WriteRow("hissklad",
             "INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil) "
             "VALUES (?, ?, 5, ?, ?, ?, ?, ?, ?)",
             {ko, kart, kol, cena, today, Clock::time(), session.UserId, session.Kodfil}, +1);
    result.nnak = Database::scalar("SELECT COALESCE(MAX(Nnak), 0) + 1 FROM naklvozv").toInt();
    WriteRow("naklvozv",
             "INSERT INTO naklvozv (Ko, Nnak, Sumstr, Tip, Prim, Data) "
             "VALUES (?, ?, ?, 'R', ?, ?)",
             {ko, result.nnak, ReturnAmountInWords(refund.total), QStringLiteral("Возврат товара"),
              today},
             +1);
    // What the deposit paid for the goods goes back to it; the cash part is paid out.
    ReturnToDeposit(kodkl, refund.deposit);
    Journal::append(Journal::Return, ko, refund.total,
                    QString("Возврат %1 × %2, накладная %3").arg(kart).arg(kol).arg(result.nnak));
    transaction.commit();
    result.outcome = SettlementOutcome::Done;
    return result;
}

} // namespace kadrix
