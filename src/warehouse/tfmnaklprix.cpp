#include "tfmnaklprix.h"

namespace kadrix {

TfmNaklPrix::TfmNaklPrix(QWidget *parent)
    : WaybillForm(WaybillKind::Receipt, "TfmNaklPrix", "Приходная накладная", parent)
{
}

} // namespace kadrix
