// A small program of the engine alone, for the tests that run two processes on one database
// file. It reads one command a line on standard input and answers one line on standard output:
//
//   open PATH           opens the database and the photo orders table (hisfoto.DB)
//   add KO KODKL        appends an order through the table object
//   refresh             re-reads the table; answers "count N"
//   list                the orders' numbers in the table's order
//   edit KO CENA        starts an edit of the order and sets its price (not posted yet)
//   post                posts the edit; answers "ok" or "refused MESSAGE"
//   get KO              the order's price as the table object shows it
//   journal N           records N journal rows, each in an operation of its own
//   quit

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"

#include <QCoreApplication>
#include <QTextStream>

#include <iostream>
#include <memory>
#include <string>

using namespace kadrix;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<Table> orders;
    std::string input;
    auto answer = [](const QString &text) { std::cout << text.toStdString() << std::endl; };
    while (std::getline(std::cin, input)) {
        const QStringList words = QString::fromStdString(input).split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString &command = words[0];
        try {
            if (command == "open") {
                Database::open(words.value(1));
                orders = std::make_unique<Table>("hisfoto.DB");
                orders->open();
                answer("ok");
            } else if (command == "add") {
                orders->append();
                orders->fieldByName("Ko")->setAsInteger(words.value(1).toInt());
                orders->fieldByName("Kodkl")->setAsInteger(words.value(2).toInt());
                orders->fieldByName("Cena")->setAsFloat(1);
                orders->post();
                answer("ok");
            } else if (command == "refresh") {
                orders->refresh();
                answer(QString("count %1").arg(orders->recordCount()));
            } else if (command == "list") {
                QStringList numbers;
                for (orders->first(); !orders->eof(); orders->next())
                    numbers << orders->fieldByName("Ko")->asString();
                answer(numbers.join(','));
            } else if (command == "edit") {
                if (!orders->locate("Ko", words.value(1).toInt()))
                    throw Error("no such order");
                orders->edit();
                orders->fieldByName("Cena")->setAsFloat(words.value(2).toDouble());
                answer("ok");
            } else if (command == "post") {
                try {
                    orders->post();
                    answer("ok");
                } catch (const RowChanged &e) {
                    answer("refused " + e.message());
                }
            } else if (command == "get") {
                if (!orders->locate("Ko", words.value(1).toInt()))
                    throw Error("no such order");
                answer(orders->fieldByName("Cena")->asString());
            } else if (command == "journal") {
                for (int i = 0, n = words.value(1).toInt(); i < n; ++i)
                    Journal::record(Journal::Client, {}, 1, QString("клиент %1").arg(i));
                answer("ok");
            } else if (command == "quit") {
                break;
            } else {
                answer("error unknown command");
            }
        } catch (const Error &e) {
            answer("error " + e.message());
        }
    }
    orders.reset();
    Database::close();
    return 0;
}
