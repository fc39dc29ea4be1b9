#pragma once

#include "ui/screenlink.h"

// The screens of other subsystems that the warehouse opens; the shell binds them.
namespace kadrix::WarehouseLinks {

using Import = ScreenLink::Link<struct ImportTag>; // "Обработка" of a delivery (exchange)
using Export = ScreenLink::Link<struct ExportTag>; // the export of a period (exchange)

} // namespace kadrix::WarehouseLinks
