#pragma once

#include "warehouse/waybillform.h"

namespace kadrix {

// The receipt waybill: goods received from a supplier (the branch list names the supplier).
class TfmNaklPrix : public WaybillForm
{
    Q_OBJECT
public:
    explicit TfmNaklPrix(QWidget *parent = nullptr);
};

} // namespace kadrix
