// One till of the load test (clients_saleload_bench): a program process of its own on the
// shop's server, working through the real operations as a workstation does: sales
// (RecordSale), photo orders taken in (SavePhotoOrder), receipts and transfers
// (ConfirmWaybill), and deposits typed into the client list (an edit of the client's row,
// taken again when another workstation changed it first).
//
//   clients_saletill URL USERID OPERATIONS SEED
//       runs OPERATIONS operations: of ten, six sales of a random "L" card (1 or 2 pieces)
//       to a random client, a photo order of one film (no advance) for a random client, a
//       receipt of 1 to 3 pieces of a random "L" card, a transfer of one piece of a random "T"
//       card, and a deposit of 10.00 to a random client; then prints "sold N refused N failed
//       N slowest_us N total_us N received N transferred N deposited N ordered N"; what failed
//       otherwise than by the stock goes to standard error.
//   clients_saletill URL USERID race
//       reads a goods code a line and sells one piece of it, answering "sold" or "refused TEXT";
//       ends at the end of input.

#include "clients/photoorder.h"
#include "clients/sale.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "warehouse/waybill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QStringList>

#include <iostream>
#include <random>
#include <string>

using namespace kadrix;

namespace {

SaleInput saleOf(const QString &kart, int kodkl, int kol)
{
    SaleInput in;
    in.kodkl = kodkl;
    in.kart = kart;
    in.kol = kol;
    in.kbonus = 1;
    in.oplata = true;
    return in;
}

Waybill waybillOf(WaybillKind kind, const QString &kart, int kol)
{
    const SessionState &s = SessionState::current();
    Waybill w;
    w.kind = kind;
    w.number = QString("T%1").arg(s.UserId);
    w.counterpart = kind == WaybillKind::Transfer ? "Точка 1" : "Поставщик";
    WaybillLine line;
    line.kart = kart;
    line.koper = WaybillKoper(kind);
    line.kol = kol;
    line.cena = 100;
    line.data = QDate::currentDate();
    line.time = QTime::currentTime();
    line.userid = s.UserId;
    line.kfil = s.Kodfil;
    w.lines << line;
    return w;
}

// The operator types a deposit into the client list: read, edited, posted; when another
// workstation changed the row first, the edit is refused and typed again on the row as it is.
void deposit(Table &klient, int kodkl, double amount)
{
    for (int attempt = 0;; ++attempt) {
        if (!klient.locate("Kodkl", kodkl))
            throw Error(QString("no client %1").arg(kodkl));
        klient.edit();
        Field *predopl = klient.fieldByName("Predopl");
        predopl->setAsFloat(predopl->asFloat() + amount);
        try {
            klient.post();
            return;
        } catch (const RowChanged &) {
            if (attempt > 50)
                throw;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::cerr << "usage: clients_saletill URL USERID (SALES SEED | race)" << std::endl;
        return 2;
    }
    try {
        Database::open(args[1]);
        SessionState &s = SessionState::current();
        s.UserId = args[2].toInt();
        s.LoginName = QString("till%1").arg(s.UserId);
        s.UserType = "U";
        s.Kodfil = 1;
        s.signedIn = true;

        if (args[3] == "race") {
            std::string line;
            while (std::getline(std::cin, line)) {
                try {
                    RecordSale(saleOf(QString::fromStdString(line), 1, 1));
                    std::cout << "sold" << std::endl;
                } catch (const Error &e) {
                    std::cout << "refused " << e.message().toStdString() << std::endl;
                }
            }
            return 0;
        }

        QStringList cards, transferred;
        QSqlQuery q = Database::exec("SELECT Kart FROM sklad ORDER BY Kart");
        while (q.next())
            (q.value(0).toString().startsWith('T') ? transferred : cards) << q.value(0).toString();
        q.finish();
        Table klient("klient.DB");
        klient.open();
        const int clients = Database::scalar("SELECT COUNT(*) FROM klient").toInt();
        if (cards.isEmpty() || clients == 0)
            throw Error("no goods or no clients in the shop");

        const int sales = args[3].toInt();
        std::mt19937 rng(args.value(4).toUInt());
        int sold = 0, refused = 0, failed = 0, received = 0, moved = 0, deposited = 0, ordered = 0;
        qint64 slowest = 0;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < sales; ++i) {
            const int kind = int(rng() % 10);
            const QString kart = cards[int(rng() % cards.size())];
            const int kodkl = 1 + int(rng() % clients);
            const int kol = 1 + int(rng() % 2);
            QElapsedTimer one;
            one.start();
            try {
                if (kind == 7) {
                    ConfirmWaybill(waybillOf(WaybillKind::Receipt, kart, kol + int(rng() % 2)));
                    ++received;
                } else if (kind == 8 && !transferred.isEmpty()) {
                    ConfirmWaybill(waybillOf(WaybillKind::Transfer,
                                             transferred[int(rng() % transferred.size())], 1));
                    ++moved;
                } else if (kind == 9) {
                    deposit(klient, kodkl, 10);
                    ++deposited;
                } else if (kind == 6) {
                    NewPhotoOrder order;
                    order.kodkl = kodkl;
                    order.kolfilm = 1;
                    order.data = QDate::currentDate();
                    order.time = QTime::currentTime();
                    SavePhotoOrder(order);
                    ++ordered;
                } else {
                    RecordSale(saleOf(kart, kodkl, kol));
                    ++sold;
                }
            } catch (const Error &e) {
                if (e.message() == SaleText::StockExceeded) {
                    ++refused;
                } else {
                    ++failed;
                    std::cerr << "operation " << i << " (" << kind << ") of " << kart.toStdString()
                              << ": " << e.message().toStdString() << std::endl;
                }
            }
            slowest = std::max(slowest, one.nsecsElapsed() / 1000);
        }
        std::cout << "sold " << sold << " refused " << refused << " failed " << failed
                  << " slowest_us " << slowest << " total_us " << total.nsecsElapsed() / 1000
                  << " received " << received << " transferred " << moved << " deposited "
                  << deposited << " ordered " << ordered << std::endl;
        Database::close();
    } catch (const Error &e) {
        std::cerr << "till: " << e.message().toStdString() << std::endl;
        return 1;
    }
    return 0;
}
