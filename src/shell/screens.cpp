#include "screens.h"

#include "cash/tfmrasxk.h"
#include "cash/tfmrasxkass.h"
#include "cash/tfmshowkass.h"
#include "clients/taccount.h"
#include "clients/tfmacc_pro.h"
#include "clients/tfmbrak.h"
#include "clients/tfmdolg.h"
#include "clients/tfmfoto.h"
#include "clients/tfmklient.h"
#include "clients/tfmnklient.h"
#include "clients/tfmpres.h"
#include "clients/tfmprodaza.h"
#include "clients/tfmtk.h"
#include "clients/tfmzakfoto.h"
#include "clients/tnakladnavozv.h"
#include "exchange/tinputfile.h"
#include "exchange/toutputfile.h"
#include "reports/tfmdate.h"
#include "reports/tfmobzor.h"
#include "reports/tfmsvodrep.h"
#include "shell/taboutb.h"
#include "shell/tfmguide.h"
#include "shell/tfmjournal.h"
#include "shell/tformlogin.h"
#include "shell/ttopform.h"
#include "shell/tusersform.h"
#include "clients/clientslinks.h"
#include "exchange/exchangelinks.h"
#include "ui/screenlink.h"
#include "warehouse/warehouselinks.h"
#include "warehouse/tcenniki.h"
#include "warehouse/tfmdokprix.h"
#include "warehouse/tfminprix.h"
#include "warehouse/tfmnaklprix.h"
#include "warehouse/tfmnaklrasx.h"
#include "warehouse/tfmnprix.h"
#include "warehouse/tfmostdate.h"
#include "warehouse/tfmsklad.h"
#include "warehouse/tnakladna.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace kadrix {

namespace {

template <typename T> QWidget *make()
{
    return new T;
}

struct Created
{
    QString name;
    QPointer<QWidget> widget;
};

QVector<Created> &createdScreens()
{
    static QVector<Created> screens;
    return screens;
}

} // namespace

const QVector<Screens::Entry> &Screens::order()
{
    // The order of creation. The first, the sign-in screen, is the program's main window.
    // A screen joins the program when its entry gets a factory, make<TfmKlient> (with its
    // header included above); the main window enables its commands from then on.
    static const QVector<Entry> entries = {
        {"TFormLogin", make<TFormLogin>},
        {"TAboutB", make<TAboutB>},
        {"TUsersForm", make<TUsersForm>},
        {"TfmJournal", make<TfmJournal>},
        {"TfmSklad", make<TfmSklad>},
        {"TfmKlient", make<TfmKlient>},
        {"Tfmnprix", make<Tfmnprix>},
        {"TfmNKlient", make<TfmNKlient>},
        {"Tfmfoto", make<Tfmfoto>},
        {"TAccount", make<TAccount>},
        {"TfmGuide", make<TfmGuide>},
        {"TfmPres", make<TfmPres>},
        {"TfmdokPrix", make<TfmdokPrix>},
        {"TNakladna", make<TNakladna>},
        {"TCenniki", make<TCenniki>},
        {"TfmzakFoto", make<TfmzakFoto>},
        {"TfmProdaza", make<TfmProdaza>},
        {"TfmAcc_pro", make<TfmAcc_pro>},
        {"TNakladnaVozv", make<TNakladnaVozv>},
        {"TfmShowKass", make<TfmShowKass>},
        {"TfmRasxKass", make<TfmRasxKass>},
        {"Tfmrasxk", make<Tfmrasxk>},
        {"TfmProdIzm", nullptr},
        {"TfmBrak", make<TfmBrak>},
        {"TTopForm", make<TTopForm>},
        {"TSkladOst", nullptr},
        {"Tfotorep", nullptr},
        {"TProdRep", nullptr},
        {"TNeoplTovRep", nullptr},
        {"Tneoplfotorep", nullptr},
        {"TInputFile", make<TInputFile>},
        {"TfmInPrix", make<TfmInPrix>},
        {"TfmNaklPrix", make<TfmNaklPrix>},
        {"TOutputFile", make<TOutputFile>},
        {"TfmOstDate", make<TfmOstDate>},
        {"TfmNaklRasx", make<TfmNaklRasx>},
        {"TfmSvodRep", make<TfmSvodRep>},
        {"TProd1", nullptr},
        {"TProd2", nullptr},
        {"TProd3", nullptr},
        {"TProd4", nullptr},
        {"TProd5", nullptr},
        {"TProd6", nullptr},
        {"TProd7", nullptr},
        {"TPrint1", nullptr},
        {"TPrint2", nullptr},
        {"TPrint3", nullptr},
        {"TPrint4", nullptr},
        {"TPrint5", nullptr},
        {"TPrint6", nullptr},
        {"TfmDate", make<TfmDate>},
        {"Trasx_foto", nullptr},
        {"Tfoto_1000", nullptr},
        {"TfmDolg", make<TfmDolg>},
        {"Tfmtk", make<Tfmtk>},
        {"TfmObzor", make<TfmObzor>},
    };
    return entries;
}

namespace {

// What each subsystem opens of the others, bound to the screens' classes.
void bindLinks()
{
    WarehouseLinks::Import::bind<TInputFile>();
    WarehouseLinks::Export::bind<TOutputFile>();
    ExchangeLinks::Inflow::bind<TfmInPrix>();
    ClientsLinks::CashDesk::bind<TfmShowKass>();
    ClientsLinks::Expense::bind<TfmRasxKass>();
}

} // namespace

void Screens::createAll()
{
    if (!createdScreens().isEmpty())
        return;
    bindLinks();
    try {
        for (const Entry &entry : order()) {
            if (!entry.create)
                continue;
            QWidget *w = entry.create();
            w->setObjectName(QString::fromLatin1(entry.name));
            createdScreens().append({w->objectName(), w});
        }
    } catch (...) {
        destroyAll();
        throw;
    }
}

void Screens::destroyAll()
{
    QVector<Created> screens = std::exchange(createdScreens(), {});
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        delete it->widget.data();
}

QWidget *Screens::find(const QString &name)
{
    for (const Created &c : std::as_const(createdScreens()))
        if (c.name == name)
            return c.widget.data();
    return nullptr;
}

QStringList Screens::created()
{
    QStringList names;
    for (const Created &c : std::as_const(createdScreens()))
        names << c.name;
    return names;
}

int showModal(QWidget *screen)
{
    return ScreenLink::exec(screen);
}

} // namespace kadrix
