// Positions of rows in a long table after others wrote to it: counted from the nearer end, the
// answer must equal the count of the rows before, in every order, with and without a filter.

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "support/tempdatabase.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

class PositionTest : public TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        Transaction t;
        for (int i = 1; i <= 1000; ++i)
            Database::exec("INSERT INTO sklad (Kart, Art, Kol) VALUES (?, ?, ?)",
                           {QString("K%1").arg(i, 4, 10, QChar('0')),
                            QString("Товар %1").arg(1000 - i, 4, 10, QChar('0')), i % 3});
        t.commit();
    }
};

TEST_F(PositionTest, PositionAfterAnotherWriterMatchesTheRowsBefore)
{
    const struct
    {
        const char *index, *filter;
        const char *kart;
        int expected;
    } cases[] = {
        {"", "", "K0990", 989},
        {"", "", "K0010", 9},
        {"", "", "K0600", 599},
        {"indname", "", "K0990", 10},
        {"indname", "", "K0005", 995},
        {"indkart", "", "K0999", 998},
        {"", "Kol=0", "K0999", 332},
        {"", "Kol=0", "K0003", 0},
        {"indname", "Kol=1", "K0004", 332},
    };
    for (const auto &c : cases) {
        Table t("sklad.DB");
        t.setIndexName(c.index);
        if (*c.filter) {
            t.setFilter(c.filter);
            t.setFiltered(true);
        }
        t.open();
        t.recordCount(); // the count at hand, as a grid has it
        ASSERT_TRUE(t.locate("Kart", QString(c.kart))) << c.kart;
        // Another writer: the table object must find its row again.
        Database::exec("UPDATE sklad SET Edizm = 'шт' WHERE Kart = ?", {QString(c.kart)});
        t.refresh();
        EXPECT_EQ(t.recNo(), c.expected) << c.index << " " << c.filter << " " << c.kart;
        EXPECT_EQ(t.fieldByName("Kart")->asString(), c.kart);
    }
}

} // namespace
