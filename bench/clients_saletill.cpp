// One till of the load test (clients_saleload_bench): a program process of its own on the
// shop's server, selling through the real sale operation (RecordSale), as a workstation does.
//
//   clients_saletill URL USERID SALES SEED
//       sells SALES times a random card of the shop (1 or 2 pieces) to a random client, then
//       prints "sold N refused N failed N slowest_us N total_us N"; what failed otherwise than
//       by the stock goes to standard error.
//   clients_saletill URL USERID race
//       reads a goods code a line and sells one piece of it, answering "sold" or "refused TEXT";
//       ends at the end of input.

#include "clients/sale.h"
#include "core/database.h"
#include "core/error.h"
#include "core/sessionstate.h"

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

        QStringList cards;
        QSqlQuery q = Database::exec("SELECT Kart FROM sklad ORDER BY Kart");
        while (q.next())
            cards << q.value(0).toString();
        q.finish();
        const int clients = Database::scalar("SELECT COUNT(*) FROM klient").toInt();
        if (cards.isEmpty() || clients == 0)
            throw Error("no goods or no clients in the shop");

        const int sales = args[3].toInt();
        std::mt19937 rng(args.value(4).toUInt());
        int sold = 0, refused = 0, failed = 0;
        qint64 slowest = 0;
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < sales; ++i) {
            const QString kart = cards[int(rng() % cards.size())];
            const int kodkl = 1 + int(rng() % clients);
            const int kol = 1 + int(rng() % 2);
            QElapsedTimer one;
            one.start();
            try {
                RecordSale(saleOf(kart, kodkl, kol));
                ++sold;
            } catch (const Error &e) {
                if (e.message() == SaleText::StockExceeded) {
                    ++refused;
                } else {
                    ++failed;
                    std::cerr << "sale " << i << " of " << kart.toStdString() << ": "
                              << e.message().toStdString() << std::endl;
                }
            }
            slowest = std::max(slowest, one.nsecsElapsed() / 1000);
        }
        std::cout << "sold " << sold << " refused " << refused << " failed " << failed
                  << " slowest_us " << slowest << " total_us " << total.nsecsElapsed() / 1000
                  << std::endl;
        Database::close();
    } catch (const Error &e) {
        std::cerr << "till: " << e.message().toStdString() << std::endl;
        return 1;
    }
    return 0;
}
