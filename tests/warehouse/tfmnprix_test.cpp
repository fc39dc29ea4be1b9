// The goods card "Новый товар", opened from the warehouse menu and from the receipt waybill.
#include "warehousefixture.h"

#include "ui/dbedit.h"
#include "ui/operatorkeys.h"
#include "warehouse/tfmnprix.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

class CardTest : public WarehouseTest
{
protected:
    // Opens the card from the warehouse menu; fn works in it and must close it.
    void inCard(const std::function<void(Tfmnprix *)> &fn)
    {
        inWarehouse([&](TfmSklad *sklad) {
            whenModal("Tfmnprix", [this, fn](QWidget *w) {
                fn(qobject_cast<Tfmnprix *>(w));
                EXPECT_FALSE(w->isVisible()) << "the card screen stayed open";
                if (w->isVisible())
                    click(find<QPushButton>(w, "BitBtn2"));
            });
            click(sklad->N1);
        });
    }
    // Fills the card as the operator does, the fields in their order; Tab from the price
    // enters "Сумма".
    void fill(Tfmnprix *w, const QString &kart, const QString &art, const QString &price)
    {
        type(w->EditKart, kart);
        type(w->EditArt, art);
        type(w->EditEdizm, "шт");
        type(w->EditCena_pro, price);
        pressKey(w->EditCena_pro, Qt::Key_Tab);
        EXPECT_TRUE(w->EditSumma->hasFocus());
    }
    static int cards() { return scalar("SELECT COUNT(*) FROM sklad").toInt(); }
};

} // namespace

TEST_F(CardTest, NewCardIsSavedWithZeroQuantityAndSum)
{
    inCard([&](Tfmnprix *w) {
        EXPECT_EQ(w->windowTitle(), "Новый товар");
        EXPECT_TRUE(w->EditKart->hasFocus());
        EXPECT_FALSE(w->EditKol->isEnabled());
        EXPECT_EQ(w->EditKol->text(), "0");
        fill(w, "D4", "Рамка", "12,5");
        EXPECT_EQ(w->EditSumma->text(), "0");
        click(w->Button1);
    });
    QSqlQuery q = Database::exec(
        "SELECT Art, Edizm, Kol, Cena_pok, Cena_pro, Data, Summa FROM sklad WHERE Kart = 'D4'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Рамка");
    EXPECT_EQ(q.value(1).toString(), "шт");
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_TRUE(q.value(3).isNull()); // no purchase price
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 12.5);
    EXPECT_EQ(q.value(5).toString(), "2026-03-15");
    EXPECT_DOUBLE_EQ(q.value(6).toDouble(), 0);
    EXPECT_FALSE(q.next());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hissklad").toInt(), 0);
}

// The sum filled on entering "Сумма" may be overtyped; the quantity stays 0.
TEST_F(CardTest, OvertypedSumIsKept)
{
    inCard([&](Tfmnprix *w) {
        fill(w, "D4", "Рамка", "12,5");
        type(w->EditSumma, "50");
        click(w->Button1);
    });
    EXPECT_DOUBLE_EQ(sumOf("D4"), 50);
    EXPECT_EQ(stockOf("D4"), 0);
}

TEST_F(CardTest, EmptyNameWarnsOnceAndSavesNothing)
{
    inCard([&](Tfmnprix *w) {
        type(w->EditKart, "D4");
        type(w->EditEdizm, "шт");
        type(w->EditCena_pro, "10");
        pressKey(w->EditCena_pro, Qt::Key_Tab);
        expectMessage("Не все поля заполнены !!!", QMessageBox::Warning);
        click(w->Button1);
    });
    EXPECT_EQ(cards(), 3);
}

// A card needs a code of its own: an empty or a used code is refused and the card stays open
// for the correction; Cancel drops it.
TEST_F(CardTest, EmptyOrUsedCodeIsRefused)
{
    const struct
    {
        const char *kart, *message;
    } cases[] = {
        {"  ", "Введите код товара !!!"},
        {"B2", "Код B2 уже есть у товара \"Батарейка\".\r\nВведите другой код !!!"},
    };
    for (const auto &c : cases) {
        inCard([&](Tfmnprix *w) {
            fill(w, c.kart, "Рамка", "10");
            expectMessage(c.message, QMessageBox::Warning);
            click(w->Button1);
            EXPECT_TRUE(w->isVisible());
            click(w->BitBtn2);
        });
    }
    EXPECT_EQ(cards(), 3);
    inCard([&](Tfmnprix *w) {
        fill(w, "B2", "Рамка", "10");
        expectMessage(QRegularExpression("^Код B2 уже есть"), QMessageBox::Warning);
        click(w->Button1);
        type(w->EditKart, " E5 ");
        click(w->Button1);
    });
    EXPECT_EQ(scalar("SELECT Art FROM sklad WHERE Kart = 'E5'").toString(), "Рамка");
}

// From the receipt waybill: the new code can be chosen at once, with its price.
TEST_F(CardTest, CardMadeFromTheReceiptJoinsTheCodeList)
{
    inWaybill("N2", [&](WaybillForm *w) {
        whenModal("Tfmnprix", [&](QWidget *screen) {
            auto *card = qobject_cast<Tfmnprix *>(screen);
            fill(card, "F6", "Фоторамка", "33");
            click(card->Button1);
        });
        click(w->Button1);
        addLine(w, "F", 2);
        EXPECT_EQ(w->TInsklad->fieldByName("Kart")->asString(), "F6");
        EXPECT_EQ(w->DBGrid1->cellText(0, column(w->DBGrid1, "name")), "Фоторамка");
        confirm(w, "8");
    });
    EXPECT_EQ(stockOf("F6"), 2);
    EXPECT_DOUBLE_EQ(sumOf("F6"), 66);
}

// Enter on the focused "Записать" saves the card as a click does.
TEST_F(CardTest, EnterOnTheFocusedButtonSaves)
{
    inCard([&](Tfmnprix *w) {
        fill(w, "E5", "Альбом", "30");
        w->Button1->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(w->Button1->isDefault()) << "the focused button is drawn as the default";
        pressKeyIn(w, Qt::Key_Return);
    });
    EXPECT_EQ(scalar("SELECT Art FROM sklad WHERE Kart = 'E5'").toString(), "Альбом");
}
