#include "expensejournal.h"

#include "core/journal/journal.h"

namespace kadrix {

void JournalExpense(Dataset &expense, Dataset::Write write)
{
    const char *verb = write == Dataset::Write::Insert   ? "Расход"
                       : write == Dataset::Write::Update ? "Расход изменён"
                                                         : "Расход удалён";
    Journal::append(Journal::Expense, {}, expense.fieldByName("Summa")->asFloat(),
                    QString("%1 за %2: %3")
                        .arg(QString::fromUtf8(verb),
                             expense.fieldByName("Data")->asDate().toString(Qt::ISODate),
                             expense.fieldByName("Comment")->asString()));
}

} // namespace kadrix
