#include "tfmguide.h"

#include "core/engine/dataset.h"
#include "core/journal/journal.h"
#include "core/referencerules.h"
#include "shell/bookcolumns.h"
#include "ui/datacontrols.h"
#include "ui/dbnavigator.h"
#include "ui/messages.h"
#include "ui/rxdbgrid.h"
#include "ui/unsavededits.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace kadrix {

TfmGuide::TfmGuide(QWidget *parent) : QDialog(parent)
{
    setObjectName("TfmGuide");
    setWindowTitle("Справочник");
    resize(760, 480);

    Table = new kadrix::Table(this);
    Table->setObjectName("Table");
    // Every change of a reference book goes into the journal with it.
    Table->whileWriting = [](Dataset &ds, Dataset::Write w) {
        const char *verb = w == Dataset::Write::Insert   ? "строка добавлена"
                           : w == Dataset::Write::Update ? "строка изменена"
                                                         : "строка удалена";
        QStringList values;
        for (int i = 0; i < ds.fieldCount() && i < 3; ++i)
            values << ds.field(i)->asString();
        Journal::append(Journal::ReferenceBook, {}, 0,
                        QString("%1: %2 (%3)")
                            .arg(static_cast<kadrix::Table &>(ds).tableName(),
                                 QString::fromUtf8(verb), values.join("; ")));
    };

    auto *heading = new QFrame(this);
    heading->setObjectName("Panel1");
    heading->setFrameShape(QFrame::StyledPanel);
    Label1 = new QLabel(heading);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    Label1->setFont(big);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->addWidget(Label1);

    RxDBGrid1 = new RxDBGrid(this);
    RxDBGrid1->setObjectName("RxDBGrid1");
    RxDBGrid1->setDataset(Table);
    startNewRowsInFirstColumn(RxDBGrid1);
    m_unsaved = new UnsavedEdits(this, {Table});

    DBNavigator1 = new DBNavigator(this);
    DBNavigator1->setObjectName("DBNavigator1");
    DBNavigator1->setDataset(Table);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    // The books name each other's rows by code: what other rows use stays, and every row
    // keeps a code of its own.
    Table->beforePost = [this](Dataset &ds) {
        ReferenceRules::checkPost(bookName(), ds, m_originalCode);
    };
    Table->beforeDelete = [this](Dataset &ds) { ReferenceRules::checkDelete(bookName(), ds); };
    connect(Table, &Dataset::stateChanged, this, [this] {
        const QString code = ReferenceRules::codeField(bookName());
        m_originalCode = Table->state() == Dataset::State::Edit && !code.isEmpty()
                             ? Table->fieldByName(code)->value()
                             : QVariant();
    });
    connect(Table, &Dataset::rowsChanged, this, &TfmGuide::limitOneRowTable);
    connect(Table, &Dataset::stateChanged, this, &TfmGuide::limitOneRowTable);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmGuide::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfmGuide::BitBtn2Click);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1, 3);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(RxDBGrid1, 1);
    layout->addLayout(bottom);
}

TfmGuide::~TfmGuide() = default;

void TfmGuide::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TfmGuide::FormActivate()
{
    if (!Table->isOpen())
        guarded([&] { Table->open(); }, this);
    guarded([&] { DressBookColumns(*RxDBGrid1, *Table); }, this);
    limitOneRowTable();
    // Each use starts on the first cell of the table it was given.
    RxDBGrid1->setSelectedIndex(0);
    RxDBGrid1->setFocus();
}

QString TfmGuide::bookName() const
{
    return Table->definition() ? Table->definition()->name : Table->tableName().section('.', 0, 0);
}

void TfmGuide::limitOneRowTable()
{
    // counter.db holds exactly one row of running counters, which the order and printing
    // screens update: it may be corrected here, never emptied or doubled (only a table that
    // lost its row may be given one).
    const bool oneRow = Table->definition()
                            ? Table->definition()->name == QLatin1String("counter")
                            : Table->tableName().startsWith("counter", Qt::CaseInsensitive);
    bool empty = false;
    if (oneRow && Table->isOpen() && Table->state() != Dataset::State::Insert) {
        try {
            empty = Table->viewRowCount() == 0;
        } catch (const std::exception &) {
            empty = false; // the engine reports its error to whoever moved the table
        }
    }
    RxDBGrid1->setInsertAllowed(!oneRow || empty);
    RxDBGrid1->setDeleteAllowed(!oneRow);
    DBNavigator::Buttons buttons = DBNavigator::AllButtons;
    if (oneRow)
        buttons &= ~DBNavigator::Buttons(DBNavigator::Delete);
    if (oneRow && !empty)
        buttons &= ~DBNavigator::Buttons(DBNavigator::Insert);
    if (buttons != DBNavigator1->visibleButtons())
        DBNavigator1->setVisibleButtons(buttons);
}

void TfmGuide::BitBtn1Click()
{
    if (Table->isEditing()) {
        if (!DataControls::updateRecord(Table))
            return; // the cell keeps the refused text for correction
        if (Table->state() == Dataset::State::Insert && !Table->isModified()) {
            // A new row nobody typed into is not stored as a blank entry of the book.
            guarded([&] { Table->cancel(); }, this);
        } else if (!DataControls::post(Table, this)) {
            return; // the row stays in edit; the operator corrects or cancels it
        }
    }
    accept();
}

void TfmGuide::BitBtn2Click()
{
    QDialog::reject(); // Cancel is the operator's word: the row is dropped
}

void TfmGuide::reject()
{
    if (!m_unsaved->mayClose())
        return;
    QDialog::reject();
}

void TfmGuide::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfmGuide::FormClose()
{
    RxDBGrid1->hideEditor();
    if (Table->isEditing())
        guarded([&] { Table->cancel(); }, this);
    guarded([&] { Table->close(); }, this);
}

} // namespace kadrix
