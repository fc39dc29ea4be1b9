#include "ui/dbgrid.h"

#include "controlfixture.h"
#include "core/clock.h"
#include "core/otherconnection.h"
#include "core/sessionstate.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class DBGridTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        grid = new DBGrid(window.get());
        grid->setObjectName("DBGrid1");
        other = new QLineEdit(window.get());
        other->setObjectName("Other");
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setDataset(klient);
        grid->addColumn("Kodkl", "Код");
        grid->addColumn("Klname", "Клиент");
        grid->addColumn("Vip", "VIP");
        grid->addColumn("Predopl", "Предоплата")->setDisplayFormat("###0.00");
        grid->addColumn("Dataobsl", "С");
        grid->addColumn("Kolfilm", "Плёнки");
        grid->addColumn("Telephone", "Телефон");
        klient->open();
        showWindow();
        grid->setFocus();
    }

    int col(const QString &field) const
    {
        for (int i = 0; i < grid->columnCount(); ++i)
            if (grid->column(i)->fieldName() == field)
                return i;
        return -1;
    }
    void select(int row, const QString &field)
    {
        klient->setRecNo(row);
        grid->setSelectedIndex(col(field));
        grid->setFocus();
        ASSERT_EQ(grid->currentRow(), row);
        ASSERT_EQ(grid->selectedIndex(), col(field));
    }
    QString storedName(int kodkl)
    {
        return stored("SELECT Klname FROM klient WHERE Kodkl = ?", {kodkl}).toString();
    }

    DBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(DBGridTest, WithoutColumnsShowsEveryFieldInStoredOrderTitledByName)
{
    DBGrid all(window.get());
    all.setDataset(klient);
    QStringList titles;
    for (int i = 0; i < all.columnCount(); ++i)
        titles << all.column(i)->title();
    EXPECT_EQ(titles, QStringList({"Kodkl", "Klname", "Dataobsl", "Vip", "Kolfilm", "Kolkadr",
                                   "Telephone", "Free_films", "Predopl", "kltype"}));

    // Another table on the same grid brings its own fields.
    Table bonus("bonus.DB");
    all.setDataset(&bonus);
    bonus.open();
    ASSERT_EQ(all.columnCount(), 3);
    EXPECT_EQ(all.column(2)->title(), "Procent");
}

TEST_F(DBGridTest, LogicalCellsShowPlusAndMoneyCellsTwoDecimals)
{
    struct Case
    {
        int row;
        const char *vip;
        const char *money;
        const char *date;
    };
    const Case cases[] = {
        {0, "+", "12,50", "10.01.2026"},
        {1, "", "0,00", ""},
        {2, "", "1234,57", "01.02.2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(grid->cellText(c.row, col("Vip")), c.vip);
        EXPECT_EQ(grid->cellText(c.row, col("Predopl")), c.money);
        EXPECT_EQ(grid->cellText(c.row, col("Dataobsl")), c.date);
    }
}

TEST_F(DBGridTest, AChangedRowIsPostedWhenTheOperatorLeavesIt)
{
    select(0, "Klname");
    keys("Новиков");
    EXPECT_TRUE(grid->isEditorOpen());
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    EXPECT_EQ(storedName(1), "Иванов") << "nothing is stored while the row is being edited";

    key(Qt::Key_Down);
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(storedName(1), "Новиков");
}

TEST_F(DBGridTest, EscapeCancelsEveryChangeOfTheRow)
{
    select(0, "Klname");
    keys("Новиков");
    key(Qt::Key_Tab); // the name is written into the row; the next cell is Vip
    key(Qt::Key_Tab);
    keys("99");
    ASSERT_EQ(klient->fieldByName("Klname")->asString(), "Новиков");

    key(Qt::Key_Escape);
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(grid->cellText(0, col("Klname")), "Иванов");
    EXPECT_EQ(grid->cellText(0, col("Predopl")), "12,50");
    EXPECT_EQ(storedName(1), "Иванов");
}

TEST_F(DBGridTest, AReadOnlyColumnTakesNoTyping)
{
    grid->column(col("Klname"))->setReadOnly(true);
    select(0, "Klname");
    keys("X");
    key(Qt::Key_Return);
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(klient->state(), Dataset::State::Browse);

    // The next column is still editable.
    key(Qt::Key_Right);
    keys("-");
    key(Qt::Key_Down);
    EXPECT_EQ(stored("SELECT Vip FROM klient WHERE Kodkl = 1").toInt(), 0);
}

// A value the field cannot take never reaches the table: the engine's message is shown, the
// editor keeps the typed text and the row stays in edit until corrected or cancelled.
TEST_F(DBGridTest, AValueTheFieldCannotTakeKeepsTheRowInEdit)
{
    struct Case
    {
        const char *field;
        const char *typed;
        const char *message;
    };
    const Case cases[] = {
        {"Predopl", "12a", "Значение '12a' не подходит для поля Predopl: нужно число."},
        {"Dataobsl", "31.02.2026",
         "Значение '31.02.2026' не подходит для поля Dataobsl: нужна дата."},
        {"Kolfilm", "пять", "Значение 'пять' не подходит для поля Kolfilm: нужно целое число."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        select(0, c.field);
        const QVariant before =
            stored(QString("SELECT %1 FROM klient WHERE Kodkl = 1").arg(c.field));
        keys(c.typed);
        expectMessage(c.message, QMessageBox::Critical);
        key(Qt::Key_Down);
        expectAllShown();
        EXPECT_EQ(klient->state(), Dataset::State::Edit);
        EXPECT_EQ(grid->currentRow(), 0);
        ASSERT_TRUE(grid->isEditorOpen());
        EXPECT_EQ(qobject_cast<QLineEdit *>(grid->editor())->text(), c.typed);
        EXPECT_EQ(stored(QString("SELECT %1 FROM klient WHERE Kodkl = 1").arg(c.field)), before);

        key(Qt::Key_Escape);
        EXPECT_EQ(klient->state(), Dataset::State::Browse);
    }
}

TEST_F(DBGridTest, AMoneyCellIsEditedInItsFormat)
{
    select(2, "Predopl");
    key(Qt::Key_F2);
    ASSERT_TRUE(grid->isEditorOpen());
    auto *editor = qobject_cast<QLineEdit *>(grid->editor());
    EXPECT_EQ(editor->text(), "1234,57");
    editor->selectAll();
    keys("7,5");
    key(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(stored("SELECT Predopl FROM klient WHERE Kodkl = 3").toDouble(), 7.5);
}

TEST_F(DBGridTest, SpaceTogglesALogicalCell)
{
    select(1, "Vip");
    key(Qt::Key_Space);
    EXPECT_EQ(grid->cellText(1, col("Vip")), "+");
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    key(Qt::Key_Up);
    EXPECT_EQ(stored("SELECT Vip FROM klient WHERE Kodkl = 2").toInt(), 1);
}

TEST_F(DBGridTest, LeavingTheGridWritesTheOpenCellAndKeepsTheRowInEdit)
{
    select(1, "Telephone");
    keys("555");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_EQ(klient->state(), Dataset::State::Edit);
    EXPECT_EQ(klient->fieldByName("Telephone")->asString(), "555");
    klient->post();
    EXPECT_EQ(stored("SELECT Telephone FROM klient WHERE Kodkl = 2").toString(), "555");
}

TEST_F(DBGridTest, DownOnTheLastRowAppendsAndAnUntouchedNewRowGoesAway)
{
    select(2, "Kodkl");
    key(Qt::Key_Down);
    EXPECT_EQ(klient->state(), Dataset::State::Insert);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 3);

    key(Qt::Key_Up);
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->rowCount(), 3);

    key(Qt::Key_Down);
    keys("9");
    key(Qt::Key_Tab);
    keys("Новый");
    key(Qt::Key_Up);
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(storedName(9), "Новый");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient").toInt(), 4);
}

TEST_F(DBGridTest, InsertingCanBeSwitchedOff)
{
    grid->setInsertAllowed(false);
    select(2, "Kodkl");
    key(Qt::Key_Down);
    key(Qt::Key_Insert);
    EXPECT_EQ(klient->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->rowCount(), 3);
}

TEST_F(DBGridTest, CtrlDeleteAsksTheStandardQuestion)
{
    select(1, "Klname");
    expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::No);
    key(Qt::Key_Delete, Qt::ControlModifier);
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient").toInt(), 3);

    expectMessage("Удалить запись?", QMessageBox::Question, QMessageBox::Yes);
    key(Qt::Key_Delete, Qt::ControlModifier);
    expectAllShown();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM klient WHERE Kodkl = 2").toInt(), 0);
    EXPECT_EQ(grid->rowCount(), 2);
}

TEST_F(DBGridTest, ARowColourPaintsTheRowExceptTheCurrentCell)
{
    const QColor pink(243, 169, 181);
    grid->rowColor = [&](int row) { return row == 1 ? pink : QColor(); };
    select(1, "Klname");
    grid->viewport()->repaint();
    const QImage image = grid->viewport()->grab().toImage();
    auto colourAt = [&](int column) {
        const QRect r = grid->cellRect(1, column);
        return image.pixelColor(r.left() + 2, r.top() + 2);
    };
    EXPECT_EQ(colourAt(col("Telephone")), pink);
    EXPECT_EQ(colourAt(col("Kodkl")), pink);
    EXPECT_NE(colourAt(col("Klname")), pink) << "the current cell keeps the grid's highlight";
    EXPECT_NE(image.pixelColor(grid->cellRect(0, col("Telephone")).topLeft() + QPoint(2, 2)), pink);
}

TEST_F(DBGridTest, ClickingACellMovesTheCursorThere)
{
    const QRect cell = grid->cellRect(2, col("Telephone"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(klient->fieldByName("Kodkl")->asInteger(), 3);
    EXPECT_EQ(grid->selectedIndex(), col("Telephone"));
    // A second click on the current cell opens its editor.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(grid->isEditorOpen());
}

} // namespace

namespace {

TEST_F(DBGridTest, TheRightButtonMakesTheRowCurrentAndOpensTheScreensMenu)
{
    QMenu menu;
    int rowWhenShown = -1;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        rowWhenShown = klient->fieldByName("Kodkl")->asInteger();
        QMetaObject::invokeMethod(&menu, &QMenu::close, Qt::QueuedConnection);
    });
    grid->setPopupMenu(&menu);
    const QPoint at = grid->cellRect(2, col("Klname")).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_EQ(rowWhenShown, 3);
}

TEST_F(DBGridTest, AHiddenColumnIsNotShownAndTakesNoEditing)
{
    grid->setColumnVisible("Vip", false);
    EXPECT_TRUE(grid->cellRect(0, col("Vip")).isEmpty());
    EXPECT_FALSE(grid->canEditColumn(col("Vip")));
    select(0, "Klname");
    key(Qt::Key_Right); // skips the hidden column
    EXPECT_EQ(grid->selectedIndex(), col("Predopl"));
}

TEST_F(DBGridTest, AScrollShowsRowsAnotherProgramStored)
{
    {
        Transaction tx;
        for (int i = 10; i < 70; ++i)
            Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (?, ?, 'S')",
                           {i, QString("Клиент %1").arg(i)});
        tx.commit();
    }
    klient->refresh();
    ASSERT_EQ(grid->rowCount(), 63);
    {
        OtherConnection other(databasePath());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (500, 'Новый', 'S')"));
        ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 1"));
    }
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(grid->rowCount(), 63);
    EXPECT_EQ(klient->valueAt(62, klient->fieldByName("Kodkl")).toInt(), 500);
    EXPECT_EQ(klient->valueAt(0, klient->fieldByName("Kodkl")).toInt(), 2);
    grid->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    {
        OtherConnection other(databasePath());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (501, 'Ещё', 'S')"));
    }
    grid->verticalScrollBar()->setValue(5);
    EXPECT_EQ(grid->rowCount(), 64);
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 64 - grid->visibleRowCount());
}

// Ctrl+C puts the cells on the clipboard as a spreadsheet takes them: titles, then rows, with
// tabs between the columns. Without a selection the current cell is copied; a shift-click or a
// drag selects cells without moving the cursor; a row header selects its row.
TEST_F(DBGridTest, CtrlCCopiesTheSelectedCellsWithTheirTitles)
{
    QApplication::clipboard()->clear();
    select(1, "Klname");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Клиент\nПетров\n");

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->cellRect(2, col("Predopl")).center());
    EXPECT_EQ(grid->currentRow(), 1) << "selecting leaves the cursor";
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Клиент\tVIP\tПредоплата\n"
                                                 "Петров\t\t0,00\n"
                                                 "Сидоров\t\t1234,57\n");

    // A drag from one cell to another.
    const QPoint from = grid->cellRect(0, col("Kodkl")).center();
    const QPoint to = grid->cellRect(1, col("Klname")).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(grid->currentRow(), 0);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Код\tКлиент\n1\tИванов\n2\tПетров\n");

    // A key that moves the cursor drops the selection.
    key(Qt::Key_Down);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Код\n2\n");

    // The row header: the whole row, every visible column; the cursor goes there.
    const QRect header(0, grid->verticalHeader()->sectionViewportPosition(2),
                       grid->verticalHeader()->width(), grid->verticalHeader()->sectionSize(2));
    QTest::mouseClick(grid->verticalHeader()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(grid->currentRow(), 2);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().section('\n', 1, 1),
              "3\tСидоров\t\t1234,57\t01.02.2026\t\t333");
}

// A screen reader reads the grid through Qt's accessibility interface: a table with its
// counts, titles and cells, and the cell the cursor is on.
TEST_F(DBGridTest, AScreenReaderReadsTheGridAsATable)
{
    QAccessible::setActive(true);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface *cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 3);
    EXPECT_EQ(cells->columnCount(), grid->columnCount());
    QAccessibleInterface *title = cells->cellAt(0, col("Klname"));
    ASSERT_NE(title, nullptr);
    QAccessibleTableCellInterface *cell = title->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells().first()->text(QAccessible::Name), "Клиент");
    EXPECT_EQ(cells->cellAt(2, col("Predopl"))->text(QAccessible::Name), "1234,57");
    EXPECT_EQ(cells->cellAt(0, col("Vip"))->text(QAccessible::Name), "+");

    select(1, "Klname");
    QAccessibleInterface *focused = table->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Петров");
    key(Qt::Key_Down);
    focused = table->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Сидоров");
}

// Typing in a grid whose cells the operator cannot edit searches its code and name fields:
// the cursor goes to the first row that begins with what was typed, letter case aside.
TEST_F(DBGridTest, TypingInAReadOnlyGridFindsTheFirstRowBeginningWithIt)
{
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(250);
    grid->setReadOnly(true);
    grid->setTypeAheadFields({"Klname", "Telephone"});
    const struct
    {
        const char *column;
        const char *typed;
        int row; // where the cursor is after it
    } cases[] = {
        {"Klname", "си", 2},   // the name
        {"Klname", "П", 1},    // a new search once the keyboard interval has passed
        {"Klname", "пж", 1},   // nothing begins with it: the cursor stays
        {"Telephone", "1", 0}, // the current column's field when it is one of them
        {"Kolfilm", "сид", 2}, // else the first of them
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::qWait(300);
        grid->setSelectedIndex(col(c.column));
        keys(QString::fromUtf8(c.typed));
        EXPECT_EQ(grid->currentRow(), c.row);
        EXPECT_FALSE(grid->isEditorOpen());
    }
    key(Qt::Key_Backspace); // "си" again
    key(Qt::Key_Backspace);
    EXPECT_EQ(grid->typedAhead(), "с");
    EXPECT_EQ(grid->currentRow(), 2);
    QApplication::setKeyboardInputInterval(interval);
}

// A column border the operator drags stays where it was put for that user: the same grid of
// the same window shows the width again when it is made anew; another user has his own.
TEST_F(DBGridTest, AColumnWidthTheOperatorSetIsKeptForTheUser)
{
    SessionState::current().LoginName = "oper1";
    QHeaderView *titles = grid->horizontalHeader();
    const int c = col("Klname");
    const int before = titles->sectionSize(c);
    const int border = titles->sectionViewportPosition(c) + before - 1;
    const QPoint from(border, titles->height() / 2), to(border + 60, titles->height() / 2);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, titles->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(titles->viewport(), &move);
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, to);
    const int dragged = titles->sectionSize(c);
    ASSERT_GT(dragged, before + 40);
    EXPECT_EQ(grid->column(c)->width(), dragged);
    delete grid; // made again, as when the screen is opened again

    auto remade = [&] {
        grid = new DBGrid(window.get());
        grid->setObjectName("DBGrid1");
        layout->insertWidget(0, grid);
        grid->setDataset(klient);
        grid->addColumn("Kodkl", "Код");
        grid->addColumn("Klname", "Клиент");
        grid->show();
        return grid->column(1)->width();
    };
    EXPECT_EQ(remade(), dragged);
    delete grid;
    SessionState::current().LoginName = "oper2";
    EXPECT_EQ(remade(), before);
}

} // namespace

namespace {

// A title clicked with the mouse sorts by its column, through the name's index or by a field
// no index leads with, then by the key; again, the other way round. A date shows the newest
// first, an empty one last. The screen still hears of every click.
TEST_F(DBGridTest, ATitleClickSortsByItsColumnAndASecondOneReverses)
{
    const char *insert = "INSERT INTO klient (Kodkl, Klname, Dataobsl, Kolfilm, kltype) VALUES "
                         "(?, ?, ?, ?, 'S')";
    Database::exec(insert, {4, "Абрамов", "2026-03-05", 2});
    Database::exec(insert, {5, "борисов", "2026-01-20", 5});
    klient->refresh();
    int heard = 0;
    QObject::connect(grid, &DBGrid::titleClicked, grid, [&] { ++heard; });
    QHeaderView *titles = grid->horizontalHeader();
    auto click = [&](const QString &field) {
        const int c = col(field);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2,
                                 titles->height() / 2));
    };
    auto codes = [&] {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->cellText(r, col("Kodkl"));
        return out.join(' ');
    };
    const struct
    {
        const char *field;
        const char *codes;
        Qt::SortOrder order;
    } clicks[] = {
        {"Klname", "4 5 1 2 3", Qt::AscendingOrder},
        {"Klname", "3 2 1 5 4", Qt::DescendingOrder},
        {"Dataobsl", "4 3 5 1 2", Qt::DescendingOrder},
        {"Dataobsl", "2 1 5 3 4", Qt::AscendingOrder},
        {"Kolfilm", "3 2 4 1 5", Qt::AscendingOrder},
        {"Kolfilm", "5 1 4 2 3", Qt::DescendingOrder},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.field);
        klient->setRecNo(3);
        click(c.field);
        EXPECT_EQ(codes(), c.codes);
        // The cursor is on the first row, and the keys walk the new order.
        EXPECT_EQ(grid->currentRow(), 0);
        key(Qt::Key_Down);
        EXPECT_EQ(klient->fieldByName("Kodkl")->asString(), QString(c.codes).split(' ')[1]);
        EXPECT_TRUE(titles->isSortIndicatorShown());
        EXPECT_EQ(titles->sortIndicatorSection(), col(c.field));
        EXPECT_EQ(titles->sortIndicatorOrder(), c.order);
    }
    EXPECT_EQ(heard, 6);

    // A row being typed is posted before the rows are sorted, and then stands in its place.
    select(0, "Telephone");
    keys("999");
    click("Klname");
    EXPECT_EQ(stored("SELECT Telephone FROM klient WHERE Kodkl = 5").toString(), "999");
    EXPECT_EQ(codes(), "4 5 1 2 3");
    // The screen's own order again: the sort is gone from the titles.
    klient->setIndexName("");
    EXPECT_EQ(codes(), "1 2 3 4 5");
    EXPECT_FALSE(titles->isSortIndicatorShown());
}

} // namespace

namespace {

// A date cell's editor takes a typed date, and Alt+Down opens a calendar on it (today for an
// empty cell) where the arrow keys and Enter choose one; Escape there leaves the text.
TEST_F(DBGridTest, ADateCellOpensACalendarWhereTheKeysChooseADate)
{
    select(1, "Dataobsl"); // Петров: no date
    key(Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->editor());
    ASSERT_NE(editor, nullptr);
    key(Qt::Key_Down, Qt::AltModifier);
    auto *calendar = editor->findChild<QCalendarWidget *>("Calendar");
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), Clock::today());
    QWidget *inside = QApplication::focusWidget();
    ASSERT_TRUE(inside == calendar || calendar->isAncestorOf(inside));
    QTest::keyClick(inside, Qt::Key_Left);
    QTest::keyClick(inside, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(editor->text(), Clock::today().addDays(-1).toString("dd.MM.yyyy"));
    key(Qt::Key_Down); // leaves the row: posted
    EXPECT_EQ(stored("SELECT Dataobsl FROM klient WHERE Kodkl = 2").toDate(),
              Clock::today().addDays(-1));

    // On a date, the calendar opens there; Escape closes it and the typed text stays.
    select(0, "Dataobsl");
    keys("02.03.2026");
    editor = qobject_cast<QLineEdit *>(grid->editor());
    ASSERT_NE(editor, nullptr);
    key(Qt::Key_F4);
    calendar = editor->findChild<QCalendarWidget *>("Calendar");
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(editor->text(), "02.03.2026");
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    EXPECT_EQ(stored("SELECT Dataobsl FROM klient WHERE Kodkl = 1").toDate(), QDate(2026, 3, 2));
}

} // namespace
