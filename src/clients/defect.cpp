#include "defect.h"

#include "clients/countedwrite.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/journal/journal.h"
#include "core/sessionstate.h"

namespace kadrix {

QString DefectInputProblem(const DefectInput &input)
{
    for (int n : {input.b9x13, input.b10x15, input.b13x18, input.b15x20, input.bpasp})
        if (n < 0)
            return QStringLiteral("Количество брака не может быть отрицательным.");
    return {};
}

DefectResult RecordDefect(const DefectInput &input, const QVariant &orderKo)
{
    const QString problem = DefectInputProblem(input);
    if (!problem.isEmpty())
        throw Error(problem);
    const QDate today = Clock::today();
    DefectResult result;

    Transaction transaction;
    // Data, B9x13, B10x15, B13x18, B15x20, Bpasp
    WriteRow("brak",
             "INSERT INTO brak (Data, B9x13, B10x15, B13x18, B15x20, Bpasp) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {today, input.b9x13, input.b10x15, input.b13x18, input.b15x20, input.bpasp}, +1);
    if (input.bpasp != 0) {
        // The paper code is the first row of the settings list, by position.
        Table guide("genguide.db");
        guide.open();
        guide.first();
        const QString paper = guide.isEmpty() ? QString() : guide.fieldByName("Znach")->asString();
        guide.close();
        const QVariant cena =
            Database::scalar("SELECT Cena_pro FROM sklad WHERE Kart = ?", {paper});
        if (paper.isEmpty() || !cena.isValid()) {
            result.paperMissing = true;
        } else {
            WriteRow("sklad",
                     QString("UPDATE sklad SET Kol = Kol - ?, Summa = %1 WHERE Kart = ?")
                         .arg(MoneySql("(Kol - ?) * Cena_pro")),
                     {input.bpasp, input.bpasp, paper}, 0);
            const SessionState &session = SessionState::current();
            // Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil
            WriteRow("hissklad",
                     "INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Time, Userid, Kfil) "
                     "VALUES (?, ?, 4, ?, ?, ?, ?, ?, ?)",
                     {orderKo, paper, input.bpasp, cena, today, Clock::time(), session.UserId,
                      session.Kodfil},
                     +1);
        }
    }
    Journal::append(Journal::Defect, orderKo, 0,
                    QString("Брак: 9x13 %1, 10x15 %2, 13x18 %3, 15x20 %4, паспорт %5")
                        .arg(input.b9x13)
                        .arg(input.b10x15)
                        .arg(input.b13x18)
                        .arg(input.b15x20)
                        .arg(input.bpasp));
    transaction.commit();
    return result;
}

} // namespace kadrix
