#include "rxdbgrid.h"

namespace kadrix {

RxDBGrid::RxDBGrid(QWidget *parent) : DBGrid(parent)
{
    connect(this, &DBGrid::titleClicked, this, [this](int column) { setSelectedIndex(column); });
}

} // namespace kadrix
