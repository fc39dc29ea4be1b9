#include "tfmshowkasslayout.h"

#include "core/engine/dataset.h"
#include "core/journal/journalhead.h"
#include "core/settings.h"

namespace kadrix {

namespace {

constexpr double Width = 190;
// The two columns of figures, as on the cash screen: caption, then its sum right-aligned.
constexpr double LeftCaption = 2, LeftValue = 55, RightCaption = 100, RightValue = 155;
constexpr double ValueWidth = 33;
// Columns of the expense list.
constexpr double CommentX = 2, CommentWidth = 100, UserX = 106, UserWidth = 50, SumX = 158;
constexpr double SumWidth = Width - SumX - 2;

void figure(ReportBand &band, double captionX, double valueX, double y, const QString &caption,
            double value)
{
    band.addLabel(caption, captionX, y, valueX - captionX - 2);
    band.addLabel(moneyDisplayText(value), valueX, y, ValueWidth).alignRight();
}

} // namespace

QString TfmShowKassLayout::caption()
{
    return "Закрытие дня";
}

QString TfmShowKassLayout::defaultTitle()
{
    return "ЗАКРЫТИЕ КАССОВОГО ДНЯ";
}

QStringList TfmShowKassLayout::sql()
{
    // "user" is a reserved word, so quoted; in lower case, as the server names its columns.
    return {"select summa, comment, \"user\"", "from rasxkass", "where data=:d", "order by rowid"};
}

void TfmShowKassLayout::buildLayout(Report &r, Query *qrasx, const QDate &day, const CashSums &s)
{
    r.setDataset(qrasx, "QRasx");
    r.setOrientation(QPageLayout::Portrait);
    r.setBaseFont(ReportFont{"Arial", 11});
    r.setTitle(defaultTitle());

    ReportBand &title = r.addBand(BandKind::Title, 96);
    title.addSystemData(SystemData::ReportTitle, 0, 2, Width).alignCenter().bold().size(14);
    title.addLabel("Касса на", LeftCaption, 14);
    title.addLabel(shortDateText(day), 22, 14, 40).bold();
    title.addLabel("составляет", 50, 14).underline();
    title.addHorizontalLine(0, 21, Width);

    figure(title, LeftCaption, LeftValue, 26, "Печать фото", s.foto);
    figure(title, RightCaption, RightValue, 26, "Аванс", s.fotoAvans);
    title.addLabel("+", LeftCaption, 33).bold();
    figure(title, LeftCaption, LeftValue, 40, "Продажа товаров", s.prod);
    figure(title, RightCaption, RightValue, 40, "Аванс", s.prodAvans);
    figure(title, RightCaption, RightValue, 47, "Возврат в день продажи", s.back);
    title.addHorizontalLine(LeftCaption, 54, Width - LeftCaption);
    title.addLabel("\"Вал\" всего", LeftCaption, 57).bold().underline();
    title.addLabel(moneyDisplayText(s.gross()), LeftValue, 57, ValueWidth).alignRight().bold();
    title.addLabel("-", LeftCaption, 64).bold();
    figure(title, LeftCaption, LeftValue, 71, "Расход кассы", s.rasx);
    figure(title, RightCaption, RightValue, 71, "Возврат товара", s.vozv);
    title.addLabel("=", LeftCaption, 78).bold();
    title.addLabel("Деньги в кассе", LeftCaption, 85).bold().underline();
    title.addLabel(moneyDisplayText(s.cash()), LeftValue, 85, ValueWidth).alignRight().bold();

    // The day's expenses: what was taken out of the box, by whom.
    ReportBand &header = r.addBand(BandKind::ColumnHeader, 16, FrameBottom);
    header.addLabel("Расход кассы за день", LeftCaption, 2).bold();
    header.addLabel("Комментарий", CommentX, 9, CommentWidth).bold();
    header.addLabel("Пользователь", UserX, 9, UserWidth).bold();
    header.addLabel("Сумма", SumX, 9, SumWidth).alignRight().bold();

    ReportBand &detail = r.addBand(BandKind::Detail, 7);
    detail.addField("QRasx.comment", CommentX, 1, CommentWidth).wrap();
    detail.addField("QRasx.User", UserX, 1, UserWidth);
    detail.addField("QRasx.summa", SumX, 1, SumWidth).alignRight().setMask("###0.00").printMoney();

    ReportBand &summary = r.addBand(BandKind::Summary, 34, FrameTop);
    summary.addLabel("Итого расход", CommentX, 2).bold();
    summary.addExpression("SUM(QRasx.summa)", SumX, 2, SumWidth)
        .alignRight()
        .bold()
        .setMask("###0.00")
        .printMoney();
    summary.addLabel("Напечатано", LeftCaption, 14);
    summary.addSystemData(SystemData::Date, 26, 14, 28);
    summary.addSystemData(SystemData::Time, 56, 14, 24);
    summary.addLabel("Кассир ____________________", 110, 14, Width - 110).alignRight();
    summary.addLabel("Напечатано программой Кадрикс", LeftCaption, 22).size(8);
    // The journal's head on paper: a filed day close tells which row the journal had reached
    // (and its hash), for a check against a journal rewritten later.
    summary
        .addLabel(JournalHead::printed(JournalHead::current()), LeftCaption, 27,
                  Width - LeftCaption)
        .size(7);
}

ReportDocument TfmShowKassLayout::render(const QDate &day, const CashSums &sums,
                                         const QString &title)
{
    Query query;
    query.setObjectName("QRasx");
    query.setSql(sql());
    query.setFieldType("summa", FieldType::Number);
    query.setParam("d", day);
    Report report("TfmShowKass");
    buildLayout(report, &query, day, sums);
    if (!title.isNull())
        report.setTitle(title);
    query.open();
    ReportDocument doc = report.render();
    query.close();
    return doc;
}

ReportDocument TfmShowKassLayout::render(const QDate &day)
{
    return render(day, CashDesk::sums(day));
}

ReportEntry TfmShowKassLayout::reportEntry()
{
    ReportEntry e;
    e.name = "TfmShowKass";
    e.caption = caption();
    e.parameters = {{"d1", FieldType::Date, "the day to close (YYYY-MM-DD)"}};
    e.render = [](const QVariantHash &values, const QString &title) {
        const QDate day = values.value("d1").toDate();
        return render(day, CashDesk::sums(day), title);
    };
    return e;
}

} // namespace kadrix
