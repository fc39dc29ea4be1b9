// Every operation that writes leaves exactly one journal row in its own transaction: none when
// it is refused or fails, and the chain holds after all of them.

#include "clients/defect.h"
#include "clients/photoorder.h"
#include "clients/printgifts.h"
#include "clients/sale.h"
#include "clients/settlement.h"
#include "core/store/database.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/sessionstate.h"
#include "shopstate.h"
#include "support/failingwrite.h"
#include "support/journalrows.h"
#include "support/tempdatabase.h"
#include "warehouse/waybill.h"

#include <functional>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class OperationJournalTest : public TempDatabase
{
protected:
    void SetUp() override
    {
        TempDatabase::SetUp();
        seedShop();
        SessionState::clear();
        SessionState::current().signedIn = true;
        SessionState::current().LoginName = "kassa";
        SessionState::current().UserId = 4;
        SessionState::current().Kodfil = 2;
    }
    void TearDown() override
    {
        SessionState::clear();
        TempDatabase::TearDown();
    }
};

SaleInput sale(const QString &kart, int kol)
{
    SaleInput in;
    in.kodkl = 2;
    in.kart = kart;
    in.kol = kol;
    in.kbonus = 1;
    in.opened = QTime(9, 55, 0);
    return in;
}

} // namespace

TEST_F(OperationJournalTest, EachOperationOnceWithItsNumberAndAmount)
{
    NewPhotoOrder order;
    order.kodkl = 1;
    order.kolfilm = 2;
    order.kodtarif = 3;
    order.data = QDate(2026, 3, 15);
    order.time = QTime(10, 0);
    order.cena = 20;
    int orderKo = 0;
    PhotoOrderCompletion done;
    int saleKo = 0;

    const struct
    {
        QString kind;
        std::function<QVariant()> run; // returns the operation number the row must carry
        double amount;
    } steps[] = {
        {Journal::Order, [&] { return orderKo = SavePhotoOrder(order); }, 20},
        {Journal::Prints,
         [&] {
             done.ko = orderKo;
             done.kodkl = 1;
             done.kolfilm = 2;
             done.kodtarif = 3;
             done.previousKodtarif = 3; // as the order was taken
             done.prints.f10x15 = 10;
             done.cena = 30;
             done.today = QDate(2026, 3, 15);
             done.now = QTime(10, 5);
             CompletePhotoOrder(done);
             return QVariant(orderKo);
         },
         30},
        {Journal::Payment,
         [&] {
             PayOrder(orderKo);
             return QVariant(orderKo);
         },
         30},
        {Journal::Sale, [&] { return saleKo = RecordSale(sale("A1", 2)).ko; }, 20},
        {Journal::Payment,
         [&] {
             PaySale(saleKo, "A1");
             return QVariant(saleKo);
         },
         20},
        {Journal::Return,
         [&] {
             ReturnSale(saleKo, "A1");
             return QVariant(saleKo);
         },
         20},
        {Journal::Defect,
         [&] {
             DefectInput d;
             d.b10x15 = 2;
             RecordDefect(d, orderKo);
             return QVariant(orderKo);
         },
         0},
        {Journal::Gift,
         [&] {
             IssueGifts(orderKo, {{"G1", "Рамка", 5, 1}}, QDate(2026, 3, 15), QTime(10, 9), 4, 2);
             return QVariant(orderKo);
         },
         0},
        {Journal::Waybill,
         [&] {
             Waybill w;
             w.kind = WaybillKind::Receipt;
             w.number = "П-1";
             w.counterpart = "Поставщик";
             WaybillLine line;
             line.kart = "A1";
             line.koper = 1;
             line.kol = 4;
             line.cena = 2.5;
             w.lines = {line, line};
             return QVariant(ConfirmWaybill(w).ko);
         },
         20},
    };
    int rows = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.kind.toStdString());
        const QVariant ko = s.run();
        ++rows;
        ASSERT_EQ(journalRows(), rows);
        QSqlQuery q = Database::exec("SELECT Kind, Ko, Summa, Userid, UserName, Kfil FROM journal "
                                     "ORDER BY \"rowid\" DESC LIMIT 1");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), s.kind);
        EXPECT_EQ(q.value(1).toInt(), ko.toInt());
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), s.amount);
        EXPECT_EQ(q.value(3).toInt(), 4);
        EXPECT_EQ(q.value(4).toString(), "kassa");
        EXPECT_EQ(q.value(5).toInt(), 2);
    }
    EXPECT_TRUE(Journal::verify().isEmpty());
}

// A refused operation and one whose transaction fails in the middle leave no row; a journal
// that cannot be written fails the operation, which then leaves nothing either.
TEST_F(OperationJournalTest, RefusedOrFailedOperationLeavesNoRow)
{
    EXPECT_THROW(RecordSale(sale("A1", 99)), Error); // more than the stock
    EXPECT_EQ(PaySale(12345, "A1"), SettlementOutcome::NoRow);

    failWrites("fail_movement", "INSERT", "hissklad", "disk failure");
    EXPECT_THROW(RecordSale(sale("A1", 1)), Error);
    stopFailing("fail_movement", "hissklad");
    EXPECT_EQ(journalRows(), 0);

    failWrites("fail_journal", "INSERT", "journal", "disk failure");
    EXPECT_THROW(RecordSale(sale("A1", 1)), Error);
    stopFailing("fail_journal", "journal");
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM prosklad").toInt(), 0);
    EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt(), 3);

    RecordSale(sale("A1", 1));
    EXPECT_EQ(journalKinds(), QStringList{Journal::Sale});
}
