#include "tfmnaklrasx.h"

namespace kadrix {

TfmNaklRasx::TfmNaklRasx(QWidget *parent)
    : WaybillForm(WaybillKind::Transfer, "TfmNaklRasx", "Расходная накладная", parent)
{
}

} // namespace kadrix
