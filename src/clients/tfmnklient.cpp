#include "tfmnklient.h"

#include "clients/tfmklient.h"
#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "ui/datacontrols.h"
#include "ui/dbedit.h"
#include "ui/messages.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace kadrix {

namespace {

const char *const NotAllFields = "Не все поля заполнены !!!";

} // namespace

TfmNKlient::TfmNKlient(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmNKlient");
    setWindowTitle("Новый клиент");

    m_table1 = new Table("klient.DB", this);
    m_table1->whileWriting = [](Dataset &ds, Dataset::Write w) {
        Journal::appendWrite(Journal::Client, w, "Клиент", ds, {"Kodkl", "Klname"});
    };
    m_table1->setObjectName("Table1");

    auto *heading = new QLabel("Новый клиент", this);
    QFont font = heading->font();
    font.setUnderline(true);
    font.setBold(true);
    font.setPointSize(font.pointSize() + 4);
    heading->setFont(font);
    QPalette green = heading->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    heading->setPalette(green);
    heading->setAlignment(Qt::AlignCenter);

    auto edit = [this](const char *name, const char *field) {
        auto *e = new DBEdit(m_table1, field, this);
        e->setObjectName(name);
        return e;
    };
    m_editKodkl = edit("EditKodkl", "Kodkl");
    m_editKodkl->setEnabled(false);
    m_editKlname = edit("EditKlname", "Klname");
    m_editDataobsl = edit("EditDataobsl", "Dataobsl");
    m_bEditTel = edit("BEditTel", "Telephone");

    m_button1 = new QPushButton("OK", this);
    m_button1->setObjectName("Button1");
    m_button1->setDefault(true); // Enter in the fields presses OK
    m_bitBtn2 = new QPushButton("Cancel", this);
    m_bitBtn2->setObjectName("BitBtn2");
    m_bitBtn2->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow("Код", m_editKodkl);
    form->addRow("Клиент", m_editKlname);
    form->addRow("Обслуживание с", m_editDataobsl);
    form->addRow("Телефон", m_bEditTel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    buttons->addWidget(m_bitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(m_button1, &QPushButton::clicked, this, &TfmNKlient::Button1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &TfmNKlient::BitBtn2Click);
}

TfmNKlient::~TfmNKlient() = default;

void TfmNKlient::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

void TfmNKlient::FormActivate()
{
    guarded(
        [&] {
            m_table1->close();
            m_table1->open();
            m_table1->last();
            const int last = m_table1->isEmpty() ? 0 : m_table1->fieldByName("Kodkl")->asInteger();
            m_table1->append();
            m_table1->fieldByName("Kodkl")->setAsInteger(last + 1);
            m_table1->fieldByName("Kolfilm")->setAsInteger(0);
            m_table1->fieldByName("Kolkadr")->setAsInteger(0);
            m_table1->fieldByName("Free_films")->setAsInteger(0);
            m_table1->fieldByName("kltype")->setAsString("S");
            m_table1->fieldByName("Dataobsl")->setAsDate(Clock::today());
        },
        this);
    m_editKlname->setFocus();
}

bool TfmNKlient::confirmSameName()
{
    // Two people may share a name, but a client typed in twice by mistake splits the films,
    // prints and debts between two rows: the operator sees the other one's telephone and decides.
    const QString name = m_editKlname->text().trimmed();
    QStringList phones;
    const bool read = guarded(
        [&] {
            QSqlQuery q = Database::exec(
                "SELECT Telephone FROM klient WHERE kfold(Klname) = kfold(?) ORDER BY Kodkl",
                {name});
            while (q.next()) {
                const QString phone = q.value(0).toString().trimmed();
                phones << (phone.isEmpty() ? QStringLiteral("не указан") : phone);
            }
        },
        this);
    if (!read)
        return false;
    if (phones.isEmpty())
        return true;
    return Messages::confirm(
        QString("Клиент с таким именем уже есть (тел. %1). Всё равно добавить?")
            .arg(phones.join(", ")),
        this);
}

void TfmNKlient::Button1Click()
{
    if (!m_editKlname->text().isEmpty()) {
        if (!DataControls::updateRecord(m_table1) || !confirmSameName()) {
            m_editKlname->setFocus();
            return; // the row stays for another name
        }
        if (m_table1->isOpen() && m_table1->isEditing() && !DataControls::post(m_table1, this))
            return; // the engine's message is shown; the row waits for a correction
    } else {
        Messages::warning(NotAllFields, this);
        m_table1->cancel();
    }
    // The workspace follows the screen's own table: the new client, or after a cancel the
    // client with the highest code.
    if (TfmKlient *workspace = TfmKlient::workspace()) {
        Table *list = workspace->TKlient();
        if (list->isOpen() && m_table1->isOpen() && !m_table1->isEmpty()) {
            guarded(
                [&] {
                    // Re-read first: the list's cached rows predate the new client.
                    list->refresh();
                    list->gotoCurrent(*m_table1);
                },
                this);
        }
    }
    accept();
}

void TfmNKlient::BitBtn2Click()
{
    reject();
}

void TfmNKlient::done(int result)
{
    guarded(
        [&] {
            if (m_table1->isOpen() && m_table1->isEditing())
                m_table1->cancel();
            m_table1->close();
        },
        this);
    QDialog::done(result);
}

} // namespace kadrix
