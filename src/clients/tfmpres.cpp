#include "tfmpres.h"

#include "clients/printgifts.h"
#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/sessionstate.h"
#include "ui/datacontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const Sure = "Вы уверены?";

} // namespace

TfmPres::TfmPres(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmPres");
    setWindowTitle("Подарки за печать фото");

    m_query1 = new Query(GiftQuerySql().join(QLatin1Char('\n')), this);
    m_query1->setObjectName("Query1");
    m_tPodarok = new Table("podarok.db", this);
    m_tPodarok->setObjectName("TPodarok");
    // A quantity changed in the list is journalled with the change, under the order's number.
    m_tPodarok->whileWriting = [this](Dataset &ds, Dataset::Write w) {
        Journal::appendWrite(Journal::Gift, w, "Подарок", ds, {"Kart", "Art", "Kolpod"}, m_ko);
    };

    auto *label = new QLabel("Подарки клиенту", this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);

    m_dbGrid1 = new DBGrid(this);
    m_dbGrid1->setObjectName("DBGrid1");
    m_dbGrid1->setDataset(m_tPodarok);
    m_dbGrid1->setInsertAllowed(false);
    m_dbGrid1->setDeleteAllowed(false);
    m_dbGrid1->addColumn("Kart", "Код")->setReadOnly(true);
    m_dbGrid1->addColumn("Art", "Название")->setReadOnly(true);
    m_dbGrid1->addColumn("Kol", "Наличие")->setReadOnly(true);
    m_dbGrid1->addColumn("Kolpod", "Подарить")->setTitleColor(Qt::red);

    m_button1 = new QPushButton("Сделать подарок", this);
    m_button1->setObjectName("Button1");
    m_button1->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_dbGrid1, 1);
    layout->addLayout(buttons);
    resize(560, 320);

    connect(m_button1, &QPushButton::clicked, this, &TfmPres::Button1Click);
}

TfmPres::~TfmPres() = default;

void TfmPres::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmPres::FormActivate()
{
    guarded(
        [&] {
            m_tPodarok->close();
            m_query1->close();
            m_query1->setParam("oper", m_ko);
            m_query1->open();
            FillGiftList(m_ko, GiftLinesOf(*m_query1));
            // The list holds every workstation's offers: this screen shows its own.
            m_tPodarok->setFilter(OwnRowsFilter());
            m_tPodarok->setFiltered(true);
            m_tPodarok->open();
        },
        this);
    m_dbGrid1->setFocus();
}

void TfmPres::Button1Click()
{
    if (!Messages::confirm(Sure, this))
        return;
    if (!m_tPodarok->isOpen())
        return;
    if (m_tPodarok->isEditing() && !DataControls::post(m_tPodarok, this))
        return; // the engine's message is shown; the cell waits for a correction

    QVector<GiftLine> lines;
    if (!guarded(
            [&] {
                Field *kart = m_tPodarok->fieldByName("Kart");
                Field *art = m_tPodarok->fieldByName("Art");
                Field *kol = m_tPodarok->fieldByName("Kol");
                Field *kolpod = m_tPodarok->fieldByName("Kolpod");
                m_tPodarok->disableControls();
                for (m_tPodarok->first(); !m_tPodarok->eof(); m_tPodarok->next())
                    lines.append(
                        {kart->asString(), art->asString(), kol->asInteger(), kolpod->asInteger()});
                m_tPodarok->enableControls();
            },
            this))
        return;
    const QString problem = GiftLinesProblem(lines);
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return;
    }
    const SessionState &session = SessionState::current();
    if (!guarded(
            [&] {
                IssueGifts(m_ko, lines, Clock::today(), Clock::time(), session.UserId,
                           session.Kodfil);
            },
            this))
        return; // nothing issued; the list stays on screen
    accept();
}

void TfmPres::done(int result)
{
    guarded(
        [&] {
            if (m_tPodarok->isOpen() && m_tPodarok->isEditing())
                m_tPodarok->cancel();
            m_tPodarok->close();
            m_query1->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
