#include "tfmsklad.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/sessionstate.h"
#include "ui/datacontrols.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/screenlink.h"
#include "warehouse/warehouselinks.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const AdminWarning = "Внимание! База доступна для редактирования!";

QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

QStringList TfmSklad::operationItems()
{
    return {"Все", "Приход", "Расход (пункты)", "Продажа", "Печать фото", "Возврат товара"};
}

QStringList TfmSklad::historySql()
{
    return {"select sklad.art, hissklad.kol,hissklad.cena, hissklad.data, users.fio",
            "from sklad, hissklad, users",
            "where sklad.kart=hissklad.kart and hissklad.koper=:kod ",
            "and  hissklad.data between :d1 and :d2 and hissklad.userid=users.userid",
            "order by hissklad.data, hissklad.rowid"};
}

QStringList TfmSklad::historySqlAll()
{
    // Movements of every kind side by side: each row says which kind it is, in the words of
    // the operation list.
    const QStringList items = operationItems();
    QString kind = "case hissklad.koper";
    for (int k = 1; k < items.size(); ++k)
        kind += QString(" when %1 then '%2'").arg(k).arg(items[k]);
    kind += " end vid";
    return {"select sklad.art, hissklad.kol,hissklad.cena, hissklad.data, users.fio, " + kind,
            "from sklad, hissklad, users", "where sklad.kart=hissklad.kart ",
            "and  hissklad.data between :d1 and :d2 and hissklad.userid=users.userid",
            "order by hissklad.data, hissklad.rowid"};
}

TfmSklad::TfmSklad(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmSklad");
    setWindowTitle("Склад");
    setWindowState(Qt::WindowMaximized);

    TSklad = new Table("sklad.DB", this);
    TSklad->setObjectName("TSklad");
    TSklad->setIndexName("skladart");
    // A card the administrator edits in the stock list is journalled with the edit.
    TSklad->whileWriting = [](Dataset &ds, Dataset::Write w) {
        Journal::appendWrite(Journal::Goods, w, "Товар", ds, {"Kart", "Art"});
    };
    THiss = new Table("hissklad.DB", this);
    THiss->setObjectName("THiss");
    Query1 = new Query(this);
    Query1->setObjectName("Query1");
    Query1->setSql(historySql());

    // --- menu --------------------------------------------------------------------------
    mmSklad = new QMenuBar(this);
    mmSklad->setObjectName("mmSklad");
    N1 = mmSklad->addAction("&Новый товар");
    N1->setObjectName("N1");
    N2 = mmSklad->addAction("&Приход");
    N2->setObjectName("N2");
    N3 = mmSklad->addAction("Пе&редача на \"точки\"");
    N3->setObjectName("N3");
    QMenu *n4 = mmSklad->addMenu("Документы");
    n4->setObjectName("N4");
    n4->menuAction()->setObjectName("N4");
    N5 = item(n4, "N5", "Накладная и ценники");
    N6 = item(n4, "N6", "Остатки по складу на дату");
    QMenu *n7 = mmSklad->addMenu("Интерфейс с 1С");
    n7->setObjectName("N7");
    n7->menuAction()->setObjectName("N7");
    N8 = item(n7, "N8", "Приём данных");
    N9 = item(n7, "N9", "Передача данных");
    N10 = mmSklad->addAction("Вы&ход");
    N10->setObjectName("N10");
    N6->setEnabled(false); // stays disabled: nothing enables the stock at a date here

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    N11 = item(PopupMenu1, "N11", "Приход");
    N12 = item(PopupMenu1, "N12", "Расход");

    // --- controls ------------------------------------------------------------------------
    Label6 = new QLabel(this);
    Label6->setObjectName("Label6");
    QPalette red = Label6->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label6->setPalette(red);
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);

    Label4 = new QLabel("Склад /остатки/", this);
    Label4->setObjectName("Label4");

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataset(TSklad);
    const struct
    {
        const char *field, *title;
        int width;
        bool money;
    } stockColumns[] = {
        {"Kart", "Код", 80, false},          {"Art", "Наименование", 300, false},
        {"Edizm", "Ед. изм.", 60, false},    {"Kol", "Количество", 80, false},
        {"Cena_pok", "Цена пок.", 80, true}, {"Cena_pro", "Цена прод.", 80, true},
        {"Data", "Дата", 80, false},         {"Summa", "Сумма", 90, true},
    };
    for (const auto &c : stockColumns) {
        DBGridColumn *col = DBGrid1->addColumn(c.field, c.title, c.width);
        if (c.money)
            col->setDisplayFormat("###0.00");
    }
    // The administrator may give a card another code, but never none nor one another card
    // has: two cards with one code would split the stock of one article.
    TSklad->beforeEdit = [this](Dataset &ds) { m_editedKart = ds.fieldByName("Kart")->asString(); };
    DBGrid1->columnByField("Kart")->onSetText = [this](const QString &text) {
        const QString code = text.trimmed();
        if (code.isEmpty())
            throw Error("Введите код товара !!!");
        if (code != m_editedKart) {
            if (!TSklad->lookup("Kart", {code}, "Kart").isNull()) {
                const QString owner = TSklad->lookup("Kart", {code}, "Art").toString();
                throw Error(QString("Код %1 уже есть у товара \"%2\".\r\nВведите другой код !!!")
                                .arg(code, owner));
            }
        }
        TSklad->fieldByName("Kart")->setAsString(code);
    };
    // Cards are made by the goods card and the waybills, so that every card has its code and
    // its stock has its movements; the grid only edits them.
    DBGrid1->setInsertAllowed(false);
    DBGrid1->setDeleteAllowed(false);
    DBGrid1->setReadOnly(true);
    DBGrid1->setPopupMenu(PopupMenu1);
    DBGrid1->setTypeAheadFields({"Kart", "Art"});

    cbPok = new QCheckBox("Цена покупки", this);
    cbPok->setObjectName("cbPok");

    Label5 = new QLabel("Операции", this);
    Label5->setObjectName("Label5");
    DBGrid3 = new DBGrid(this);
    DBGrid3->setObjectName("DBGrid3");
    DBGrid3->setDataset(Query1);
    for (const char *f : {"art", "kol", "cena", "data", "fio"})
        DBGrid3->addColumn(f, f, QLatin1String(f) == QLatin1String("art") ? 260 : 90);
    DBGrid3->columnByField("cena")->setDisplayFormat(MoneyMask);
    DBGrid3->addColumn("vid", "Вид", 130); // only "Все" has movements of several kinds
    DBGrid3->setColumnVisible("vid", false);
    DBGrid3->setReadOnly(true);

    auto *period = new QGroupBox("Период", this);
    period->setObjectName("GroupBox1");
    DTP1 = new DatePicker(period);
    DTP1->setObjectName("DTP1");
    DTP2 = new DatePicker(period);
    DTP2->setObjectName("DTP2");
    auto *periodLayout = new QGridLayout(period);
    periodLayout->addWidget(new QLabel("С", period), 0, 0);
    periodLayout->addWidget(DTP1, 0, 1);
    periodLayout->addWidget(new QLabel("По", period), 1, 0);
    periodLayout->addWidget(DTP2, 1, 1);

    rgOper = new QGroupBox("Операции", this);
    rgOper->setObjectName("rgOper");
    m_operations = new QButtonGroup(this);
    m_operations->setExclusive(true);
    auto *operLayout = new QVBoxLayout(rgOper);
    const QStringList items = operationItems();
    for (int i = 0; i < items.size(); ++i) {
        auto *rb = new QRadioButton(items[i], rgOper);
        rb->setObjectName(QString("rgOper%1").arg(i));
        m_operations->addButton(rb, i);
        operLayout->addWidget(rb, 0, Qt::AlignLeft); // the click area is the text
    }

    bbSel = button("bbSel", "Выбрать", this);
    bbPrint = button("bbPrint", "Печать", this);
    bbPrint->setEnabled(false); // carries no action: shown so
    BBOk = button("BBOk", "OK", this);
    BBCanc = button("BBCanc", "Отменить", this);

    // --- layout --------------------------------------------------------------------------
    auto *history = new QVBoxLayout;
    history->addWidget(Label5);
    history->addWidget(DBGrid3, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(period);
    side->addWidget(rgOper);
    side->addWidget(bbSel);
    side->addWidget(bbPrint);
    side->addStretch();
    auto *lower = new QHBoxLayout;
    lower->addLayout(history, 1);
    lower->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbPok);
    buttons->addStretch();
    buttons->addWidget(BBOk);
    buttons->addWidget(BBCanc);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(mmSklad);
    layout->addWidget(Label6);
    layout->addWidget(Label4);
    layout->addWidget(DBGrid1, 3);
    layout->addLayout(buttons);
    layout->addLayout(lower, 2);
    resize(1000, 700);

    connect(cbPok, &QCheckBox::clicked, this, &TfmSklad::cbPokClick);
    connect(bbSel, &QPushButton::clicked, this, &TfmSklad::bbSelClick);
    connect(BBOk, &QPushButton::clicked, this, &TfmSklad::BBOkClick);
    connect(BBCanc, &QPushButton::clicked, this, &TfmSklad::BBCancClick);
    connect(N1, &QAction::triggered, this, &TfmSklad::N1Click);
    connect(N2, &QAction::triggered, this, &TfmSklad::N2Click);
    connect(N3, &QAction::triggered, this, &TfmSklad::N3Click);
    connect(N5, &QAction::triggered, this, &TfmSklad::N5Click);
    connect(N6, &QAction::triggered, this, &TfmSklad::N6Click);
    connect(N8, &QAction::triggered, this, &TfmSklad::N8Click);
    connect(N9, &QAction::triggered, this, &TfmSklad::N9Click);
    connect(N10, &QAction::triggered, this, &TfmSklad::N10Click);
    connect(N11, &QAction::triggered, this, &TfmSklad::N2Click);
    connect(N12, &QAction::triggered, this, &TfmSklad::N3Click);
}

TfmSklad::~TfmSklad() = default;

int TfmSklad::rgOperItemIndex() const
{
    return m_operations->checkedId(); // -1 when nothing is chosen
}

void TfmSklad::setRgOperItemIndex(int index)
{
    if (QAbstractButton *b = m_operations->button(index)) {
        b->setChecked(true);
        return;
    }
    m_operations->setExclusive(false);
    for (QAbstractButton *b : m_operations->buttons())
        b->setChecked(false);
    m_operations->setExclusive(true);
}

void TfmSklad::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!guarded([this] { FormActivate(); }, this))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TfmSklad::updateCommands()
{
    // Items whose screens are not part of the program yet stay disabled.
    N5->setEnabled(ScreenLink::find("TfmdokPrix") != nullptr);
    N8->setEnabled(WarehouseLinks::Import::screen() != nullptr);
    N9->setEnabled(WarehouseLinks::Export::screen() != nullptr);
    N1->setEnabled(ScreenLink::find("Tfmnprix") != nullptr);
    N2->setEnabled(ScreenLink::find("TfmNaklPrix") != nullptr);
    N3->setEnabled(ScreenLink::find("TfmNaklRasx") != nullptr);
    N11->setEnabled(N2->isEnabled());
    N12->setEnabled(N3->isEnabled());
}

void TfmSklad::FormActivate()
{
    const QString userType = SessionState::current().UserType;
    if (userType == "U") {
        cbPok->setEnabled(false);
        DBGrid1->setReadOnly(true);
        Label6->clear();
    } else if (userType == "A") {
        cbPok->setEnabled(true);
        DBGrid1->setReadOnly(false);
        Label6->setText(AdminWarning);
    }
    cbPokClick();
    updateCommands();
    TSklad->open();
    THiss->open();
    TSklad->refresh();
    DTP1->setDate(Clock::today());
    DTP2->setDate(Clock::today());
}

void TfmSklad::FormClose()
{
    for (Dataset *ds : std::initializer_list<Dataset *>{TSklad, THiss, Query1}) {
        try {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        } catch (const std::exception &) {
            // Closing drops what was pending; the next opening starts afresh.
        }
    }
}

void TfmSklad::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfmSklad::cbPokClick()
{
    DBGrid1->setColumnVisible("Cena_pok", cbPok->isChecked());
}

void TfmSklad::bbSelClick()
{
    guarded(
        [this] {
            Query1->close();
            const int kod = rgOperItemIndex();
            // "Все" lists the movements of every kind.
            Query1->setSql(kod == 0 ? historySqlAll() : historySql());
            if (kod != 0)
                Query1->setParam("kod", kod);
            Query1->setParam("d1", DTP1->date());
            Query1->setParam("d2", DTP2->date());
            Query1->open();
            DBGrid3->setColumnVisible("vid", kod == 0);
        },
        this);
}

void TfmSklad::BBOkClick()
{
    if (!DataControls::post(TSklad, this))
        return;
    accept();
}

void TfmSklad::BBCancClick()
{
    guarded([this] { TSklad->cancel(); }, this);
    reject();
}

void TfmSklad::openScreen(const QString &name)
{
    openScreen(ScreenLink::find(name));
}

void TfmSklad::openScreen(QWidget *screen)
{
    if (!screen)
        return;
    // An edit of a card in the grid is stored before another screen works on the stock.
    if (!DataControls::post(TSklad, this))
        return;
    ScreenLink::exec(screen);
    guarded(
        [this] {
            if (TSklad->isOpen() && !TSklad->isEditing())
                TSklad->refresh();
        },
        this);
}

void TfmSklad::N1Click()
{
    openScreen("Tfmnprix");
}

void TfmSklad::N2Click()
{
    openScreen("TfmNaklPrix");
}

void TfmSklad::N3Click()
{
    openScreen("TfmNaklRasx");
}

void TfmSklad::N5Click()
{
    openScreen("TfmdokPrix");
}

void TfmSklad::N6Click()
{
    openScreen("TfmOstDate");
}

void TfmSklad::N8Click()
{
    openScreen(WarehouseLinks::Import::screen());
}

void TfmSklad::N9Click()
{
    openScreen(WarehouseLinks::Export::screen());
}

void TfmSklad::N10Click()
{
    reject();
}

} // namespace kadrix
