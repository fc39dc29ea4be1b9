// Invoices from the workspace: made for the order or sale current in the tab shown, at most
// one per operation, printed by their layouts and paid as "Оплатить" pays.
#include "clients/workspacefixture.h"

#include "clients/photoorder.h"
#include "core/amountinwords.h"
#include "core/clock.h"
#include "ui/reportpreview.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class InvoiceTest : public WorkspaceTest
{
protected:
    void seed() override
    {
        WorkspaceTest::seed();
        Database::exec("INSERT INTO bankrek (Name, Adress, Telefon, Account, Bankname, Mfo, Zkpo) "
                       "VALUES (?, ?, '44-55-66', '26001234', ?, '300001', '12345678')",
                       {"ООО Фотоцентр", "ул. Садовая, 1", "Банк Развитие"});
    }
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Previews the current row's invoice through "Печать счёта" and returns the PDF's text.
    QString printed(TfmKlient *w)
    {
        const QString pdf = QString("%1/invoice.pdf").arg(folder());
        whenModal("ReportPreview", [&](QWidget *preview) {
            qobject_cast<ReportPreview *>(preview)->document().writePdf(pdf);
            preview->close();
        });
        click(find<QPushButton>(w, "Button6"));
        expectAllShown();
        return pdfText(pdf);
    }
};

} // namespace

TEST_F(InvoiceTest, MadePrintedAndPaidOncePerOrderOrSale)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *tabs = find<QTabWidget>(w, "PageControl1");
        // Printing or paying before the invoice is made says so.
        ASSERT_TRUE(w->TFoto()->locate("Ko", 103)); // Петрова, unpaid, 30.00
        expectMessage("Счёт не сформирован: сначала выберите \"Сформировать счёт\".",
                      QMessageBox::Warning);
        click(find<QPushButton>(w, "Button6"));
        expectAllShown();

        expectMessage("Сформирован счёт № 1 на сумму 30,00.", QMessageBox::Information);
        click(find<QAction>(w, "NAccMake"));
        expectMessage("Счёт уже сформирован: № 1.", QMessageBox::Information);
        click(find<QAction>(w, "NAccMake"));
        EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM account WHERE Ko = 103").toInt(), 1);
        EXPECT_EQ(Database::scalar("SELECT Sumstr FROM account WHERE Ko = 103").toString(),
                  AmountInWords(30));

        const QString photo = printed(w);
        EXPECT_TRUE(photo.contains("СЧЕТ № 1")) << photo.toStdString();
        EXPECT_TRUE(photo.contains("ООО Фотоцентр")) << photo.toStdString();
        EXPECT_TRUE(photo.contains("Петрова Анна")) << photo.toStdString();
        EXPECT_TRUE(photo.contains(AmountInWords(30))) << photo.toStdString();

        // The sale's invoice takes the next number and the goods layout.
        tabs->setCurrentIndex(1);
        ASSERT_TRUE(w->TProd()->locate("Ko", 204)); // Петрова, unpaid cashless, 40.00
        expectMessage("Сформирован счёт № 2 на сумму 40,00.", QMessageBox::Information);
        click(find<QAction>(w, "NAccMake"));
        const QString goods = printed(w);
        EXPECT_TRUE(goods.contains("СЧЕТ № 2")) << goods.toStdString();
        EXPECT_TRUE(goods.contains("Фотоальбом")) << goods.toStdString();

        // Paid as "Оплатить" pays: the question first.
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        click(find<QAction>(w, "NAccPay"));
        expectAllShown();
        EXPECT_EQ(Database::scalar("SELECT Oplata FROM prosklad WHERE Ko = 204").toInt(), 1);

        // A paid order gets no invoice.
        tabs->setCurrentIndex(0);
        ASSERT_TRUE(w->TFoto()->locate("Ko", 101));
        expectMessage("Заказ оплачен: счёт на него не выписывают.", QMessageBox::Critical);
        click(find<QAction>(w, "NAccMake"));
        click(find<QPushButton>(w, "BBCanc"));
    });
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM account").toInt(), 2);
}

// "Оплатить счёт" pays the invoice's own order, whatever the grid's menu was last opened on,
// and says so when it is paid already; an order recorded again after its invoice was made
// has its invoice's words follow the new amount.
TEST_F(InvoiceTest, PayingAnInvoicePaysItsOwnOrderAndItsWordsFollowTheAmount)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        ASSERT_TRUE(w->TFoto()->locate("Ko", 103)); // unpaid, 30.00
        expectMessage("Сформирован счёт № 1 на сумму 30,00.", QMessageBox::Information);
        click(find<QAction>(w, "NAccMake"));
        // The amount changes as the prints are recorded: the words follow it.
        PhotoOrderCompletion o;
        o.ko = 103;
        o.kodkl = 2;
        o.kolfilm = 1;
        o.kodtarif = 3;
        o.previousKodtarif = 3; // the order as the screen would read it: 36 prints 9x13
        o.previous.f9x13 = 36;
        o.prints.f9x13 = 36;
        o.cena = 164.9;
        o.today = Clock::today();
        o.now = Clock::time();
        CompletePhotoOrder(o);
        EXPECT_EQ(Database::scalar("SELECT Sumstr FROM account WHERE Ko = 103").toString(),
                  AmountInWords(164.9));
        // The sales menu last opened on a paid sale leaves its "Оплатить" disabled: the invoice
        // is paid all the same.
        find<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        ASSERT_TRUE(w->TProd()->locate("Ko", 203));
        Q_EMIT find<QMenu>(w, "PopupProd")->aboutToShow();
        find<QTabWidget>(w, "PageControl1")->setCurrentIndex(0);
        ASSERT_TRUE(w->TFoto()->locate("Ko", 103));
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        click(find<QAction>(w, "NAccPay"));
        expectAllShown();
        EXPECT_EQ(Database::scalar("SELECT Oplata FROM hisfoto WHERE Ko = 103").toInt(), 1);
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Заказ уже оплачен или не введён!!!", QMessageBox::Warning);
        click(find<QAction>(w, "NAccPay"));
        expectAllShown();
        click(find<QPushButton>(w, "BBCanc"));
    });
}
