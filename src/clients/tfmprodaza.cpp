#include "tfmprodaza.h"

#include "clients/counterprint.h"
#include "clients/sale.h"
#include "clients/settlementactions.h"
#include "clients/tfmfoto.h"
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
#include "ui/screenlink.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const MoneyFormat = "###0.00";
const char *const Sure = "Вы уверены?";
const char *const GiftAlone = "Подарок за 1000 фото оформляется отдельной продажей.";

bool isEmptyValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

TfmProdaza::TfmProdaza(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmProdaza");
    setWindowTitle("Продажа товара");

    m_tSklad = new Table("sklad.DB", this);
    m_tSklad->setObjectName("TSklad");
    m_tSklad->setIndexName("indname");
    m_tSkladKart = new Table("sklad.DB", this);
    m_tSkladKart->setObjectName("TSkladKart");
    m_tSkladKart->setIndexName("indkart");
    m_tbonus = new Table("bonus.DB", this);
    m_tbonus->setObjectName("Tbonus");
    m_ttypekl = new Table("typekl.db", this);
    m_ttypekl->setObjectName("Ttypekl");
    // The client list holds the one client the sale is for.
    m_qKlient = new Query("SELECT Kodkl, Klname FROM klient WHERE Kodkl = :kodkl", this);
    m_qKlient->setObjectName("QKlient");

    TfmKlient *workspace = TfmKlient::workspace();

    auto *heading = new QLabel("Продажа товара", this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 4);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);

    auto combo = [&](const char *name, Dataset *list, const char *key, const char *shown,
                     const char *field) {
        auto *c = new DBLookupComboBox(this);
        c->setObjectName(name);
        c->setListSource(list);
        c->setKeyField(key);
        c->setListField(shown);
        c->setDataField(field);
        return c;
    };
    // Controls of the sale row are bound to it while the screen is shown (bindSale).
    auto edit = [&](const char *name, Dataset *ds, const char *field, bool readOnly) {
        auto *e = new DBEdit(this);
        e->setDataset(ds);
        e->setDataField(field);
        e->setObjectName(name);
        e->setDataReadOnly(readOnly);
        if (readOnly)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    auto check = [&](const char *name, const char *caption, const char *field) {
        auto *c = new DBCheckBox(caption, this);
        c->setObjectName(name);
        c->setDataField(field);
        return c;
    };

    m_comboKlient = combo("ComboKlient", m_qKlient, "Kodkl", "Klname", "Kodkl");
    m_comboKlient->setDataReadOnly(true);
    m_comboKlient->setFocusPolicy(Qt::NoFocus);
    m_comboKart = combo("ComboKart", m_tSkladKart, "Kart", "Kart", "Kart");
    m_comboKart->setEnterPicksKey(true); // a code from a scanner
    m_comboSklad = combo("ComboSklad", m_tSklad, "Kart", "Art", "Kart");
    m_comboSklad->setMinimumContentsLength(40);
    m_dbEdit1 = edit("DBEdit1", m_tSklad, "Kol", true);
    m_dbEdit4 = edit("DBEdit4", m_tSklad, "Cena_pro", true);
    m_dbEdit4->setDisplayFormat(MoneyFormat);
    m_dbEdit7 = edit("DBEdit7", nullptr, "Kol", false);
    m_comboBonus = combo("ComboBonus", m_tbonus, "Kbonus", "Nbonus", "Kbonus");
    m_dbEdit6 = edit("DBEdit6", nullptr, "Avans", false);
    m_dbEdit6->setDisplayFormat(MoneyMask); // the prepayment as money; price and amount "###0.00"
    m_dbEdit5 = edit("DBEdit5", nullptr, "Summa", true);
    m_dbEdit5->setDisplayFormat(MoneyFormat);
    m_checkFree = check("CheckFree", "Бесплатно", "Podarok");
    m_checkBeznal = check("CheckBeznal", "Безналичный расчёт", "Beznal");
    m_checkRealis = check("CheckRealis", "На реализацию", "Realis");
    m_checkOplata = check("CheckOplata", "Оплачено", "Oplata");
    m_cbFree = new QCheckBox("Подарок за 1000 фото", this);
    m_cbFree->setObjectName("CBFree");
    m_dbEdit2 = edit("DBEdit2", nullptr, "Data", true);
    m_dbEdit3 = edit("DBEdit3", nullptr, "Time", true);
    m_button1 = new QPushButton("Сохранить", this);
    m_button1->setObjectName("Button1");
    m_button1->setAutoDefault(false);
    m_bitBtn2 = new QPushButton("Cancel", this);
    m_bitBtn2->setObjectName("BitBtn2");
    m_bitBtn2->setAutoDefault(false);
    m_buttonAdd = new QPushButton("Добавить в чек", this);
    m_buttonAdd->setObjectName("ButtonAdd");
    m_buttonAdd->setAutoDefault(false);
    m_buttonDel = new QPushButton("Убрать из чека", this);
    m_buttonDel->setObjectName("ButtonDel");
    m_buttonDel->setAutoDefault(false);
    m_gridChek = new QTableWidget(0, 5, this);
    m_gridChek->setObjectName("GridChek");
    m_gridChek->setHorizontalHeaderLabels({"Код", "Товар", "Кол.", "Цена", "Сумма"});
    m_gridChek->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridChek->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gridChek->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gridChek->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_gridChek->verticalHeader()->hide();
    m_gridChek->setFocusPolicy(Qt::NoFocus);
    m_gridChek->setMinimumHeight(110);
    m_labelChek = new QLabel(this);
    m_labelChek->setObjectName("LabelChek");

    auto *stockRow = new QHBoxLayout;
    stockRow->addWidget(new QLabel("В наличии/", this));
    stockRow->addWidget(m_dbEdit1);
    stockRow->addWidget(new QLabel("Цена", this));
    stockRow->addWidget(m_dbEdit4);
    auto *goodsRow = new QHBoxLayout;
    goodsRow->addWidget(m_comboKart);
    goodsRow->addWidget(m_comboSklad, 1);

    auto *form = new QFormLayout;
    form->addRow("Клиент", m_comboKlient);
    form->addRow("Товар", goodsRow);
    form->addRow(stockRow);
    form->addRow("Количество", m_dbEdit7);
    form->addRow("Скидка", m_comboBonus);
    form->addRow("Аванс", m_dbEdit6);
    form->addRow("Сумма к оплате", m_dbEdit5);
    form->addRow("Дата", m_dbEdit2);
    form->addRow("Время", m_dbEdit3);
    auto *flags = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_checkFree, m_checkBeznal, m_checkRealis,
                                                       m_checkOplata, m_cbFree})
        flags->addWidget(w, 0, Qt::AlignLeft);
    auto *chekButtons = new QHBoxLayout;
    chekButtons->addWidget(m_buttonAdd);
    chekButtons->addWidget(m_buttonDel);
    chekButtons->addWidget(m_labelChek, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    buttons->addWidget(m_bitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addLayout(flags);
    layout->addLayout(chekButtons);
    layout->addWidget(m_gridChek);
    layout->addLayout(buttons);

    connect(m_comboKart, &DBLookupComboBox::selected, this, &TfmProdaza::ComboKartClick);
    connect(m_comboSklad, &DBLookupComboBox::selected, this, &TfmProdaza::ComboSkladClick);
    connect(m_dbEdit7, &DBEdit::exited, this, &TfmProdaza::DBEdit7Exit);
    connect(m_comboBonus, &DBLookupComboBox::selected, this, &TfmProdaza::ComboBonusClick);
    connect(m_dbEdit6, &DBEdit::exited, this, &TfmProdaza::DBEdit6Exit);
    connect(m_button1, &QPushButton::clicked, this, &TfmProdaza::Button1Click);
    connect(m_cbFree, &QCheckBox::clicked, this, &TfmProdaza::CBFreeClick);
    connect(m_bitBtn2, &QPushButton::clicked, this, &TfmProdaza::BitBtn2Click);
    connect(m_buttonAdd, &QPushButton::clicked, this, &TfmProdaza::ButtonAddClick);
    connect(m_buttonDel, &QPushButton::clicked, this, &TfmProdaza::ButtonDelClick);
    connect(m_comboKart, &DBLookupComboBox::unknownKey, this, &TfmProdaza::ComboKartUnknown);
    m_button1->installEventFilter(this);
    connect(m_dbEdit7, &QLineEdit::textEdited, this, [this] { m_refused = false; });

    // The discount names of the screen are open for the whole run.
    m_tbonus->open();
    if (workspace)
        installSettlementActions(*workspace);
}

TfmProdaza::~TfmProdaza() = default;

Table *TfmProdaza::sales() const
{
    TfmKlient *w = TfmKlient::workspace();
    return w ? w->TProd() : nullptr;
}

void TfmProdaza::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FormActivate();
}

bool TfmProdaza::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button1 && event->type() == QEvent::FocusIn && isVisible() && !m_closing)
        Button1Enter();
    return QDialog::eventFilter(watched, event);
}

void TfmProdaza::FormActivate()
{
    m_closing = false;
    m_refused = false;
    clearLines();
    TfmKlient *w = TfmKlient::workspace();
    Table *prod = sales();
    const bool ready = guarded(
        [&] {
            if (!w || !prod || !w->TKlient()->isOpen() || w->TKlient()->isEmpty())
                throw Error("Не выбран клиент: продажа начинается в работе с клиентами.");
            for (Table *t : {m_ttypekl, m_tSklad, m_tSkladKart})
                if (!t->isOpen())
                    t->open();
            m_tSklad->refresh();
            m_tSkladKart->refresh();
            Table *klient = w->TKlient();
            // A prepayment just typed in the client list is the one this sale takes: stored
            // first, so the sale settles it and nothing posts the old amount afterwards.
            if (klient->isEditing())
                klient->post();
            const QVariant kodkl = klient->fieldByName("Kodkl")->value();
            if (prod->filtered()) {
                prod->setFiltered(false);
                klient->locate("Kodkl", kodkl);
            }
            m_cbFree->setChecked(false);
            setGiftFilter(false);
            prod->append();
            prod->fieldByName("Kodkl")->setValue(kodkl);
            const QString kltype = klient->fieldByName("kltype")->asString();
            if (m_ttypekl->locate("Kltype", kltype,
                                  LocateOption::CaseInsensitive | LocateOption::PartialKey))
                prod->fieldByName("Kbonus")->setValue(m_ttypekl->fieldByName("Kbonus")->value());
            for (const char *flag : {"Podarok", "Beznal", "Realis", "Oplata"})
                prod->fieldByName(flag)->setAsBoolean(false);
            prod->fieldByName("Data")->setAsDate(Clock::today());
            prod->fieldByName("Time")->setAsTime(Clock::time());
            prod->fieldByName("Summa")->setAsFloat(0);
            const QVariant predopl = klient->fieldByName("Predopl")->value();
            prod->fieldByName("Avans")->setAsFloat(isEmptyValue(predopl) ? 0 : predopl.toDouble());
            prod->fieldByName("Kol")->setAsInteger(1);
            m_qKlient->close();
            m_qKlient->setParam("kodkl", kodkl);
            m_qKlient->open();
            bindSale(prod);
        },
        this);
    if (!ready) {
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    m_comboKart->setFocus();
}

void TfmProdaza::bindSale(Table *prod)
{
    // Bound only while shown: the workspace's sale list moves and is re-read all day, and a
    // hidden screen has nothing to follow there.
    for (DBLookupComboBox *c : {m_comboKlient, m_comboKart, m_comboSklad, m_comboBonus})
        c->setDataset(prod);
    for (DBEdit *e : {m_dbEdit7, m_dbEdit6, m_dbEdit5, m_dbEdit2, m_dbEdit3})
        e->setDataset(prod);
    for (DBCheckBox *c : {m_checkFree, m_checkBeznal, m_checkRealis, m_checkOplata})
        c->setDataset(prod);
}

void TfmProdaza::syncCard()
{
    Table *prod = sales();
    if (!prod || !m_tSklad->isOpen())
        return;
    const QString kart = prod->fieldByName("Kart")->asString();
    if (kart.isEmpty() || m_tSklad->fieldByName("Kart")->asString() == kart)
        return;
    m_tSklad->locate("Kart", kart);
}

bool TfmProdaza::stockExceeded()
{
    Table *prod = sales();
    if (prod->fieldByName("Kart")->asString().isEmpty())
        return false;
    syncCard();
    const int kol =
        prod->fieldByName("Kol")->asInteger() + listed(prod->fieldByName("Kart")->asString());
    if (kol <= m_tSklad->fieldByName("Kol")->asInteger())
        return false;
    // Before a refusal the card is read as it is now: another workstation may have received
    // goods (or sold them) since the screen showed it.
    if (m_tSklad->state() == Dataset::State::Browse)
        m_tSklad->refresh();
    syncCard();
    return kol > m_tSklad->fieldByName("Kol")->asInteger();
}

// Pricing: the stock check first (quantity reset to 0 and the focus on it when refused), then
// the amount to pay.
bool TfmProdaza::price(bool checkStock)
{
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return false;
    bool priced = false;
    m_refused = false;
    guarded(
        [&] {
            if (checkStock && stockExceeded()) {
                Messages::error(SaleText::StockExceeded, this);
                prod->fieldByName("Kol")->setAsInteger(0);
                m_dbEdit7->setFocus();
                m_refused = true;
                return;
            }
            syncCard();
            const bool chosen = !prod->fieldByName("Kart")->asString().isEmpty();
            const double cena = chosen ? m_tSklad->fieldByName("Cena_pro")->asFloat() : 0.0;
            const QVariant kbonus = prod->fieldByName("Kbonus")->value();
            const double procent = isEmptyValue(kbonus)
                                       ? 0.0
                                       : m_tbonus->lookup("Kbonus", {kbonus}, "Procent").toDouble();
            prod->fieldByName("Summa")->setAsFloat(SaleSumma(
                prod->fieldByName("Kol")->asInteger(), cena, procent,
                prod->fieldByName("Avans")->asFloat(), prod->fieldByName("Podarok")->asBoolean()));
            priced = true;
        },
        this);
    return priced;
}

void TfmProdaza::goodsChosen()
{
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return;
    guarded(
        [&] {
            syncCard();
            prod->fieldByName("Kol")->setAsInteger(1);
        },
        this);
    price(false);
}

void TfmProdaza::ComboKartClick()
{
    goodsChosen();
}

void TfmProdaza::ComboSkladClick()
{
    goodsChosen();
}

void TfmProdaza::DBEdit7Exit()
{
    price(true);
}

void TfmProdaza::ComboBonusClick()
{
    price(true);
}

void TfmProdaza::DBEdit6Exit()
{
    price(true);
}

void TfmProdaza::Button1Enter()
{
    // Right after a refusal the focus belongs to the quantity, not to a second message.
    if (m_refused)
        return;
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return;
    // What is still being typed belongs to the price.
    if (!DataControls::updateRecord(prod))
        return;
    price(true);
}

void TfmProdaza::setGiftFilter(bool on)
{
    for (Table *t : {m_tSklad, m_tSkladKart}) {
        if (on) {
            t->setFilter("Cena_pro<=" + PlainNumber(m_giftLimit));
            t->setFiltered(true);
        } else if (t->filtered()) {
            t->setFiltered(false);
        }
    }
    m_comboKart->reload();
    m_comboSklad->reload();
}

void TfmProdaza::CBFreeClick()
{
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return;
    if (m_cbFree->isChecked() && !m_lines.isEmpty()) {
        m_cbFree->setChecked(false);
        Messages::warning(GiftAlone, this);
        return;
    }
    if (!m_cbFree->isChecked()) {
        guarded(
            [&] {
                setGiftFilter(false);
                prod->fieldByName("Podarok")->setAsBoolean(false);
                prod->fieldByName("Oplata")->setAsBoolean(false);
            },
            this);
        return;
    }
    bool due = false;
    guarded(
        [&] {
            // Looked up in the photo printing screen's gift table, which the gift rows come
            // through; a table of its own where that screen is not there.
            Table own("freeware.db");
            auto *foto = ScreenLink::find<Tfmfoto>("Tfmfoto");
            Table *free = foto ? foto->TFree() : &own;
            free->close();
            free->open();
            due = free->locate("Datawork;Kodkl;Kodpres",
                               {Clock::today(), prod->fieldByName("Kodkl")->value(),
                                QStringLiteral("no_present")});
            free->close();
        },
        this);
    if (!due) {
        m_cbFree->setChecked(false);
        Messages::information(SaleText::NoGift, this);
        reject();
        return;
    }
    const bool ok = guarded(
        [&] {
            Table guide("genguide.db");
            guide.open();
            guide.last();
            const QString znach =
                guide.isEmpty() ? QString() : guide.fieldByName("Znach")->asString();
            guide.close();
            bool number = false;
            m_giftLimit = GiftLimit(znach, &number);
            if (!number)
                throw Error(
                    QString("Предел цены подарка \"%1\" в genguide.db — не число.").arg(znach));
            setGiftFilter(true);
            prod->fieldByName("Podarok")->setAsBoolean(true);
            prod->fieldByName("Oplata")->setAsBoolean(true);
        },
        this);
    if (!ok)
        m_cbFree->setChecked(false);
}

int TfmProdaza::listed(const QString &kart) const
{
    int n = 0;
    for (const ChekLine &l : m_lines)
        if (l.input.kart.compare(kart, Qt::CaseInsensitive) == 0)
            n += l.input.kol;
    return n;
}

// The line being typed, checked as a sale of it is checked (goods, the stock with the lines of
// the same card already taken, quantity, prepayment) and priced; false after telling what is
// wrong, the focus where the correction goes.
bool TfmProdaza::currentLine(SaleInput &input, double &linePrice)
{
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return false;
    if (!DataControls::updateRecord(prod))
        return false;
    if (prod->fieldByName("Kart")->asString().trimmed().isEmpty()) {
        Messages::warning(SaleText::NoGoods, this);
        m_comboKart->setFocus();
        return false;
    }
    bool exceeded = false;
    if (!guarded([&] { exceeded = stockExceeded(); }, this))
        return false;
    if (exceeded) {
        Messages::error(SaleText::StockExceeded, this);
        guarded([&] { prod->fieldByName("Kol")->setAsInteger(0); }, this);
        m_dbEdit7->setFocus();
        return false;
    }
    if (!price(false))
        return false;

    input = SaleInput();
    input.kodkl = prod->fieldByName("Kodkl")->asInteger();
    input.kart = prod->fieldByName("Kart")->asString();
    input.kol = prod->fieldByName("Kol")->asInteger();
    input.kbonus = prod->fieldByName("Kbonus")->value();
    input.avans = prod->fieldByName("Avans")->asFloat();
    input.podarok = prod->fieldByName("Podarok")->asBoolean();
    input.beznal = prod->fieldByName("Beznal")->asBoolean();
    input.realis = prod->fieldByName("Realis")->asBoolean();
    input.oplata = prod->fieldByName("Oplata")->asBoolean();
    input.opened = prod->fieldByName("Time")->asTime();
    input.gift = m_cbFree->isChecked();
    const QString problem = SaleInputProblem(input);
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        if (problem == SaleText::BadAvans)
            m_dbEdit6->setFocus();
        else
            m_dbEdit7->setFocus();
        return false;
    }
    return guarded(
        [&] {
            const double cena = m_tSklad->fieldByName("Cena_pro")->asFloat();
            const double procent =
                isEmptyValue(input.kbonus)
                    ? 0.0
                    : m_tbonus->lookup("Kbonus", {input.kbonus}, "Procent").toDouble();
            linePrice = PriceSale(input.kol, cena, procent, 0, input.podarok).price;
        },
        this);
}

void TfmProdaza::showLines()
{
    m_gridChek->setRowCount(int(m_lines.size()));
    double total = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        const ChekLine &l = m_lines[i];
        const QStringList cells = {l.input.kart, l.art, QString::number(l.input.kol),
                                   moneyDisplayText(l.cena), moneyDisplayText(l.price)};
        for (int c = 0; c < cells.size(); ++c)
            m_gridChek->setItem(i, c, new QTableWidgetItem(cells[c]));
        total += l.price;
    }
    m_labelChek->setText(m_lines.isEmpty() ? QString()
                                           : QString("В чеке: %1 поз. на %2 руб.")
                                                 .arg(m_lines.size())
                                                 .arg(moneyDisplayText(RoundMoney(total))));
    m_buttonDel->setEnabled(!m_lines.isEmpty());
}

void TfmProdaza::clearLines()
{
    m_lines.clear();
    showLines();
}

void TfmProdaza::ButtonAddClick()
{
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return;
    if (m_cbFree->isChecked()) {
        Messages::warning(GiftAlone, this);
        return;
    }
    ChekLine line;
    if (!currentLine(line.input, line.price))
        return;
    guarded(
        [&] {
            line.cena = m_tSklad->fieldByName("Cena_pro")->asFloat();
            line.art = m_tSklad->fieldByName("Art")->asString().trimmed();
        },
        this);
    m_lines.append(line);
    showLines();
    // The next line: no goods yet, one item; the discount, the flags and the prepayment stay.
    guarded(
        [&] {
            prod->fieldByName("Kart")->setValue(QVariant());
            prod->fieldByName("Kol")->setAsInteger(1);
            prod->fieldByName("Summa")->setAsFloat(0);
        },
        this);
    m_comboKart->reload();
    m_comboSklad->reload();
    m_comboKart->setFocus();
}

void TfmProdaza::ButtonDelClick()
{
    if (m_lines.isEmpty())
        return;
    int row = m_gridChek->currentRow();
    if (row < 0 || row >= m_lines.size())
        row = int(m_lines.size()) - 1;
    m_lines.removeAt(row);
    showLines();
}

void TfmProdaza::ComboKartUnknown(const QString &code)
{
    Messages::warning(QString("Товар с кодом %1 не найден.").arg(code), this);
    m_comboKart->setFocus();
}

void TfmProdaza::Button1Click()
{
    if (m_refused) {
        // Leaving the quantity or entering the button refused it; this click belongs to that
        // gesture, and the operator corrects the quantity first.
        m_refused = false;
        return;
    }
    Table *prod = sales();
    if (!prod || !prod->isEditing())
        return;
    if (shortDateText(Clock::today()) != SessionState::current().SignInDate) {
        Messages::error(SaleText::WrongDate, this);
        return;
    }
    QVector<ChekLine> lines = m_lines;
    const bool several = !m_lines.isEmpty();
    // With lines taken, the line being typed joins them when it has goods.
    bool typed = true;
    if (several) {
        if (!DataControls::updateRecord(prod))
            return;
        typed = !prod->fieldByName("Kart")->asString().trimmed().isEmpty();
    }
    if (typed) {
        ChekLine line;
        if (!currentLine(line.input, line.price))
            return;
        lines.append(line);
    }
    QVector<SaleInput> inputs;
    for (const ChekLine &l : lines)
        inputs.append(l.input);
    // The receipt's prepayment is the one on the screen now, used once.
    inputs.first().avans = prod->fieldByName("Avans")->asFloat();
    if (several) {
        if (!SaleInputProblem(inputs.first()).isEmpty()) {
            Messages::warning(SaleText::BadAvans, this);
            m_dbEdit6->setFocus();
            return;
        }
        double total = 0;
        for (const ChekLine &l : lines)
            total += l.price;
        if (!Messages::confirm(Sure,
                               QString("Продажа: %1 поз. на %2 руб., аванс %3 руб.")
                                   .arg(lines.size())
                                   .arg(moneyDisplayText(RoundMoney(total)))
                                   .arg(moneyDisplayText(inputs.first().avans)),
                               this))
            return;
    } else {
        const SaleInput &input = inputs.first();
        const double summa = prod->fieldByName("Summa")->asFloat();
        if (input.gift && summa > m_giftLimit)
            Messages::information(SaleText::GiftAbove + PlainNumber(m_giftLimit), this);
        QString goods;
        guarded([&] { goods = m_tSklad->lookup("Kart", {input.kart}, "Art").toString().trimmed(); },
                this);
        if (!Messages::confirm(Sure,
                               QString("Продажа: %1, %2 шт., %3 руб.")
                                   .arg(goods.isEmpty() ? input.kart : goods)
                                   .arg(input.kol)
                                   .arg(moneyDisplayText(summa)),
                               this))
            return;
    }

    QVector<SaleResult> results;
    if (!guarded([&] { results = RecordSales(inputs); }, this)) {
        // Nothing was written; the row waits for a correction, beside the card's stock as it
        // is now (another workstation may have sold it meanwhile).
        guarded(
            [&] {
                if (m_tSklad->isOpen() && m_tSklad->state() == Dataset::State::Browse)
                    m_tSklad->refresh();
            },
            this);
        return;
    }
    const SaleResult &result = results.last();
    const QString lastKart = inputs.last().kart;

    // Stored whole: the workspace shows the sale and the client as they are now.
    TfmKlient *w = TfmKlient::workspace();
    bindSale(nullptr);
    guarded(
        [&] {
            // The new sale is the last of the list in its own order: going there re-reads the
            // list, and the grid is told once, at the row whose position is known.
            prod->disableControls();
            try {
                prod->cancel();
                prod->last();
                if (prod->fieldByName("Ko")->asInteger() != result.ko)
                    prod->locate("Ko;Kart", {result.ko, lastKart});
            } catch (...) {
                prod->enableControls();
                throw;
            }
            prod->enableControls();
        },
        this);
    // The client list reads the client's changed prepayment and films when it is next read:
    // a re-read of the whole list would count the clients before the current one again.
    if (w)
        w->update();
    clearLines();
    // The sale is stored: the customer may take the receipt.
    CounterPrint::offerChek(results.first().ko, this);
    accept();
}

void TfmProdaza::BitBtn2Click()
{
    reject();
}

void TfmProdaza::done(int result)
{
    m_closing = true;
    clearLines();
    bindSale(nullptr);
    guarded(
        [&] {
            Table *prod = sales();
            if (prod && prod->isOpen() && prod->isEditing())
                prod->cancel();
            if (m_cbFree->isChecked()) {
                m_cbFree->setChecked(false);
                setGiftFilter(false);
            }
            m_ttypekl->close();
            m_qKlient->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
