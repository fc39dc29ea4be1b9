// At the counter, through the screens: several goods in one sale and its receipt, codes from a
// scanner (keys and Enter) in the sale screen, a print that fails after a stored sale, and a
// photo order ticket whose barcode, read from the printed page, is scanned back into the
// workspace's search field.

#include "photoorderfixture.h"
#include "salescreenfixture.h"

#include "core/settings.h"
#include "support/storedtext.h"
#include "ui/reportpreview.h"

#include "ui/dblookupcombobox.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QPrintDialog>
#include <QProcess>
#include <QTest>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// Types a code as a scanner does: each character to the widget that has the focus (the first
// to target), then Enter.
void scan(QWidget *target, const QString &code)
{
    // The offscreen platform does not give activation back to a window when a box closes.
    target->window()->activateWindow();
    target->setFocus();
    QApplication::processEvents();
    for (QChar c : code) {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        QTest::keyClick(to, c.toLatin1());
    }
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    QTest::keyClick(to, Qt::Key_Return);
}

QString documentText(const ReportDocument &doc)
{
    QStringList texts;
    for (const ReportDocument::Text &t : doc.texts())
        texts << t.text;
    return texts.join(' ');
}

class CounterSaleTest : public SaleScreenTest
{
protected:
    void SetUp() override
    {
        SaleScreenTest::SetUp();
        Settings::setOfferPrinting(true);
    }
    DBLookupComboBox *codes(QWidget *s) { return control<DBLookupComboBox>(s, "ComboKart"); }
    QString kart(TfmKlient *w) { return field(w, "Kart").toString(); }
    static QVariant current(Dataset *ds, const char *name)
    {
        return ds->fieldByName(name)->value();
    }
};

} // namespace

// Three goods in one sale, each picked by its scanned code: stored as one receipt whose
// prepayment is used once in line order, and the receipt offered and shown.
TEST_F(CounterSaleTest, ThreeGoodsInOneSaleAndItsReceipt)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(1, [&](TfmKlient *w) { // Иванов: deposit 30.00, discount 10 %
        inSale(w, [&](TfmProdaza *s) {
            activate(s);
            scan(codes(s), "A1");
            EXPECT_EQ(kart(w), "A1");
            enter(s, "DBEdit7", "2");
            click(control<QPushButton>(s, "ButtonAdd"));
            scan(codes(s), "1/36");
            EXPECT_EQ(kart(w), "1/36");
            click(control<QPushButton>(s, "ButtonAdd"));
            scan(codes(s), "g1"); // the letter case of a code does not matter
            EXPECT_EQ(kart(w), "G1");
            auto *grid = control<QTableWidget>(s, "GridChek");
            ASSERT_EQ(grid->rowCount(), 2);
            EXPECT_EQ(grid->item(0, 0)->text(), "A1");
            EXPECT_EQ(grid->item(0, 4)->text(), "18,00");
            EXPECT_EQ(control<QLabel>(s, "LabelChek")->text(), "В чеке: 2 поз. на 36,00 руб.");
            // 18.00 + 18.00 + 90.00, the deposit of 30.00 as the prepayment.
            expectMessage("Вы уверены?", "Продажа: 3 поз. на 126,00 руб., аванс 30,00 руб.",
                          QMessageBox::Question, QMessageBox::Yes);
            expectMessage("Напечатать товарный чек?", QMessageBox::Question, QMessageBox::Yes);
            whenModal("ReportPreview", [&](QWidget *p) {
                const QString text =
                    documentText(qobject_cast<ReportPreview *>(p)->document()).simplified();
                for (const char *t :
                     {"ТОВАРНЫЙ ЧЕК № 1", "Фотоальбом", "Плёнка 36 кадров", "Рамка подарочная",
                      "Итого", "126,00", "Предоплата", "30,00", "К оплате", "96,00"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
                click(find<QPushButton>(p, "closeButton"));
            });
            activate(s);
            click(control<QPushButton>(s, "Button1"));
            EXPECT_FALSE(s->isVisible());
        });
        EXPECT_EQ(current(w->TProd(), "Ko"), 3);
    });
    EXPECT_EQ(storedText("SELECT Ko, ' ', Kart, ' ', Kol, ' ', Avans, ' ', Summa, ' ', Chek FROM "
                         "prosklad ORDER BY Ko"),
              "1 A1 2 18.0 0.0 1,2 1/36 1 12.0 6.0 1,3 G1 1 0.0 90.0 1");
    EXPECT_EQ(storedText("SELECT Kart, ' ', Kol FROM sklad WHERE Kart IN ('A1', '1/36', 'G1') "
                         "ORDER BY Kart"),
              "1/36 9,A1 1,G1 4");
    EXPECT_EQ(storedText("SELECT Ko, ' ', Kart, ' ', Koper, ' ', Kol FROM hissklad ORDER BY Ko"),
              "1 A1 3 2,2 1/36 3 1,3 G1 3 1");
    EXPECT_EQ(Database::scalar("SELECT Predopl FROM klient WHERE Kodkl = 1").toDouble(), 0);
}

// A line taken out of the receipt is not sold; lines of one card count against its stock
// together; a code no card has is told and the field keeps the focus and what it had.
TEST_F(CounterSaleTest, ScannedCodesAndTheLinesOfTheReceipt)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(2, [&](TfmKlient *w) { // Петрова: no deposit, no discount
        inSale(w, [&](TfmProdaza *s) {
            activate(s);
            expectMessage("Товар с кодом ZZ9 не найден.", QMessageBox::Warning);
            scan(codes(s), "ZZ9");
            EXPECT_TRUE(field(w, "Kart").isNull());
            EXPECT_EQ(s->focusWidget(), codes(s));
            // "A1" is a code of its own beside "A1/36": exactly that card.
            scan(codes(s), "A1");
            EXPECT_EQ(kart(w), "A1");
            expectMessage("Товар с кодом A1X не найден.", QMessageBox::Warning);
            scan(codes(s), "A1X");
            EXPECT_EQ(kart(w), "A1"); // kept as it was before the unknown code
            enter(s, "DBEdit7", "2");
            click(control<QPushButton>(s, "ButtonAdd"));
            scan(codes(s), "A1/36");
            EXPECT_EQ(kart(w), "A1/36");
            click(control<QPushButton>(s, "ButtonAdd"));
            // Stock 3 of A1: 2 in the receipt and 2 more are too many.
            scan(codes(s), "A1");
            expectMessage(SaleText::StockExceeded, QMessageBox::Critical);
            enter(s, "DBEdit7", "2");
            EXPECT_EQ(field(w, "Kol").toInt(), 0);
            EXPECT_EQ(control<QTableWidget>(s, "GridChek")->rowCount(), 2);
            // The second line out again; the line being typed (A1 × 1) joins the first.
            enter(s, "DBEdit7", "1");
            auto *grid = control<QTableWidget>(s, "GridChek");
            grid->selectRow(1);
            click(control<QPushButton>(s, "ButtonDel"));
            ASSERT_EQ(grid->rowCount(), 1);
            expectMessage("Вы уверены?", "Продажа: 2 поз. на 30,00 руб., аванс 0,00 руб.",
                          QMessageBox::Question, QMessageBox::Yes);
            expectMessage("Напечатать товарный чек?", QMessageBox::Question, QMessageBox::No);
            activate(s);
            click(control<QPushButton>(s, "Button1"));
        });
    });
    EXPECT_EQ(storedText("SELECT Kart, ' ', Kol, ' ', Summa, ' ', Chek FROM prosklad ORDER BY Ko"),
              "A1 2 20.0 1,A1 1 10.0 1");
    EXPECT_EQ(storedText("SELECT Kol FROM sklad WHERE Kart IN ('A1', 'A1/36') ORDER BY Kart"),
              "0,10");
}

// A receipt that does not print (the print dialog cancelled) leaves the stored sale as it is;
// it prints again from the goods grid's menu, as does one after the payment.
TEST_F(CounterSaleTest, AFailedPrintKeepsTheSaleAndItPrintsAgain)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace(2, [&](TfmKlient *w) {
        inSale(w, [&](TfmProdaza *s) {
            activate(s);
            scan(codes(s), "G1");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            expectMessage("Напечатать товарный чек?", QMessageBox::Question, QMessageBox::Yes);
            whenModal("ReportPreview", [&](QWidget *p) {
                bool asked = false;
                whenModal("printDialog", [&](QWidget *d) {
                    asked = true;
                    qobject_cast<QDialog *>(d)->reject();
                });
                click(find<QPushButton>(p, "printButton"));
                EXPECT_TRUE(asked);
                click(find<QPushButton>(p, "closeButton"));
            });
            activate(s);
            click(control<QPushButton>(s, "Button1"));
            EXPECT_FALSE(s->isVisible());
        });
        EXPECT_EQ(count("prosklad"), 1);
        EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'G1'").toInt(), 4);
        // Printed again from the menu.
        ASSERT_EQ(current(w->TProd(), "Ko"), 1);
        whenModal("ReportPreview", [&](QWidget *p) {
            EXPECT_TRUE(documentText(qobject_cast<ReportPreview *>(p)->document())
                            .contains("ТОВАРНЫЙ ЧЕК № 1"));
            click(find<QPushButton>(p, "closeButton"));
        });
        click(find<QAction>(w, "PPChek"));
        // Paid later: the receipt is offered again; declined, nothing more happens.
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Напечатать товарный чек?", QMessageBox::Question, QMessageBox::No);
        click(find<QAction>(w, "PPOplata"));
    });
    EXPECT_EQ(Database::scalar("SELECT Oplata FROM prosklad WHERE Ko = 1").toInt(), 1);
}

namespace {

class CounterTicketTest : public PhotoOrderScreenTest
{
protected:
    void SetUp() override
    {
        PhotoOrderScreenTest::SetUp();
        Settings::setOfferPrinting(true);
    }
    // The barcodes an independent reader finds on the document's printed page.
    QStringList barcodes(const ReportDocument &doc)
    {
        const QString pdf = folder() + "/kvit.pdf";
        doc.writePdf(pdf);
        QProcess render;
        render.start("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, pdf});
        render.waitForFinished(60000);
        QProcess zbar;
        zbar.start("zbarimg", {"-q", "--raw", pdf + ".png"});
        zbar.waitForFinished(60000);
        return QString::fromUtf8(zbar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

// The ticket offered when the order is saved carries its number as a barcode; read from the
// printed page and scanned into the search field, it makes that order and its client current.
TEST_F(CounterTicketTest, ATicketWhoseBarcodeIsScannedBack)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    addTakenOrder(40, 1, 1); // an earlier order; the next number is 41
    QString code;
    inWorkspace([&](TfmKlient *w) {
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 2));
        inOrderScreen(w, [&](QWidget *s) {
            typeAndLeave(s, "DBEdit1", "2");
            expectMessage("Напечатать квитанцию?", QMessageBox::Question, QMessageBox::Yes);
            whenModal("ReportPreview", [&](QWidget *p) {
                const ReportDocument &doc = qobject_cast<ReportPreview *>(p)->document();
                EXPECT_TRUE(documentText(doc).contains("КВИТАНЦИЯ № 41"));
                const QStringList found = barcodes(doc);
                ASSERT_FALSE(found.isEmpty());
                code = found.first().trimmed();
                click(find<QPushButton>(p, "closeButton"));
            });
            click(find<QPushButton>(s, "Button1"));
        });
        EXPECT_EQ(code, "41");
        // Elsewhere in the lists, and the photo list filtered to paid orders only.
        ASSERT_TRUE(w->TKlient()->locate("Kodkl", 1));
        choose(find<QComboBox>(w, "CBFilter"), 1);
        ASSERT_FALSE(w->TFoto()->locate("Ko", 41));
        auto *search = find<QLineEdit>(w, "Edit1");
        scan(search, code);
        EXPECT_EQ(search->text(), code);
        EXPECT_EQ(current(w->TFoto(), "Ko"), 41);
        EXPECT_EQ(current(w->TKlient(), "Kodkl"), 2);
        EXPECT_EQ(w->focusWidget(), search);
        // A number no order has leaves the lists where they are.
        scan(search, "999");
        EXPECT_EQ(current(w->TFoto(), "Ko"), 41);
        // The ticket prints again from the photo grid's menu.
        whenModal("ReportPreview", [&](QWidget *p) {
            EXPECT_TRUE(documentText(qobject_cast<ReportPreview *>(p)->document())
                            .contains("КВИТАНЦИЯ № 41"));
            click(find<QPushButton>(p, "closeButton"));
        });
        click(find<QAction>(w, "PFKvit"));
        click(find<QPushButton>(w, "BBCanc"));
    });
}
