#include "tfmjournal.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/report/report.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/datepicker.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const All = "(все)";

} // namespace

TfmJournal::TfmJournal(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmJournal");
    setWindowTitle("Протокол");
    resize(980, 560);

    DateFrom = new DatePicker(this);
    DateFrom->setObjectName("DateFrom");
    DateTo = new DatePicker(this);
    DateTo->setObjectName("DateTo");
    UserBox = new QComboBox(this);
    UserBox->setObjectName("UserBox");
    KindBox = new QComboBox(this);
    KindBox->setObjectName("KindBox");
    KindBox->addItem(All);
    KindBox->addItems(Journal::kinds());
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName("SearchEdit");
    ButtonShow = new QPushButton("Показать", this);
    ButtonShow->setObjectName("ButtonShow");
    ButtonShow->setDefault(true);

    Query1 = new Query(this);
    Query1->setObjectName("Query1");
    Grid = new DBGrid(this);
    Grid->setObjectName("Grid");
    Grid->setDataset(Query1);
    Grid->addColumn("Data", "Дата", 80);
    Grid->addColumn("Time", "Время", 64);
    Grid->addColumn("UserName", "Пользователь", 110);
    Grid->addColumn("Kfil", "Филиал", 50);
    Grid->addColumn("Kind", "Вид", 140);
    Grid->addColumn("Ko", "№ операции", 80);
    Grid->addColumn("Summa", "Сумма", 80)->setDisplayFormat(MoneyMask);
    Grid->addColumn("Text", "Текст", 440);
    Grid->setReadOnly(true);
    Grid->setInsertAllowed(false);
    Grid->setDeleteAllowed(false);

    TotalLabel = new QLabel(this);
    TotalLabel->setObjectName("TotalLabel");
    ButtonPrint = new QPushButton("Печать", this);
    ButtonPrint->setObjectName("ButtonPrint");
    ButtonPrint->setAutoDefault(false);
    ButtonClose = new QPushButton("Закрыть", this);
    ButtonClose->setObjectName("ButtonClose");
    ButtonClose->setAutoDefault(false);

    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel("с", this));
    period->addWidget(DateFrom);
    period->addWidget(new QLabel("по", this));
    period->addWidget(DateTo);
    period->addStretch();
    auto *form = new QFormLayout;
    form->addRow("Период", period);
    form->addRow("Пользователь", UserBox);
    form->addRow("Вид", KindBox);
    form->addRow("Текст содержит", SearchEdit);
    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(ButtonShow, 0, Qt::AlignBottom);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(TotalLabel, 1);
    bottom->addWidget(ButtonPrint);
    bottom->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addLayout(bottom);

    connect(ButtonShow, &QPushButton::clicked, this, &TfmJournal::ButtonShowClick);
    connect(ButtonPrint, &QPushButton::clicked, this, &TfmJournal::ButtonPrintClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfmJournal::~TfmJournal() = default;

JournalFilter TfmJournal::filter() const
{
    JournalFilter f;
    f.from = DateFrom->date();
    f.to = DateTo->date();
    f.user = UserBox->currentIndex() > 0 ? UserBox->currentText() : QString();
    f.kind = KindBox->currentIndex() > 0 ? KindBox->currentText() : QString();
    f.search = SearchEdit->text().trimmed();
    return f;
}

void TfmJournal::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfmJournal::FormShow()
{
    // The journal is the administrator's: the menu offers it to no one else, and the screen
    // itself shows nothing to anyone else.
    if (SessionState::current().UserType != "A") {
        Messages::warning("Протокол доступен только администратору.", this);
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // Each opening starts on this month up to today.
    const QDate today = Clock::today();
    DateFrom->setDate(QDate(today.year(), today.month(), 1));
    DateTo->setDate(today);
    guarded([&] { fillUsers(); }, this);
    ButtonShowClick();
}

void TfmJournal::fillUsers()
{
    const QString chosen = UserBox->currentText();
    UserBox->clear();
    UserBox->addItem(All);
    QSqlQuery q = Database::exec("SELECT UserName FROM users ORDER BY " +
                                 Database::dialect().byCode("UserName"));
    while (q.next())
        UserBox->addItem(q.value(0).toString());
    const int i = UserBox->findText(chosen);
    UserBox->setCurrentIndex(i > 0 ? i : 0);
}

void TfmJournal::ButtonShowClick()
{
    const JournalFilter f = filter();
    if (f.from > f.to) {
        Messages::warning("Начало периода позже его конца.", this);
        return;
    }
    guarded(
        [&] {
            Query1->close();
            Query1->setSql(f.listSql());
            const QVariantList values = f.values();
            for (int i = 0; i < values.size(); ++i)
                Query1->setParam(QString("p%1").arg(i), values[i]);
            Query1->open();
            const JournalFilter::Totals t = f.totals();
            TotalLabel->setText(
                QString("Строк: %1   Сумма: %2").arg(t.rows).arg(moneyDisplayText(t.amount)));
        },
        this);
}

void TfmJournal::ButtonPrintClick()
{
    if (!Query1->isOpen())
        return;
    const JournalFilter f = filter();
    Report report("TfmJournal");
    report.setDataset(Query1, "Query1");
    report.setOrientation(QPageLayout::Landscape);
    report.setBaseFont(ReportFont{"Arial", 8});
    report.setSubtitle("Протокол");
    ReportBand &title = report.addBand(BandKind::Title, 14);
    title
        .addLabel(QString("Протокол за %1 – %2")
                      .arg(Settings::locale().toString(f.from, QLocale::ShortFormat),
                           Settings::locale().toString(f.to, QLocale::ShortFormat)),
                  1, 2)
        .bold()
        .size(12);
    const struct
    {
        const char *field, *caption;
        double x, width;
        bool right;
    } columns[] = {{"Data", "Дата", 0, 20, false},
                   {"Time", "Время", 20, 16, false},
                   {"UserName", "Пользователь", 36, 30, false},
                   {"Kfil", "Филиал", 66, 14, true},
                   {"Kind", "Вид", 80, 30, false},
                   {"Ko", "№ операции", 110, 20, true},
                   {"Summa", "Сумма", 130, 22, true},
                   {"Text", "Текст", 154, 123, false}};
    ReportBand &header = report.addBand(BandKind::ColumnHeader, 6);
    ReportBand &detail = report.addBand(BandKind::Detail, 4.5);
    for (const auto &c : columns) {
        ReportElement &h = header.addLabel(c.caption, c.x + 1, 1, c.width - 2).bold();
        ReportElement &d = detail.addField(QString("Query1.") + c.field, c.x + 1, 0.5, c.width - 2);
        if (c.right) {
            h.alignRight();
            d.alignRight();
        }
        if (QByteArray(c.field) == "Summa")
            d.setMask(MoneyMask);
    }
    header.addHorizontalLine(0, 5.5, 277);
    ReportBand &summary = report.addBand(BandKind::Summary, 8);
    summary.addHorizontalLine(0, 0.5, 277);
    summary.addLabel("Итого", 1, 2).bold();
    summary.addExpression("SUM(Query1.Summa)", 131, 2, 20).alignRight().bold().setMask(MoneyMask);
    ReportPreview::preview(report, "Протокол", this);
}

} // namespace kadrix
