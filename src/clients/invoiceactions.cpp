#include "invoiceactions.h"

#include "clients/invoice.h"
#include "clients/settlement.h"
#include "clients/taccount.h"
#include "clients/tfmacc_pro.h"
#include "clients/tfmklient.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/engine/dataset.h"
#include "core/settings.h"
#include "ui/messages.h"
#include "ui/screenlink.h"

#include <QAction>
#include <QPointer>
#include <QSqlQuery>
#include <QTabWidget>

namespace kadrix {

namespace {

const char *const NoRow = "Выберите заказ фото или продажу, на которые выписывается счёт.";
const char *const NoInvoice = "Счёт не сформирован: сначала выберите \"Сформировать счёт\".";

// The order or sale current in the tab shown; ko 0 when its list is empty.
struct Current
{
    InvoiceFor kind = InvoiceFor::PhotoOrder;
    int ko = 0;
};

Current current(TfmKlient *w)
{
    Current c;
    auto *tabs = w->findChild<QTabWidget *>("PageControl1");
    c.kind = tabs && tabs->currentIndex() == 1 ? InvoiceFor::Sale : InvoiceFor::PhotoOrder;
    Table *t = c.kind == InvoiceFor::Sale ? w->TProd() : w->TFoto();
    if (t->isOpen() && !t->isEmpty())
        c.ko = t->fieldByName("Ko")->asInteger();
    return c;
}

void make(TfmKlient *w)
{
    const Current c = current(w);
    if (c.ko == 0) {
        Messages::warning(NoRow, w);
        return;
    }
    const Invoice inv = MakeInvoice(c.kind, c.ko);
    if (inv.made)
        Messages::information(QString("Сформирован счёт № %1 на сумму %2.")
                                  .arg(inv.nacc, moneyDisplayText(inv.amount)),
                              w);
    else
        Messages::information(QString("Счёт уже сформирован: № %1.").arg(inv.nacc), w);
}

// The invoice of the current row, or nothing with the reason shown.
bool invoiceOf(TfmKlient *w, Current &c)
{
    c = current(w);
    if (c.ko == 0) {
        Messages::warning(NoRow, w);
        return false;
    }
    if (FindInvoice(c.ko).ko == 0) {
        Messages::warning(NoInvoice, w);
        return false;
    }
    return true;
}

template <typename Layout> void previewWith(Layout *layout, const char *param, int ko, QWidget *w)
{
    layout->QAcc->close();
    layout->QAcc->setParam(param, ko);
    layout->QAcc->open();
    try {
        layout->preview(w);
    } catch (...) {
        layout->QAcc->close();
        throw;
    }
    layout->QAcc->close();
}

void print(TfmKlient *w)
{
    Current c;
    if (!invoiceOf(w, c))
        return;
    if (c.kind == InvoiceFor::PhotoOrder) {
        if (auto *layout = ScreenLink::find<TAccount>("TAccount"))
            previewWith(layout, "oper", c.ko, w);
    } else if (auto *layout = ScreenLink::find<TfmAcc_pro>("TfmAcc_pro")) {
        previewWith(layout, "kk", c.ko, w);
    }
}

// Pays the invoice's own order or sale (every unpaid line of the sale), with the list's
// question and its refusal when nothing is left to pay; the list is then read again on it.
void pay(TfmKlient *w)
{
    Current c;
    if (!invoiceOf(w, c))
        return;
    if (!Messages::confirm("Вы уверены?", w))
        return;
    Table *list = c.kind == InvoiceFor::Sale ? w->TProd() : w->TFoto();
    QString refusal;
    if (c.kind == InvoiceFor::PhotoOrder) {
        refusal = PayOrderMessage(PayOrder(c.ko));
    } else {
        QStringList karts;
        QSqlQuery q = Database::exec("SELECT Kart FROM prosklad WHERE Ko = ? AND (Oplata IS NULL "
                                     "OR Oplata = FALSE) ORDER BY " +
                                         Database::dialect().byCode("Kart"),
                                     {c.ko});
        while (q.next())
            karts << q.value(0).toString();
        q.finish();
        bool paid = false;
        for (const QString &kart : karts)
            paid = PaySale(c.ko, kart) == SettlementOutcome::Done || paid;
        if (!paid)
            refusal = PaySaleMessage(SettlementOutcome::AlreadyPaid);
    }
    if (list->isOpen() && !list->isEditing())
        list->refresh();
    w->update();
    if (!refusal.isEmpty())
        Messages::warning(refusal, w);
}

} // namespace

void installInvoiceActions(TfmKlient &workspace)
{
    QPointer<TfmKlient> w(&workspace);
    workspace.setAction("NAccMake", [w] {
        if (w)
            make(w);
    });
    for (const char *name : {"NAccPrint", "PFPrint", "PPPrint"})
        workspace.setAction(name, [w] {
            if (w)
                print(w);
        });
    workspace.setAction("NAccPay", [w] {
        if (w)
            pay(w);
    });
}

} // namespace kadrix
