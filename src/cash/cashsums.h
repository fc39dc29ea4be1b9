#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace kadrix {

class Query;

// The money of one calendar day at the cash desk, as the seven queries of the cash screen
// read it from the photo orders (hisfoto), goods sales (prosklad) and cash expenses
// (rasxkass). A prepayment counts on the day its order or sale was entered, the rest on the
// day of payment, a refund on the day of the return; cashless, commission and free rows never
// count. A sum over no rows is 0. Each amount counts in whole kopecks, rounded as stored now
// (money.h), so a file written before amounts were rounded sums as the reports do.
struct CashSums
{
    double foto = 0;      // F  QKassaFoto: photo orders paid in cash that day (Cena)
    double prod = 0;      // P  QKassaProd: goods sales paid in cash that day (Summa)
    double rasx = 0;      // R  QKassaRasx: cash expenses of the day
    double fotoAvans = 0; // FA QFotoAvans: prepayments of photo orders entered that day
    double prodAvans = 0; // PA QProdAvans: prepayments of goods sales entered that day
    double vozv = 0;      // V  QKassaVozv: cash refunds of sales returned that day (their Summa
                          //    when positive: the advance went back to the deposit)
    double back = 0;      // B  QBack: sales paid and returned on that same day

    // The day's gross takings: F + P + FA + PA - B, added in that order. What was sold and
    // taken back the same day is left out; expenses are not.
    double gross() const;
    // The money that should be in the cash box: F + P + FA + PA - R - V, in that order. Every
    // refund of the day is paid out, whatever day its sale was paid.
    double cash() const;
};

// The seven queries, in the order they run.
enum class CashQuery { KassaFoto, KassaProd, KassaRasx, FotoAvans, ProdAvans, KassaVozv, Back };
constexpr int CashQueryCount = 7;

// A query of the cash desk, and the parts its text is made of, which a sum over several days
// takes as they are (one condition, one amount, grouped by the date).
struct CashQueryDef
{
    CashQuery which;
    QString name;      // component name: "QKassaFoto"
    QString from;      // the table as the text names it: "hisfoto a"
    QString amount;    // what each row adds, in whole kopecks (StoredKopecksSql)
    QString condition; // the rows counted, but for the date: "a.oplata=True and …"
    QString date;      // the date the day is matched against: "a.dataopl"
    QString param;     // its one date parameter: "d1", "d" for QKassaRasx
    QString column;    // the result column: "kass", "sss" or "vozv"
    // "select sum(<amount>) <column>", "from <from>", "where <condition> and <date> = :<param>"
    QStringList sql;
};

namespace CashDesk {

const std::array<CashQueryDef, CashQueryCount> &queries();
const CashQueryDef &query(CashQuery which);

// Gives each query its text and types its result column as a number (an empty first day
// would otherwise leave it typed as text).
void prepare(Query &query, CashQuery which);

// Runs one prepared query for the day: close, set its date parameter, open. Raises Error
// with the engine's message; the query is then closed.
void run(Query &query, CashQuery which, const QDate &day);

// The sums of the seven open queries, each taken from its first row (an empty sum is 0).
CashSums read(const std::array<Query *, CashQueryCount> &opened);

// The sums of the day on the open database: runs the seven queries in order. Reads only.
// Raises Error with the engine's message.
CashSums sums(const QDate &day);

// A result as the cash screen shows it: the shortest general form with the locale's decimal
// separator ("170", "140,5"), no thousands separator.
QString resultText(double value);
// What the results read before the first computation: "0,00" with the locale's separator.
QString initialResultText();

} // namespace CashDesk

} // namespace kadrix
