/*
 * Checks the debt screen opened from the client workspace, which totals what the current client
 * has not paid for, goods and photos apart. The seed gives one client a mix of paid and unpaid
 * rows and another paid rows alone. The test moves the workspace from the first to the second and
 * reads the modal screen each time.
 */
#include "clients/workspacefixture.h"

#include "ui/dbedit.h"

#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DolgTest : public WorkspaceTest
{
protected:
    void seed() override
    {
        addClient(1, "Иванов Пётр");
        addClient(2, "Петрова Анна");
        // Иванов: two unpaid sales and one paid; unpaid orders of 25.25 and 10 (one of them
        // cashless: the debt counts every unpaid row) and a paid one.
        addSale(1, 201, false, 100.00);
        addSale(1, 202, false, 50.50);
        addSale(1, 203, true, 30.00);
        addOrder(1, 101, false, 25.25);
        addOrder(1, 102, false, 10, true);
        addOrder(1, 103, true, 70);
        // Петрова has paid for everything.
        addSale(2, 204, true, 15);
        addOrder(2, 104, true, 20);
    }

    void expectDebt(TfmKlient *w, const QString &name, const QString &goods, const QString &photos)
    {
        whenModal("TfmDolg", [&](QWidget *d) {
            EXPECT_EQ(d->windowTitle(), "Задолженность по клиенту");
            EXPECT_EQ(find<DBEdit>(d, "DBEdit1")->text(), name);
            // For Иванов 100.00 + 50.50 gives "150,5", without the trailing zero a money format
            // would add.
            EXPECT_EQ(find<DBEdit>(d, "DBEdit2")->text(), goods);
            EXPECT_EQ(find<DBEdit>(d, "DBEdit3")->text(), photos);
            d->close();
        });
        click(find<QPushButton>(w, "BitBtn1"));
    }
};

} // namespace

TEST_F(DolgTest, ShowsTheUnpaidTotalsAsPlainNumbers)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        expectDebt(w, "Иванов Пётр", "150,5", "35,25");
        w->TKlient()->locate("Kodkl", 2);
        // With nothing unpaid both totals are blank, not "0".
        expectDebt(w, "Петрова Анна", "", "");
        EXPECT_FALSE(findScreen<QWidget>("TfmDolg")->findChild<Query *>("Query1")->isOpen());
        click(find<QPushButton>(w, "BBCanc"));
    });
}
