#include "tfmfoto.h"

#include "clients/tfmklient.h"
#include "clients/tfmpres.h"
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
#include "ui/screenlink.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const Sure = "Вы уверены?";
const char *const PaperMissing =
    "ВНИМАНИЕ!!! Код фотобумаги не найден\r\nОбратитесь к администратору!";
const char *const NoTariff = "Не выбран тариф оплаты !!!";

const char *const Kinds[] = {"F9x13", "F10x15", "F13x18", "F15x22", "Pasp"};

QString giftWarning(int kolkadr)
{
    return QString("ВНИМАНИЕ!!! У клиента %1 фотографий.\r\nСчётчик будет сброшен в 0 !\r\n"
                   "НЕ ЗАБУДЬТЕ СДЕЛАТЬ ПОДАРОК !")
        .arg(kolkadr);
}

} // namespace

Tfmfoto::Tfmfoto(QWidget *parent) : QDialog(parent)
{
    setObjectName("Tfmfoto");
    setWindowTitle("Печать фотографий");

    m_tTarif = new Table("ttfoto.db", this);
    m_tTarif->setObjectName("TTarif");
    m_tBonus = new Table("bonus.DB", this);
    m_tBonus->setObjectName("TBonus");
    // The order's own client: its name for the client list and its free films. One row, where
    // a list of every client would be searched through to show one name.
    m_qKlient =
        new Query("select Kodkl, Klname, Free_films from klient where kodkl = :kodkl", this);
    m_qKlient->setObjectName("QKlient");
    m_tFree = new Table("freeware.db", this);
    m_tFree->setObjectName("TFree");

    auto *heading = new QLabel("Печать фотографий", this);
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
    m_comboKlient->setEnabled(false);
    m_dbEdit1 = edit("DBEdit1");
    m_dbEdit1->setEnabled(false);
    m_comboFoto = combo("ComboFoto", m_tTarif, "Kodtarif", "Ntarif");
    m_dbEdit5 = edit("DBEdit5");
    m_dbEdit6 = edit("DBEdit6");
    m_dbEdit7 = edit("DBEdit7");
    m_dbEdit8 = edit("DBEdit8");
    m_dbEdit9 = edit("DBEdit9");
    m_dbEdit10 = edit("DBEdit10");
    m_dbEdit10->setDisplayFormat(MoneyMask); // the prepayment as money; the amount to pay "###0.00"
    m_dbEdit10->setEnabled(false);
    m_comboBonus = combo("ComboBonus", m_tBonus, "Kbonus", "Nbonus");
    m_checkFree = check("CheckFree", "Бесплатно");
    m_checkBeznal = check("CheckBeznal", "Безналичный расчёт");
    m_checkRealis = check("CheckRealis", "На реализацию");
    m_checkOplata = check("CheckOplata", "Оплачено");
    m_dbEdit4 = edit("DBEdit4");
    m_dbEdit4->setDisplayFormat("###0.00");
    m_dbEdit4->setDataReadOnly(true);
    m_dbEdit2 = edit("DBEdit2");
    m_dbEdit2->setDataReadOnly(true);
    m_dbEdit3 = edit("DBEdit3");
    m_dbEdit3->setDataReadOnly(true);
    m_dbEdit11 = edit("DBEdit11");
    m_dbEdit11->setDataReadOnly(true);

    m_button1 = new QPushButton("Записать", this);
    m_button1->setObjectName("Button1");
    m_button1->setAutoDefault(false);
    m_button1->installEventFilter(this);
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

    setTabOrder(m_comboFoto, m_dbEdit5);
    setTabOrder(m_dbEdit5, m_dbEdit6);
    setTabOrder(m_dbEdit6, m_dbEdit7);
    setTabOrder(m_dbEdit7, m_dbEdit8);
    setTabOrder(m_dbEdit8, m_dbEdit9);
    setTabOrder(m_dbEdit9, m_comboBonus);
    setTabOrder(m_comboBonus, m_checkFree);
    setTabOrder(m_checkFree, m_checkBeznal);
    setTabOrder(m_checkBeznal, m_checkRealis);
    setTabOrder(m_checkRealis, m_checkOplata);
    setTabOrder(m_checkOplata, m_button1);
    setTabOrder(m_button1, m_bitBtn2);

    connect(m_comboFoto, &DBLookupComboBox::selected, this, &Tfmfoto::Reprice);
    connect(m_comboBonus, &DBLookupComboBox::selected, this, &Tfmfoto::Reprice);
    for (DBEdit *e : {m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9})
        connect(e, &DBEdit::exited, this, &Tfmfoto::Reprice);
    connect(m_button1, &QPushButton::clicked, this, &Tfmfoto::Button1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &Tfmfoto::BitBtn2Click);
}

Tfmfoto::~Tfmfoto() = default;

Table *Tfmfoto::orders() const
{
    TfmKlient *w = TfmKlient::workspace();
    return w ? w->TFoto() : nullptr;
}

void Tfmfoto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

bool Tfmfoto::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button1 && event->type() == QEvent::FocusIn)
        Reprice();
    return QDialog::eventFilter(watched, event);
}

PrintCounts Tfmfoto::counts() const
{
    Table *foto = orders();
    int v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = foto->fieldByName(Kinds[i])->asInteger();
    return {v[0], v[1], v[2], v[3], v[4]};
}

void Tfmfoto::FormActivate()
{
    Table *foto = orders();
    const bool ready = guarded(
        [&] {
            if (!foto || !foto->isOpen() || foto->isEmpty())
                throw Error("Не выбран заказ.");
            m_previous = counts();
            m_previousKodtarif = foto->fieldByName("Kodtarif")->value();
            m_tTarif->open();
            m_tBonus->open();
            foto->edit();
            // The order's own client: its free films decide the films to charge.
            m_qKlient->close();
            m_qKlient->setParam("kodkl", foto->fieldByName("Kodkl")->asInteger());
            m_qKlient->open();
            const int freeFilms =
                m_qKlient->isEmpty() ? 0 : m_qKlient->fieldByName("Free_films")->asInteger();
            m_filmsToCharge = FilmsToCharge(freeFilms, foto->fieldByName("Kolfilm")->asInteger());
        },
        this);

    m_comboKlient->setDataset(foto);
    m_comboKlient->setDataField("Kodkl");
    m_dbEdit1->setDataset(foto);
    m_dbEdit1->setDataField("Kolfilm");
    m_comboFoto->setDataset(foto);
    m_comboFoto->setDataField("Kodtarif");
    DBEdit *edits[] = {m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9};
    for (int i = 0; i < 5; ++i) {
        edits[i]->setDataset(foto);
        edits[i]->setDataField(Kinds[i]);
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
    m_dbEdit11->setDataset(m_qKlient);
    m_dbEdit11->setDataField("Free_films");

    m_button1->setEnabled(ready);
    m_comboFoto->setFocus();
}

void Tfmfoto::Reprice()
{
    Table *foto = orders();
    if (!foto || !foto->isOpen() || !foto->isEditing())
        return;
    guarded(
        [&] {
            const PrintCounts prints = counts();
            const std::optional<PhotoTariff> tariff =
                PhotoTariffOf(foto->fieldByName("Kodtarif")->value());
            const double procent = DiscountOf(foto->fieldByName("Kbonus")->value());
            foto->fieldByName("Cena")->setAsFloat(
                PhotoOrderPrice(tariff.value_or(PhotoTariff{}), procent, prints, m_filmsToCharge,
                                foto->fieldByName("Avans")->asFloat()));
            foto->fieldByName("Kolkadr")->setAsInteger(prints.total());
        },
        this);
}

void Tfmfoto::Button1Click()
{
    Table *foto = orders();
    if (!foto || !foto->isOpen() || !foto->isEditing())
        return;
    if (!DataControls::updateRecord(foto))
        return; // the engine's message is shown; the text waits for a correction
    // What is stored is priced from what is on the screen now, and the question says it.
    Reprice();
    QString details;
    guarded(
        [&] {
            details = QString("Запись печати: %1, %2 отпечатков, %3 руб.")
                          .arg(foto->fieldByName("fio")->asString().trimmed())
                          .arg(foto->fieldByName("Kolkadr")->asInteger())
                          .arg(moneyDisplayText(foto->fieldByName("Cena")->asFloat()));
        },
        this);
    if (!Messages::confirm(Sure, details, this))
        return;

    PhotoOrderCompletion order;
    const bool gathered = guarded(
        [&] {
            order.ko = foto->fieldByName("Ko")->asInteger();
            order.kodkl = foto->fieldByName("Kodkl")->asInteger();
            order.kolfilm = foto->fieldByName("Kolfilm")->asInteger();
            order.kodtarif = foto->fieldByName("Kodtarif")->value();
            order.kbonus = foto->fieldByName("Kbonus")->asInteger();
            order.prints = counts();
            order.previous = m_previous;
            order.previousKodtarif = m_previousKodtarif;
            order.free = foto->fieldByName("Free")->asBoolean();
            order.beznal = foto->fieldByName("Beznal")->asBoolean();
            order.realis = foto->fieldByName("Realis")->asBoolean();
            order.oplata = foto->fieldByName("Oplata")->asBoolean();
            order.cena = foto->fieldByName("Cena")->asFloat();
            order.today = Clock::today();
            order.now = Clock::time();
            order.userId = SessionState::current().UserId;
            order.kfil = SessionState::current().Kodfil;
        },
        this);
    if (!gathered)
        return;
    const QString problem = PhotoOrderInputProblem(order.kolfilm, order.prints, 0);
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return;
    }
    if (!order.kodtarif.isValid() || order.kodtarif.isNull() || !PhotoTariffOf(order.kodtarif)) {
        Messages::warning(NoTariff, this);
        return;
    }

    CompletionResult result;
    if (!guarded([&] { result = CompletePhotoOrder(order); }, this))
        return; // nothing stored; the screen keeps what was typed

    // Stored: the workspace shows the stored order and client. The order list is read again
    // (a paid order may have left its filter), on the order while it is still listed.
    unbind(); // the screen's lists need not follow the workspace's rows any more
    guarded(
        [&] {
            foto->cancel();
            foto->refresh();
            if (foto->fieldByName("Ko")->asInteger() != order.ko)
                foto->locate("Ko", order.ko);
        },
        this);
    if (TfmKlient *w = TfmKlient::workspace())
        w->update();
    if (result.giftKolfoto > 0)
        Messages::notice(giftWarning(result.giftKolfoto), this);
    if (result.paperMissing)
        Messages::notice(PaperMissing, this);
    if (auto *pres = ScreenLink::find<TfmPres>("TfmPres")) {
        pres->setOrder(order.ko);
        guarded([&] { ScreenLink::exec(pres); }, this);
    }
    accept();
}

void Tfmfoto::BitBtn2Click()
{
    reject();
}

void Tfmfoto::unbind()
{
    for (DBEdit *e : {m_dbEdit1, m_dbEdit5, m_dbEdit6, m_dbEdit7, m_dbEdit8, m_dbEdit9, m_dbEdit10,
                      m_dbEdit4, m_dbEdit2, m_dbEdit3, m_dbEdit11})
        e->setDataset(nullptr);
    for (DBLookupComboBox *c : {m_comboKlient, m_comboFoto, m_comboBonus})
        c->setDataset(nullptr);
    for (DBCheckBox *c : {m_checkFree, m_checkBeznal, m_checkRealis, m_checkOplata})
        c->setDataset(nullptr);
}

void Tfmfoto::done(int result)
{
    Table *foto = orders();
    if (foto && foto->isOpen() && foto->isEditing())
        guarded([&] { foto->cancel(); }, this);
    m_label8->clear();
    unbind();
    guarded(
        [&] {
            for (Table *t : {m_tTarif, m_tBonus})
                t->close();
            m_qKlient->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
