#include "tfmdokprix.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/money.h"
#include "core/store/database.h"
#include "ui/datepicker.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/screenlink.h"
#include "warehouse/tcenniki.h"
#include "warehouse/tnakladna.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kadrix {

namespace {

// The program's document screen of that class, or one made for this preview when the
// program has none.
template <typename T>
void previewDocument(const QString &name, const QString &number, QWidget *parent)
{
    std::unique_ptr<T> own;
    T *document = ScreenLink::find<T>(name);
    if (!document) {
        own = std::make_unique<T>();
        document = own.get();
    }
    document->preview(number, parent);
}

} // namespace

QString WaybillTipName(const QString &tip)
{
    if (tip == "P")
        return "Приход";
    if (tip == "R")
        return "Перемещение";
    return tip;
}

double WaybillTotal(int ko)
{
    return RoundMoney(
        Database::scalar("SELECT COALESCE(SUM(Kol * Cena), 0) FROM hissklad WHERE Ko = ?", {ko})
            .toDouble());
}

TfmdokPrix::TfmdokPrix(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmdokPrix");
    setWindowTitle("Приходные документы");

    Table1 = new Table("nakladna.db", this);
    Table1->setObjectName("Table1");
    // The waybill's total in figures beside its number: the sum of its lines.
    Field *summa = Table1->addCalculatedField("Summa", FieldType::Number);
    Table1->onCalcFields = [summa](Dataset &ds) {
        const QVariant ko = ds.fieldByName("Ko")->value();
        summa->setValue(ko.isNull() ? QVariant() : WaybillTotal(ko.toInt()));
    };

    Label1 = new QLabel("№ накладной", this);
    Label1->setObjectName("Label1");
    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataset(Table1);
    DBGrid1->addColumn("Nnak", "№ накладной", 110);
    DBGrid1->addColumn("Data", "Дата", 80);
    DBGridColumn *tip = DBGrid1->addColumn("Tip", "Вид", 100);
    tip->onGetText = [this](int row) {
        return WaybillTipName(Table1->valueAt(row, Table1->fieldByName("Tip")).toString());
    };
    DBGrid1->addColumn("Prim", "Контрагент", 180);
    DBGrid1->addColumn("Summa", "Сумма", 90)->setDisplayFormat(MoneyMask);
    DBGrid1->setTypeAheadFields({"Nnak"});
    DBGrid1->setReadOnly(true);
    DBGrid1->setInsertAllowed(false);
    DBGrid1->setDeleteAllowed(false);

    Label2 = new QLabel("Сумма", this);
    Label2->setObjectName("Label2");
    DBEdit1 = new DBEdit(Table1, "Sumstr", this);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit1->setDataReadOnly(true);

    Label3 = new QLabel("Дата", this);
    Label3->setObjectName("Label3");
    DateFind = new DatePicker(this);
    DateFind->setObjectName("DateFind");
    DateFind->setDate(Clock::today());
    ButtonFind = new QPushButton("Найти", this);
    ButtonFind->setObjectName("ButtonFind");
    // Enter in the date searches (the grid keeps Enter for itself).
    ButtonFind->setDefault(true);

    Button1 = new QPushButton("Просмотр/Печать", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    Button2 = new QPushButton("Ценники", this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(DBGrid1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(Label2);
    right->addWidget(DBEdit1);
    right->addSpacing(12);
    right->addWidget(Label3);
    auto *find = new QHBoxLayout;
    find->addWidget(DateFind, 1);
    find->addWidget(ButtonFind);
    right->addLayout(find);
    right->addSpacing(12);
    right->addWidget(Button1);
    right->addWidget(Button2);
    right->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
    resize(900, 440);

    connect(Button1, &QPushButton::clicked, this, &TfmdokPrix::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmdokPrix::Button2Click);
    connect(ButtonFind, &QPushButton::clicked, this, &TfmdokPrix::ButtonFindClick);
}

TfmdokPrix::~TfmdokPrix() = default;

void TfmdokPrix::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!guarded([this] { FormActivate(); }, this))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TfmdokPrix::FormActivate()
{
    Table1->open();
    Table1->refresh();
}

void TfmdokPrix::done(int result)
{
    guarded([this] { Table1->close(); }, this);
    QDialog::done(result);
}

QString TfmdokPrix::chosenNumber() const
{
    if (!Table1->isOpen() || Table1->isEmpty())
        return {};
    return Table1->fieldByName("Nnak")->asString();
}

void TfmdokPrix::ButtonFindClick()
{
    if (!Table1->isOpen())
        return;
    const QDate day = DateFind->date();
    guarded(
        [&] {
            if (Table1->locate("Data", day)) {
                DBGrid1->setFocus();
                return;
            }
            Messages::information(QString("Накладных за %1 нет.").arg(DateFind->dateText()), this);
        },
        this);
}

void TfmdokPrix::Button1Click()
{
    // With no header there is no waybill to print.
    if (!Table1->isOpen() || Table1->isEmpty())
        return;
    const QString number = chosenNumber();
    guarded([&] { previewDocument<TNakladna>("TNakladna", number, this); }, this);
}

void TfmdokPrix::Button2Click()
{
    if (!Table1->isOpen() || Table1->isEmpty())
        return;
    const QString number = chosenNumber();
    guarded([&] { previewDocument<TCenniki>("TCenniki", number, this); }, this);
}

} // namespace kadrix
