// The demo shop's photo orders are what the order screens would have stored: every recorded
// order is priced by the pricing rule (its development charge a whole number of its films),
// and every passport order at tariff 3 wrote its paper off under the order's number.
#include "clients/photoorder.h"

#include "core/demodata.h"
#include "support/tempdatabase.h"

#include <QSqlQuery>

#include <cmath>

using namespace kadrix;

namespace {

class PhotoOrderDemoTest : public test::TempDatabase
{
protected:
    void SetUp() override
    {
        test::TempDatabase::SetUp();
        fillDemo(DemoSizes{});
    }
};

} // namespace

TEST_F(PhotoOrderDemoTest, RecordedOrdersArePricedByTheRule)
{
    QSqlQuery q = Database::exec(
        "SELECT f.Ko, f.Kodtarif, b.Procent, f.F9x13, f.F10x15, f.F13x18, f.F15x22, f.Pasp, "
        "f.Kolfilm, f.Avans, f.Cena, t.Projavka FROM hisfoto f JOIN ttfoto t ON "
        "t.Kodtarif = f.Kodtarif JOIN bonus b ON b.Kbonus = f.Kbonus WHERE f.Kolkadr > 0");
    int orders = 0, wrong = 0;
    while (q.next()) {
        ++orders;
        const std::optional<PhotoTariff> tariff = PhotoTariffOf(q.value(1));
        ASSERT_TRUE(tariff);
        const PrintCounts prints{q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt(),
                                 q.value(6).toInt(), q.value(7).toInt()};
        const double avans = q.value(9).toDouble();
        const double cena = q.value(10).toDouble();
        const double projavka = q.value(11).toDouble();
        const double printsOnly = PhotoOrderPrice(*tariff, q.value(2).toDouble(), prints, 0, avans);
        // The films charged: what is left of the amount over the development price.
        const double films = projavka > 0 ? (cena - printsOnly) / projavka : 0;
        const double whole = std::round(films);
        const bool priced =
            std::fabs(films - whole) < 1e-6 && whole >= 0 && whole <= q.value(8).toInt() &&
            std::fabs(PhotoOrderPrice(*tariff, q.value(2).toDouble(), prints, int(whole), avans) -
                      cena) < 1e-6;
        if (!priced && ++wrong <= 5)
            ADD_FAILURE() << "order " << q.value(0).toInt() << " Cena " << cena;
    }
    EXPECT_GT(orders, 100);
    EXPECT_EQ(wrong, 0);
}

TEST_F(PhotoOrderDemoTest, PassportPaperWrittenOffAtTariffThreeOnly)
{
    const QString paper = PassportPaperCode();
    // Spoilt paper also leaves under an order's number, so the paper of an order is at least
    // its passport photos, in one movement of exactly that many.
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM hisfoto f WHERE f.Kodtarif = 3 AND "
                               "f.Pasp > 0 AND NOT EXISTS (SELECT 1 FROM hissklad h WHERE "
                               "h.Ko = f.Ko AND h.Kart = ? AND h.Koper = 4 AND h.Kol = f.Pasp)",
                               {paper})
                  .toInt(),
              0);
    EXPECT_GT(
        Database::scalar("SELECT COUNT(*) FROM hisfoto WHERE Kodtarif = 3 AND Pasp > 0").toInt(),
        0);
}
