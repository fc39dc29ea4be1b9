#pragma once

#include "ui/dbgrid.h"

namespace kadrix {

// The grid of the reference-book and cash-expense editors: a DBGrid whose columns are the
// table's fields in stored order, titled by field name, with their values in the engine's
// default formats. Clicking a title moves the cursor to that column.
class RxDBGrid : public DBGrid
{
    Q_OBJECT
public:
    explicit RxDBGrid(QWidget *parent = nullptr);
};

} // namespace kadrix
