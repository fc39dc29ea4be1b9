#include "invoicelayout.h"

#include "core/engine/dataset.h"

namespace kadrix {

namespace {

constexpr double Width = 190;
constexpr double Pad = 1.5;

double columnLeft(int column)
{
    return column == 0 ? 0 : InvoiceRules[column - 1];
}

double columnRight(int column)
{
    return column == 5 ? Width : InvoiceRules[column];
}

} // namespace

ReportBand &buildInvoiceLayout(Report &r, Query *qacc, Table *bankrek, const QString &sumExpression)
{
    r.setDataset(qacc, "QAcc");
    r.addDataset("TBankrek", bankrek);
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 10});
    r.setTitle("СЧЕТ №");

    // Title: "СЧЕТ №" and the number, centred together; the supplier; the payer.
    ReportBand &title = r.addBand(BandKind::Title, 48);
    title.addSystemData(SystemData::ReportTitle, 40, 3, 56).alignRight().bold().size(12);
    title.addField("QAcc.nacc", 97, 3, 60).bold().size(12);
    const double labelX = 2, valueX = 28;
    const auto line = [&](const QString &label, double y) { title.addLabel(label, labelX, y); };
    line("Поставщик", 13);
    title.addField("TBankrek.Name", valueX, 13, Width - valueX - Pad).bold();
    line("Адрес", 18);
    title.addField("TBankrek.Adress", valueX, 18, Width - valueX - Pad);
    line("Телефон", 23);
    title.addField("TBankrek.Telefon", valueX, 23, 80);
    line("р/с", 28);
    title.addField("TBankrek.Account", valueX, 28, 60);
    title.addLabel("в", 90, 28);
    title.addField("TBankrek.Bankname", 95, 28, Width - 95 - Pad);
    line("МФО", 33);
    title.addField("TBankrek.Mfo", valueX, 33, 40);
    title.addLabel("Код ОКПО", 90, 33);
    title.addField("TBankrek.Zkpo", 110, 33, 60);
    line("Плательщик", 40);
    title.addField("QAcc.klname", valueX, 40, Width - valueX - Pad).bold();

    ReportBand &header = r.addBand(BandKind::ColumnHeader, 11, FrameAll);
    static const char *const labels[] = {"№",          "Наименование", "Ед. изм.",
                                         "Количество", "Цена",         "Сумма"};
    for (int c = 0; c < 6; ++c) {
        if (c > 0)
            header.addVerticalLine(columnLeft(c));
        header.addLabel(labels[c], columnLeft(c), 3.5, columnRight(c) - columnLeft(c))
            .alignCenter()
            .bold();
    }

    ReportBand &summary = r.addBand(BandKind::Summary, 62, FrameAll);
    summary.addLabel("Всего", 2, 3).bold();
    summary.addExpression(sumExpression, 120, 3, Width - Pad - 120).alignRight().printMoney();
    summary.addLabel("Прописью", 2, 10).bold();
    summary.addField("QAcc.sumstr", 23, 10, Width - Pad - 23).bold().italic().wrap();
    // The signatures of the supplier's printed form.
    summary.addLabel("М.П.", 2, 30);
    summary.addLabel("Директор________________________", 30, 24);
    summary.addLabel("Глав. бухгалтер__________________", 30, 34);
    summary.addLabel("______________________________________", 2, 47);
    summary.addLabel("Напечатано программой Кадрикс", 2, 52).size(8);

    ReportBand &detail = r.addBand(BandKind::Detail, 8, FrameLeft | FrameRight | FrameBottom);
    for (double x : InvoiceRules)
        detail.addVerticalLine(x);
    return detail;
}

} // namespace kadrix
