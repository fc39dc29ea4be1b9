#include "tfmshowkass.h"

#include "cash/tfmshowkasslayout.h"
#include "core/clock.h"
#include "core/engine/dataset.h"
#include "ui/datepicker.h"
#include "ui/dbedit.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kadrix {

namespace {

QLabel *label(const QString &text, QWidget *parent, const QColor &color = QColor(),
              bool underline = false, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setUnderline(underline);
    f.setBold(bold);
    l->setFont(f);
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

QLabel *sign(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, parent, Qt::red, false, true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    l->setFont(f);
    return l;
}

} // namespace

TfmShowKass::TfmShowKass(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmShowKass");
    setWindowTitle(caption());

    auto query = [this](CashQuery which) {
        auto *q = new Query(this);
        q->setObjectName(CashDesk::query(which).name);
        CashDesk::prepare(*q, which);
        return q;
    };
    QKassaFoto = query(CashQuery::KassaFoto);
    QKassaProd = query(CashQuery::KassaProd);
    QKassaRasx = query(CashQuery::KassaRasx);
    QFotoAvans = query(CashQuery::FotoAvans);
    QProdAvans = query(CashQuery::ProdAvans);
    QKassaVozv = query(CashQuery::KassaVozv);
    QBack = query(CashQuery::Back);

    auto edit = [this](const char *name, Query *q, CashQuery which) {
        auto *e = new DBEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setDataReadOnly(true);
        e->setDataset(q);
        e->setDataField(CashDesk::query(which).column);
        return e;
    };
    DBEdit1 = edit("DBEdit1", QKassaFoto, CashQuery::KassaFoto);
    DBEdit2 = edit("DBEdit2", QKassaProd, CashQuery::KassaProd);
    DBEdit3 = edit("DBEdit3", QKassaRasx, CashQuery::KassaRasx);
    DBEdit4 = edit("DBEdit4", QFotoAvans, CashQuery::FotoAvans);
    DBEdit5 = edit("DBEdit5", QProdAvans, CashQuery::ProdAvans);
    DBEdit6 = edit("DBEdit6", QKassaVozv, CashQuery::KassaVozv);
    DBEdit7 = edit("DBEdit7", QBack, CashQuery::Back);
    DBEdit7->setVisible(false);

    DTP = new DatePicker(this);
    DTP->setObjectName("DTP");

    Label14 = label(CashDesk::initialResultText(), this, QColor(0, 128, 128), false, true);
    Label14->setObjectName("Label14");
    Label11 = label(CashDesk::initialResultText(), this, Qt::red, false, true);
    Label11->setObjectName("Label11");

    Button1 = new QPushButton("Печать", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);

    // Top to bottom as the cashier reads it: takings, plus, minus, equals.
    auto *top = new QHBoxLayout;
    top->addWidget(label("Касса на", this));
    top->addWidget(DTP);
    top->addWidget(label("составляет", this, QColor(), true));
    top->addStretch();

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(label("Печать фото", this), row, 0);
    grid->addWidget(DBEdit1, row, 1);
    grid->addWidget(label("Аванс", this), row, 2);
    grid->addWidget(DBEdit4, row, 3);
    grid->addWidget(sign("+", this), ++row, 0);
    grid->addWidget(label("Продажа товаров", this), ++row, 0);
    grid->addWidget(DBEdit2, row, 1);
    grid->addWidget(label("Аванс", this), row, 2);
    grid->addWidget(DBEdit5, row, 3);
    grid->addWidget(label("\"Вал\" всего", this, QColor(0, 128, 128), true), ++row, 0);
    grid->addWidget(Label14, row, 1);
    grid->addWidget(sign("-", this), ++row, 0);
    grid->addWidget(label("Расход кассы", this), ++row, 0);
    grid->addWidget(DBEdit3, row, 1);
    grid->addWidget(label("Возврат товара", this), row, 2);
    grid->addWidget(DBEdit6, row, 3);
    grid->addWidget(DBEdit7, row, 4);
    grid->addWidget(sign("=", this), ++row, 0);
    grid->addWidget(label("Деньги в кассе", this, Qt::red, true), ++row, 0);
    grid->addWidget(Label11, row, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);
    setMinimumWidth(480);

    connect(DTP, &QDateEdit::dateChanged, this, &TfmShowKass::DTPChange);
    connect(Button1, &QPushButton::clicked, this, &TfmShowKass::Button1Click);
}

TfmShowKass::~TfmShowKass() = default;

QString TfmShowKass::caption()
{
    return "Деньги в кассе";
}

std::array<Query *, CashQueryCount> TfmShowKass::queries() const
{
    return {QKassaFoto, QKassaProd, QKassaRasx, QFotoAvans, QProdAvans, QKassaVozv, QBack};
}

void TfmShowKass::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmShowKass::FormActivate()
{
    // Always today, whatever day was looked at the last time; one computation for it.
    {
        const QSignalBlocker quiet(DTP);
        DTP->setDate(Clock::today());
    }
    compute();
}

void TfmShowKass::DTPChange()
{
    compute();
}

bool TfmShowKass::compute()
{
    const QDate day = DTP->date();
    const auto qs = queries();
    CashSums s;
    const bool ok = guarded(
        [&] {
            for (int i = 0; i < CashQueryCount; ++i)
                CashDesk::run(*qs[size_t(i)], CashDesk::queries()[size_t(i)].which, day);
            s = CashDesk::read(qs);
        },
        this);
    if (!ok)
        return false;
    m_sums = s;
    Label14->setText(CashDesk::resultText(s.gross()));
    Label11->setText(CashDesk::resultText(s.cash()));
    return true;
}

void TfmShowKass::Button1Click()
{
    if (!compute())
        return;
    ReportDocument doc;
    if (!guarded([&] { doc = TfmShowKassLayout::render(DTP->date(), m_sums); }, this))
        return;
    ReportPreview::preview(doc, TfmShowKassLayout::caption(), this);
}

void TfmShowKass::done(int result)
{
    guarded(
        [&] {
            for (Query *q : queries())
                q->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
