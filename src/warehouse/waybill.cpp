#include "waybill.h"

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/opnumber.h"
#include "core/store/schema.h"

#include <algorithm>
#include <numeric>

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
    return RoundMoney(kol * RoundMoney(cena));
}

CardStock ApplyLine(WaybillKind kind, CardStock card, int lineKol, double lineCena)
{
    const int sign = kind == WaybillKind::Transfer ? -1 : 1;
    card.kol += sign * lineKol;
    card.summa = RoundMoney(card.summa + sign * LineSum(lineKol, lineCena));
    return card;
}

QVector<WaybillLine> WaybillLines(Table &staging)
{
    if (staging.isEditing())
        throw Error("Строка накладной не записана.");
    QVector<WaybillLine> lines;
    if (staging.isEmpty())
        return lines;
    Field *kart = staging.fieldByName("Kart");
    Field *tovar = staging.fieldByName("Tovar");
    Field *koper = staging.fieldByName("Koper");
    Field *edizm = staging.fieldByName("Edizm");
    Field *kol = staging.fieldByName("Kol");
    Field *cena = staging.fieldByName("Cena");
    Field *data = staging.fieldByName("Data");
    Field *time = staging.fieldByName("Time");
    Field *userid = staging.fieldByName("Userid");
    Field *kfil = staging.fieldByName("Kfil");
    staging.disableControls();
    try {
        for (staging.first(); !staging.eof(); staging.next())
            lines.append({kart->asString(), tovar->value(), koper->value(), edizm->value(),
                          kol->asInteger(), cena->asFloat(), data->value(), time->value(),
                          userid->value(), kfil->value()});
    } catch (...) {
        staging.enableControls();
        throw;
    }
    staging.enableControls();
    return lines;
}

QString WaybillLinesProblem(const QVector<WaybillLine> &lines)
{
    bool anyLine = false; // a line with a code or a quantity; blank lines left by the grid are none
    for (const WaybillLine &l : lines) {
        if (l.kol < 0 || l.cena < 0)
            return QStringLiteral(
                "Количество и цена в строках накладной не могут быть отрицательными !!!");
        anyLine = anyLine || !l.kart.trimmed().isEmpty() || l.kol != 0;
    }
    return anyLine ? QString() : QStringLiteral("В накладной нет ни одной строки !!!");
}

QString WaybillLinesProblem(Table &staging)
{
    return WaybillLinesProblem(WaybillLines(staging));
}

namespace {

QVariant alpha(const QVariant &value, int size)
{
    if (!value.isValid() || value.isNull())
        return {};
    return Schema::fitAlpha(value.toString(), size);
}

} // namespace

WaybillResult ConfirmWaybill(const Waybill &waybill)
{
    const QString problem = WaybillLinesProblem(waybill.lines);
    if (!problem.isEmpty())
        throw Error(problem);

    const int sign = waybill.kind == WaybillKind::Transfer ? -1 : 1;
    WaybillResult result;
    Transaction transaction;
    // The cards first, in the order of their codes (lines of one code in line order), so that
    // two waybills of the same cards never wait for each other crosswise; then the operation
    // number, which every operation takes, as late as it can be, so other workstations wait for
    // it the shortest time (a sale, too, takes its card before the number).
    const QVector<WaybillLine> &lines = waybill.lines;
    QVector<int> byCode(lines.size());
    std::iota(byCode.begin(), byCode.end(), 0);
    std::stable_sort(byCode.begin(), byCode.end(),
                     [&](int a, int b) { return lines[a].kart < lines[b].kart; });
    QVector<bool> moved(lines.size(), false);
    for (int i : byCode) {
        const WaybillLine &line = lines[i];
        // A line without a code matches no card, and no card may be made without one.
        if (line.kart.isEmpty())
            continue;
        const QString kart = Schema::fitAlpha(line.kart, 10);
        const double sum = LineSum(line.kol, line.cena);
        // The first card of the code, as the stock lists cards of one code.
        QSqlQuery changed =
            Database::exec(QString("UPDATE sklad SET Kol = COALESCE(Kol, 0) + ?, Summa = %1 "
                                   "WHERE rowid = (SELECT MIN(rowid) FROM sklad WHERE Kart = ?)")
                               .arg(MoneySql("COALESCE(Summa, 0) + ?")),
                           {sign * line.kol, sign * sum, kart});
        if (changed.numRowsAffected() == 0) {
            if (waybill.kind != WaybillKind::Inflow)
                continue;
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pok, Cena_pro, Data, "
                           "Summa) VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
                           {kart, alpha(line.tovar, 50), alpha(line.edizm, 10), line.kol,
                            RoundMoney(line.cena), line.data, sum});
            ++result.newCards;
        }
        moved[i] = true;
    }
    result.ko = NextOperationNumber();
    for (int i = 0; i < lines.size(); ++i) {
        const WaybillLine &line = lines[i];
        result.total = RoundMoney(result.total + LineSum(line.kol, line.cena));
        if (!moved[i])
            continue;
        Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, "
                       "Kfil) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {result.ko, Schema::fitAlpha(line.kart, 10), line.koper, line.kol,
                        RoundMoney(line.cena), line.data, line.time, line.userid, line.kfil});
        ++result.movements;
    }
    Database::exec("INSERT INTO nakladna (Ko, Nnak, Sumstr, Tip, Prim, Data) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {result.ko, Schema::fitAlpha(waybill.number, 20),
                    Schema::fitAlpha(AmountInWords(result.total), 255), WaybillTip(waybill.kind),
                    Schema::fitAlpha(waybill.counterpart, 50), Clock::today()});
    Journal::append(Journal::Waybill, result.ko, result.total,
                    QString("Накладная %1 (%2) %3: строк %4")
                        .arg(waybill.number, WaybillTip(waybill.kind), waybill.counterpart)
                        .arg(result.movements));
    if (waybill.kind == WaybillKind::Inflow && waybill.session != 0)
        Database::exec("DELETE FROM insklad WHERE Sessionid = ?", {waybill.session});
    transaction.commit();
    return result;
}

} // namespace kadrix
