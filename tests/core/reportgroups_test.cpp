// Detail rows in groups: after each run of rows with the same key the group footer prints the
// group's value and its own sums (reset for the next group), going to the next page under the
// column header when it does not fit; the summary still totals every row.
#include "core/report/report.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/settings.h"
#include "core/store/database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

class ReportGroupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        Clock::set(QDateTime(QDate(2026, 3, 16), QTime(11, 30, 0)));
        Database::create(m_dir.filePath("foto.sqlite"), "admin", "secret");
    }
    void TearDown() override
    {
        query.close();
        Database::close();
        Clock::set({});
        Settings::resetOverrides();
    }

    // Goods cards whose Edizm is their group: counts[g] cards in group g, Kol 1, 2, 3, ...
    void addCards(const QVector<int> &counts)
    {
        int n = 0;
        for (int g = 0; g < counts.size(); ++g)
            for (int i = 0; i < counts[g]; ++i, ++n)
                Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) VALUES "
                               "(?, ?, ?, ?, 1, 0)",
                               {QString("K%1").arg(n, 4, 10, QChar('0')),
                                QString("Товар %1").arg(n), QString("G%1").arg(g), n + 1});
    }

    void build(Report &r, bool grouped)
    {
        query.setSql("select kart, art, edizm, kol from sklad order by edizm, kart");
        r.setDataset(&query, "Q");
        r.addBand(BandKind::ColumnHeader, 8).addLabel("Товар", 1, 1);
        ReportBand &detail = r.addBand(BandKind::Detail, 6);
        detail.addField("Q.art", 1, 0.5, 60);
        detail.addField("Q.kol", 100, 0.5, 20).alignRight();
        ReportBand &footer = r.addBand(BandKind::GroupFooter, 7);
        footer.addLabel("Итого", 1, 0.5);
        footer.addSystemData(SystemData::GroupKey, 20, 0.5, 30);
        footer.addExpression("SUM(Q.kol)", 100, 0.5, 20).alignRight();
        r.addBand(BandKind::Summary, 8).addExpression("SUM(Q.kol)", 100, 1, 20).alignRight();
        if (grouped)
            r.setGroupKey("Q.edizm");
    }

    // The texts of the footers ("G0 6") and the summary, in print order, and the pages the
    // column header is on.
    static QStringList footers(const ReportDocument &doc, QVector<int> *headerPages = nullptr)
    {
        QStringList out;
        const auto texts = doc.texts();
        for (int i = 0; i < texts.size(); ++i) {
            if (texts[i].text == "Итого" && i + 2 < texts.size())
                out << texts[i + 1].text + " " + texts[i + 2].text;
            if (texts[i].text == "Товар" && headerPages)
                *headerPages << texts[i].page;
        }
        out << texts.last().text;
        return out;
    }

    QTemporaryDir m_dir;
    Query query;
};

} // namespace

TEST_F(ReportGroupsTest, EachGroupEndsWithItsOwnSums)
{
    addCards({3, 1, 2}); // Kol 1 2 3 | 4 | 5 6
    Report r("groups");
    build(r, true);
    const ReportDocument doc = r.render();
    EXPECT_EQ(footers(doc), (QStringList{"G0 6", "G1 4", "G2 11", "21"}));
    EXPECT_EQ(doc.rows, 6);
    EXPECT_EQ(doc.tables[0].rows.size(), 6) << "footers are no detail lines";
}

TEST_F(ReportGroupsTest, WithoutAKeyOrRowsNoFooterPrints)
{
    addCards({2, 2});
    Report plain("plain");
    build(plain, false);
    EXPECT_EQ(footers(plain.render()), QStringList{"10"});
    query.close();
    Database::exec("DELETE FROM sklad", {});
    Report empty("empty");
    build(empty, true);
    EXPECT_EQ(footers(empty.render()), QStringList{"0"});
}

// 60 rows of 6 mm in three groups: the 44 rows of the first fill the first page (8 mm of header,
// 264 mm of rows on 277 mm), so its 7 mm footer starts the next page under the column header.
TEST_F(ReportGroupsTest, AFooterThatDoesNotFitGoesToTheNextPage)
{
    addCards({44, 1, 15});
    Report r("long");
    build(r, true);
    const ReportDocument doc = r.render();
    ASSERT_GE(doc.pageCount(), 2);
    QVector<int> headerPages;
    const QStringList sums = footers(doc, &headerPages);
    EXPECT_EQ(sums, (QStringList{"G0 990", "G1 45", "G2 795", "1830"}));
    for (const auto &t : doc.texts())
        if (t.text == "G0")
            EXPECT_EQ(t.page, 2);
    for (int page = 1; page <= doc.pageCount(); ++page)
        EXPECT_TRUE(headerPages.contains(page)) << "the header on page " << page;
    for (const auto &t : doc.texts())
        EXPECT_LE(t.rect.bottom(), 297 - Report::MarginMm + 0.01) << t.text.toStdString();
}
