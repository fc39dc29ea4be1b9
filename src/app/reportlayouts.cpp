#include "reportlayouts.h"

#include "cash/tfmshowkasslayout.h"
#include "clients/taccountlayout.h"
#include "clients/tcheklayout.h"
#include "clients/tkvitlayout.h"
#include "clients/tfmacc_prolayout.h"
#include "clients/tnakladnavozvlayout.h"
#include "core/report/reportregistry.h"
#include "reports/listreports.h"
#include "reports/svodreport.h"
#include "reports/tobzorlayout.h"
#include "reports/tfotoreplayout.h"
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
    ReportRegistry::add(TNakladnaVozvLayout::reportEntry());
    ReportRegistry::add(TAccountLayout::reportEntry());
    ReportRegistry::add(TfmAcc_proLayout::reportEntry());
    ReportRegistry::add(TChekLayout::reportEntry());
    ReportRegistry::add(TKvitLayout::reportEntry());
    // Warehouse documents and lists.
    ReportRegistry::add(TNakladnaLayout::reportEntry());
    ReportRegistry::add(TCennikiLayout::reportEntry());
    ReportRegistry::add(TSkladOstLayout::reportEntry());
    ReportRegistry::add(TfmOstDateLayout::reportEntry());
    // Cash desk.
    ReportRegistry::add(TfmShowKassLayout::reportEntry());
    // Reports: the summary report's composite reports and their parts, the photo output
    // report, the lists of sales and unpaid items.
    for (int k = SvodReport::Goods; k <= SvodReport::Gifts; ++k) {
        ReportRegistry::add(SvodReport::compositeEntry(SvodReport::Kind(k)));
        for (const QString &part : SvodReport::partNames(SvodReport::Kind(k)))
            ReportRegistry::add(SvodReport::partEntry(part));
    }
    ReportRegistry::add(TfotorepLayout::reportEntry());
    for (const QString &name : ListReports::names())
        ReportRegistry::add(ListReports::reportEntry(name));
    // The owner's overview.
    ReportRegistry::add(TObzorLayout::reportEntry());
}

} // namespace kadrix
