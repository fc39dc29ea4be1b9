#include "tcheklayout.h"

#include "core/amountinwords.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

namespace kadrix {

namespace {

// What the receipt says beside its lines, read once before it is laid out.
struct ChekHead
{
    int number = 0; // the receipt's number: the operation number of its first sale
    QDate data;
    QTime time;
    QString client;
    QString operatorName;
    double total = 0;  // the goods at their price less the discount
    double avans = 0;  // the prepayment the lines used
    double toPay = 0;  // what is left to pay; 0 when the prepayment covers it all
    double excess = 0; // the prepayment above the price: back to the client's deposit
    QString shop, address, phone;
};

ChekHead readHead(int ko)
{
    ChekHead h;
    Query head;
    head.setSql(QStringList{"select a.ko, a.chek, a.data, a.time, c.klname",
                            "from prosklad a left join klient c on c.kodkl = a.kodkl",
                            "where a.ko = :ko"});
    head.setParam("ko", ko);
    head.open();
    if (head.isEmpty())
        throw Error(QString("Продажа с номером операции %1 не найдена.").arg(ko));
    const QVariant chek = head.fieldByName("chek")->value();
    h.number = chek.isNull() || !chek.isValid() ? ko : chek.toInt();
    h.data = head.fieldByName("data")->asDate();
    h.time = head.fieldByName("time")->asTime();
    h.client = head.fieldByName("klname")->asString().trimmed();
    head.close();

    Query lines;
    lines.setSql(TChekLayout::sql());
    lines.setParam("ko", ko);
    lines.open();
    qint64 total = 0, avans = 0, summa = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        total += Kopecks(lines.fieldByName("summa")->asFloat());
        avans += Kopecks(lines.fieldByName("avans")->asFloat());
        if (!lines.fieldByName("podarok")->asBoolean())
            summa += Kopecks(lines.fieldByName("topay")->asFloat());
    }
    lines.close();
    h.total = total / 100.0;
    h.avans = avans / 100.0;
    h.toPay = std::max<qint64>(summa, 0) / 100.0;
    h.excess = std::max<qint64>(-summa, 0) / 100.0;

    Query who;
    who.setSql(QStringList{"select u.fio from hissklad h, users u",
                           "where h.ko = :ko and h.koper = 3 and u.userid = h.userid"});
    who.setParam("ko", h.number);
    who.open();
    if (!who.isEmpty())
        h.operatorName = who.fieldByName("fio")->asString().trimmed();
    who.close();

    Table bank("bankrek.db");
    bank.open();
    if (!bank.isEmpty()) {
        h.shop = bank.fieldByName("Name")->asString().trimmed();
        h.address = bank.fieldByName("Adress")->asString().trimmed();
        h.phone = bank.fieldByName("Telefon")->asString().trimmed();
    }
    bank.close();
    return h;
}

QString timeText(const QTime &t)
{
    return t.isValid() ? t.toString("hh:mm") : QString();
}

// The 80 mm roll: 72 mm of print, the name of each item on a line of its own.
void buildRoll(Report &r, const ChekHead &h)
{
    constexpr double W = 72;
    r.setPaper(QSizeF(80, 0), 4);
    r.setBaseFont(ReportFont{"Arial", 8});

    ReportBand &title = r.addBand(BandKind::Title, 30);
    double y = 0;
    if (!h.shop.isEmpty()) {
        title.addLabel(h.shop, 0, y, W, 8).alignCenter().bold().size(9).wrap();
        y += 8;
    }
    if (!h.address.isEmpty()) {
        title.addLabel(h.address, 0, y, W, 7).alignCenter().wrap();
        y += 7;
    }
    if (!h.phone.isEmpty())
        title.addLabel("Телефон " + h.phone, 0, y, W).alignCenter();
    title.addLabel(QString("ТОВАРНЫЙ ЧЕК № %1").arg(h.number), 0, 19, W)
        .alignCenter()
        .bold()
        .size(10);
    title.addLabel(QString("%1  %2").arg(shortDateText(h.data), timeText(h.time)), 0, 24.5, W)
        .alignCenter();

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 5, FrameBottom);
    header.addLabel("Кол. × цена", 0, 0.8, 28);
    header.addLabel("Скидка", 30, 0.8, 18).alignRight();
    header.addLabel("Сумма", 50, 0.8, 22).alignRight();

    // The name has two lines of its own; the figures go under it.
    ReportBand &detail = r.addBand(BandKind::Detail, 12.5);
    detail.addField("QChek.art", 0, 0.8, W, 7).wrap().csvColumn("Товар");
    detail.addField("QChek.kol", 0, 8, 8).alignRight().csvColumn("Кол.");
    detail.addLabel("×", 9, 8);
    detail.addField("QChek.cena", 12, 8, 16).setMask("###0.00").printMoney().csvColumn("Цена");
    detail.addField("QChek.skidka", 30, 8, 18).alignRight().setMask("###0.00").printMoney();
    detail.addField("QChek.summa", 50, 8, 22).alignRight().setMask("###0.00").printMoney();

    ReportBand &summary = r.addBand(BandKind::Summary, 46, FrameTop);
    const auto line = [&](double at, const QString &label, double value, bool bold = false) {
        summary.addLabel(label, 0, at, 44).bold(bold);
        summary.addLabel(moneyDisplayText(value), 44, at, 28).alignRight().bold(bold);
    };
    line(1.5, "Итого", h.total, true);
    line(6, "Предоплата", h.avans);
    line(10.5, "К оплате", h.toPay, true);
    double at = 15;
    if (h.excess > 0) {
        line(at, "Остаток предоплаты", h.excess);
        at += 4.5;
    }
    summary.addLabel(AmountInWords(h.total), 0, at, W, 8).italic().wrap();
    summary.addLabel("Клиент: " + h.client, 0, at + 9, W);
    summary.addLabel("Оператор: " + h.operatorName, 0, at + 13.5, W);
    summary.addLabel("Спасибо за покупку!", 0, at + 19, W).alignCenter();
}

// A5: the lines as a table.
void buildA5(Report &r, const ChekHead &h)
{
    constexpr double W = 128;
    constexpr double Rules[] = {8, 62, 74, 92, 108};
    r.setPaper(QSizeF(148, 210), 10);
    r.setBaseFont(ReportFont{"Arial", 9});

    ReportBand &title = r.addBand(BandKind::Title, 36);
    title.addLabel(h.shop, 0, 0, W).bold().size(11);
    title.addLabel(h.address, 0, 5.5, W, 8).wrap();
    if (!h.phone.isEmpty())
        title.addLabel("Телефон " + h.phone, 0, 14, W);
    title.addLabel(QString("ТОВАРНЫЙ ЧЕК № %1").arg(h.number), 0, 21, W)
        .alignCenter()
        .bold()
        .size(12);
    title.addLabel(QString("от %1  %2").arg(shortDateText(h.data), timeText(h.time)), 0, 27, W)
        .alignCenter();
    title.addLabel("Покупатель: " + h.client, 0, 32, W);

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 7, FrameAll);
    static const char *const labels[] = {"№", "Товар", "Кол.", "Цена", "Скидка", "Сумма"};
    for (int c = 0; c < 6; ++c) {
        const double l = c == 0 ? 0 : Rules[c - 1], rr = c == 5 ? W : Rules[c];
        if (c > 0)
            header.addVerticalLine(l);
        header.addLabel(labels[c], l, 1.8, rr - l).alignCenter().bold();
    }
    ReportBand &detail = r.addBand(BandKind::Detail, 9, FrameLeft | FrameRight | FrameBottom);
    for (double x : Rules)
        detail.addVerticalLine(x);
    const double d = 1.5, pad = 1;
    detail.addSystemData(SystemData::DetailNumber, 0, d, Rules[0]).alignCenter();
    detail.addField("QChek.art", Rules[0] + pad, d, Rules[1] - Rules[0] - 2 * pad, 7).wrap();
    detail.addField("QChek.kol", Rules[1] + pad, d, Rules[2] - Rules[1] - 2 * pad).alignRight();
    detail.addField("QChek.cena", Rules[2] + pad, d, Rules[3] - Rules[2] - 2 * pad)
        .alignRight()
        .setMask("###0.00")
        .printMoney();
    detail.addField("QChek.skidka", Rules[3] + pad, d, Rules[4] - Rules[3] - 2 * pad)
        .alignRight()
        .setMask("###0.00")
        .printMoney();
    detail.addField("QChek.summa", Rules[4] + pad, d, W - Rules[4] - 2 * pad)
        .alignRight()
        .setMask("###0.00")
        .printMoney();

    ReportBand &summary = r.addBand(BandKind::Summary, 50);
    const auto line = [&](double at, const QString &label, double value, bool bold = false) {
        summary.addLabel(label, 70, at, 30).bold(bold);
        summary.addLabel(moneyDisplayText(value), 100, at, W - 100 - pad).alignRight().bold(bold);
    };
    line(2, "Итого", h.total, true);
    line(7, "Предоплата", h.avans);
    line(12, "К оплате", h.toPay, true);
    double at = 17;
    if (h.excess > 0) {
        line(at, "Остаток предоплаты", h.excess);
        at += 5;
    }
    summary.addLabel("Прописью:", 0, at).bold();
    summary.addLabel(AmountInWords(h.total), 20, at, W - 20, 9).italic().wrap();
    summary.addLabel("Оператор: " + h.operatorName, 0, at + 12, 80);
    summary.addLabel("Подпись ____________", 80, at + 12, W - 80).alignRight();
    summary.addLabel("Спасибо за покупку!", 0, at + 20, W).alignCenter();
}

} // namespace

QString TChekLayout::caption()
{
    return "Товарный чек";
}

QStringList TChekLayout::sql()
{
    // A line's sum is what the goods cost the customer: the amount to pay and the advance;
    // nothing for a gift, whose discount is then its whole price.
    const QString sum = "case when a.podarok = True then 0 else " +
                        MoneySql("coalesce(a.summa, 0) + coalesce(a.avans, 0)") + " end";
    return {"select a.ko, a.kart, b.art, a.kol, a.cena, a.podarok,",
            MoneySql("coalesce(a.kol, 0) * coalesce(a.cena, 0)") + " - " + sum + " skidka,",
            sum + " summa, coalesce(a.avans, 0) avans, coalesce(a.summa, 0) topay",
            "from prosklad a left join sklad b on b.kart = a.kart",
            "where a.ko = :ko or a.chek = (select c.chek from prosklad c where c.ko = :ko)",
            "order by a.ko"};
}

void TChekLayout::buildLayout(Report &r, Query *qchek, int ko)
{
    const ChekHead head = readHead(ko);
    if (qchek->isOpen())
        qchek->close();
    qchek->setSql(sql());
    qchek->setParam("ko", ko);
    r.setDataset(qchek, "QChek");
    r.setTitle(caption());
    if (Settings::receiptPaper() == Settings::ReceiptPaper::A5)
        buildA5(r, head);
    else
        buildRoll(r, head);
}

ReportDocument TChekLayout::render(int ko)
{
    Query query;
    query.setObjectName("QChek");
    Report report("TChek");
    buildLayout(report, &query, ko);
    return report.render();
}

ReportEntry TChekLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TChek";
    e.caption = caption();
    e.parameters = {{"ko", FieldType::Integer, "operation number Ko of any sale of the receipt"}};
    e.document = true;
    e.render = [](const QVariantHash &values, const QString &title) {
        Query query;
        query.setObjectName("QChek");
        Report report("TChek");
        buildLayout(report, &query, values.value("ko").toInt());
        if (!title.isNull())
            report.setTitle(title);
        return report.render();
    };
    return e;
}

} // namespace kadrix
