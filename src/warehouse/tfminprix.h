#pragma once

#include "warehouse/waybillform.h"

namespace kadrix {

// The inflow screen: review and confirmation of the goods lines the import put in the staging
// table. A line whose code has no card creates the card (purchase price 0).
class TfmInPrix : public WaybillForm
{
    Q_OBJECT
public:
    explicit TfmInPrix(QWidget *parent = nullptr);
};

} // namespace kadrix
