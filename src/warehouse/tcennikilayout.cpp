#include "tcennikilayout.h"

#include "core/engine/dataset.h"
#include "core/report/report.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initWarehouseResources()
{
    Q_INIT_RESOURCE(warehouse);
}

namespace kadrix {

namespace {

// A tag, mm from the detail band's top-left corner: two rows of two boxes.
constexpr double TagLeft = 50.8;
constexpr double TagTop = 2.1;
constexpr double BoxHeight = 13.0;
constexpr double SmallWidth = 17.2;
constexpr double WideWidth = 83.6;
constexpr double PriceRight = 125.4; // the price ends here
constexpr double RoubleLeft = 132.0; // "руб." starts here
constexpr double LogoWidth = 9.3, LogoHeight = 7.4;

} // namespace

QString TCennikiLayout::caption()
{
    return "Ценники";
}

QString TCennikiLayout::titlePrefix()
{
    return "ЦЕННИКИ ПО НАКЛАДНОЙ № ";
}

QString TCennikiLayout::title(const QString &number)
{
    return titlePrefix() + number;
}

QStringList TCennikiLayout::sql()
{
    return {"select b.art, a.kart, a.cena", "from hissklad a, sklad b, nakladna c",
            "where a.kart=b.kart and a.ko=c.ko and c.nnak=:nn", "order by a.ko, a.rowid"};
}

QImage TCennikiLayout::logo()
{
    static const QImage image = [] {
        initWarehouseResources();
        return QImage(":/warehouse/pricetaglogo.xpm");
    }();
    return image;
}

void TCennikiLayout::buildLayout(Report &r, Query *qcennik)
{
    r.setDataset(qcennik, "QCennik");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle(titlePrefix());

    ReportBand &title = r.addBand(BandKind::Title, 10.6);
    title.addSystemData(SystemData::ReportTitle, 40, 3, 0);

    ReportBand &tag = r.addBand(BandKind::Detail, 28.8);
    const double wideLeft = TagLeft + SmallWidth;
    const double lowerTop = TagTop + BoxHeight;
    tag.addRectangle(TagLeft, TagTop, SmallWidth, BoxHeight);
    tag.addRectangle(wideLeft, TagTop, WideWidth, BoxHeight);
    tag.addRectangle(TagLeft, lowerTop, SmallWidth, BoxHeight);
    tag.addRectangle(wideLeft, lowerTop, WideWidth, BoxHeight);
    tag.addPicture(logo(), TagLeft + (SmallWidth - LogoWidth) / 2,
                   TagTop + (BoxHeight - LogoHeight) / 2, LogoWidth, LogoHeight);
    // The name may take two lines of the upper box.
    tag.addField("QCennik.art", wideLeft + 1.5, TagTop + 1.5, WideWidth - 3, BoxHeight - 3)
        .size(11)
        .bold()
        .wrap();
    // A card's code has up to 10 characters: a long one prints smaller to stay in its box.
    tag.addField("QCennik.kart", TagLeft + 1.5, lowerTop + 4.5, SmallWidth - 3).shrinkToFit();
    tag.addField("QCennik.cena", wideLeft + 1.5, lowerTop + 2.8, PriceRight - wideLeft - 1.5)
        .size(20)
        .bold()
        .alignRight()
        .printMoney();
    tag.addLabel("руб.", RoubleLeft, lowerTop + 3.8).size(16).bold();
}

ReportEntry TCennikiLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TCenniki";
    e.caption = caption();
    e.parameters = {{"nn", FieldType::Alpha, "waybill number Nnak, as typed on the waybill"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &titleText) {
        const QString number = values.value("nn").toString();
        Query query;
        query.setObjectName("QCennik");
        query.setSql(sql());
        query.setParam("nn", number);
        Report report("TCenniki");
        buildLayout(report, &query);
        report.setTitle(titleText.isNull() ? title(number) : titleText);
        return report.render(); // opens the query for the run, forward-only
    };
    return e;
}

} // namespace kadrix
