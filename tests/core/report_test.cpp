#include "core/report/report.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/report/reportexpression.h"
#include "core/report/reportregistry.h"
#include "core/settings.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kadrix;

namespace {

// A fresh database whose goods cards feed the reports: Q is "select ... from sklad".
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        Clock::set(QDateTime(QDate(2026, 3, 16), QTime(11, 30, 0)));
        Database::create(m_dir.filePath("foto.sqlite"), "admin", "secret");
        query.setSql("select kart, art, kol, cena_pro, summa from sklad order by kart");
    }
    void TearDown() override
    {
        query.close();
        Database::close();
        Clock::set({});
        Settings::resetOverrides();
    }

    void addCards(int count, double price = 2.5)
    {
        for (int i = 1; i <= count; ++i)
            Database::exec("INSERT INTO sklad (Kart, Art, Kol, Cena_pro, Summa) VALUES (?,?,?,?,?)",
                           {QString("K%1").arg(i, 4, 10, QChar('0')), QString("Товар %1").arg(i), i,
                            price, i * price});
    }

    // A small list report: title, header, one line per card, totals.
    void buildList(Report &r, double detailHeight = 6)
    {
        r.setDataset(&query, "Q");
        r.setTitle("Список");
        ReportBand &title = r.addBand(BandKind::Title, 20);
        title.addSystemData(SystemData::ReportTitle, 0, 2).bold();
        ReportBand &header = r.addBand(BandKind::ColumnHeader, 8, FrameAll);
        header.addLabel("Товар", 12, 1);
        ReportBand &detail = r.addBand(BandKind::Detail, detailHeight);
        detail.addSystemData(SystemData::DetailNumber, 0, 1, 10).alignRight();
        detail.addField("Q.art", 12, 1, 60);
        detail.addExpression("Q.kol * Q.cena_pro", 80, 1, 30).alignRight().setMask("###0.00");
        ReportBand &summary = r.addBand(BandKind::Summary, 10, FrameAll);
        summary.addLabel("Всего", 2, 1).bold();
        summary.addExpression("SUM(Q.kol)", 60, 1, 15).alignRight();
        summary.addExpression("SUM(Q.kol * Q.cena_pro)", 80, 1, 30).alignRight().setMask("###0.00");
    }

    static QStringList textsOf(const ReportDocument &doc, int page = 0)
    {
        QStringList out;
        for (const auto &t : doc.texts())
            if (page == 0 || t.page == page)
                out << t.text;
        return out;
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    Query query;

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ReportTest, BandsInPrintOrderDetailOncePerRow)
{
    addCards(3);
    Report r("List");
    buildList(r);
    const ReportDocument doc = r.render();
    EXPECT_EQ(textsOf(doc), (QStringList{"Список", "Товар",      //
                                         "1", "Товар 1", "2,50", //
                                         "2", "Товар 2", "5,00", //
                                         "3", "Товар 3", "7,50", //
                                         "Всего", "6", "15,00"}));
    ASSERT_EQ(doc.pageCount(), 1);
    // Positions are millimetres on the paper: the band's place plus the 10 mm margin. The
    // first detail line sits under the 20 mm title and the 8 mm header.
    const auto texts = doc.texts();
    EXPECT_DOUBLE_EQ(texts[2].rect.x(), 10.0);
    EXPECT_DOUBLE_EQ(texts[2].rect.y(), 10.0 + 20 + 8 + 1);
    EXPECT_EQ(texts[2].alignment, Qt::AlignRight);
}

TEST_F(ReportTest, NoRowsStillPrintsTitleHeaderAndSummary)
{
    Report r("List");
    buildList(r);
    const ReportDocument doc = r.render();
    EXPECT_EQ(textsOf(doc), (QStringList{"Список", "Товар", "Всего", "0", "0,00"}));
    EXPECT_EQ(doc.pageCount(), 1);
}

// A band that no longer fits goes to the next page, which starts with the column header;
// the detail numbers run on; nothing is drawn into the bottom margin.
TEST_F(ReportTest, BandsThatDoNotFitStartTheNextPage)
{
    addCards(60);
    Report r("List");
    buildList(r, 10);
    const ReportDocument doc = r.render();
    ASSERT_GT(doc.pageCount(), 1);

    int expectedNumber = 1;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        const QStringList texts = textsOf(doc, p);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), p == 1 ? "Список" : "Товар") << "page " << p;
        for (int i = 0; i + 2 < texts.size(); ++i)
            if (texts[i + 1] == QString("Товар %1").arg(expectedNumber)) {
                EXPECT_EQ(texts[i], QString::number(expectedNumber));
                ++expectedNumber;
            }
        for (const ReportItem &item : doc.pages[p - 1].items)
            EXPECT_LE(item.rect.bottom(), 297.0 - Report::MarginMm + 1e-6) << "page " << p;
    }
    EXPECT_EQ(expectedNumber, 61);
    // Page 1 holds the title (20), the header (8) and 24 lines of 10 mm in its 277 mm.
    EXPECT_TRUE(textsOf(doc, 2).contains("Товар 25"));
    EXPECT_FALSE(textsOf(doc, 1).contains("Товар 25"));
    EXPECT_EQ(textsOf(doc, doc.pageCount()).mid(textsOf(doc, doc.pageCount()).size() - 3),
              (QStringList{"Всего", "1830", "4575,00"}));
}

// A summary that does not fit on the last page of detail moves whole to a new page, without
// the column header.
TEST_F(ReportTest, SummaryThatDoesNotFitMovesWhole)
{
    // 20 + 8 + 24 * 10 = 268 mm used of 277: the 10 mm summary no longer fits.
    addCards(24);
    Report r("List");
    buildList(r, 10);
    const ReportDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(textsOf(doc, 2), (QStringList{"Всего", "300", "750,00"}));
}

TEST_F(ReportTest, ExpressionsOverTheCurrentRow)
{
    // One card: kol 3, cena_pro 2.5, summa Null.
    Database::exec("INSERT INTO sklad (Kart, Art, Kol, Cena_pro) VALUES ('A1', 'Альбом', 3, 2.5)");
    query.open();
    ReportScope scope;
    scope.setMain("Q", &query);
    const QList<QPair<const char *, const char *>> cases = {
        {"Q.kol * Q.cena_pro", "7,5"},
        {"Q.kol + Q.cena_pro * 2", "8"},
        {"(Q.kol + 1) * 2", "8"},
        {"Q.kol - 5", "-2"},
        {"-Q.kol", "-3"},
        {"10 / 4", "2,5"},
        {"1 / 0", ""},
        {"q.KOL", "3"},
        {"kol", "3"},
        {"Q.art + ' шт.'", "Альбом шт."},
        {"'It''s'", "It's"},
        {"Q.summa", ""},
        {"Q.summa + Q.kol", "3"},
        {"Q.summa + Q.summa", ""},
        {"IF(Q.kol > 2, 'много', 'мало')", "много"},
        {"IF(Q.summa > 0, 'да', 'нет')", "нет"},
        {"IF(Q.kol = 3 and not (Q.cena_pro >= 3), 'да', 'нет')", "да"},
        {"Q.art = 'Альбом' or False", "True"},
        {"SUM(Q.kol)", "0"},
    };
    for (const auto &[text, expected] : cases) {
        ReportExpression e(text);
        e.bind(scope);
        EXPECT_EQ(reportValueText(e.evaluate()), QString(expected)) << text;
    }
}

TEST_F(ReportTest, IfOnALogicalField)
{
    Database::exec("INSERT INTO sklad (Kart, Art) VALUES ('K1', 'Плёнка')");
    for (int beznal : {1, 0})
        Database::exec("INSERT INTO prosklad (Kart, Ko, Kol, Summa, Beznal, Oplata) "
                       "VALUES ('K1', ?, 1, 5, ?, 0)",
                       {10 + beznal, beznal});
    Query q("select a.ko, a.beznal from prosklad a order by a.ko desc");
    Report r("Unpaid");
    r.setDataset(&q, "Query1");
    r.addBand(BandKind::Detail, 5)
        .addExpression("IF(Query1.beznal,'безналичный расчет','наличный расчёт')", 0, 0);
    EXPECT_EQ(textsOf(r.render()), (QStringList{"безналичный расчет", "наличный расчёт"}));
}

TEST_F(ReportTest, BadExpressionsAreRefusedWithTheirText)
{
    Database::exec("INSERT INTO sklad (Kart, Art, Kol) VALUES ('A1', 'Альбом', 3)");
    query.open();
    ReportScope scope;
    scope.setMain("Q", &query);
    // Syntax, names, then values the operation does not apply to.
    for (const char *text :
         {"SUM(", "Q.kol +", "IF(Q.kol, 'a')", "FOO(1)", "'open", "Q.kol $ 2", "SUM(SUM(Q.kol))",
          "Q.nosuch", "Other.kol", "Q.art * 2", "IF(Q.art, 1, 2)", "Q.art > 1"}) {
        try {
            ReportExpression e(text);
            e.bind(scope);
            e.evaluate();
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
        }
    }
    EXPECT_THROW(ReportBand().addField("Q.kol * 2", 0, 0), Error);
}

// A report run computes on the row of values it read once, numbers on doubles and sums of
// numbers by compiled steps: every expression gives there what it gives over its fields,
// Nulls, texts and errors included.
TEST_F(ReportTest, TheRunsRowOfValuesGivesWhatTheFieldsGive)
{
    Database::exec("INSERT INTO sklad (Kart, Art, Kol, Cena_pro) VALUES ('A1', 'Альбом', 3, 2.5)");
    query.open();
    const char *const cases[] = {
        "Q.kol * Q.cena_pro",
        "-(Q.kol - 5) / 2",
        "Q.summa + Q.kol",
        "Q.summa * Q.summa",
        "-Q.summa",
        "Q.kol / (Q.kol - 3)",
        "Q.art + ' ' + Q.kol",
        "IF(Q.summa > 0, 'да', 'нет')",
        "IF(Q.kol >= 3 and Q.cena_pro < 3, Q.kol * 2, 0)",
        "not Q.kol",
        "Q.kol",
        "Q.art * 2",
        "Q.kol + (Q.art = 'Альбом')",
        "1+(2+(3+(4+(5+(6+(7+(8+(9+(10+(11+(12+(13+(14+(15+(16+(17+Q.kol))))))))))))))))",
    };
    const auto outcome = [](const std::function<QVariant()> &evaluate) {
        try {
            const QVariant v = evaluate();
            return QString("%1 (%2)").arg(reportValueText(v), v.typeName()).toStdString();
        } catch (const Error &e) {
            return "error: " + e.message().toStdString();
        }
    };
    for (const char *text : cases) {
        ReportScope scope;
        scope.setMain("Q", &query);
        ReportExpression e(text);
        e.bind(scope);
        const std::string overFields = outcome([&] { return e.evaluate(); });
        scope.readRow();
        ReportValue scratch;
        EXPECT_EQ(outcome([&] { return e.evaluate(); }), overFields) << text;
        EXPECT_EQ(outcome([&] { return e.evaluate(scratch).variant(); }), overFields) << text;
    }
}

// Documents made apart number their fonts apart: appended, each text keeps its own font.
TEST_F(ReportTest, AppendedDocumentsKeepEachTextsFont)
{
    const auto oneText = [](const QString &text, const ReportFont &font) {
        ReportDocument doc;
        ReportItem item;
        item.rect = QRectF(20, 20, 0, 6);
        item.text = text;
        item.font = doc.fontIndex(font);
        doc.pages.append(ReportPage{});
        doc.pages[0].items.append(item);
        return doc;
    };
    ReportFont bold, large;
    bold.bold = true;
    large.pointSize = 14;
    ReportDocument doc = oneText("первый", bold);
    doc.append(oneText("второй", large));
    doc.append(oneText("третий", bold));
    const QVector<ReportDocument::Text> texts = doc.texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].font, bold);
    EXPECT_EQ(texts[1].font, large);
    EXPECT_EQ(texts[2].font, bold);
}

TEST_F(ReportTest, UnknownFieldFailsTheRunWithoutPages)
{
    Report r("Broken");
    r.setDataset(&query, "Q");
    r.addBand(BandKind::Detail, 5).addField("Q.nosuch", 0, 0);
    ReportDocument doc;
    EXPECT_THROW(r.renderInto(doc), Error);
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_FALSE(query.isOpen());
}

TEST_F(ReportTest, NumberMasks)
{
    const QList<std::tuple<double, const char *, const char *>> cases = {
        {1234.5, "###0.00", "1234,50"},
        {0, "###0.00", "0,00"},
        {0.005, "###0.00", "0,01"},
        {-3.456, "0.0", "-3,5"},
        {-0.001, "0.00", "0,00"},
        {0.5, "#.00", ",50"},
        {2.5, "0.##", "2,5"},
        {7, "0.##", "7"},
        {1234567, "#,##0", "1\u00a0234\u00a0567"},
        {12, "0000", "0012"},
        {12.5, "###0.00 руб.", "12,50 руб."},
        {12.5, "", "12,5"},
    };
    for (const auto &[value, mask, expected] : cases)
        EXPECT_EQ(formatNumberMask(value, mask), QString(expected)) << value << " " << mask;
}

// Money where no other form is laid down: kopecks always, roubles grouped by thin spaces; the
// CSV cell of a field with the money mask stays the plain form machines read.
TEST_F(ReportTest, MoneyReadsAsMoney)
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QList<std::tuple<double, const char *>> cases = {
        {1234567.5, "1\u2009234\u2009567,50"},
        {-1234567.5, "-1\u2009234\u2009567,50"},
        {999.995, "1\u2009000,00"},
        {100, "100,00"},
        {0.05, "0,05"},
        {-0.001, "0,00"},
        {369.575, "369,58"},
    };
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(MoneyDisplayText(value, ru), QString::fromUtf8(expected)) << value;
        EXPECT_EQ(reportValueText(value, MoneyMask, ru), QString::fromUtf8(expected)) << value;
    }
    EXPECT_EQ(MoneyDisplayText(1234.5, QLocale::c()), QString::fromUtf8("1\u2009234.50"));
    EXPECT_EQ(plainValueText(1234567.5, MoneyMask), plainValueText(1234567.5, "###0.00"));
    EXPECT_EQ(plainValueText(1234567.5, MoneyMask), "1234567.50");
}

TEST_F(ReportTest, SystemData)
{
    Report r("Sys");
    r.setTitle("Период с 01.03.2026 по 16.03.2026");
    ReportBand &title = r.addBand(BandKind::Title, 10);
    title.addSystemData(SystemData::ReportTitle, 0, 0);
    title.addSystemData(SystemData::Date, 100, 0);
    title.addSystemData(SystemData::Time, 150, 0);
    EXPECT_EQ(textsOf(r.render()),
              (QStringList{"Период с 01.03.2026 по 16.03.2026", "16.03.2026", "11:30:00"}));
}

// Several layouts, each on its own query, as one document: each starts a new page in its own
// orientation and keeps its own totals.
TEST_F(ReportTest, CompositeReportPrintsPartsOneAfterAnother)
{
    addCards(2);
    Query other("select kart, kol from sklad where kol > 1");
    Report first("First"), second("Second");
    buildList(first);
    second.setOrientation(QPageLayout::Landscape);
    second.setDataset(&other, "Query1");
    second.setTitle("Вторая часть");
    second.addBand(BandKind::Title, 10).addSystemData(SystemData::ReportTitle, 0, 0);
    second.addBand(BandKind::Summary, 10).addExpression("SUM(Query1.kol)", 0, 0);

    CompositeReport composite;
    composite.add(&first);
    composite.add(&second);
    const ReportDocument doc = composite.render();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].orientation, QPageLayout::Portrait);
    EXPECT_EQ(doc.pages[1].orientation, QPageLayout::Landscape);
    EXPECT_EQ(textsOf(doc, 2), (QStringList{"Вторая часть", "2"}));
    EXPECT_EQ(textsOf(doc, 1).last(), "7,50");

    // The PDF keeps each page's orientation: A4 is 595 x 842 points.
    const QString pdf = filePath("composite.pdf");
    doc.writePdf(pdf);
    QProcess info;
    info.start("pdfinfo", {"-f", "1", "-l", "2", pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput()).simplified();
    EXPECT_TRUE(out.contains(QRegularExpression("Page 1 size: 595[.0-9]* x 84[12][.0-9]*")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("Page 2 size: 84[12][.0-9]* x 595[.0-9]*")))
        << out.toStdString();
}

TEST_F(ReportTest, ClosedDatasetIsOpenedForTheRunOnly)
{
    addCards(1);
    Report r("List");
    buildList(r);
    ASSERT_FALSE(query.isOpen());
    EXPECT_TRUE(textsOf(r.render()).contains("Товар 1"));
    EXPECT_FALSE(query.isOpen());
}

// Layouts are measured in Arial; the PDF prints in an installed face with Arial's metrics.
TEST_F(ReportTest, ArialPrintsInAMetricCompatibleFace)
{
    const bool hasArial = QFontDatabase::families().contains("Arial", Qt::CaseInsensitive);
    EXPECT_EQ(ReportFont::resolveFamily("Arial"), hasArial ? "Arial" : "Liberation Sans");
    EXPECT_EQ(ReportFont::resolveFamily("Times New Roman").isEmpty(), false);

    addCards(1);
    Report r("List");
    buildList(r);
    const QString pdf = filePath("list.pdf");
    r.render().writePdf(pdf);
    QProcess fonts;
    fonts.start("pdffonts", {pdf});
    ASSERT_TRUE(fonts.waitForFinished(60000));
    const QString out = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(out.contains(hasArial ? "Arial" : "LiberationSans")) << out.toStdString();
}

TEST_F(ReportTest, PdfIsWrittenWholeOrNotAtAll)
{
    Report r("List");
    buildList(r);
    const ReportDocument doc = r.render();

    const QString good = filePath("out.pdf");
    doc.writePdf(good, "Список");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");

    const QString bad = filePath("no/such/folder/out.pdf");
    try {
        doc.writePdf(bad);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(bad)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// The title prints the first row's fields wherever the caller left the cursor; the summary
// prints the last row's.
TEST_F(ReportTest, TitleReadsTheFirstRowSummaryTheLast)
{
    addCards(3);
    query.open();
    query.last();
    Report r("Rows");
    r.setDataset(&query, "Q");
    r.addBand(BandKind::Title, 10).addField("Q.art", 0, 0);
    r.addBand(BandKind::Summary, 10).addField("Q.art", 0, 0);
    EXPECT_EQ(textsOf(r.render()), (QStringList{"Товар 1", "Товар 3"}));
    EXPECT_TRUE(query.isOpen());
}

// Ruling and the picture land where the layout puts them, in millimetres on the paper.
TEST_F(ReportTest, RulingAndPictureInMillimetres)
{
    Report r("Tag");
    ReportBand &title = r.addBand(BandKind::Title, 28.8, FrameAll);
    title.addVerticalLine(50.8);
    title.addRectangle(50.8, 2.1, 17.2, 13.0);
    QImage logo(35, 28, QImage::Format_RGB32);
    logo.fill(Qt::red);
    title.addPicture(logo, 52, 3, 9.3, 7.4);
    const ReportDocument doc = r.render();
    ASSERT_EQ(doc.pageCount(), 1);

    QVector<QRectF> lines, boxes, pictures;
    for (const ReportItem &item : doc.pages[0].items) {
        if (item.kind == ReportItem::Kind::Line)
            lines << item.rect;
        else if (item.kind == ReportItem::Kind::Rectangle)
            boxes << item.rect;
        else if (item.kind == ReportItem::Kind::Picture)
            pictures << item.rect;
    }
    // The frame's four sides, then the rule over the band's whole height.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QRectF(QPointF(10, 10), QPointF(200, 10)));
    EXPECT_EQ(lines[4], QRectF(QPointF(60.8, 10), QPointF(60.8, 38.8)));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QRectF(60.8, 12.1, 17.2, 13.0));
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0], QRectF(62, 13, 9.3, 7.4));

    // The picture is painted: a red pixel inside its box on a page image.
    QImage page(210 * 4, 297 * 4, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        doc.paintPage(p, 0, 4.0);
    }
    EXPECT_EQ(page.pixelColor(int(66 * 4), int(16 * 4)), QColor(Qt::red));
}

// Parameters typed on the command line: a short date with a two-digit year is of this century;
// "nan" and "inf" are no numbers.
TEST_F(ReportTest, ParametersReadAsAPersonTypesThem)
{
    const ReportParameter date{"dd", FieldType::Date, {}};
    const ReportParameter number{"sum", FieldType::Number, {}};
    const QList<std::tuple<QLocale, ReportParameter, QString, QVariant>> cases = {
        {QLocale(QLocale::Russian, QLocale::Russia), date, "2024-03-01", QDate(2024, 3, 1)},
        {QLocale(QLocale::Russian, QLocale::Russia), date, "01.03.2024", QDate(2024, 3, 1)},
        {QLocale(QLocale::English, QLocale::UnitedStates), date, "3/1/24", QDate(2024, 3, 1)},
        {QLocale(QLocale::Russian, QLocale::Russia), number, "10.5", 10.5},
        {QLocale(QLocale::Russian, QLocale::Russia), number, "10,5", 10.5},
        {QLocale(QLocale::Russian, QLocale::Russia), date, "31.02.2024", QVariant()},
        {QLocale(QLocale::Russian, QLocale::Russia), number, "nan", QVariant()},
        {QLocale(QLocale::Russian, QLocale::Russia), number, "inf", QVariant()},
    };
    for (const auto &[locale, parameter, text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        Settings::setLocale(locale);
        if (expected.isValid())
            EXPECT_EQ(ReportRegistry::parseParameter(parameter, text), expected);
        else
            EXPECT_THROW(ReportRegistry::parseParameter(parameter, text), Error);
    }
}

// Pages on demand: a pager lays out only as far as it is asked (the query stays open until the
// end), and to the end gives the pages, rows and table of a whole run; a stream gets those same
// pages one by one while the document keeps none, and keeps no CSV rows unless asked.
TEST_F(ReportTest, PagesAreLaidOutAsTheyAreAskedFor)
{
    addCards(300);
    Report r("List");
    buildList(r, 10);
    const ReportDocument whole = r.render();
    ASSERT_GT(whole.pageCount(), 8);
    const auto pageTexts = [](const ReportPage &page) {
        QStringList out;
        for (const ReportItem &item : page.items)
            out << item.text;
        return out;
    };

    ReportPager pager(r);
    EXPECT_FALSE(pager.layOut(2));
    EXPECT_EQ(pager.document().pageCount(), 3); // pages 1 and 2 done, the third begun
    EXPECT_TRUE(query.isOpen());
    EXPECT_TRUE(pager.layOut());
    EXPECT_FALSE(query.isOpen());
    const ReportDocument &paged = pager.document();
    ASSERT_EQ(paged.pageCount(), whole.pageCount());
    for (int p = 0; p < whole.pageCount(); ++p)
        EXPECT_EQ(pageTexts(paged.pages[p]), pageTexts(whole.pages[p])) << "page " << p + 1;
    EXPECT_EQ(paged.rows, 300);
    EXPECT_EQ(paged.csv(), whole.csv());

    for (const bool keepTables : {false, true}) {
        QVector<QStringList> streamed;
        ReportDocument doc;
        {
            ReportStream stream([&](const ReportPage &page,
                                    const QVector<ReportFont> &) { streamed << pageTexts(page); },
                                keepTables);
            doc = r.render();
        }
        EXPECT_EQ(doc.pageCount(), 0);
        EXPECT_EQ(doc.rows, 300);
        EXPECT_EQ(doc.tables.value(0).rows.size(), keepTables ? 300 : 0);
        ASSERT_EQ(streamed.size(), whole.pageCount());
        EXPECT_EQ(streamed.last(), pageTexts(whole.pages.last()));
    }
}
