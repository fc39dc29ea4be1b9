#pragma once

#include "warehouse/waybillform.h"

namespace kadrix {

// The transfer waybill: goods handed to a branch point. A first line is started at once; a quantity
// above the card's stock is warned about and accepted.
class TfmNaklRasx : public WaybillForm
{
    Q_OBJECT
public:
    explicit TfmNaklRasx(QWidget *parent = nullptr);
};

} // namespace kadrix
