#include "reportlayouts.h"

#include "clients/taccountlayout.h"
#include "clients/tfmacc_prolayout.h"
#include "clients/tnakladnavozvlayout.h"
#include "core/reportregistry.h"

namespace kadrix {

void registerReportLayouts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Client documents.
    ReportRegistry::add(TNakladnaVozvLayout::reportEntry());
    ReportRegistry::add(TAccountLayout::reportEntry());
    ReportRegistry::add(TfmAcc_proLayout::reportEntry());
}

} // namespace kadrix
