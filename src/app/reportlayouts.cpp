#include "reportlayouts.h"

#include "cash/tfmshowkasslayout.h"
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
    // Cash desk.
    ReportRegistry::add(TfmShowKassLayout::reportEntry());
}

} // namespace kadrix
