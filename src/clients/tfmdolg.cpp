#include "tfmdolg.h"

#include "clients/tfmklient.h"
#include "core/engine/dataset.h"
#include "ui/dbedit.h"
#include "ui/messages.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

TfmDolg::TfmDolg(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmDolg");
    setWindowTitle("Задолженность по клиенту");
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_query1 = new Query(this);
    m_query1->setObjectName("Query1");
    m_query1->setSql(
        QStringList{"select sum(summa) from prosklad", "where oplata=False and kodkl=:kk"});
    m_query2 = new Query(this);
    m_query2->setObjectName("Query2");
    m_query2->setSql(
        QStringList{"select sum(cena) from hisfoto", "where oplata=False and kodkl=:kk"});

    auto edit = [this](const char *name) {
        auto *e = new DBEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setDataReadOnly(true);
        return e;
    };
    m_dbEdit1 = edit("DBEdit1");
    QPalette red = m_dbEdit1->palette();
    red.setColor(QPalette::Text, Qt::red);
    m_dbEdit1->setPalette(red);
    m_dbEdit2 = edit("DBEdit2");
    m_dbEdit2->setDataset(m_query1);
    m_dbEdit2->setDataField("SUM OF summa");
    m_dbEdit3 = edit("DBEdit3");
    m_dbEdit3->setDataset(m_query2);
    m_dbEdit3->setDataField("SUM OF cena");

    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(p);
        auto *shadow = new QGraphicsDropShadowEffect(l);
        shadow->setColor(Qt::white);
        shadow->setOffset(1, 1);
        shadow->setBlurRadius(0);
        l->setGraphicsEffect(shadow);
        return l;
    };

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_dbEdit1);
    layout->addWidget(label("Неоплаченные товары"));
    layout->addWidget(m_dbEdit2);
    layout->addWidget(label("Неоплаченные фото"));
    layout->addWidget(m_dbEdit3);
    setMinimumWidth(320);
}

TfmDolg::~TfmDolg() = default;

void TfmDolg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmDolg::FormActivate()
{
    TfmKlient *workspace = TfmKlient::workspace();
    Table *klient = workspace ? workspace->TKlient() : nullptr;
    m_dbEdit1->setDataset(klient);
    m_dbEdit1->setDataField("Klname");
    guarded(
        [&] {
            const int kk =
                klient && klient->isOpen() ? klient->fieldByName("Kodkl")->asInteger() : 0;
            m_query1->close();
            m_query1->setParam("kk", kk);
            m_query1->open();
            m_query2->close();
            m_query2->setParam("kk", kk);
            m_query2->open();
        },
        this);
}

void TfmDolg::done(int result)
{
    guarded(
        [&] {
            m_query1->close();
            m_query2->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
