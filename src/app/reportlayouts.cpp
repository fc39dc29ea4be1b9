#include "reportlayouts.h"

#include "clients/taccount.h"
#include "clients/tfmacc_pro.h"
#include "clients/tnakladnavozv.h"
#include "core/reportregistry.h"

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
}

} // namespace kadrix
