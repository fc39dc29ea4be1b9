#include "tfminprix.h"

namespace kadrix {

TfmInPrix::TfmInPrix(QWidget *parent)
    : WaybillForm(WaybillKind::Inflow, "TfmInPrix", "Приход", parent)
{
}

} // namespace kadrix
