#include "settlementactions.h"

#include "clients/counterprint.h"
#include "clients/settlement.h"
#include "clients/tfmklient.h"
#include "clients/tnakladnavozv.h"
#include "core/engine/dataset.h"
#include "core/settings.h"
#include "ui/datacontrols.h"
#include "ui/messages.h"
#include "ui/screenlink.h"

#include <QPointer>

namespace kadrix {

namespace {

const char *const Sure = "Вы уверены?";
const char *const Returned = "Товар возвращён!!!";

bool hasRow(Table *t)
{
    return t->isOpen() && !t->isEmpty() && !t->isEditing();
}

// After an operation the list acted on is read again: a row that left the list's filter leaves
// the grid with it, and the cursor stays on the row acted on while it is still listed (else it
// takes the row in its place). The client list reads the client's changed row when it is next
// painted (the store tells it the row is old).
void showChanges(TfmKlient *w, Table *list)
{
    if (list->isOpen() && !list->isEditing())
        list->refresh();
    w->update();
}

// What the question is about, under "Вы уверены?": the operation, then the row it acts on.
QString orderDetails(const char *what, Table *orders)
{
    if (!hasRow(orders))
        return {};
    return QString("%1: %2, заказ от %3, %4 руб.")
        .arg(QString::fromUtf8(what), orders->fieldByName("fio")->asString(),
             shortDateText(orders->fieldByName("Data")->asDate()),
             moneyDisplayText(orders->fieldByName("Cena")->asFloat()));
}

QString saleDetails(const char *what, Table *sales)
{
    if (!hasRow(sales))
        return {};
    return QString("%1: %2, %3 шт., %4 руб.")
        .arg(QString::fromUtf8(what), sales->fieldByName("Tovar")->asString().trimmed(),
             QString::number(sales->fieldByName("Kol")->asInteger()),
             moneyDisplayText(sales->fieldByName("Summa")->asFloat()));
}

void payOrder(TfmKlient *w)
{
    if (!Messages::confirm(Sure, orderDetails("Оплата заказа фото", w->TFoto()), w))
        return;
    Table *orders = w->TFoto();
    if (!hasRow(orders) || orders->fieldByName("Oplata")->asBoolean()) {
        Messages::warning(PayOrderMessage(SettlementOutcome::AlreadyPaid), w);
        return;
    }
    const SettlementOutcome outcome = PayOrder(orders->fieldByName("Ko")->asInteger());
    showChanges(w, orders);
    if (outcome != SettlementOutcome::Done)
        Messages::warning(PayOrderMessage(outcome), w);
}

void paySale(TfmKlient *w)
{
    if (!Messages::confirm(Sure, saleDetails("Оплата продажи", w->TProd()), w))
        return;
    Table *sales = w->TProd();
    if (!hasRow(sales) || sales->fieldByName("Oplata")->asBoolean()) {
        Messages::warning(PaySaleMessage(SettlementOutcome::AlreadyPaid), w);
        return;
    }
    const int ko = sales->fieldByName("Ko")->asInteger();
    const SettlementOutcome outcome = PaySale(ko, sales->fieldByName("Kart")->asString());
    showChanges(w, sales);
    if (outcome != SettlementOutcome::Done) {
        Messages::warning(PaySaleMessage(outcome), w);
        return;
    }
    // The payment is stored: the customer may take the receipt.
    CounterPrint::offerChek(ko, w);
}

void returnSale(TfmKlient *w)
{
    if (!Messages::confirm(Sure, saleDetails("Возврат товара", w->TProd()), w))
        return;
    Table *sales = w->TProd();
    if (!hasRow(sales) || !sales->fieldByName("Oplata")->asBoolean()) {
        Messages::warning(ReturnMessage(SettlementOutcome::NotPaid), w);
        return;
    }
    const int ko = sales->fieldByName("Ko")->asInteger();
    const QString kart = sales->fieldByName("Kart")->asString();
    const ReturnResult result = ReturnSale(ko, kart);
    showChanges(w, sales);
    if (result.outcome != SettlementOutcome::Done) {
        Messages::warning(ReturnMessage(result.outcome, kart), w);
        return;
    }
    Messages::notice(Returned, w);
    // The waybill prints what is committed: the return is stored whole by now.
    if (auto *waybill = ScreenLink::find<TNakladnaVozv>("TNakladnaVozv")) {
        waybill->QNakl->close();
        waybill->QNakl->setParam("kod", ko);
        waybill->QNakl->open();
        try {
            waybill->preview(w);
        } catch (...) {
            waybill->QNakl->close();
            throw;
        }
        waybill->QNakl->close();
    }
}

} // namespace

void installSettlementActions(TfmKlient &workspace)
{
    QPointer<TfmKlient> w(&workspace);
    workspace.setAction("PFOplata", [w] {
        if (w)
            payOrder(w);
    });
    workspace.setAction("PPOplata", [w] {
        if (w)
            paySale(w);
    });
    workspace.setAction("PPVozvrat", [w] {
        if (w)
            returnSale(w);
    });
}

} // namespace kadrix
