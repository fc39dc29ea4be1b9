#include "invoice.h"

#include "core/amountinwords.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/money.h"
#include "core/store/schema.h"

#include <QSqlQuery>

namespace kadrix {

Invoice FindInvoice(int ko)
{
    Invoice inv;
    QSqlQuery q = Database::exec("SELECT Nacc, Sumstr FROM account WHERE Ko = ?", {ko});
    if (q.next()) {
        inv.ko = ko;
        inv.nacc = q.value(0).toString();
        inv.sumstr = q.value(1).toString();
    }
    return inv;
}

Invoice MakeInvoice(InvoiceFor kind, int ko)
{
    Transaction tx;
    Invoice inv = FindInvoice(ko);
    if (inv.ko != 0)
        return inv;
    const bool photo = kind == InvoiceFor::PhotoOrder;
    QSqlQuery q =
        Database::exec(photo ? "SELECT COUNT(*), SUM(CASE WHEN Oplata = TRUE THEN 1 ELSE 0 END), "
                               "SUM(COALESCE(Cena, 0)) FROM hisfoto WHERE Ko = ?"
                             : "SELECT COUNT(*), SUM(CASE WHEN Oplata = TRUE THEN 1 ELSE 0 END), "
                               "SUM(COALESCE(Summa, 0)) FROM prosklad WHERE Ko = ?",
                       {ko});
    q.next();
    if (q.value(0).toInt() == 0)
        throw Error(photo ? QString("Заказа фото с номером операции %1 нет.").arg(ko)
                          : QString("Продажи с номером операции %1 нет.").arg(ko));
    if (q.value(1).toInt() > 0)
        throw Error(photo ? QString("Заказ оплачен: счёт на него не выписывают.")
                          : QString("Продажа оплачена: счёт на неё не выписывают."));
    inv.ko = ko;
    inv.amount = RoundMoney(q.value(2).toDouble());
    inv.sumstr = Schema::fitAlpha(AmountInWords(inv.amount), 255);
    inv.nacc = QString::number(
        Database::scalar("SELECT COALESCE(MAX(CAST(Nacc AS INTEGER)), 0) + 1 FROM account")
            .toInt());
    Database::exec("INSERT INTO account (Ko, Nacc, Sumstr) VALUES (?, ?, ?)",
                   {ko, inv.nacc, inv.sumstr});
    tx.commit();
    inv.made = true;
    return inv;
}

} // namespace kadrix
