#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QString>

namespace kadrix {

// The photo order ticket "Квитанция", in two parts: the customer's, and the one kept with the
// films. Each shows the operation number as text and as a Code 128 barcode of its digits
// (scanned into the client workspace's search field it finds the order), the client, the date,
// the films, the print formats once they are known, the tariff, the prepayment and the amount
// still due. Printed on the paper of the settings (Settings::receiptPaper): an 80 mm roll or A5.
// `kadrix report TKvit --param ko=N` prints it.
class TKvitLayout
{
public:
    static QString caption(); // "Квитанция"

    // The ticket of the photo order ko, its values read now. Raises Error when no order has
    // that number.
    static void buildLayout(Report &report, int ko);
    static ReportDocument render(int ko);
    static ReportEntry reportEntry();
};

} // namespace kadrix
