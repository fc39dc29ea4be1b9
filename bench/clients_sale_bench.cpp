// The goods sale and its return on a shop of 100 goods cards and 10 000 sales (1 000 clients)
// and on one of 10 000 cards, 1 000 000 sales and 1 000 000 waybill lines (100 000 clients):
// opening "Продажа товара" from the workspace, typing a goods code prefix letter by letter in
// its code list, saving a sale (answering "Вы уверены?"), and returning a paid sale from the
// workspace's menu (its message and its return waybill preview included). Compare the two sizes
// of each case.
//
// The shops are made by fillDemo() once and kept in $KADRIX_BENCH_DIR (default
// /tmp/kadrix-bench) as sale-<N>.sqlite. Saving and returning write to them: every run adds
// its sales and returns, as a shop's day would.

#include "clients/tfmklient.h"
#include "clients/tfmprodaza.h"
#include "clients/tnakladnavozv.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/demodata.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/dblookupcombobox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kadrix;
using namespace kadrix::bench;

namespace {

// size: the goods cards (one per hundred waybill lines); sales a hundred per card.
void openShop(int cards)
{
    const QString path = QString("%1/sale-%2.sqlite").arg(benchDir()).arg(cards);
    if (Database::isOpen() && Database::path() == path)
        return;
    Database::close();
    if (!QFileInfo::exists(path)) {
        Database::create(path, "admin", "bench");
        DemoSizes sizes;
        sizes.clients = cards * 10;
        sizes.orders = cards * 10;
        sizes.sales = cards * 100;
        sizes.movements = cards * 100;
        fillDemo(sizes);
        Database::close();
    }
    Database::open(path);
}

// The screens as the program creates them: the workspace, the return waybill, the sale screen
// (which brings the workspace its settlement commands).
struct Screens
{
    std::unique_ptr<TfmKlient> klient;
    std::unique_ptr<TNakladnaVozv> waybill;
    std::unique_ptr<TfmProdaza> prodaza;
    int size = 0;

    void get(int cards)
    {
        if (klient && size == cards)
            return;
        prodaza.reset();
        waybill.reset();
        klient.reset();
        openShop(cards);
        klient = std::make_unique<TfmKlient>();
        waybill = std::make_unique<TNakladnaVozv>();
        waybill->setObjectName("TNakladnaVozv");
        prodaza = std::make_unique<TfmProdaza>();
        klient->resize(1280, 900);
        klient->show();
        QApplication::processEvents();
        // The operator serves a client from the middle of the list.
        klient->TKlient()->setRecNo(klient->TKlient()->recordCount() / 2);
        size = cards;
    }
};
Screens screens;

// Answers every modal window the way the operator does: Yes (or OK) to a message box, and
// closes the waybill preview.
struct Answerer
{
    QTimer timer;
    Answerer()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [] {
            QWidget *m = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(m)) {
                QAbstractButton *b = box->button(QMessageBox::Yes);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                if (b)
                    b->click();
            } else if (m && m->objectName() == "ReportPreview") {
                m->close();
            }
        });
    }
};

void paint(QWidget *w)
{
    w->repaint();
}

void keys(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void BM_OpenSale(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    TfmProdaza *s = screens.prodaza.get();
    for (auto _ : state) {
        s->show(); // appends the sale row with the client's defaults
        paint(s);
        state.PauseTiming();
        s->done(QDialog::Rejected);
        state.ResumeTiming();
    }
    memory(state);
}

void BM_TypeCodePrefix(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    TfmProdaza *s = screens.prodaza.get();
    s->show();
    // Code prefixes spread over the list.
    QStringList prefixes;
    Table *codes = s->TSkladKart();
    const int n = codes->recordCount();
    for (int k = 1; k <= 5; ++k) {
        codes->setRecNo(n * k / 6);
        prefixes << codes->fieldByName("Kart")->asString().left(4).toLower();
    }
    auto *combo = s->findChild<DBLookupComboBox *>("ComboKart");
    combo->setFocus();
    int i = 0;
    for (auto _ : state) {
        const QString prefix = prefixes[i++ % prefixes.size()];
        keys(combo, prefix);
        paint(s);
        state.PauseTiming();
        combo->clearFocus(); // a new search starts with the next letters
        combo->setFocus();
        state.ResumeTiming();
    }
    s->done(QDialog::Rejected);
    memory(state);
}

QStringList wellStocked()
{
    QSqlQuery q = Database::exec("SELECT Kart FROM sklad WHERE Kol > 1000 AND Kart NOT LIKE '0/%' "
                                 "ORDER BY Kol DESC LIMIT 20");
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    if (out.isEmpty()) {
        Database::exec("UPDATE sklad SET Kol = Kol + 100000, Summa = (Kol + 100000) * Cena_pro "
                       "WHERE Kart IN (SELECT Kart FROM sklad WHERE Kart NOT LIKE '0/%' "
                       "ORDER BY Kart LIMIT 20)");
        return wellStocked();
    }
    return out;
}

void BM_SaveSale(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    TfmProdaza *s = screens.prodaza.get();
    const QStringList cards = wellStocked();
    auto *combo = s->findChild<DBLookupComboBox *>("ComboKart");
    auto *save = s->findChild<QPushButton *>("Button1");
    Answerer answerer;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s->show();
        combo->setKeyValue(cards[i++ % cards.size()]);
        answerer.timer.start();
        state.ResumeTiming();
        save->click(); // "Вы уверены?" answered Yes; the screen closes
        paint(screens.klient.get());
        state.PauseTiming();
        answerer.timer.stop();
        if (s->isVisible())
            qFatal("the sale was not saved");
        state.ResumeTiming();
    }
    memory(state);
}

void BM_ReturnSale(benchmark::State &state)
{
    screens.get(int(state.range(0)));
    TfmKlient *w = screens.klient.get();
    // Paid sales not yet returned whose goods cards exist, latest first.
    QSqlQuery q = Database::exec(
        "SELECT Ko FROM prosklad p WHERE Oplata = 1 AND (Back IS NULL OR Back = 0) AND "
        "EXISTS (SELECT 1 FROM sklad s WHERE s.Kart = p.Kart) ORDER BY Ko DESC LIMIT 2000");
    QVector<int> sales;
    while (q.next())
        sales << q.value(0).toInt();
    QAction *back = w->findChild<QAction *>("PPVozvrat");
    Answerer answerer;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (i >= sales.size())
            qFatal("no paid sale left to return");
        if (!w->TProd()->locate("Ko", sales[i++]))
            qFatal("sale not found");
        answerer.timer.start();
        state.ResumeTiming();
        back->trigger(); // "Вы уверены?", "Товар возвращён!!!", the waybill preview
        paint(w);
        state.PauseTiming();
        answerer.timer.stop();
        if (!w->TProd()->fieldByName("Back")->asBoolean())
            qFatal("the sale was not returned");
        state.ResumeTiming();
    }
    memory(state);
}

} // namespace

#define SIZES ->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_OpenSale) SIZES;
BENCHMARK(BM_TypeCodePrefix) SIZES;
BENCHMARK(BM_SaveSale) SIZES;
BENCHMARK(BM_ReturnSale) SIZES;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    screens.prodaza.reset();
    screens.waybill.reset();
    screens.klient.reset();
    Database::close();
    return 0;
}
