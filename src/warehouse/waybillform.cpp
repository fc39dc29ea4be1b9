#include "waybillform.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "ui/datacontrols.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/dblookupcombobox.h"
#include "ui/messages.h"
#include "ui/unsavededits.h"
#include "ui/screenlink.h"
#include "warehouse/tfmsklad.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const DiscardQuestion = "Закрыть накладную? Введённые строки не будут записаны.";

const char *const NoNumber = "Введите номер документа !!!";
const char *const TooMany = "Внимание! Недопустимое количество!";
const char *const Hint = "ВНИМАНИЕ! Для перехода между полями используйте клавишу TAB !!!";

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter belongs to the fields and the grids here, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

void makeRed(QLabel *l)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
}

bool isTyping(const QKeyEvent *ke)
{
    const QString text = ke->text();
    return !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() &&
           text.at(0).isPrint();
}

} // namespace

WaybillForm::WaybillForm(WaybillKind kind, const char *name, const QString &caption,
                         QWidget *parent)
    : QDialog(parent), Label4(nullptr), DBLookupComboBox1(nullptr), Button1(nullptr),
      TKart(nullptr), m_kind(kind)
{
    setObjectName(name);
    setWindowTitle(caption);
    const bool inflow = kind == WaybillKind::Inflow;
    const bool transfer = kind == WaybillKind::Transfer;

    // --- table objects -------------------------------------------------------------------
    TInsklad = new Table("insklad.db", this);
    TInsklad->setObjectName("TInsklad");
    // The staging table holds the lines of every workstation: this screen sees its own.
    TInsklad->setFiltered(true);
    Field *summa = TInsklad->addCalculatedField("summa", FieldType::Number);
    TInsklad->onCalcFields = [summa](Dataset &ds) {
        summa->setAsFloat(
            LineSum(ds.fieldByName("Kol")->asInteger(), ds.fieldByName("Cena")->asFloat()));
    };
    TInsklad->afterInsert = [this](Dataset &ds) {
        m_startingLine = true;
        try {
            TInskladNewRecord(ds);
        } catch (...) {
            m_startingLine = false;
            throw;
        }
        m_startingLine = false;
        m_lineTouched = false;
    };
    connect(TInsklad, &Dataset::fieldChanged, this, [this] {
        if (!m_startingLine)
            m_lineTouched = true;
    });
    if (!inflow) {
        TInsklad->fieldByName("Kart")->onChange = [this](Field &f) { TInskladKartChange(f); };
        if (transfer)
            TInsklad->fieldByName("Kol")->onChange = [this](Field &f) { TInskladKolChange(f); };
        TKart = new Table("sklad.DB", this);
        TKart->setObjectName("TKart");
        // The receipt lists codes by goods name; the transfer in the table's own order.
        if (!transfer)
            TKart->setIndexName("skladart");
    }
    TNakl = new Table("nakladna.db", this);
    TNakl->setObjectName("TNakl");
    TFilials = new Table("filials.DB", this);
    TFilials->setObjectName("TFilials");
    QSum = new Query(this);
    QSum->setObjectName("QSum");
    QSum->setSql("select sum(kol*cena) sss from insklad where sessionid = :session");
    QSum->setFieldType("sss", FieldType::Number);

    // --- controls ------------------------------------------------------------------------
    Label1 = label("Label1", "Накладная №", this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    if (!transfer)
        Edit2->installEventFilter(this);

    if (!transfer)
        Label4 = label("Label4", "Поставщик ", this);
    DBGrid2 = new DBGrid(this);
    DBGrid2->setObjectName("DBGrid2");
    DBGrid2->setDataset(TFilials);
    DBGrid2->addColumn("Nfil", inflow ? "Филия" : "Филиал", 220);
    DBGrid2->setReadOnly(true);
    DBGrid2->installEventFilter(this);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataset(TInsklad);
    // Escape anywhere on the screen, the line's cell editor too, asks before a typed line
    // goes (reject() says what is asked).
    m_unsaved = new UnsavedEdits(this, {TInsklad});
    m_unsaved->typing = [this] {
        if (!TInsklad->isOpen() || !TInsklad->isEditing())
            return false;
        return !DataControls::updateRecord(TInsklad) || m_lineTouched;
    };
    m_unsaved->save = [this] { return postLine(); };
    const QStringList columns =
        inflow ? QStringList{"Kart", "Tovar", "Edizm", "Kol", "Cena", "summa"}
               : QStringList{"Ko", "Kart", "name", "ediz", "Kol", "Cena", "summa"};
    for (const QString &c : columns) {
        DBGridColumn *col = DBGrid1->addColumn(c);
        if (!transfer && (c == "Cena" || c == "summa"))
            col->setDisplayFormat("###0.00");
    }
    // The transfer's prices are shown as the numbers they are, without a money form.
    if (transfer)
        TInsklad->fieldByName("Cena")->setDisplayFormat(QString());
    DBGrid1->columnByField("summa")->setReadOnly(true);
    if (!inflow) {
        DBGrid1->columnByField("name")->setWidth(260);
        // The code is chosen in the drop-down over its cell, not typed into the cell.
        DBGrid1->columnByField("Kart")->setReadOnly(true);
        DBGrid1->installEventFilter(this);
        DBGrid1->onDrawCell = [this](int, int column, bool current, DBGrid::CellStyle &) {
            // Scrolling moves the cell without moving the cursor: follow it once painted.
            if (!current || column != kartColumn() || m_placeQueued)
                return;
            const QRect want = codeDropDownGeometry();
            const QRect now = DBLookupComboBox1->geometry();
            const bool shown = DBLookupComboBox1->isVisible();
            if (want.isNull() == !shown &&
                (!shown || (now.topLeft() == want.topLeft() && now.width() == want.width())))
                return;
            m_placeQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_placeQueued = false;
                placeCodeDropDown();
            });
        };
        connect(DBGrid1, &DBGrid::cellChanged, this, &WaybillForm::placeCodeDropDown);

        DBLookupComboBox1 = new DBLookupComboBox(this);
        DBLookupComboBox1->setObjectName("DBLookupComboBox1");
        DBLookupComboBox1->setListSource(TKart);
        DBLookupComboBox1->setKeyField("Kart");
        DBLookupComboBox1->setListField("Kart");
        DBLookupComboBox1->setDescriptionField("Art"); // the name beside each code
        DBLookupComboBox1->setDataset(TInsklad);
        DBLookupComboBox1->setDataField("Kart");
        DBLookupComboBox1->setEnterPicksKey(true);
        DBLookupComboBox1->installEventFilter(this);
        DBLookupComboBox1->hide();
    }

    if (!transfer)
        Button1 = button("Button1", "Новый товар", this);
    Label3 = label("Label3", Hint, this);
    makeRed(Label3);
    Button2 = button("Button2", "Контроль!!! Общая сумма", this);
    DBEdit1 = new DBEdit(QSum, "sss", this);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit1->setDataReadOnly(true);
    Button3 = button("Button3", "Записать", this);
    BitBtn2 = button("BitBtn2", "Отменить", this);

    // --- layout --------------------------------------------------------------------------
    auto *top = new QHBoxLayout;
    auto *number = new QVBoxLayout;
    number->addWidget(Label1);
    number->addWidget(Edit2);
    number->addStretch();
    top->addLayout(number);
    auto *branch = new QVBoxLayout;
    if (Label4)
        branch->addWidget(Label4);
    DBGrid2->setMinimumHeight(110);
    branch->addWidget(DBGrid2);
    top->addLayout(branch, 1);
    if (Button1) {
        auto *card = new QVBoxLayout;
        card->addWidget(Button1);
        card->addStretch();
        top->addLayout(card);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Button2);
    bottom->addWidget(DBEdit1);
    bottom->addStretch();
    bottom->addWidget(Button3);
    bottom->addWidget(BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    DBGrid1->setMinimumHeight(240);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Label3);
    layout->addLayout(bottom);
    resize(860, 540);

    if (Button1)
        connect(Button1, &QPushButton::clicked, this, &WaybillForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &WaybillForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &WaybillForm::Button3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &WaybillForm::BitBtn2Click);
}

WaybillForm::~WaybillForm() = default;

int WaybillForm::kartColumn() const
{
    for (int i = 0; i < DBGrid1->columnCount(); ++i)
        if (DBGrid1->column(i)->fieldName() == QLatin1String("Kart"))
            return i;
    return -1;
}

// --- opening and closing ------------------------------------------------------------------

void WaybillForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!guarded([this] { FormShow(); }, this))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void WaybillForm::openWarehouseTables()
{
    auto *sklad = ScreenLink::find<TfmSklad>("TfmSklad");
    if (!sklad)
        throw Error("Накладные вводятся из окна «Склад», а его в программе нет.");
    m_stock = sklad->TSklad;
    m_history = sklad->THiss;
    m_openedStock = !m_stock->isOpen();
    if (m_openedStock)
        m_stock->open();
    m_openedHistory = !m_history->isOpen();
    if (m_openedHistory)
        m_history->open();
    // The lines show the card's name and unit from the warehouse screen's stock table.
    if (m_kind != WaybillKind::Inflow && !TInsklad->findField("name")) {
        TInsklad->addLookupField("name", FieldType::Alpha, 50, "Kart", m_stock, "Kart", "Art");
        TInsklad->addLookupField("ediz", FieldType::Alpha, 10, "Kart", m_stock, "Kart", "Edizm");
    }
}

void WaybillForm::closeWarehouseTables()
{
    if (m_openedStock && m_stock)
        m_stock->close();
    if (m_openedHistory && m_history)
        m_history->close();
    m_openedStock = m_openedHistory = false;
}

void WaybillForm::FormShow()
{
    openWarehouseTables();
    QSum->close();
    QSum->setParam("session", SessionState::current().Session);
    TInsklad->close();
    TInsklad->setFilter(OwnRowsFilter());
    if (m_kind != WaybillKind::Inflow) {
        EmptyOwnRows("insklad");
        DBLookupComboBox1->hide();
    }
    TInsklad->open();
    if (TKart)
        TKart->open();
    TNakl->open();
    TNakl->last();
    TFilials->open();
    Edit2->clear();
    DBGrid1->setSelectedIndex(0);
    if (m_kind == WaybillKind::Transfer)
        TInsklad->append();
    Edit2->setFocus(Qt::OtherFocusReason);
}

void WaybillForm::FormClose()
{
    // Closing drops a line still being edited and an unposted header; posted lines stay in
    // the staging table until it is next emptied.
    if (DBLookupComboBox1)
        DBLookupComboBox1->hide();
    for (Dataset *ds : std::initializer_list<Dataset *>{TInsklad, TKart, TNakl, TFilials, QSum}) {
        if (!ds)
            continue;
        try {
            if (ds->isEditing())
                ds->cancel();
            ds->close();
        } catch (const std::exception &) {
            // A table that cannot be closed cleanly is closed by the next opening.
        }
    }
    closeWarehouseTables();
}

void WaybillForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void WaybillForm::BitBtn2Click()
{
    QDialog::reject(); // "Отменить" is the operator's word already
}

void WaybillForm::reject()
{
    // Escape and the title bar could drop typed lines by a slip of the hand: ask first.
    if (m_kind == WaybillKind::Inflow) {
        if (!m_unsaved->mayClose())
            return;
    } else if (isVisible() && hasTypedLines() && !Messages::confirm(DiscardQuestion, this)) {
        return;
    }
    QDialog::reject();
}

bool WaybillForm::hasTypedLines()
{
    if (!TInsklad->isOpen())
        return false;
    if (TInsklad->isEditing() && m_lineTouched)
        return true;
    bool any = false;
    guarded(
        [&] {
            any = Database::scalar("SELECT COUNT(*) FROM insklad WHERE Sessionid = ?",
                                   {SessionState::current().Session})
                      .toInt() > 0;
        },
        this);
    return any;
}

// --- lines --------------------------------------------------------------------------------

void WaybillForm::TInskladNewRecord(Dataset &ds)
{
    const SessionState &session = SessionState::current();
    ds.fieldByName("Data")->setAsDate(Clock::today());
    ds.fieldByName("Time")->setAsTime(Clock::time());
    ds.fieldByName("Userid")->setAsInteger(session.UserId);
    ds.fieldByName("Sessionid")->setAsInteger(session.Session);
    if (m_kind == WaybillKind::Inflow) {
        // A line added here by hand is recorded like the imported ones, so that its movement
        // has a kind, a date and an author.
        ds.fieldByName("Koper")->setAsInteger(WaybillKoper(m_kind));
        ds.fieldByName("Kfil")->setAsInteger(session.Kodfil);
        return;
    }
    // The line keeps the branch current now, even if another is chosen later.
    Field *kfil = ds.fieldByName("Kfil");
    if (TFilials->isOpen() && !TFilials->isEmpty())
        kfil->setValue(TFilials->fieldByName("Kfil")->value());
    ds.fieldByName("Koper")->setAsInteger(WaybillKoper(m_kind));
    ds.fieldByName("Kol")->setAsInteger(0);
    ds.fieldByName("Cena")->setAsFloat(0);
    const int stored = ds.recordCount();
    ds.fieldByName("Ko")->setAsInteger(stored + 1);
    // A line started after others begins on the first column. The first line of an empty
    // grid is started by typing into a cell, and that cell keeps what is typed.
    if (stored > 0)
        DBGrid1->setSelectedIndex(0);
}

void WaybillForm::TInskladKartChange(Field &field)
{
    // The card's selling price is the line's price until the operator changes it.
    const QString kart = field.asString();
    if (kart.isEmpty() || !TKart || !TKart->isOpen())
        return;
    if (TKart->locate("Kart", kart))
        TInsklad->fieldByName("Cena")->setAsFloat(TKart->fieldByName("Cena_pro")->asFloat());
}

void WaybillForm::TInskladKolChange(Field &field)
{
    // A warning only: the typed quantity stands, and a transfer may take stock below zero.
    const QString kart = TInsklad->fieldByName("Kart")->asString();
    if (kart.isEmpty() || !TKart || !TKart->isOpen() || !TKart->locate("Kart", kart))
        return;
    if (field.asInteger() > TKart->fieldByName("Kol")->asInteger())
        Messages::notice(TooMany, this);
}

// --- the code drop-down -------------------------------------------------------------------

QRect WaybillForm::codeDropDownGeometry() const
{
    if (!DBLookupComboBox1 || !TInsklad->isOpen() || DBGrid1->selectedIndex() != kartColumn())
        return {};
    const int row = DBGrid1->currentRow() >= 0 ? DBGrid1->currentRow() : 0;
    const QRect cell = DBGrid1->cellRect(row, DBGrid1->selectedIndex());
    if (cell.isEmpty())
        return {};
    const QPoint at = DBGrid1->viewport()->mapTo(this, cell.topLeft());
    return QRect(at, QSize(cell.width(), DBLookupComboBox1->sizeHint().height()));
}

void WaybillForm::placeCodeDropDown()
{
    if (!DBLookupComboBox1 || m_placing)
        return;
    m_placing = true;
    const QRect where = codeDropDownGeometry();
    if (where.isNull()) {
        if (DBLookupComboBox1->isVisible()) {
            const bool hadFocus = DBLookupComboBox1->hasFocus();
            DBLookupComboBox1->hide();
            if (hadFocus)
                DBGrid1->setFocus(Qt::OtherFocusReason);
        }
    } else {
        DBLookupComboBox1->setGeometry(where);
        DBLookupComboBox1->show();
        DBLookupComboBox1->raise();
    }
    m_placing = false;
}

bool WaybillForm::DBGrid1KeyPress(QKeyEvent *event)
{
    // Typing on the code column goes to the drop-down, whose search picks the code; Tab and
    // the other keys stay with the grid.
    if (DBGrid1->selectedIndex() != kartColumn() || DBGrid1->isEditorOpen() || !isTyping(event) ||
        !TInsklad->isOpen())
        return false;
    // On the blank line of an empty grid the typing starts the line; the code column, where
    // the operator typed, stays selected.
    bool ok = guarded(
        [this] {
            if (!TInsklad->isEditing() && TInsklad->isEmpty()) {
                TInsklad->append();
                DBGrid1->setSelectedIndex(kartColumn());
            }
        },
        this);
    if (!ok)
        return true;
    placeCodeDropDown();
    if (!DBLookupComboBox1->isVisible())
        return false;
    DBLookupComboBox1->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                   event->isAutoRepeat(), ushort(event->count()));
    QApplication::sendEvent(DBLookupComboBox1, &copy);
    return true;
}

bool WaybillForm::DBLookupComboBox1Key(QKeyEvent *event)
{
    // Tab (and Enter) hand the line back to the grid on the next column; Escape on this one.
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Tab:
        step = (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        break;
    case Qt::Key_Backtab:
        step = -1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        step = 1;
        break;
    case Qt::Key_Escape:
        break;
    default:
        return false;
    }
    if (DBLookupComboBox1->view() && DBLookupComboBox1->view()->isVisible())
        return false; // the open list handles its own keys
    // A typed code and Enter (a scanner's) picks the card with exactly that code; an unknown
    // code is told, and the code cell keeps the focus for the next try.
    if (step == 1 && !(event->modifiers() & Qt::ShiftModifier) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !DBLookupComboBox1->typedText().isEmpty()) {
        const QString typed = DBLookupComboBox1->typedText();
        if (!DBLookupComboBox1->pickTyped()) {
            Messages::warning(QString("Товар с кодом %1 не найден.").arg(typed), this);
            DBLookupComboBox1->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    DBGrid1->setFocus(Qt::OtherFocusReason);
    if (step != 0) {
        int column = kartColumn() + step;
        while (column >= 0 && column < DBGrid1->columnCount() &&
               !DBGrid1->column(column)->visible())
            column += step;
        if (column >= 0 && column < DBGrid1->columnCount())
            DBGrid1->setSelectedIndex(column);
    }
    return true;
}

bool WaybillForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == DBGrid1)
            return DBGrid1KeyPress(ke);
        if (DBLookupComboBox1 && watched == DBLookupComboBox1)
            return DBLookupComboBox1Key(ke);
        // Enter in the number field and in the branch list moves on to the next control.
        if ((watched == Edit2 || watched == DBGrid2) && enter && !ke->modifiers()) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- buttons ------------------------------------------------------------------------------

void WaybillForm::Button1Click()
{
    QWidget *card = ScreenLink::find("Tfmnprix");
    if (!card)
        return;
    ScreenLink::exec(card);
    // A new card joins the code list and the looked-up names at once.
    guarded(
        [this] {
            if (TKart && TKart->isOpen())
                TKart->refresh();
            if (m_stock && m_stock->isOpen() && !m_stock->isEditing())
                m_stock->refresh();
        },
        this);
}

void WaybillForm::runTotal()
{
    QSum->close();
    QSum->open();
}

bool WaybillForm::postLine()
{
    if (!TInsklad->isEditing())
        return true;
    if (!DataControls::updateRecord(TInsklad))
        return false;
    // A line begun (by the grid, or at once on the transfer) and never filled in is no line:
    // posting it would make an empty waybill look like one with a line.
    if (TInsklad->state() == Dataset::State::Insert && !m_lineTouched)
        return guarded([this] { TInsklad->cancel(); }, this);
    return DataControls::post(TInsklad, this);
}

void WaybillForm::Button2Click()
{
    if (m_kind != WaybillKind::Inflow && !postLine())
        return;
    guarded([this] { runTotal(); }, this);
}

void WaybillForm::refreshShared()
{
    // The warehouse screen's stock and history, and the headers, show the operation at once.
    for (Dataset *ds : std::initializer_list<Dataset *>{m_stock, m_history, TNakl})
        if (ds && ds->isOpen()) {
            if (ds->isEditing())
                ds->cancel();
            ds->refresh();
        }
}

void WaybillForm::Button3Click()
{
    if (Edit2->text().trimmed().isEmpty()) {
        Messages::notice(NoNumber, this);
        return;
    }
    if (!Messages::confirm("Вы уверены?", this))
        return;
    if (!postLine())
        return;
    QString problem;
    if (!guarded([&] { problem = WaybillLinesProblem(*TInsklad); }, this))
        return;
    if (!problem.isEmpty()) {
        // Refused before an operation number is taken: nothing is recorded.
        Messages::notice(problem, this);
        return;
    }
    const bool confirmed = guarded(
        [this] {
            if (!m_stock || !m_history || !m_stock->isOpen() || !m_history->isOpen())
                throw Error("Таблицы склада не открыты.");
            const QString counterpart =
                TFilials->isEmpty() ? QString() : TFilials->fieldByName("Nfil")->asString();
            try {
                ConfirmWaybill({m_kind, Edit2->text(), counterpart, WaybillLines(*TInsklad),
                                SessionState::current().Session});
            } catch (...) {
                refreshShared();
                throw;
            }
            refreshShared();
        },
        this);
    if (!confirmed)
        return;
    accept();
}

} // namespace kadrix
