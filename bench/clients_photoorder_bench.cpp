// The photo order screens on a small shop (1 000 clients, 10 000 photo orders) and on a shop
// grown for years (100 000 clients, 1 000 000 orders): opening "Заказ печати" from the
// workspace, saving an order there, opening "Печать фотографий" on an order and saving it
// (with the confirmation answered and the gifts screen that follows opened and closed). The
// workspace is shown with its three tables open, as in the program; each case includes
// re-reading the workspace's tables after the save. Compare the two sizes of each case.
//
// The shops are the workspace benchmark's demo shops (clients-<N>.sqlite), copied once to
// photoorder-<N>.sqlite in $KADRIX_BENCH_DIR (default /tmp/kadrix-bench), since these cases
// write to them.

#include "clients/photoorder.h"
#include "clients/tfmfoto.h"
#include "clients/tfmklient.h"
#include "clients/tfmpres.h"
#include "clients/tfmzakfoto.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/sessionstate.h"
#include "core/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

void openShop(int clients)
{
    const QString path = QString("%1/photoorder-%2.sqlite").arg(benchDir()).arg(clients);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        const QString shared = QString("%1/clients-%2.sqlite").arg(benchDir()).arg(clients);
        if (!QFileInfo::exists(shared) || !QFile::copy(shared, path)) {
            Database::create(path, "admin", "bench");
            DemoSizes sizes;
            sizes.clients = clients;
            sizes.orders = clients * 10;
            sizes.sales = clients * 10;
            sizes.movements = clients * 2;
            fillDemo(sizes);
            Database::close();
        }
    }
    Database::open(path);
}

// Answers what the printing screen asks: Yes to "Вы уверены?", and closes the gifts screen
// right after it has filled its list.
class Answerer : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            QTimer::singleShot(0, box, [box] {
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            });
        } else if (watched->objectName() == "TfmPres") {
            auto *w = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, w, [w] { w->close(); });
        }
        return false;
    }
};

// The screens of one run, over one shop.
struct Screens
{
    std::unique_ptr<TfmKlient> klient;
    std::unique_ptr<TfmzakFoto> zakFoto;
    std::unique_ptr<Tfmfoto> foto;
    std::unique_ptr<TfmPres> pres;
    int clients = 0;

    void get(int size)
    {
        if (klient && clients == size)
            return;
        pres.reset();
        foto.reset();
        zakFoto.reset();
        klient.reset();
        openShop(size);
        klient = std::make_unique<TfmKlient>();
        klient->resize(1280, 900);
        zakFoto = std::make_unique<TfmzakFoto>();
        foto = std::make_unique<Tfmfoto>();
        pres = std::make_unique<TfmPres>();
        klient->show(); // the workspace with its tables open
        QApplication::processEvents();
        // The operator works for a client in the middle of the list, not at its top.
        klient->TKlient()->setRecNo(klient->TKlient()->recordCount() / 2);
        QApplication::processEvents();
        clients = size;
    }
};
Screens screens;

QPushButton *button1(QWidget *w)
{
    auto *b = w->findChild<QPushButton *>("Button1");
    if (!b)
        qFatal("no Button1");
    return b;
}

// Takes one order in through the screen: the workspace's photo list is then on it.
void takeOrder(int films)
{
    screens.zakFoto->show();
    QApplication::processEvents();
    screens.klient->TFoto()->fieldByName("Kolfilm")->setAsInteger(films);
    button1(screens.zakFoto.get())->click();
    QApplication::processEvents();
}

void BM_OpenOrderScreen(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    for (auto _ : state) {
        screens.zakFoto->show();
        QApplication::processEvents();
        state.PauseTiming();
        screens.zakFoto->done(0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    memory(state);
}

void BM_SaveOrder(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        screens.zakFoto->show();
        QApplication::processEvents();
        screens.klient->TFoto()->fieldByName("Kolfilm")->setAsInteger(2);
        state.ResumeTiming();
        button1(screens.zakFoto.get())->click(); // saves, re-reads the workspace, closes
        QApplication::processEvents();
    }
    memory(state);
}

void BM_OpenPrintingScreen(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    takeOrder(1);
    for (auto _ : state) {
        screens.foto->show();
        QApplication::processEvents();
        state.PauseTiming();
        screens.foto->done(0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    memory(state);
}

void BM_SavePrinting(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    takeOrder(1);
    const int ko = screens.klient->TFoto()->fieldByName("Ko")->asInteger();
    int prints = 10;
    for (auto _ : state) {
        state.PauseTiming();
        Table *foto = screens.klient->TFoto();
        if (foto->fieldByName("Ko")->asInteger() != ko)
            foto->locate("Ko", ko);
        screens.foto->show();
        QApplication::processEvents();
        foto->fieldByName("F10x15")->setAsInteger(++prints % 200);
        foto->fieldByName("Pasp")->setAsInteger(prints % 3);
        state.ResumeTiming();
        // Asks, completes the order, re-reads the workspace, opens the gifts screen, closes.
        button1(screens.foto.get())->click();
        QApplication::processEvents();
    }
    memory(state);
}

// The two operations alone, without the screens and the workspace re-reading its lists: what
// the save itself costs on each shop.
void BM_SavePhotoOrderOperation(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    NewPhotoOrder order;
    order.kodkl = screens.klient->TKlient()->fieldByName("Kodkl")->asInteger();
    order.kolfilm = 1;
    order.kodtarif = 3;
    order.data = Clock::today();
    order.time = Clock::time();
    for (auto _ : state)
        benchmark::DoNotOptimize(SavePhotoOrder(order));
    memory(state);
}

void BM_CompletePhotoOrderOperation(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    NewPhotoOrder taken;
    taken.kodkl = screens.klient->TKlient()->fieldByName("Kodkl")->asInteger();
    taken.kolfilm = 1;
    taken.kodtarif = 3;
    PhotoOrderCompletion order;
    order.ko = SavePhotoOrder(taken);
    order.kodkl = taken.kodkl;
    order.kolfilm = 1;
    order.kodtarif = 3;
    order.previousKodtarif = 3;
    order.today = Clock::today();
    order.now = Clock::time();
    order.userId = 1;
    order.kfil = 1;
    int prints = 0;
    for (auto _ : state) {
        order.previous = order.prints;
        order.prints.f10x15 = ++prints;
        order.prints.pasp = prints;
        benchmark::DoNotOptimize(CompletePhotoOrder(order));
    }
    memory(state);
}

} // namespace

#define SIZES ->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OpenOrderScreen) SIZES;
BENCHMARK(BM_SaveOrder) SIZES;
BENCHMARK(BM_OpenPrintingScreen) SIZES;
BENCHMARK(BM_SavePrinting) SIZES;
BENCHMARK(BM_SavePhotoOrderOperation) SIZES;
BENCHMARK(BM_CompletePhotoOrderOperation) SIZES;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Answerer answerer;
    app.installEventFilter(&answerer);
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    SessionState &session = SessionState::current();
    session.LoginName = "admin";
    session.UserType = "A";
    session.UserId = 1;
    session.Kodfil = 1;
    session.SignInDate = shortDateText(Clock::today());
    session.signedIn = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    screens.pres.reset();
    screens.foto.reset();
    screens.zakFoto.reset();
    screens.klient.reset();
    Database::close();
    return 0;
}
