#pragma once

// Keys as the operator types them: to whichever widget of the window has the focus (a grid's
// editor takes the focus after the first key). After a message box the window may still be
// getting its activation back; the helpers wait for it.

#include "support/harness.h"
#include "ui/dbgrid.h"

#include <QApplication>
#include <QTest>

namespace kadrix::test {

inline QWidget *focusedIn(QWidget *window)
{
    // A modal screen shown a moment ago may not be active yet: keys would go to the window
    // under it.
    QWidget *top = window ? window->window() : nullptr;
    if (top && (QApplication::activeWindow() != top || !QApplication::focusWidget())) {
        top->activateWindow();
        (void)QTest::qWaitForWindowActive(top);
    }
    QWidget *w = QApplication::focusWidget();
    if (!w)
        throw HarnessError("no widget has the focus");
    return w;
}

inline void typeKeys(QWidget *window, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, focusedIn(window), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

inline void pressKeyIn(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QTest::keyClick(focusedIn(window), key, mods);
}

inline int columnOf(const DBGrid *grid, const QString &field)
{
    for (int i = 0; i < grid->columnCount(); ++i)
        if (grid->column(i)->fieldName().compare(field, Qt::CaseInsensitive) == 0)
            return i;
    throw HarnessError(QString("%1 has no column %2").arg(grid->objectName(), field));
}

// Makes a cell of the grid current (row among the grid's rows) and gives the grid the focus.
inline void selectCell(DBGrid *grid, int row, const QString &field)
{
    grid->setFocus();
    if (grid->currentRow() != row)
        grid->dataset()->setRecNo(row);
    grid->setSelectedIndex(columnOf(grid, field));
    if (grid->currentRow() != row || grid->selectedIndex() != columnOf(grid, field))
        throw HarnessError(QString("cannot select %1 of row %2").arg(field).arg(row));
}

} // namespace kadrix::test
