/*
 * Shows the client list with photo orders and goods sales below it, and starts the other screens
 * that work on them. The current rows of m_tKlient, m_tFoto and m_tProd are the shared state:
 * opened screens act on them, and the filter and closing code handles the tables as a group.
 * Commands open a screen through ScreenLink or run a function given to setAction, and stay
 * disabled while their target is absent. Showing applies the user's rights and reopens the tables
 * at the rows noted earlier; done() cancels edits, notes the rows and closes. While shown, an
 * application-wide filter turns Enter into movement or a ticket look-up.
 */
#include "tfmklient.h"

#include "clients/counterprint.h"
#include "clients/invoiceactions.h"
#include "clients/klientfilter.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/referencerules.h"
#include "core/sessionstate.h"
#include "ui/datacontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "clients/clientslinks.h"
#include "ui/screenlink.h"
#include "ui/unsavededits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const MoneyFormat = "###0.00";
const char *const AdminWarning = "Внимание! База доступна для редактирования!";
const char *const DeleteQuestion = "Да шо ты говоришь!";
const char *const RecordedOrder = "Оплаченый или записаный заказ изменить нельзя!!!";

// Auto-default is off so that QDialog does not press a button on Enter; this screen gives Enter
// its own meaning in eventFilter().
QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The object name is more than a label: actionNamed() finds the item by it, and m_actions uses it
// as the key.
QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// Sets the format on the table's field, while addColumns sets it on the grid's column.
void setMoney(Table *table, const QStringList &fields)
{
    for (const QString &name : fields)
        table->fieldByName(name)->setDisplayFormat(MoneyFormat);
}

// The money fields of the two lower lists, shown "###0.00"; the client's prepayment reads as
// money (the table's own form for it).
bool isMoney(const QString &field)
{
    return field == "Cena" || field == "Avans" || field == "Summa";
}

void addColumns(DBGrid *grid, const QVector<QPair<const char *, const char *>> &columns)
{
    for (const auto &[field, title] : columns) {
        DBGridColumn *c = grid->addColumn(QString::fromUtf8(field), QString::fromUtf8(title));
        if (isMoney(QString::fromUtf8(field)))
            c->setDisplayFormat(MoneyFormat);
    }
}

// Reads by row number because painting covers rows other than the current one. A missing value
// counts as false.
bool logical(Dataset *ds, int row, const Field *field)
{
    const QVariant v = ds->valueAt(row, field);
    return v.isValid() && v.toBool();
}

} // namespace

// The order is fixed: the grids and row colours need the tables, UnsavedEdits watches them, and
// setAction accepts only the names that buildControls has registered, so the invoice actions come
// last.
TfmKlient::TfmKlient(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmKlient");
    setWindowTitle("Работа с клиентами");
    setWindowState(Qt::WindowMaximized);
    buildTables();
    buildControls();
    m_unsaved = new UnsavedEdits(this, {m_tKlient, m_tFoto, m_tProd});
    // Created with the program: the tariff and discount names are always at hand.
    m_tformat->open();
    m_tbonus->open();
    installInvoiceActions(*this);
}

// Covers a screen destroyed without having been hidden. When hideEvent() has already removed the
// filter, removing it again does nothing.
TfmKlient::~TfmKlient()
{
    qApp->removeEventFilter(this);
}

// Gives null when no screen of that name is linked or it is of another type, so callers have to
// test the result.
TfmKlient *TfmKlient::workspace()
{
    return qobject_cast<TfmKlient *>(ScreenLink::find("TfmKlient"));
}

// All the tables are created before the lookup fields, because each of those fields is given a
// pointer to the table it searches.
void TfmKlient::buildTables()
{
    m_tKlient = new Table("klient.DB", this);
    m_tKlient->setObjectName("TKlient");
    m_tKlient->setIndexName("Klname");
    // A client changed or deleted in the list (or through the screens that work on it) is
    // journalled with the change.
    m_tKlient->whileWriting = [](Dataset &ds, Dataset::Write w) {
        Journal::appendWrite(Journal::Client, w, "Клиент", ds, {"Kodkl", "Klname"});
    };
    m_tFoto = new Table("hisfoto.DB", this);
    m_tFoto->setObjectName("TFoto");
    m_tProd = new Table("prosklad.DB", this);
    m_tProd->setObjectName("TProd");
    m_tformat = new Table("ttfoto.db", this);
    m_tformat->setObjectName("Tformat");
    m_tbonus = new Table("bonus.DB", this);
    m_tbonus->setObjectName("Tbonus");
    m_table3 = new Table("naklvozv.DB", this);
    m_table3->setObjectName("Table3");
    m_tTovar = new Table("sklad.DB", this);
    m_tTovar->setObjectName("TTovar");

    // The order stores only the client's code. For an order with Kodkl 12, fio shows the Klname of
    // the client whose Kodkl is 12; the other lookup fields work the same way.
    m_tFoto->addLookupField("fio", FieldType::Alpha, 30, "Kodkl", m_tKlient, "Kodkl", "Klname");
    m_tFoto->addLookupField("skidka", FieldType::Alpha, 30, "Kbonus", m_tbonus, "Kbonus", "Nbonus");
    m_tFoto->addLookupField("tarif", FieldType::Alpha, 30, "Kodtarif", m_tformat, "Kodtarif",
                            "Ntarif");
    m_tProd->addLookupField("fio", FieldType::Alpha, 30, "Kodkl", m_tKlient, "Kodkl", "Klname");
    m_tProd->addLookupField("Tovar", FieldType::Alpha, 50, "Kart", m_tTovar, "Kart", "Art");
    m_tProd->addLookupField("Skidka", FieldType::Alpha, 30, "Kbonus", m_tbonus, "Kbonus", "Nbonus");
    // Counts of films and prints only grow from zero; a negative one typed in is refused.
    m_tKlient->beforePost = [](Dataset &ds) {
        const struct
        {
            const char *field, *what;
        } counts[] = {{"Kolfilm", "Количество плёнок"},
                      {"Kolkadr", "Количество кадров"},
                      {"Free_films", "Количество бесплатных плёнок"}};
        // The first negative count stops the write with its own message. An empty value and 0
        // pass, while -1 in Kolfilm throws.
        for (const auto &c : counts) {
            const Field *f = ds.fieldByName(c.field);
            if (!f->isNull() && f->asInteger() < 0)
                throw Error(QString("%1 не может быть отрицательным: %2.")
                                .arg(QString::fromUtf8(c.what))
                                .arg(f->asInteger()));
        }
    };
    setMoney(m_tFoto, {"Cena", "Avans"});
    setMoney(m_tProd, {"Cena", "Summa", "Avans"});
}

// Also starts the list m_screenCommands and creates the invoice items that buildControls later
// finds by name, so it has to run before that part of buildControls.
QMenuBar *TfmKlient::buildMenu()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName("MainMenu1");
    QAction *newKlient = bar->addAction("&Новый клиент");
    newKlient->setObjectName("NNewKlient");
    QAction *zakFoto = bar->addAction("&Заказ фото");
    zakFoto->setObjectName("NZakFoto");
    QAction *prodaza = bar->addAction("П&родажа товаров");
    prodaza->setObjectName("NProdaza");
    QMenu *kassa = bar->addMenu("Касса");
    kassa->setObjectName("NKassa");
    // The menu and its action carry the same name; a search by type still tells them apart.
    kassa->menuAction()->setObjectName("NKassa");
    QAction *showKass = item(kassa, "NShowKass", "Деньги в кассе");
    QAction *rasxKass = item(kassa, "NRasxKass", "Расход кассы");
    QAction *brak = bar->addAction("Брак");
    brak->setObjectName("NBrak");
    QMenu *accounts = bar->addMenu("Работа со счетами");
    accounts->setObjectName("NAccounts");
    accounts->menuAction()->setObjectName("NAccounts");
    // The invoice commands are actions (invoiceactions.h): disabled until they have one.
    item(accounts, "NAccMake", "Сформировать счёт")->setEnabled(false);
    item(accounts, "NAccPrint", "Печать счёта")->setEnabled(false);
    item(accounts, "NAccPay", "Оплатить счёт")->setEnabled(false);
    QAction *exit = bar->addAction("Вы&ход");
    exit->setObjectName("NExit");

    connect(newKlient, &QAction::triggered, this, &TfmKlient::NNewKlientClick);
    connect(zakFoto, &QAction::triggered, this, &TfmKlient::Button3Click);
    connect(prodaza, &QAction::triggered, this, &TfmKlient::Button5Click);
    // The screen is asked for at the click, not while the menu is built, so it may come into being
    // later.
    connect(showKass, &QAction::triggered, this,
            [this] { openScreen(ClientsLinks::CashDesk::screen()); });
    connect(rasxKass, &QAction::triggered, this,
            [this] { openScreen(ClientsLinks::Expense::screen()); });
    connect(brak, &QAction::triggered, this, [this] { openScreen("TfmBrak"); });
    connect(exit, &QAction::triggered, this, &TfmKlient::NExitClick);

    // Pairs each control with the screen it opens. An entry with an empty name carries a function
    // instead, and updateCommands asks that function whether the screen exists.
    m_screenCommands << ScreenCommand{newKlient, "TfmNKlient"}
                     << ScreenCommand{zakFoto, "TfmzakFoto"} << ScreenCommand{prodaza, "TfmProdaza"}
                     << ScreenCommand{showKass, {}, &ClientsLinks::CashDesk::screen}
                     << ScreenCommand{rasxKass, {}, &ClientsLinks::Expense::screen}
                     << ScreenCommand{brak, "TfmBrak"};
    return bar;
}

// Builds the window from top to bottom, then the grid menus, and only then connects them. The
// invoice items are collected by name, so the menu bar and the popups must exist before that step.
void TfmKlient::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(buildMenu());

    // --- top strip ---------------------------------------------------------------------
    m_label2 = new QLabel(this);
    m_label2->setObjectName("Label2");
    QPalette red = m_label2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_label2->setPalette(red);
    QFont bold = m_label2->font();
    bold.setBold(true);
    m_label2->setFont(bold);
    layout->addWidget(m_label2);

    // --- left column -------------------------------------------------------------------
    auto *upper = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *heading = new QLabel("Клиент", this);
    heading->setFont(bold);
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName("Edit1");
    m_button1 = button("Button1", "Поиск", this);
    // Hidden because the search already follows each change of the text; its click would only
    // repeat Edit1Change.
    m_button1->setVisible(false);
    m_button7 = button("Button7", "Сменить тип клиента", this);
    m_checkBox1 = new QCheckBox("Фильтр по клиенту", this);
    m_checkBox1->setObjectName("CheckBox1");
    m_label7 = new QLabel(this);
    m_label7->setObjectName("Label7");
    QPalette blue = m_label7->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_label7->setPalette(blue);
    left->addWidget(heading);
    left->addWidget(m_edit1);
    left->addWidget(m_button1);
    left->addWidget(m_button7);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(m_checkBox1);
    filterRow->addStretch();
    left->addLayout(filterRow);
    left->addWidget(m_label7);
    left->addStretch();

    // --- centre: the client grid ---------------------------------------------------------
    auto *centre = new QVBoxLayout;
    m_button4 = button("Button4", "Удалить", this);
    QFont boldUnderlined = bold;
    boldUnderlined.setUnderline(true);
    m_button4->setFont(boldUnderlined);
    m_dbGrid1 = new DBGrid(this);
    m_dbGrid1->setObjectName("DBGrid1");
    m_dbGrid1->setDataset(m_tKlient);
    // The grid itself neither adds nor deletes clients. Adding goes through the TfmNKlient screen
    // and deleting through Button4Click, which first checks for orders and sales.
    m_dbGrid1->setInsertAllowed(false);
    m_dbGrid1->setDeleteAllowed(false);
    addColumns(m_dbGrid1, {{"Klname", "Клиент"},
                           {"Kolfilm", "К-во плёнок"},
                           {"Kolkadr", "К-во кадров"},
                           {"Telephone", "Телефон"},
                           {"Predopl", "Предоплата"},
                           {"Kodkl", "Код"},
                           {"kltype", "Тип кл."}});
    m_cbAvans = new QCheckBox("Сумма предоплаты", this);
    m_cbAvans->setObjectName("CBAvans");
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addWidget(m_button4);
    deleteRow->addStretch();
    centre->addLayout(deleteRow);
    centre->addWidget(m_dbGrid1, 1);
    auto *avansRow = new QHBoxLayout;
    avansRow->addWidget(m_cbAvans);
    avansRow->addStretch();
    centre->addLayout(avansRow);

    // --- right column --------------------------------------------------------------------
    auto *right = new QVBoxLayout;
    m_bitBtn1 = button("BitBtn1", "Задолженность", this);
    QPalette redText = m_bitBtn1->palette();
    redText.setColor(QPalette::ButtonText, Qt::red);
    m_bitBtn1->setPalette(redText);
    m_button6 = button("Button6", "Печать счёта", this);
    m_button3 = button("Button3", "Заказ фото", this);
    m_button5 = button("Button5", "Продажа товара", this);
    right->addWidget(m_bitBtn1);
    right->addWidget(m_button6);
    right->addWidget(m_button3);
    right->addWidget(m_button5);
    right->addStretch();

    upper->addLayout(left);
    upper->addLayout(centre, 1);
    upper->addLayout(right);
    layout->addLayout(upper, 1);

    // --- lower half: orders and sales --------------------------------------------------
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName("PageControl1");
    // Created without a parent: adding it to the tab widget below gives it its owner. The sales
    // grid is handled the same way.
    m_dbGrid2 = new DBGrid;
    m_dbGrid2->setObjectName("DBGrid2");
    m_dbGrid2->setDataset(m_tFoto);
    // Orders and sales are changed through their own screens and commands, never by typing into
    // these lists.
    m_dbGrid2->setReadOnly(true);
    addColumns(m_dbGrid2, {{"fio", "Клиент"},
                           {"tarif", "Тариф оплаты"},
                           {"Data", "Дата зак."},
                           {"Time", "Время зак."},
                           {"Cena", "Сумма"},
                           {"F9x13", "F9x13"},
                           {"F10x15", "F10x15"},
                           {"F13x18", "F13x18"},
                           {"F15x22", "F15x20"},
                           {"Pasp", "паспорт"},
                           {"Avans", "Аванс"},
                           {"skidka", "%"},
                           {"Beznal", "р/р"},
                           {"Realis", "Реал."},
                           {"Oplata", "Оплата"},
                           {"Free", "Бесплатно"},
                           {"Kolfilm", "Плёнки"},
                           {"Dataopl", "Дата опл."}});
    m_dbGrid3 = new DBGrid;
    m_dbGrid3->setObjectName("DBGrid3");
    m_dbGrid3->setDataset(m_tProd);
    m_dbGrid3->setReadOnly(true);
    addColumns(m_dbGrid3, {{"fio", "Клиент"},
                           {"Tovar", "Товар"},
                           {"Cena", "Цена"},
                           {"Kol", "Колич."},
                           {"Summa", "Сумма"},
                           {"Data", "Дата зак."},
                           {"Time", "Время зак."},
                           {"Avans", "Аванс"},
                           {"Skidka", "%"},
                           {"Beznal", "р/р."},
                           {"Realis", "Реал."},
                           {"Oplata", "Оплата"},
                           {"Podarok", "Бесплатно"},
                           {"Dataopl", "Дата опл."},
                           {"Databack", "Дата возв."}});
    auto *uslugi = new QWidget;
    uslugi->setObjectName("TSUslugi");
    m_pageControl->addTab(m_dbGrid2, "Фото");
    m_pageControl->addTab(m_dbGrid3, "Товары");
    m_pageControl->addTab(uslugi, "Услуги");
    m_pageControl->setCurrentIndex(0);
    layout->addWidget(m_pageControl, 1);

    // Row colours by state; the current cell keeps the grid's own colours.
    Field *fotoOplata = m_tFoto->fieldByName("Oplata");
    Field *fotoCena = m_tFoto->fieldByName("Cena");
    // Runs for each painted cell, so the two fields are looked up once above and captured. The
    // values are read by row number, which leaves the table's cursor out of the painting.
    m_dbGrid2->onDrawCell = [this, fotoOplata, fotoCena](int row, int, bool current,
                                                         DBGrid::CellStyle &style) {
        if (current) {
            style.font.setPointSize(10);
            return;
        }
        const double cena = m_tFoto->valueAt(row, fotoCena).toDouble();
        style.background = photoRowColor(logical(m_tFoto, row, fotoOplata), cena);
    };
    Field *prodOplata = m_tProd->fieldByName("Oplata");
    Field *prodBack = m_tProd->fieldByName("Back");
    m_dbGrid3->onDrawCell = [this, prodOplata, prodBack](int row, int, bool current,
                                                         DBGrid::CellStyle &style) {
        if (current) {
            style.font.setPointSize(10);
            return;
        }
        style.background =
            saleRowColor(logical(m_tProd, row, prodOplata), logical(m_tProd, row, prodBack));
    };

    // --- bottom strip ----------------------------------------------------------------------
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Показывать", this));
    m_cbFilter = new QComboBox(this);
    m_cbFilter->setObjectName("CBFilter");
    m_cbFilter->addItems(klientFilterItems());
    m_cbFilter->setPlaceholderText("Фильтр");
    // -1 means that no filter is named. applyFilter and followFilters both test for a negative
    // index, and followFilters returns to this state.
    m_cbFilter->setCurrentIndex(-1);
    m_cbFilter->setMinimumContentsLength(24);
    bottom->addWidget(m_cbFilter);
    bottom->addStretch();
    m_button2 = button("Button2", "OK", this);
    m_bbCanc = button("BBCanc", "Отменить", this);
    bottom->addWidget(m_button2);
    bottom->addWidget(m_bbCanc);
    layout->addLayout(bottom);

    // --- grid menus ----------------------------------------------------------------------
    m_popupKlient = new QMenu(this);
    m_popupKlient->setObjectName("PopupKlient");
    QAction *pkZakFoto = item(m_popupKlient, "PKZakFoto", "Заказ фото");
    QAction *pkProdaza = item(m_popupKlient, "PKProdaza", "Продажа товара");
    m_dbGrid1->setPopupMenu(m_popupKlient);

    m_popupFoto = new QMenu(this);
    m_popupFoto->setObjectName("PopupFoto");
    QAction *pfOplata = item(m_popupFoto, "PFOplata", "Оплатить");
    item(m_popupFoto, "PFPrint", "Печать счёта")->setEnabled(false); // until its action
    QAction *pfZapis = item(m_popupFoto, "PFZapis", "Записать");
    QAction *pfKvit = item(m_popupFoto, "PFKvit", "Печать квитанции");
    m_dbGrid2->setPopupMenu(m_popupFoto);

    m_popupProd = new QMenu(this);
    m_popupProd->setObjectName("PopupProd");
    QAction *ppOplata = item(m_popupProd, "PPOplata", "Оплатить");
    item(m_popupProd, "PPPrint", "Печать счёта")->setEnabled(false); // until its action
    QAction *ppVozvrat = item(m_popupProd, "PPVozvrat", "Возврат товара");
    item(m_popupProd, "PPIzmenit", "Изменить")->setEnabled(false);
    QAction *ppChek = item(m_popupProd, "PPChek", "Печать чека");
    m_dbGrid3->setPopupMenu(m_popupProd);

    for (QAction *a :
         {pfOplata, ppOplata, ppVozvrat, actionNamed("PFPrint"), actionNamed("PPPrint"),
          actionNamed("NAccMake"), actionNamed("NAccPrint"), actionNamed("NAccPay")}) {
        // Registers the name with an empty function. This loop decides which names setAction
        // accepts; a name left out here makes it throw.
        m_actions.insert(a->objectName(), {});
        connect(a, &QAction::triggered, this, [this, name = a->objectName()] {
            // The function is fetched at the click, so one installed or replaced later through
            // setAction works without connecting again.
            const std::function<void()> action = m_actions.value(name);
            if (action)
                guarded(action, this);
        });
    }

    // --- wiring ----------------------------------------------------------------------------
    connect(m_edit1, &QLineEdit::textChanged, this, &TfmKlient::Edit1Change);
    connect(m_button1, &QPushButton::clicked, this, &TfmKlient::Button1Click);
    // The signals clicked and activated follow the operator's actions only. applyFilter and
    // followFilters can therefore set the filter list from code without causing another filtering.
    connect(m_checkBox1, &QCheckBox::clicked, this, &TfmKlient::CheckBox1Click);
    connect(m_cbFilter, &QComboBox::activated, this, &TfmKlient::CBFilterChange);
    connect(m_cbAvans, &QCheckBox::clicked, this, &TfmKlient::CBAvansClick);
    connect(m_button4, &QPushButton::clicked, this, &TfmKlient::Button4Click);
    connect(m_button2, &QPushButton::clicked, this, &TfmKlient::Button2Click);
    connect(m_bbCanc, &QPushButton::clicked, this, &TfmKlient::BBCancClick);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TfmKlient::BitBtn1Click);
    connect(m_button7, &QPushButton::clicked, this, &TfmKlient::Button7Click);
    connect(m_button3, &QPushButton::clicked, this, &TfmKlient::Button3Click);
    connect(m_button5, &QPushButton::clicked, this, &TfmKlient::Button5Click);
    connect(m_button6, &QPushButton::clicked, this, &TfmKlient::Button6Click);
    connect(pkZakFoto, &QAction::triggered, this, &TfmKlient::Button3Click);
    connect(pkProdaza, &QAction::triggered, this, &TfmKlient::Button5Click);
    connect(pfZapis, &QAction::triggered, this, &TfmKlient::PFZapisClick);
    connect(pfKvit, &QAction::triggered, this, &TfmKlient::PFKvitClick);
    connect(ppChek, &QAction::triggered, this, &TfmKlient::PPChekClick);
    connect(m_popupFoto, &QMenu::aboutToShow, this, &TfmKlient::PopupFotoPopup);
    connect(m_popupProd, &QMenu::aboutToShow, this, &TfmKlient::PopupProdPopup);

    // One screen may stand behind several controls, as TfmzakFoto does behind a button, a popup
    // item and a menu item; they are then enabled and disabled together.
    m_screenCommands << ScreenCommand{m_bitBtn1, "TfmDolg"} << ScreenCommand{m_button7, "Tfmtk"}
                     << ScreenCommand{m_button3, "TfmzakFoto"}
                     << ScreenCommand{m_button5, "TfmProdaza"}
                     << ScreenCommand{pkZakFoto, "TfmzakFoto"}
                     << ScreenCommand{pkProdaza, "TfmProdaza"} << ScreenCommand{pfZapis, "Tfmfoto"};

    // The prepayment column stays hidden until its box is ticked; FormActivate sets it again from
    // the box at each showing.
    m_dbGrid1->setColumnVisible("Predopl", false);
    m_pageControl->setFocusPolicy(Qt::NoFocus);
    m_button6->setEnabled(false); // "Печать счёта": as the menu's, once it has its action
}

// Searches all the descendants and gives null when nothing matches, so the names of actions need
// to be unique within the screen.
QAction *TfmKlient::actionNamed(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Installs, replaces or removes the function behind a registered command and enables the command
// to match: an empty function disables it. An unregistered name throws, so a misspelt one shows at
// once instead of leaving a dead item.
void TfmKlient::setAction(const QString &itemName, std::function<void()> action)
{
    if (!m_actions.contains(itemName))
        throw Error(QString("TfmKlient: no command %1").arg(itemName));
    m_actions[itemName] = std::move(action);
    if (QAction *a = actionNamed(itemName))
        a->setEnabled(bool(m_actions.value(itemName)));
    // Button6 has no entry of its own; it runs and follows the NAccPrint command.
    m_button6->setEnabled(bool(m_actions.value("NAccPrint")));
}

// Run at each showing, because screens may be linked after this one was built. It also sets the
// commands kept in m_actions; the popups refine some of them for the current row just before they
// appear.
void TfmKlient::updateCommands()
{
    for (const ScreenCommand &c : std::as_const(m_screenCommands)) {
        // The function has priority when an entry has one; otherwise the screen is looked for by
        // its name.
        const bool on = (c.linked ? c.linked() : ScreenLink::find(c.screen)) != nullptr;
        // QAction and QWidget each have their own setEnabled and share no base class that has it,
        // so the type is found out first.
        if (auto *a = qobject_cast<QAction *>(c.control))
            a->setEnabled(on);
        else if (auto *w = qobject_cast<QWidget *>(c.control))
            w->setEnabled(on);
    }
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        if (QAction *a = actionNamed(it.key()))
            a->setEnabled(bool(it.value()));
    m_button6->setEnabled(bool(m_actions.value("NAccPrint")));
}

// --- opening and closing -----------------------------------------------------------------

void TfmKlient::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is a spontaneous show. The tables are already open then, and
    // the filter is still in place.
    if (event->spontaneous())
        return;
    // Installed on the application because a key goes to the focused control, not to the dialog;
    // from here the screen sees Enter before that control does.
    qApp->installEventFilter(this);
    FormActivate();
}

void TfmKlient::hideEvent(QHideEvent *event)
{
    // Minimising is a spontaneous hide and keeps the filter, since the matching show would not
    // install it again.
    if (!event->spontaneous())
        qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// Sets three cases by the user type. "U" cannot delete; "A" can delete and also edit names and
// counts, with the warning shown; other types can delete but not edit those columns. Both the
// button and the label are set in each branch, so nothing remains from the previous user.
void TfmKlient::applyRights()
{
    const QString &type = SessionState::current().UserType;
    bool editable = false;
    if (type == "U") {
        m_button4->setEnabled(false);
        m_label2->clear();
    } else if (type == "A") {
        m_button4->setEnabled(true);
        editable = true;
        m_label2->setText(AdminWarning);
    } else {
        m_button4->setEnabled(true);
        m_label2->clear();
    }
    // Only these three columns depend on the type; the remaining ones, apart from the code below,
    // are not touched here.
    for (const char *name : {"Klname", "Kolfilm", "Kolkadr"})
        m_dbGrid1->setColumnReadOnly(name, !editable);
    // Orders and sales name their client by code: a stored code is never changed.
    m_dbGrid1->setColumnReadOnly("Kodkl", true);
}

// Runs at each real showing, so rights, linked screens and rows are all up to date. A failure to
// open the tables is reported and the screen still appears.
void TfmKlient::FormActivate()
{
    applyRights();
    m_dbGrid1->setColumnVisible("Predopl", m_cbAvans->isChecked());
    updateCommands();
    guarded([&] { openTables(); }, this);
    m_dbGrid1->setFocus();
}

void TfmKlient::openTables()
{
    restoreCurrentRows();
}

namespace {

// Several fields are separated by semicolons. rememberCurrentRows stores their values in this same
// order, and restoreCurrentRows compares them by index.
const char *const KlientKey = "Kodkl";
const char *const FotoKey = "Ko";
const char *const ProdKey = "Ko;Kart";

} // namespace

// Notes the position and key of the current row in each open table. It has to run before the
// tables are closed, because a closed one is skipped.
void TfmKlient::rememberCurrentRows()
{
    // A closed table keeps what was noted when it was closed.
    auto note = [](Table *t, const QString &fields, SavedRow &saved) {
        if (!t->isOpen())
            return;
        // Cleared first, so a table that is open but has no current row does not keep the note
        // from an earlier closing.
        saved = SavedRow();
        // No count, nor a look at the first rows: the row is found again by its key.
        const int pos = t->viewCurrentRow();
        if (pos < 0)
            return;
        saved.pos = pos;
        for (const QString &f : fields.split(';'))
            saved.key << t->fieldByName(f)->value();
    };
    note(m_tKlient, KlientKey, m_savedKlient);
    note(m_tFoto, FotoKey, m_savedFoto);
    note(m_tProd, ProdKey, m_savedProd);
}

// Tries the cheapest way first. With position 57 and key 812 noted, an unchanged table is simply
// reopened; otherwise openAt looks for 812 wherever it now stands; if that row is gone,
// setRecNo(57) puts the cursor near its old place.
void TfmKlient::restoreCurrentRows()
{
    // The tables open at the rows current when the screen was last closed, found by their keys
    // wherever they are now (reading only the rows around them); a row that is gone leaves the
    // cursor near the position it had.
    auto restore = [](Table *t, const QString &fields, const SavedRow &saved) {
        // No rows changed since: the table opens as it was left, reading nothing.
        if (saved.pos >= 0 && !saved.key.isEmpty() && t->reopen(fields, saved.key))
            return;
        // Covers both a table with nothing noted and one left at its first row, position 0. Either
        // way a plain open is the starting point.
        if (saved.pos <= 0 || saved.key.isEmpty()) {
            t->open();
            if (saved.pos < 0 || saved.key.isEmpty() || t->isEmpty())
                return;
            // Left at the first row, which is still the same one: the table opened there.
            const QStringList names = fields.split(';');
            // Compares the key of the row now current with the noted one. They differ when, for
            // example, a new row has sorted in ahead of it, and only then is a search made.
            bool same = true;
            for (int i = 0; i < names.size() && same; ++i)
                same = t->fieldByName(names[i])->value() == saved.key[i];
            if (!same)
                t->locate(fields, saved.key);
            return;
        }
        if (!t->openAt(fields, saved.key))
            t->setRecNo(saved.pos);
    };
    restore(m_tKlient, KlientKey, m_savedKlient);
    restore(m_tFoto, FotoKey, m_savedFoto);
    restore(m_tProd, ProdKey, m_savedProd);
}

// Each close has its own try, so a failure in one table does not leave the others open. Errors are
// swallowed because done() still has to finish closing the window. The tariff and discount tables
// are not in the list: the constructor opens them once for the life of the screen.
void TfmKlient::closeTables()
{
    // Closing drops what was not posted.
    for (Table *t : {m_tKlient, m_tFoto, m_tProd}) {
        try {
            t->close();
        } catch (const std::exception &) {
        }
    }
    try {
        m_table3->close();
    } catch (const std::exception &) {
    }
}

// Cancels first, so the noted key belongs to a stored row and not to one being typed. When
// Button2Click has already closed the tables, both steps pass over them and the notes it made stay
// as they are.
void TfmKlient::done(int result)
{
    try {
        for (Table *t : {m_tKlient, m_tFoto, m_tProd})
            if (t->isOpen() && t->isEditing())
                t->cancel();
        rememberCurrentRows();
    } catch (const std::exception &) {
    }
    closeTables();
    QDialog::done(result);
}

// Posts the pending rows, notes the positions, closes the tables and accepts. It stops at the
// first failed post, and rows posted before it stay posted.
void TfmKlient::Button2Click()
{
    for (Table *t : {m_tKlient, m_tFoto, m_tProd})
        if (t->isOpen() && t->isEditing() && !DataControls::post(t, this))
            return; // the row stays in edit; the screen stays
    // Needed here because done() will find the tables already closed and can no longer read their
    // rows.
    guarded([&] { rememberCurrentRows(); }, this);
    for (Table *t : {m_tKlient, m_tFoto, m_tProd}) {
        // Closed under guard here, unlike in closeTables(), so that an error is shown and the
        // screen stays open.
        if (!guarded([&] { t->close(); }, this))
            return;
    }
    accept();
}

// Cancels each table under its own guard, so an error in one does not keep the others in edit. It
// then calls the base class directly, which passes by the question asked in this class's reject().
void TfmKlient::BBCancClick()
{
    for (Table *t : {m_tKlient, m_tFoto, m_tProd}) {
        guarded(
            [&] {
                if (t->isOpen())
                    t->cancel();
            },
            this);
    }
    QDialog::reject(); // the operator's own word: nothing is asked
}

// Esc, the window's close button and the menu's exit all arrive here. When mayClose() refuses, the
// screen simply stays open.
void TfmKlient::reject()
{
    if (!m_unsaved->mayClose())
        return;
    QDialog::reject();
}

void TfmKlient::NExitClick()
{
    reject();
}

// --- search and filter ---------------------------------------------------------------------

void TfmKlient::Edit1Change()
{
    if (!m_tKlient->isOpen())
        return;
    const QString text = m_edit1->text();
    // No name begins with a digit: such a text is the beginning of a telephone number.
    const QString field = !text.isEmpty() && text.at(0).isDigit() ? "Telephone" : "Klname";
    // The search moves the cursor and hides nothing. "29" is looked for at the start of Telephone
    // and "ан" at the start of Klname in either case, so the list follows each keystroke.
    guarded(
        [&] {
            m_tKlient->locate(field, text,
                              LocateOption::CaseInsensitive | LocateOption::PartialKey);
        },
        this);
}

void TfmKlient::Button1Click()
{
    Edit1Change();
}

void TfmKlient::CheckBox1Click()
{
    applyFilter();
}

void TfmKlient::CBFilterChange()
{
    applyFilter();
}

// Works out one plan from the filter list and the client box together, then applies it to sales
// and photo orders. Both controls call it, because a change of either can alter the whole plan.
void TfmKlient::applyFilter()
{
    guarded(
        [&] {
            const bool ticked = m_checkBox1->isChecked();
            int kodkl = 0;
            // Takes the client who is current at this moment. Moving to another client later does
            // not change the filter, which is why the name is written beside the box.
            if (ticked) {
                QString name;
                if (m_tKlient->isOpen()) {
                    kodkl = m_tKlient->fieldByName("Kodkl")->asInteger();
                    name = m_tKlient->fieldByName("Klname")->asString();
                }
                m_label7->setText(name);
                // A ticked box needs some filter to combine with, so the first item is chosen when
                // none is.
                if (m_cbFilter->currentIndex() < 0)
                    m_cbFilter->setCurrentIndex(0);
            } else {
                m_label7->clear();
            }
            const KlientFilterPlan plan =
                klientFilterPlan(m_cbFilter->currentIndex(), ticked, kodkl);
            auto apply = [](Table *t, const TableFilterChange &change) {
                // A list the plan does not touch keeps both its filter text and its on or off
                // state.
                if (!change.touched)
                    return;
                // The new condition is set before filtering is switched, so the list is not first
                // filtered by the old one. Without an expression the existing text stays and only
                // the switch changes.
                if (change.expression)
                    t->setFilter(*change.expression);
                t->setFiltered(change.filtered);
            };
            apply(m_tProd, plan.sales);
            apply(m_tFoto, plan.photos);
        },
        this);
}

void TfmKlient::CBAvansClick()
{
    m_dbGrid1->setColumnVisible("Predopl", m_cbAvans->isChecked());
}

// --- client commands ---------------------------------------------------------------------------

void TfmKlient::Button4Click()
{
    // With no current client there is nothing to delete, and no code to check for orders.
    if (!m_tKlient->isOpen() || m_tKlient->isEmpty())
        return;
    // Orders and sales would be left naming nobody: a client who has any stays.
    ReferenceRules::ClientUse use;
    // If the check itself fails, the client is not deleted: an unknown use is treated like a
    // refusal.
    if (!guarded(
            [&] { use = ReferenceRules::clientUse(m_tKlient->fieldByName("Kodkl")->asInteger()); },
            this))
        return;
    if (use.any()) {
        Messages::warning(ReferenceRules::clientDeleteRefusal(use), this);
        return;
    }
    if (!Messages::confirm(DeleteQuestion, this))
        return;
    guarded(
        [&] {
            // Removing through the table also runs its whileWriting handler, so the deletion
            // enters the journal together with the change.
            m_tKlient->remove();
            m_tKlient->refresh();
        },
        this);
}

// A name that is not linked gives null, and the overload below then does nothing.
void TfmKlient::openScreen(const QString &name)
{
    openScreen(ScreenLink::find(name));
}

// The common way into the other screens: it hands typed text to the client row, runs the screen,
// then brings this one up to date. A refused text keeps the operator here to correct it.
void TfmKlient::openScreen(QWidget *screen)
{
    if (!screen)
        return;
    // What the operator typed in a grid cell belongs to the row the screen will act on.
    if (!DataControls::updateRecord(m_tKlient))
        return;
    // The result is not tested, because a screen that ended in an error may have stored something
    // already; the lists are brought up to date in either case.
    guarded([&] { ScreenLink::exec(screen); }, this);
    showOperation();
}

void TfmKlient::showOperation()
{
    // The operation wrote the client's counters (films, prints, free films) in its own
    // statements: the list reads the current client again instead of showing it as cached.
    guarded(
        [&] {
            // A row in edit is left alone, since reading it again could lose what the operator has
            // not posted yet.
            if (m_tKlient->isOpen() && !m_tKlient->isEditing())
                m_tKlient->refresh();
        },
        this);
    followFilters();
}

void TfmKlient::followFilters()
{
    // The order and sale screens switch the lists' filters off: the filter list then no
    // longer names a filter that is not in force.
    const int item = m_cbFilter->currentIndex();
    // With no filter named, nothing can be out of step.
    if (item < 0)
        return;
    // The client code is passed as 0 because only the touched and filtered marks are read below,
    // not the expression.
    const KlientFilterPlan plan = klientFilterPlan(item, m_checkBox1->isChecked(), 0);
    const bool salesOff = plan.sales.touched && plan.sales.filtered && !m_tProd->filtered();
    const bool photosOff = plan.photos.touched && plan.photos.filtered && !m_tFoto->filtered();
    // For instance, the chosen item filters the photo orders and an order screen has switched that
    // off: photosOff is true and the filter list returns to its empty state. The index is set from
    // code, so no filter is applied by it.
    if (salesOff || photosOff)
        m_cbFilter->setCurrentIndex(-1);
}

void TfmKlient::NNewKlientClick()
{
    openScreen("TfmNKlient");
}

void TfmKlient::BitBtn1Click()
{
    openScreen("TfmDolg");
}

void TfmKlient::Button7Click()
{
    // The picker edits the current client; with no client there is nothing to change.
    if (!m_tKlient->isOpen() || m_tKlient->isEmpty())
        return;
    openScreen("Tfmtk");
}

void TfmKlient::Button3Click()
{
    openScreen("TfmzakFoto");
}

void TfmKlient::Button5Click()
{
    openScreen("TfmProdaza");
}

// Runs the same function as the menu's NAccPrint and does nothing while none is installed.
void TfmKlient::Button6Click()
{
    if (const std::function<void()> action = m_actions.value("NAccPrint"))
        guarded(action, this);
}

// Tfmfoto edits whichever row is current in m_tFoto, so the paid state of that same row is checked
// before the screen opens.
void TfmKlient::PFZapisClick()
{
    if (!m_tFoto->isOpen() || m_tFoto->isEmpty())
        return;
    if (m_tFoto->fieldByName("Oplata")->asBoolean()) {
        Messages::notice(RecordedOrder, this);
        return;
    }
    openScreen("Tfmfoto");
}

void TfmKlient::PopupFotoPopup()
{
    // Every item keeps its state: "Оплатить", "Записать" and "Печать счёта" are enabled once
    // they have their actions. A ticket needs an order.
    bool any = false;
    // A failed read leaves any as false and the item disabled. This is the one place that sets the
    // item, since it belongs to neither list of commands.
    guarded([&] { any = m_tFoto->isOpen() && !m_tFoto->isEmpty(); }, this);
    if (QAction *a = actionNamed("PFKvit"))
        a->setEnabled(any);
}

// Zero stands for "no order": both an empty list and a failed read end without a preview.
void TfmKlient::PFKvitClick()
{
    int ko = 0;
    if (!guarded(
            [&] {
                if (m_tFoto->isOpen() && !m_tFoto->isEmpty())
                    ko = m_tFoto->fieldByName("Ko")->asInteger();
            },
            this) ||
        ko <= 0)
        return;
    CounterPrint::previewKvit(ko, this);
}

// Works like PFKvitClick, but takes the operation number from the current sale. Only Ko is passed
// on, not the single goods row.
void TfmKlient::PPChekClick()
{
    int ko = 0;
    if (!guarded(
            [&] {
                if (m_tProd->isOpen() && !m_tProd->isEmpty())
                    ko = m_tProd->fieldByName("Ko")->asInteger();
            },
            this) ||
        ko <= 0)
        return;
    CounterPrint::previewChek(ko, this);
}

// Returns true only when the order was found and both lists were moved to it. Otherwise enterKey
// goes on to treat Enter as an ordinary step to the next control.
bool TfmKlient::findScannedOrder()
{
    // A ticket's barcode is the order's operation number: digits, then Enter.
    const QString text = m_edit1->text().trimmed();
    // Nine digits are at most 999999999, which fits in an int; a tenth could overflow it.
    if (text.isEmpty() || text.size() > 9)
        return false;
    // isDigit also accepts digits of other scripts, so the range is limited to ASCII. A text such
    // as "000123" passes and becomes order 123.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    const int ko = text.toInt();
    bool found = false;
    guarded(
        [&] {
            if (!m_tFoto->isOpen() || !m_tKlient->isOpen())
                return;
            if (!m_tFoto->locate("Ko", ko)) {
                // Not among the orders the list shows: no order, or the list is filtered (a
                // table object of its own looks past the filter).
                Table orders("hisfoto.DB");
                const QVariant kodkl = orders.lookup("Ko", {ko}, "Kodkl");
                // The filter is switched off only when it is what hides an order that does exist.
                // A number that belongs to no order leaves the operator's filter as it was.
                if (!m_tFoto->filtered() || !kodkl.isValid() || kodkl.isNull())
                    return;
                // Once the filter is off, followFilters clears the item that named it, and the
                // search is made again on the full list.
                m_tFoto->setFiltered(false);
                followFilters();
                if (!m_tFoto->locate("Ko", ko))
                    return;
            }
            // Entering the digits may have moved the client list to a matching telephone number,
            // so it is set to the order's own client here. The orders tab is then brought to the
            // front.
            m_tKlient->locate("Kodkl", m_tFoto->fieldByName("Kodkl")->value());
            m_pageControl->setCurrentIndex(0);
            found = true;
        },
        this);
    if (found)
        m_edit1->selectAll(); // the next scan replaces it
    return found;
}

void TfmKlient::PopupProdPopup()
{
    // With no row, or after a failed read, both stay false, so the items depend only on whether
    // they have an action.
    bool oplata = false, back = false;
    guarded(
        [&] {
            if (m_tProd->isOpen() && !m_tProd->isEmpty()) {
                oplata = m_tProd->fieldByName("Oplata")->asBoolean();
                back = m_tProd->fieldByName("Back")->asBoolean();
            }
        },
        this);
    // A sale already paid cannot be paid again from this menu, and the item below is disabled in
    // the same way for goods already returned. This narrows what updateCommands set, and is worked
    // out anew each time the menu opens.
    if (QAction *a = actionNamed("PPOplata"))
        a->setEnabled(bool(m_actions.value("PPOplata")) && !oplata);
    if (QAction *a = actionNamed("PPVozvrat"))
        a->setEnabled(bool(m_actions.value("PPVozvrat")) && !back);
}

// --- the Enter key -----------------------------------------------------------------------------

bool TfmKlient::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *target = qobject_cast<QWidget *>(watched);
        // The filter sees the keys of the whole application, so Enter is taken only when its
        // target lies in this very window. Menus and other dialogs keep theirs.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && target &&
            (target == this || isAncestorOf(target)) && target->window() == this)
            return enterKey(target);
    }
    // Other events go on to their targets. For a handled Enter the true returned above stops the
    // key, so the control never receives it.
    return QDialog::eventFilter(watched, event);
}

// The screen sees the key before its controls: in a grid Enter steps to the next column
// (from the last back to the first); anywhere else it moves on as Tab does.
bool TfmKlient::enterKey(QWidget *target)
{
    // A scanned ticket in the search field finds its order.
    if (target == m_edit1 && findScannedOrder())
        return true;
    DBGrid *grid = nullptr;
    // The key may arrive at a widget inside the grid, such as a cell editor, so the parents are
    // walked up to this screen.
    for (QWidget *w = target; w && w != this; w = w->parentWidget())
        if ((grid = qobject_cast<DBGrid *>(w)))
            break;
    if (grid) {
        const int count = grid->columnCount();
        if (count == 0)
            return true;
        int c = grid->selectedIndex();
        // Steps past hidden columns and wraps at the end. In the client grid with Predopl hidden,
        // Telephone at index 3 goes to 4, which is skipped, and stops at 5; from 6 it returns to
        // 0. The limit of count steps ends the loop even if no column is visible.
        for (int step = 0; step < count; ++step) {
            c = (c + 1) % count;
            if (grid->column(c)->visible())
                break;
        }
        grid->setSelectedIndex(c);
        return true;
    }
    // This holds for buttons too: Enter on a focused button moves the focus on instead of pressing
    // it.
    focusNextChild();
    return true;
}

} // namespace kadrix
