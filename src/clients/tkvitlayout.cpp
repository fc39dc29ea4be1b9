#include "tkvitlayout.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/report/code128.h"
#include "core/settings.h"

namespace kadrix {

namespace {

struct Kvit
{
    int ko = 0;
    QString client, phone;
    QDate data;
    QTime time;
    int films = 0;
    QString formats; // "10x15: 36, 13x18: 2", empty until the prints are recorded
    QString tariff;
    double avans = 0;
    double due = 0;
    QString shop, shopPhone;
};

Kvit readKvit(int ko)
{
    Kvit k;
    Query q;
    q.setSql(QStringList{
        "select a.ko, a.data, a.time, a.kolfilm, a.avans, a.cena, a.oplata, a.free,",
        "a.f9x13, a.f10x15, a.f13x18, a.f15x22, a.pasp, c.klname, c.telephone, t.ntarif",
        "from hisfoto a left join klient c on c.kodkl = a.kodkl",
        "left join ttfoto t on t.kodtarif = a.kodtarif", "where a.ko = :ko"});
    q.setParam("ko", ko);
    q.open();
    if (q.isEmpty())
        throw Error(QString("Заказ с номером операции %1 не найден.").arg(ko));
    k.ko = ko;
    k.client = q.fieldByName("klname")->asString().trimmed();
    k.phone = q.fieldByName("telephone")->asString().trimmed();
    k.data = q.fieldByName("data")->asDate();
    k.time = q.fieldByName("time")->asTime();
    k.films = q.fieldByName("kolfilm")->asInteger();
    k.tariff = q.fieldByName("ntarif")->asString().trimmed();
    k.avans = RoundMoney(q.fieldByName("avans")->asFloat());
    // What is left to pay: nothing once paid, for a free order, or when the prepayment covers
    // the price.
    const bool settled = q.fieldByName("oplata")->asBoolean() || q.fieldByName("free")->asBoolean();
    k.due = settled ? 0 : std::max(0.0, RoundMoney(q.fieldByName("cena")->asFloat()));
    QStringList formats;
    const struct
    {
        const char *field;
        const char *caption;
    } kinds[] = {{"f9x13", "9x13"},
                 {"f10x15", "10x15"},
                 {"f13x18", "13x18"},
                 {"f15x22", "15x20"},
                 {"pasp", "на паспорт"}};
    for (const auto &kind : kinds) {
        const int n = q.fieldByName(kind.field)->asInteger();
        if (n > 0)
            formats << QString("%1: %2").arg(kind.caption).arg(n);
    }
    k.formats = formats.join(", ");
    q.close();

    Table bank("bankrek.db");
    bank.open();
    if (!bank.isEmpty()) {
        k.shop = bank.fieldByName("Name")->asString().trimmed();
        k.shopPhone = bank.fieldByName("Telefon")->asString().trimmed();
    }
    bank.close();
    return k;
}

// One part of the ticket, from y on the band; returns the height it took.
double addPart(ReportBand &band, const Kvit &k, const QString &whose, double y, double w,
               bool narrow)
{
    const double start = y;
    const double line = narrow ? 4.2 : 5;
    if (!k.shop.isEmpty()) {
        band.addLabel(k.shop + (k.shopPhone.isEmpty() ? QString() : ", тел. " + k.shopPhone), 0, y,
                      w)
            .alignCenter()
            .size(narrow ? 7 : 8);
        y += line;
    }
    band.addLabel(QString("КВИТАНЦИЯ № %1").arg(k.ko), 0, y, w).alignCenter().bold().size(11);
    y += line + 1;
    band.addLabel(whose, 0, y, w).alignCenter().italic();
    y += line;
    const double barHeight = narrow ? 12 : 14;
    Code128::addToBand(band, QString::number(k.ko), 0, y, w, barHeight, narrow ? 0.4 : 0.5);
    y += barHeight + 0.5;
    band.addLabel(QString::number(k.ko), 0, y, w).alignCenter().size(8);
    y += line;
    const auto row = [&](const QString &label, const QString &value, bool bold = false) {
        band.addLabel(label, 0, y, narrow ? 24 : 35);
        band.addLabel(value, narrow ? 24 : 35, y, w - (narrow ? 24 : 35), line * 2)
            .bold(bold)
            .wrap();
        y += value.size() > (narrow ? 34 : 60) ? 2 * line : line;
    };
    row("Клиент", k.client + (k.phone.isEmpty() ? QString() : ", тел. " + k.phone), true);
    row("Дата", QString("%1  %2").arg(shortDateText(k.data),
                                      k.time.isValid() ? k.time.toString("hh:mm") : QString()));
    row("Плёнок", QString::number(k.films));
    if (!k.formats.isEmpty())
        row("Форматы", k.formats);
    if (!k.tariff.isEmpty())
        row("Тариф", k.tariff);
    row("Предоплата", moneyDisplayText(k.avans));
    row("К оплате", moneyDisplayText(k.due), true);
    return y - start;
}

} // namespace

QString TKvitLayout::caption()
{
    return "Квитанция";
}

void TKvitLayout::buildLayout(Report &r, int ko)
{
    const Kvit k = readKvit(ko);
    r.setTitle(caption());
    const bool narrow = Settings::receiptPaper() == Settings::ReceiptPaper::Roll80;
    double w;
    if (narrow) {
        r.setPaper(QSizeF(80, 0), 4);
        w = 72;
    } else {
        r.setPaper(QSizeF(148, 210), 10);
        w = 128;
    }
    r.setBaseFont(ReportFont{"Arial", narrow ? 8.0 : 9.0});
    // The customer's part on the title, the films' part on the summary, a cut line between.
    ReportBand probe; // measured first: bands are made at their height
    const double partHeight = addPart(probe, k, QString(), 0, w, narrow) + 2;
    ReportBand &first = r.addBand(BandKind::Title, partHeight + 8);
    addPart(first, k, "Экземпляр клиента", 0, w, narrow);
    first.addLabel(QString(narrow ? 40 : 70, QChar('-')) + " линия отреза", 0, partHeight + 2, w)
        .size(7)
        .alignCenter();
    ReportBand &second = r.addBand(BandKind::Summary, partHeight + 2);
    addPart(second, k, "Экземпляр для плёнок (остаётся в фотоцентре)", 0, w, narrow);
}

ReportDocument TKvitLayout::render(int ko)
{
    Report report("TKvit");
    buildLayout(report, ko);
    return report.render();
}

ReportEntry TKvitLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TKvit";
    e.caption = caption();
    e.parameters = {{"ko", FieldType::Integer, "operation number Ko of the photo order"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &title) {
        Report report("TKvit");
        buildLayout(report, values.value("ko").toInt());
        if (!title.isNull())
            report.setTitle(title);
        ReportDocument doc = report.render();
        doc.rows = 1; // the order was found: the ticket is its document
        return doc;
    };
    return e;
}

} // namespace kadrix
