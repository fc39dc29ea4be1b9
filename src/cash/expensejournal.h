#pragma once

#include "core/engine/dataset.h"

namespace kadrix {

// The journal row of a cash expense (rasxkass.db) written, changed or deleted through a
// table: set as the table's whileWriting, so the row goes in with the expense or not at all.
void JournalExpense(Dataset &expense, Dataset::Write write);

} // namespace kadrix
