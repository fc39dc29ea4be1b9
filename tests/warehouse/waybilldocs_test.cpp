#include "warehouse/tcenniki.h"
#include "warehouse/tcennikilayout.h"
#include "warehouse/tnakladna.h"
#include "warehouse/tskladostlayout.h"
#include "warehouse/waybilldocsfixture.h"

#include "core/engine/dataset.h"
#include "core/report/reporttext.h"
#include "core/settings.h"

using namespace kadrix;
using kadrix::test::appearInOrder;

namespace {

struct Printed
{
    QString text;
    bool bold = false;
    bool italic = false;
    double size = 10;
    bool operator==(const Printed &) const = default;
};

void PrintTo(const Printed &p, std::ostream *os)
{
    *os << '"' << p.text.toStdString() << '"' << (p.bold ? " bold" : "")
        << (p.italic ? " italic" : "") << " " << p.size << "pt";
}

QVector<Printed> printed(const ReportDocument &doc)
{
    QVector<Printed> out;
    for (const auto &t : doc.texts())
        out.append({t.text, t.font.bold, t.font.italic, t.font.pointSize});
    return out;
}

class WaybillDocsTest : public test::WaybillDocsDatabase
{
protected:
    static QVector<Printed> waybillHeader()
    {
        return {{"№", true},    {"Название", true}, {"Ед. изм.", true},
                {"К-во", true}, {"Цена", true},     {"Сумма", true}};
    }
    static QVector<Printed> signatures()
    {
        return {{QString(102, '_'), false, false, 9.4},
                {"Сдал_____________________"},
                {"Принял_______________________"},
                {QString(38, '_')},
                {"Напечатано программой Кадрикс", false, false, 8}};
    }
    static QString date(int day) { return shortDateText(QDate(2026, 3, day)); }
};

} // namespace

// The waybill of a number prints every line of every header of that number, in the query's
// order; the title shows the counterpart and date of the first line, and the words are those
// of the header of the line current at the summary (the last).
TEST_F(WaybillDocsTest, WaybillListsBothHeadersOfOneNumber)
{
    addWaybills();
    TNakladna waybill;
    const QVector<Printed> out = printed(waybill.render("15"));
    ASSERT_EQ(out.size(), 5 + 6 + 3 * 6 + 4 + 5);
    const QVector<Printed> lines = out.mid(5 + 6, 3 * 6);
    const auto fromReceipt = [&](int line) { return lines[line * 6 + 1].text != "Плёнка"; };
    QVector<Printed> expected = {
        {"НАКЛАДНАЯ № 15", true},
        {"Поставщик"},
        {fromReceipt(0) ? "Поставщик Альфа" : "Точка на рынке", true},
        {"От "},
        {date(fromReceipt(0) ? 10 : 12), true},
    };
    expected += waybillHeader();
    QVector<QStringList> got;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i * 6].text, QString::number(i + 1));
        QStringList row;
        for (int k = 1; k < 6; ++k)
            row << lines[i * 6 + k].text;
        got << row;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QVector<QStringList>{{"Альбом", "шт", "2", "90", "180"},
                                         {"Батарейка", "шт", "5", "12,5", "62,5"},
                                         {"Плёнка", "шт", "3", "40", "120"}}));
    expected += lines;
    expected += {{"Всего", true},
                 {"362,5"},
                 {"Прописью", true},
                 {AmountInWords(fromReceipt(2) ? 242.5 : 120), true, true}};
    expected += signatures();
    EXPECT_EQ(out, expected);
}

// A line whose card was removed is missing from both documents: the total is that of the
// lines printed, the words are those stored for all of them.
TEST_F(WaybillDocsTest, RemovedCardIsMissingFromBothDocuments)
{
    addWaybills();
    TNakladna waybill;
    QVector<Printed> expected = {{"НАКЛАДНАЯ № 16", true},
                                 {"Поставщик"},
                                 {"Поставщик Альфа", true},
                                 {"От "},
                                 {date(14), true}};
    expected += waybillHeader();
    expected += {{"1"}, {"Альбом"}, {"шт"}, {"1"}, {"95"}, {"95"}};
    expected += {{"Всего", true}, {"95"}, {"Прописью", true}, {AmountInWords(145), true, true}};
    expected += signatures();
    EXPECT_EQ(printed(waybill.render("16")), expected);

    TCenniki tags;
    EXPECT_EQ(printed(tags.render("16")), (QVector<Printed>{{"ЦЕННИКИ ПО НАКЛАДНОЙ № 16"},
                                                            {"Альбом", true, false, 11},
                                                            {"A1"},
                                                            {"95,00", true, false, 20},
                                                            {"руб.", true, false, 16}}));
}

// A number with no lines (or none at all) still prints: the waybill its title, column header
// and an empty summary, the price tags only their title.
TEST_F(WaybillDocsTest, EmptyDocumentsStillPrint)
{
    addWaybills();
    for (const QString number : {"17", "нет такой"}) {
        SCOPED_TRACE(number.toStdString());
        TNakladna waybill;
        const ReportDocument doc = waybill.render(number);
        QVector<Printed> expected = {{"НАКЛАДНАЯ № " + number, true}, {"Поставщик"}, {"От "}};
        expected += waybillHeader();
        expected += {{"Всего", true}, {"0"}, {"Прописью", true}};
        expected += signatures();
        EXPECT_EQ(printed(doc), expected);
        EXPECT_EQ(doc.pageCount(), 1);

        TCenniki tags;
        const ReportDocument sheet = tags.render(number);
        EXPECT_EQ(printed(sheet), (QVector<Printed>{{"ЦЕННИКИ ПО НАКЛАДНОЙ № " + number}}));
        EXPECT_EQ(sheet.pageCount(), 1);
    }
}

// A code of the card's full 10 characters prints inside its box of the tag, in the tag's
// 10 pt when it fits and smaller when it does not (ten wide capitals); a long name wraps in its
// column of the waybill, and its line grows to hold it, the next line under it.
TEST_F(WaybillDocsTest, LongCodesAndNamesStayInsideTheirBoxes)
{
    const QString name = "Фотоальбом свадебный в подарочной коробке 300 фото";
    const QStringList codes = {"A1", "1234567890", "WWWWWWWWWW", "ШШШШШШШШШШ"};
    addHeader(20, "30", "P", "Поставщик Альфа", QDate(2026, 3, 10), AmountInWords(40));
    for (const QString &code : codes) {
        addCard(code, code == "A1" ? name : "Рамка", 1, 10, 10);
        addMovement(20, code, 1, 1, 10, QDate(2026, 3, 10));
    }
    TCenniki tags;
    const ReportDocument sheet = tags.render("30");
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        int found = 0;
        for (const auto &t : sheet.texts())
            if (t.text == code) {
                ++found;
                EXPECT_LE(t.font.textWidth(t.text), 17.2 - 3); // the box less its padding
                if (code == "A1") {
                    EXPECT_EQ(t.font.pointSize, 10);
                } else if (code != "1234567890") {
                    EXPECT_LT(t.font.pointSize, 7);
                }
            }
        EXPECT_EQ(found, 1);
    }

    TNakladna waybill;
    const ReportDocument doc = waybill.render("30");
    const auto texts = doc.texts();
    // The name column runs between the rules at 11 and 96 mm, padded 1.5 mm each side.
    ReportDocument::Text long_;
    for (const auto &t : texts)
        if (t.rect.left() > 10 + 11 && t.rect.left() < 10 + 13 && t.text.contains("Фотоальбом"))
            long_ = t;
    const QStringList lines = long_.text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(' '), name);
    const ReportFont font;
    for (const QString &line : lines)
        EXPECT_LE(font.textWidth(line), 96 - 11 - 3);
    // The unit stays in its column on the name's first line; what comes under the long line
    // starts under the name's second line.
    const double lineHeight = ReportTextFit(font).lineHeight();
    for (const auto &t : texts) {
        if (t.text == "шт")
            EXPECT_GT(t.rect.left(), 10 + 96);
        if (t.rect.top() > long_.rect.top() + 0.01)
            EXPECT_GE(t.rect.top(), long_.rect.top() + 7 + lineHeight - 0.01)
                << t.text.toStdString();
    }
}

// One tag per waybill line, priced at the line's waybill price (not the card's 100.00 or
// 20.00), each four boxes at the given places with the logo in the first.
TEST_F(WaybillDocsTest, PriceTagsOnePerLineAtTheWaybillPrice)
{
    addWaybills();
    TCenniki tags;
    const ReportDocument doc = tags.render("15");
    const QVector<Printed> out = printed(doc);
    ASSERT_EQ(out.size(), 1 + 3 * 4);
    QStringList tagTexts;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[1 + i * 4 + 3], (Printed{"руб.", true, false, 16}));
        tagTexts << out[1 + i * 4].text + "|" + out[1 + i * 4 + 1].text + "|" +
                        out[1 + i * 4 + 2].text;
    }
    tagTexts.sort();
    EXPECT_EQ(tagTexts, (QStringList{"Альбом|A1|90,00", "Батарейка|B2|12,50", "Плёнка|C3|40,00"}));

    // The first tag's drawing, mm from the paper's corner (10 mm margins, title 10.6 mm).
    const double left = 10 + 50.8, top = 10 + 10.6 + 2.1;
    QVector<QRectF> boxes;
    QVector<QRectF> pictures;
    for (const ReportItem &item : doc.pages[0].items) {
        if (item.kind == ReportItem::Kind::Rectangle && boxes.size() < 4)
            boxes << item.rect;
        if (item.kind == ReportItem::Kind::Picture) {
            pictures << item.rect;
            EXPECT_EQ(item.picture.size(), QSize(35, 28));
        }
    }
    ASSERT_EQ(boxes.size(), 4);
    const QVector<QRectF> expected = {{left, top, 17.2, 13},
                                      {left + 17.2, top, 83.6, 13},
                                      {left, top + 13, 17.2, 13},
                                      {left + 17.2, top + 13, 83.6, 13}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(boxes[i].x(), expected[i].x(), 0.01);
        EXPECT_NEAR(boxes[i].y(), expected[i].y(), 0.01);
        EXPECT_NEAR(boxes[i].width(), expected[i].width(), 0.01);
        EXPECT_NEAR(boxes[i].height(), expected[i].height(), 0.01);
    }
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_NEAR(pictures[0].width(), 9.3, 0.01);
    EXPECT_NEAR(pictures[0].height(), 7.4, 0.01);
    EXPECT_TRUE(QRectF(expected[0]).contains(pictures[0]));
    // The price ends at 125.4 mm from the band's edge, "руб." starts at 132.0.
    for (const auto &t : doc.texts()) {
        if (t.text == "90")
            EXPECT_NEAR(t.rect.right(), left - 50.8 + 125.4, 0.01);
        if (t.text == "руб.")
            EXPECT_NEAR(t.rect.left(), left - 50.8 + 132.0, 0.01);
    }
}

// The stock list: cards by name, values with two decimals, and totals over every card,
// negative stock included; with no cards it prints its frame.
TEST_F(WaybillDocsTest, StockListTotalsIncludeNegativeStock)
{
    addCard("B2", "Батарейка", -4, 20, -80);
    addCard("A1", "Альбом", 10, 100, 1000);
    addCard("C3", "Плёнка", 3, 45.5, 136.5);
    const ReportEntry entry = TSkladOstLayout::reportEntry();
    const QVector<Printed> out = printed(entry.render({}, QString()));
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(out[0], (Printed{"Остатки по складу на ", false, true, 12}));
    EXPECT_EQ(out[1].text, shortDateText(today()));
    EXPECT_EQ(out[2].text, "11:30:00");
    QStringList rest;
    for (const Printed &p : out.mid(3))
        rest << p.text;
    EXPECT_EQ(rest,
              (QStringList{"№",     "Код", "Наименование", "Ед. изм.", "Кол.", "Цена",   "Сумма",
                           "1",     "A1",  "Альбом",       "шт",       "10",   "100,00", "1000,00",
                           "2",     "B2",  "Батарейка",    "шт",       "-4",   "20,00",  "-80,00",
                           "3",     "C3",  "Плёнка",       "шт",       "3",    "45,50",  "136,50",
                           "Всего", "9",   "1056,50"}));

    Database::exec("DELETE FROM sklad");
    const QVector<Printed> empty = printed(entry.render({}, QString()));
    ASSERT_EQ(empty.size(), 3 + 7 + 3);
    EXPECT_EQ(empty[3 + 7].text, "Всего");
}

// Each document as a person prints it: the PDF holds the texts in reading order.
TEST_F(WaybillDocsTest, PdfsReadBackInOrder)
{
    addWaybills();
    TNakladna waybill;
    const QString nakl = filePath("nakl.pdf");
    waybill.render("16").writePdf(nakl);
    EXPECT_TRUE(appearInOrder(pdfText(nakl).simplified(),
                              {"НАКЛАДНАЯ № 16", "Поставщик Поставщик Альфа", "От " + date(14),
                               "№ Название Ед. изм. К-во Цена Сумма", "1 Альбом шт 1 95 95",
                               "Всего 95", "Прописью " + AmountInWords(145), "Сдал", "Принял",
                               "Напечатано программой Кадрикс"}));

    TCenniki tags;
    const QString cen = filePath("cen.pdf");
    tags.render("16").writePdf(cen);
    EXPECT_TRUE(appearInOrder(pdfText(cen).simplified(),
                              {"ЦЕННИКИ ПО НАКЛАДНОЙ № 16", "Альбом", "A1 95,00 руб."}));

    addCard("D4", "Диск", 2, 6, 12);
    const QString ost = filePath("ost.pdf");
    TSkladOstLayout::reportEntry().render({}, QString()).writePdf(ost);
    EXPECT_TRUE(appearInOrder(pdfText(ost).simplified(),
                              {"Остатки по складу на " + shortDateText(today()) + " 11:30:00",
                               "№ Код Наименование Ед. изм. Кол. Цена Сумма",
                               "1 A1 Альбом шт 10 100,00 1000,00", "2 B2 Батарейка шт 5 20,00",
                               "3 D4 Диск шт 2 6,00 12,00", "4 C3 Плёнка шт 7 45,00 315,00",
                               "Всего 24 1427,00"}));
}
