#include "counterprint.h"

#include "clients/tcheklayout.h"
#include "clients/tkvitlayout.h"
#include "core/settings.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

namespace kadrix::CounterPrint {

void previewChek(int ko, QWidget *parent)
{
    ReportDocument doc;
    if (guarded([&] { doc = TChekLayout::render(ko); }, parent))
        ReportPreview::preview(doc, TChekLayout::caption(), parent);
}

void previewKvit(int ko, QWidget *parent)
{
    ReportDocument doc;
    if (guarded([&] { doc = TKvitLayout::render(ko); }, parent))
        ReportPreview::preview(doc, TKvitLayout::caption(), parent);
}

void offerChek(int ko, QWidget *parent)
{
    if (ko > 0 && Settings::offerPrinting() && Messages::confirm(Text::OfferChek, parent))
        previewChek(ko, parent);
}

void offerKvit(int ko, QWidget *parent)
{
    if (ko > 0 && Settings::offerPrinting() && Messages::confirm(Text::OfferKvit, parent))
        previewKvit(ko, parent);
}

} // namespace kadrix::CounterPrint
