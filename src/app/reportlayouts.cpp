#include "reportlayouts.h"

#include "clients/taccount.h"
#include "clients/tfmacc_pro.h"
#include "clients/tnakladnavozv.h"
#include "core/reportregistry.h"
#include "warehouse/tcennikilayout.h"
#include "warehouse/tfmostdatelayout.h"
#include "warehouse/tnakladnalayout.h"
#include "warehouse/tskladostlayout.h"

namespace kadrix {

void registerReportLayouts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Client documents.
    ReportRegistry::add(TNakladnaVozv::reportEntry());
    ReportRegistry::add(TAccount::reportEntry());
    ReportRegistry::add(TfmAcc_pro::reportEntry());
    // Warehouse documents and lists.
    ReportRegistry::add(TNakladnaLayout::reportEntry());
    ReportRegistry::add(TCennikiLayout::reportEntry());
    ReportRegistry::add(TSkladOstLayout::reportEntry());
    ReportRegistry::add(TfmOstDateLayout::reportEntry());
}

} // namespace kadrix
