#include "tfmnprix.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "ui/datacontrols.h"
#include "ui/dbedit.h"
#include "ui/messages.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const NotAllFilled = "Не все поля заполнены !!!";

} // namespace

Tfmnprix::Tfmnprix(QWidget *parent) : QDialog(parent)
{
    setObjectName("Tfmnprix");
    setWindowTitle("Новый товар");

    Table1 = new Table("sklad.DB", this);
    Table1->whileWriting = [](Dataset &ds, Dataset::Write w) {
        Journal::appendWrite(Journal::Goods, w, "Товар", ds, {"Kart", "Art"});
    };
    Table1->setObjectName("Table1");

    Label1 = new QLabel("Новый товар", this);
    Label1->setObjectName("Label1");
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label1->setPalette(green);
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    Label1->setFont(big);

    auto *form = new QFormLayout;
    const struct
    {
        DBEdit **edit;
        const char *name, *field, *caption;
    } edits[] = {
        {&EditKart, "EditKart", "Kart", "Код"},
        {&EditArt, "EditArt", "Art", "Наименование"},
        {&EditEdizm, "EditEdizm", "Edizm", "Единица измерения"},
        {&EditKol, "EditKol", "Kol", "Количество"},
        {&EditCena_pro, "EditCena_pro", "Cena_pro", "Цена продажи"},
        {&EditSumma, "EditSumma", "Summa", "Сумма"},
        {&EditData, "EditData", "Data", "Дата"},
    };
    for (const auto &e : edits) {
        *e.edit = new DBEdit(Table1, e.field, this);
        (*e.edit)->setObjectName(e.name);
        form->addRow(new QLabel(e.caption, this), *e.edit);
    }
    EditKol->setEnabled(false);
    EditSumma->installEventFilter(this);

    Button1 = new QPushButton("Записать", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(Button1, &QPushButton::clicked, this, &Tfmnprix::Button1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfmnprix::BitBtn2Click);
}

Tfmnprix::~Tfmnprix() = default;

void Tfmnprix::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!guarded([this] { FormShow(); }, this))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void Tfmnprix::FormShow()
{
    EditKart->setFocus(Qt::OtherFocusReason);
    Table1->open();
    Table1->last();
    Table1->append();
    Table1->fieldByName("Data")->setAsDate(Clock::today());
    Table1->fieldByName("Kol")->setAsInteger(0);
}

bool Tfmnprix::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditSumma && event->type() == QEvent::FocusIn)
        EditSummaEnter();
    return QDialog::eventFilter(watched, event);
}

void Tfmnprix::EditSummaEnter()
{
    if (!Table1->isEditing())
        return;
    guarded(
        [this] {
            Table1->fieldByName("Summa")->setAsFloat(Table1->fieldByName("Kol")->asInteger() *
                                                     Table1->fieldByName("Cena_pro")->asFloat());
        },
        this);
}

QString Tfmnprix::codeProblem()
{
    Field *kart = Table1->fieldByName("Kart");
    const QString code = kart->asString().trimmed();
    if (code.isEmpty())
        return "Введите код товара !!!";
    if (code != kart->asString())
        kart->setAsString(code);
    if (Table1->lookup("Kart", {code}, "Kart").isNull())
        return {};
    const QString owner = Table1->lookup("Kart", {code}, "Art").toString();
    return QString("Код %1 уже есть у товара \"%2\".\r\nВведите другой код !!!").arg(code, owner);
}

void Tfmnprix::Button1Click()
{
    if (!Table1->isEditing()) {
        accept();
        return;
    }
    // What the focused edit still holds goes into the card first.
    if (!DataControls::updateRecord(Table1))
        return;
    bool filled = true;
    for (const DBEdit *e : {EditArt, EditEdizm, EditKol, EditCena_pro, EditSumma})
        filled = filled && !e->text().isEmpty();
    if (!filled) {
        Messages::warning(NotAllFilled, this);
        guarded([this] { Table1->cancel(); }, this);
        accept();
        return;
    }
    QString problem;
    if (!guarded([&] { problem = codeProblem(); }, this))
        return;
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        EditKart->setFocus(Qt::OtherFocusReason);
        EditKart->selectAll();
        return;
    }
    // A refused post keeps the card on screen, unstored.
    if (!guarded([this] { Table1->post(); }, this))
        return;
    accept();
}

void Tfmnprix::BitBtn2Click()
{
    reject();
}

void Tfmnprix::done(int result)
{
    try {
        Table1->cancel();
        Table1->close();
    } catch (const std::exception &) {
        // Closing drops an unstored card whatever happens.
    }
    QDialog::done(result);
}

} // namespace kadrix
