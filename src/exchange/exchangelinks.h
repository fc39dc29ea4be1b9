#pragma once

#include "ui/screenlink.h"

// The screens of other subsystems that the exchange opens; the shell binds them.
namespace kadrix::ExchangeLinks {

// The receipt of the staged lines of a delivery (warehouse).
using Inflow = ScreenLink::Link<struct InflowTag>;

} // namespace kadrix::ExchangeLinks
