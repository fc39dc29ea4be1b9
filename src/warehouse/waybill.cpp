#include "waybill.h"

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/error.h"
#include "core/opnumber.h"

namespace kadrix {

int WaybillKoper(WaybillKind kind)
{
    return kind == WaybillKind::Transfer ? 2 : 1;
}

QString WaybillTip(WaybillKind kind)
{
    return kind == WaybillKind::Transfer ? QStringLiteral("R") : QStringLiteral("P");
}

double LineSum(int kol, double cena)
{
    return kol * cena;
}

CardStock ApplyLine(WaybillKind kind, CardStock card, int lineKol, double lineCena)
{
    const int sign = kind == WaybillKind::Transfer ? -1 : 1;
    card.kol += sign * lineKol;
    card.summa += sign * LineSum(lineKol, lineCena);
    return card;
}

QString WaybillLinesProblem(Table &staging)
{
    const QString noLines = QStringLiteral("В накладной нет ни одной строки !!!");
    if (staging.isEmpty())
        return noLines;
    Field *kart = staging.fieldByName("Kart");
    Field *kol = staging.fieldByName("Kol");
    Field *cena = staging.fieldByName("Cena");
    staging.disableControls();
    QString problem;
    bool anyLine = false; // a line with a code or a quantity; blank lines left by the grid are none
    try {
        for (staging.first(); !staging.eof(); staging.next()) {
            if (kol->asInteger() < 0 || cena->asFloat() < 0) {
                problem = QStringLiteral(
                    "Количество и цена в строках накладной не могут быть отрицательными !!!");
                break;
            }
            anyLine = anyLine || !kart->asString().trimmed().isEmpty() || kol->asInteger() != 0;
        }
    } catch (...) {
        staging.enableControls();
        throw;
    }
    staging.enableControls();
    if (problem.isEmpty() && !anyLine)
        problem = noLines;
    return problem;
}

namespace {

// Keeps the controls of a dataset quiet while an operation walks and writes it.
class QuietControls
{
public:
    explicit QuietControls(Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
    ~QuietControls() { m_ds.enableControls(); }
    QuietControls(const QuietControls &) = delete;
    QuietControls &operator=(const QuietControls &) = delete;

private:
    Dataset &m_ds;
};

// After a rolled-back operation the table objects may hold rows that are no longer stored.
void forgetUnstored(Table &table)
{
    try {
        if (table.isEditing())
            table.cancel();
        if (table.isOpen())
            table.refresh();
    } catch (...) {
        // The table is re-read the next time it is moved; the original error is what counts.
    }
}

} // namespace

WaybillResult ConfirmWaybill(WaybillKind kind, Table &staging, Table &stock, Table &history,
                             Table &headers, const QString &number, const QString &counterpart)
{
    if (staging.isEditing())
        throw Error("Строка накладной не записана.");
    const QString problem = WaybillLinesProblem(staging);
    if (!problem.isEmpty())
        throw Error(problem);

    WaybillResult result;
    try {
        QuietControls quietStaging(staging), quietStock(stock), quietHistory(history);
        Transaction transaction;
        result.ko = NextOperationNumber();

        Field *lineKart = staging.fieldByName("Kart");
        Field *lineTovar = staging.fieldByName("Tovar");
        Field *lineKoper = staging.fieldByName("Koper");
        Field *lineEdizm = staging.fieldByName("Edizm");
        Field *lineKol = staging.fieldByName("Kol");
        Field *lineCena = staging.fieldByName("Cena");
        Field *lineData = staging.fieldByName("Data");
        Field *lineTime = staging.fieldByName("Time");
        Field *lineUserid = staging.fieldByName("Userid");
        Field *lineKfil = staging.fieldByName("Kfil");
        Field *cardKol = stock.fieldByName("Kol");
        Field *cardSumma = stock.fieldByName("Summa");

        for (staging.first(); !staging.eof(); staging.next()) {
            const QString kart = lineKart->asString();
            const int kol = lineKol->asInteger();
            const double cena = lineCena->asFloat();
            result.total += LineSum(kol, cena);
            // A line without a code matches no card, and no card may be made without one.
            if (kart.isEmpty())
                continue;
            if (stock.locate("Kart", kart)) {
                const CardStock after =
                    ApplyLine(kind, {cardKol->asInteger(), cardSumma->asFloat()}, kol, cena);
                stock.edit();
                cardKol->setAsInteger(after.kol);
                cardSumma->setAsFloat(after.summa);
                stock.post();
            } else if (kind == WaybillKind::Inflow) {
                // Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa
                stock.appendRecord({kart, lineTovar->value(), lineEdizm->value(), kol, 0.0, cena,
                                    lineData->value(), LineSum(kol, cena)});
                ++result.newCards;
            } else {
                continue;
            }
            // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
            history.appendRecord({result.ko, kart, lineKoper->value(), kol, cena, lineData->value(),
                                  lineTime->value(), lineUserid->value(), lineKfil->value()});
            ++result.movements;
        }

        headers.append();
        headers.fieldByName("Ko")->setAsInteger(result.ko);
        headers.fieldByName("Nnak")->setAsString(number);
        headers.fieldByName("Sumstr")->setAsString(AmountInWords(result.total));
        headers.fieldByName("Tip")->setAsString(WaybillTip(kind));
        headers.fieldByName("Prim")->setAsString(counterpart);
        headers.fieldByName("Data")->setAsDate(Clock::today());
        headers.post();

        transaction.commit();
    } catch (...) {
        forgetUnstored(stock);
        forgetUnstored(history);
        forgetUnstored(headers);
        throw;
    }
    return result;
}

} // namespace kadrix
