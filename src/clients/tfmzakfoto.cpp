#include "tfmzakfoto.h"

#include "clients/counterprint.h"
#include "clients/photoorder.h"
#include "clients/tfmklient.h"
#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/datacontrols.h"
#include "ui/dbcheckbox.h"
#include "ui/dbedit.h"
#include "ui/dblookupcombobox.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const WrongDate =
    "Системная дата не совпадает с текущей!!!\r\nПри следующей попытке вы будете "
    "ЗАБЛОКИРОВАНЫ!!!\r\nВыставьте верную дату и перегрузите программу!!!";
const char *const NoTariff = "Не выбран тариф оплаты !!!";

int intOf(Table *t, const char *field)
{
    return t->fieldByName(field)->asInteger();
}

} // namespace

TfmzakFoto::TfmzakFoto(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmzakFoto");
    setWindowTitle("Заказ печати");

    m_tTypekl = new Table("typekl.db", this);
    m_tTypekl->setObjectName("TTypekl");
    m_tTarif = new Table("ttfoto.db", this);
    m_tTarif->setObjectName("TTarif");
    m_tBonus = new Table("bonus.DB", this);
    m_tBonus->setObjectName("TBonus");
    // The order's client by name: one row, where a list of every client would be searched
    // through to show one name.
    m_qKlient = new Query("select Kodkl, Klname from klient where kodkl = :kodkl", this);
    m_qKlient->setObjectName("QKlient");

    auto *heading = new QLabel("Печать фотографий(заказ)", this);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignCenter);
    m_label8 = new QLabel(this);
    m_label8->setObjectName("Label8");
    QPalette red = m_label8->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_label8->setPalette(red);

    auto edit = [this](const char *name) {
        auto *e = new DBEdit(this);
        e->setObjectName(name);
        return e;
    };
    auto combo = [this](const char *name, Dataset *list, const char *key, const char *shown) {
        auto *c = new DBLookupComboBox(this);
        c->setObjectName(name);
        c->setListSource(list);
        c->setKeyField(key);
        c->setListField(shown);
        return c;
    };
    auto check = [this](const char *name, const char *caption) {
        auto *c = new DBCheckBox(caption, this);
        c->setObjectName(name);
        return c;
    };

    m_comboKlient = combo("ComboKlient", m_qKlient, "Kodkl", "Klname");
    m_comboKlient->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    // The order is taken for the workspace's client; another client is chosen there.
    m_comboKlient->setDataReadOnly(true);
    m_dbEdit1 = edit("DBEdit1");
    m_comboFoto = combo("ComboFoto", m_tTarif, "Kodtarif", "Ntarif");
    m_dbEdit5 = edit("DBEdit5");
    m_dbEdit6 = edit("DBEdit6");
    m_dbEdit7 = edit("DBEdit7");
    m_dbEdit8 = edit("DBEdit8");
    m_dbEdit9 = edit("DBEdit9");
    for (DBEdit *e : {m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9})
        e->setEnabled(false);
    m_dbEdit10 = edit("DBEdit10");
    m_dbEdit10->setDisplayFormat(MoneyMask); // the prepayment as money; the amount to pay "###0.00"
    m_comboBonus = combo("ComboBonus", m_tBonus, "Kbonus", "Nbonus");
    m_comboBonus->setEnabled(false);
    m_checkFree = check("CheckFree", "Бесплатно");
    m_checkBeznal = check("CheckBeznal", "Безналичный расчёт");
    m_checkRealis = check("CheckRealis", "На реализацию");
    m_checkOplata = check("CheckOplata", "Оплачено");
    m_checkOplata->setEnabled(false);
    m_dbEdit4 = edit("DBEdit4");
    m_dbEdit4->setDisplayFormat("###0.00");
    m_dbEdit4->setDataReadOnly(true);
    m_dbEdit4->setEnabled(false);
    m_dbEdit2 = edit("DBEdit2");
    m_dbEdit2->setDataReadOnly(true);
    m_dbEdit3 = edit("DBEdit3");
    m_dbEdit3->setDataReadOnly(true);
    m_dbEdit11 = edit("DBEdit11");
    m_dbEdit11->setDataReadOnly(true);
    QPalette redBold = m_dbEdit11->palette();
    redBold.setColor(QPalette::Text, Qt::red);
    m_dbEdit11->setPalette(redBold);
    QFont bold = m_dbEdit11->font();
    bold.setBold(true);
    m_dbEdit11->setFont(bold);

    m_button1 = new QPushButton("Записать", this);
    m_button1->setObjectName("Button1");
    m_button1->setAutoDefault(false);
    m_bitBtn2 = new QPushButton("Cancel", this);
    m_bitBtn2->setObjectName("BitBtn2");
    m_bitBtn2->setAutoDefault(false);

    auto *grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *w, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(w, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow("Клиент", m_comboKlient);
    addRow("Количество плёнок", m_dbEdit1, m_dbEdit11);
    grid->addWidget(new QLabel("плёнок", this), row - 1, 3);
    addRow("Тариф оплаты", m_comboFoto);
    addRow("9x13", m_dbEdit5);
    addRow("10x15", m_dbEdit6);
    addRow("13x18", m_dbEdit7);
    addRow("15x20", m_dbEdit8);
    addRow("на паспорт", m_dbEdit9);
    addRow("Аванс", m_dbEdit10);
    addRow("Скидка", m_comboBonus);
    addRow("Сумма к оплате", m_dbEdit4);
    addRow("Дата", m_dbEdit2);
    addRow("Время", m_dbEdit3);
    auto *flags = new QVBoxLayout;
    for (QWidget *w :
         {static_cast<QWidget *>(m_checkFree), static_cast<QWidget *>(m_checkBeznal),
          static_cast<QWidget *>(m_checkRealis), static_cast<QWidget *>(m_checkOplata)})
        flags->addWidget(w, 0, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    buttons->addWidget(m_bitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label8);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addLayout(flags);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The tab order: films, tariff, advance, flags, then the buttons.
    setTabOrder(m_dbEdit1, m_comboFoto);
    setTabOrder(m_comboFoto, m_dbEdit10);
    setTabOrder(m_dbEdit10, m_checkFree);
    setTabOrder(m_checkFree, m_checkBeznal);
    setTabOrder(m_checkBeznal, m_checkRealis);
    setTabOrder(m_checkRealis, m_button1);
    setTabOrder(m_button1, m_bitBtn2);

    connect(m_dbEdit1, &DBEdit::exited, this, &TfmzakFoto::DBEdit1Exit);
    // The amount follows every input it is made of: the advance and the tariff too.
    connect(m_dbEdit10, &DBEdit::exited, this, &TfmzakFoto::price);
    connect(m_comboFoto, &DBLookupComboBox::selected, this, &TfmzakFoto::price);
    connect(m_button1, &QPushButton::clicked, this, &TfmzakFoto::Button1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &TfmzakFoto::BitBtn2Click);
}

TfmzakFoto::~TfmzakFoto() = default;

Table *TfmzakFoto::orders() const
{
    TfmKlient *w = TfmKlient::workspace();
    return w ? w->TFoto() : nullptr;
}

Table *TfmzakFoto::clients() const
{
    TfmKlient *w = TfmKlient::workspace();
    return w ? w->TKlient() : nullptr;
}

void TfmzakFoto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmzakFoto::FormActivate()
{
    Table *foto = orders();
    Table *klient = clients();
    const bool ready = guarded(
        [&] {
            if (!foto || !klient || !foto->isOpen() || !klient->isOpen())
                throw Error("Список клиентов не открыт.");
            if (klient->isEmpty())
                throw Error("Не выбран клиент.");
            m_tTypekl->open();
            m_tTarif->open();
            m_tBonus->open();

            // The new order must show in the list whatever was filtered; the client stays.
            const QVariant kodkl = klient->fieldByName("Kodkl")->value();
            if (foto->filtered()) {
                foto->setFiltered(false);
                if (klient->fieldByName("Kodkl")->value() != kodkl)
                    klient->locate("Kodkl", kodkl);
            }

            m_qKlient->close();
            m_qKlient->setParam("kodkl", kodkl);
            m_qKlient->open();

            foto->append();
            foto->fieldByName("Kodkl")->setValue(kodkl);
            foto->fieldByName("Kbonus")->setAsInteger(1);
            for (const char *flag : {"Free", "Beznal", "Realis", "Oplata"})
                foto->fieldByName(flag)->setAsBoolean(false);
            foto->fieldByName("Data")->setAsDate(Clock::today());
            foto->fieldByName("Time")->setAsTime(Clock::time());
            foto->fieldByName("Kolfilm")->setAsInteger(0);
            for (const char *kind : {"F9x13", "F10x15", "F13x18", "F15x22", "Pasp"})
                foto->fieldByName(kind)->setAsInteger(0);
            Field *predopl = klient->fieldByName("Predopl");
            foto->fieldByName("Avans")->setAsFloat(predopl->isNull() ? 0 : predopl->asFloat());
            foto->fieldByName("Cena")->setAsFloat(0);
            foto->fieldByName("Kolkadr")->setAsInteger(0);

            const QString type = klient->fieldByName("kltype")->asString();
            if (!type.isEmpty() &&
                m_tTypekl->locate("Kltype", type,
                                  LocateOption::CaseInsensitive | LocateOption::PartialKey))
                foto->fieldByName("Kodtarif")
                    ->setValue(m_tTypekl->fieldByName("Kodtarif")->value());
        },
        this);

    m_comboKlient->setDataset(foto);
    m_comboKlient->setDataField("Kodkl");
    m_dbEdit1->setDataset(foto);
    m_dbEdit1->setDataField("Kolfilm");
    m_comboFoto->setDataset(foto);
    m_comboFoto->setDataField("Kodtarif");
    const char *kinds[] = {"F9x13", "F10x15", "F13x18", "F15x22", "Pasp"};
    DBEdit *counts[] = {m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9};
    for (int i = 0; i < 5; ++i) {
        counts[i]->setDataset(foto);
        counts[i]->setDataField(kinds[i]);
    }
    m_dbEdit10->setDataset(foto);
    m_dbEdit10->setDataField("Avans");
    m_comboBonus->setDataset(foto);
    m_comboBonus->setDataField("Kbonus");
    const std::pair<DBCheckBox *, const char *> flags[] = {{m_checkFree, "Free"},
                                                           {m_checkBeznal, "Beznal"},
                                                           {m_checkRealis, "Realis"},
                                                           {m_checkOplata, "Oplata"}};
    for (const auto &[box, name] : flags) {
        box->setDataset(foto);
        box->setDataField(name);
    }
    m_dbEdit4->setDataset(foto);
    m_dbEdit4->setDataField("Cena");
    m_dbEdit2->setDataset(foto);
    m_dbEdit2->setDataField("Data");
    m_dbEdit3->setDataset(foto);
    m_dbEdit3->setDataField("Time");
    m_dbEdit11->setDataset(klient);
    m_dbEdit11->setDataField("Free_films");

    m_button1->setEnabled(ready);
    m_dbEdit1->setFocus();
}

void TfmzakFoto::price()
{
    Table *foto = orders();
    Table *klient = clients();
    if (!foto || !klient || !foto->isEditing())
        return;
    guarded(
        [&] {
            const std::optional<PhotoTariff> tariff =
                PhotoTariffOf(foto->fieldByName("Kodtarif")->value());
            const double procent = DiscountOf(foto->fieldByName("Kbonus")->value());
            const int films = FilmsToCharge(intOf(klient, "Free_films"), intOf(foto, "Kolfilm"));
            const PrintCounts prints{intOf(foto, "F9x13"), intOf(foto, "F10x15"),
                                     intOf(foto, "F13x18"), intOf(foto, "F15x22"),
                                     intOf(foto, "Pasp")};
            foto->fieldByName("Cena")->setAsFloat(
                PhotoOrderPrice(tariff.value_or(PhotoTariff{}), procent, prints, films,
                                foto->fieldByName("Avans")->asFloat()));
        },
        this);
}

void TfmzakFoto::DBEdit1Exit()
{
    price();
}

void TfmzakFoto::Button1Click()
{
    Table *foto = orders();
    Table *klient = clients();
    if (!foto || !klient || !foto->isOpen() || foto->state() != Dataset::State::Insert)
        return;
    // Whatever field still has the focus, what it holds is taken and the order priced from
    // its inputs as they stand now: the amount stored is never one of an older advance or
    // tariff.
    if (!DataControls::updateRecord(foto))
        return; // the engine's message is shown; the text waits for a correction
    price();

    if (shortDateText(Clock::today()) != SessionState::current().SignInDate) {
        Messages::error(WrongDate, this);
        return;
    }

    NewPhotoOrder order;
    const bool gathered = guarded(
        [&] {
            order.kodkl = intOf(foto, "Kodkl");
            order.kolfilm = intOf(foto, "Kolfilm");
            order.kodtarif = foto->fieldByName("Kodtarif")->value();
            order.kbonus = intOf(foto, "Kbonus");
            order.free = foto->fieldByName("Free")->asBoolean();
            order.beznal = foto->fieldByName("Beznal")->asBoolean();
            order.realis = foto->fieldByName("Realis")->asBoolean();
            order.data = foto->fieldByName("Data")->asDate();
            order.time = foto->fieldByName("Time")->asTime();
            order.avans = foto->fieldByName("Avans")->asFloat();
            order.cena = foto->fieldByName("Cena")->asFloat();
        },
        this);
    if (!gathered)
        return;
    const QString problem = PhotoOrderInputProblem(order.kolfilm, {}, order.avans);
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return;
    }
    if (!order.kodtarif.isValid() || order.kodtarif.isNull() || !PhotoTariffOf(order.kodtarif)) {
        Messages::warning(NoTariff, this);
        return;
    }

    int ko = 0;
    if (!guarded([&] { ko = SavePhotoOrder(order); }, this))
        return; // nothing stored; the row keeps what was typed

    // Stored: the workspace shows the stored order instead of the row being inserted. The
    // table objects read what changed when they are next read (a re-read of the whole list
    // would count a million rows to find the current one again); the lists are repainted.
    unbind(); // the screen's lists need not follow the workspace's rows any more
    guarded(
        [&] {
            // The list is told once, on the new order: it need not find the row it left.
            foto->disableControls();
            try {
                foto->cancel();
                foto->last();
                if (foto->fieldByName("Ko")->asInteger() != ko)
                    foto->locate("Ko", ko);
            } catch (...) {
                foto->enableControls();
                throw;
            }
            foto->enableControls();
        },
        this);
    if (TfmKlient *w = TfmKlient::workspace())
        w->update();
    // The order is stored: its ticket goes with the films.
    CounterPrint::offerKvit(ko, this);
    accept();
}

void TfmzakFoto::dropRow()
{
    Table *foto = orders();
    if (foto && foto->isOpen() && foto->isEditing())
        guarded([&] { foto->cancel(); }, this);
}

void TfmzakFoto::BitBtn2Click()
{
    reject();
}

void TfmzakFoto::unbind()
{
    for (DBEdit *e : {m_dbEdit1, m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9, m_dbEdit10,
                      m_dbEdit4, m_dbEdit2, m_dbEdit3, m_dbEdit11})
        e->setDataset(nullptr);
    for (DBLookupComboBox *c : {m_comboKlient, m_comboFoto, m_comboBonus})
        c->setDataset(nullptr);
    for (DBCheckBox *c : {m_checkFree, m_checkBeznal, m_checkRealis, m_checkOplata})
        c->setDataset(nullptr);
}

void TfmzakFoto::done(int result)
{
    dropRow();
    m_label8->clear();
    unbind();
    guarded(
        [&] {
            for (Table *t : {m_tTypekl, m_tTarif, m_tBonus})
                t->close();
            m_qKlient->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
