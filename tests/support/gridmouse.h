#pragma once

// The mouse on a grid as the operator uses it: a left click on a cell, and a right click that
// opens the grid's menu and chooses one of its items there, all as real mouse and context-menu
// events on the grid's viewport. The grid is found by its cells' rectangles; nothing else of
// the grid is assumed.

#include "support/harness.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace kadrix::test {

// The centre of a cell of the grid's rows (0 the first shown), in the viewport's coordinates.
inline QPoint cellCentre(const DBGrid *grid, int row, const QString &field)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c)->fieldName().compare(field, Qt::CaseInsensitive) == 0) {
            const QRect r = grid->cellRect(row, c);
            if (r.isEmpty())
                throw HarnessError(
                    QString("%1: row %2 is not on screen").arg(grid->objectName()).arg(row));
            return r.center();
        }
    throw HarnessError(QString("%1 has no column %2").arg(grid->objectName(), field));
}

// A point of the viewport below the last row: empty space.
inline QPoint belowTheRows(const DBGrid *grid)
{
    return QPoint(grid->viewport()->width() / 2, grid->viewport()->height() - 3);
}

inline void leftClick(DBGrid *grid, const QPoint &at)
{
    grid->window()->activateWindow();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// A left click on the middle of the title of the field's column, the grid scrolled sideways
// first (as by its scroll bar) when the title is out of sight.
inline void clickTitle(DBGrid *grid, const QString &field)
{
    QHeaderView *titles = grid->horizontalHeader();
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c)->fieldName().compare(field, Qt::CaseInsensitive) == 0) {
            int x = titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2;
            if (x < 0 || x >= titles->viewport()->width()) {
                grid->horizontalScrollBar()->setValue(titles->sectionPosition(c));
                QApplication::processEvents();
                x = titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2;
            }
            if (x < 0 || x >= titles->viewport()->width())
                throw HarnessError(
                    QString("%1: the title of %2 is not on screen").arg(grid->objectName(), field));
            grid->window()->activateWindow();
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                              QPoint(x, titles->height() / 2));
            return;
        }
    throw HarnessError(QString("%1 has no column %2").arg(grid->objectName(), field));
}

// What a right click showed: whether a menu opened, and the item's state in it then.
struct MenuChoice
{
    bool shown = false;
    bool enabled = false;
};

// Presses and releases the right button at the point and sends the context menu event the
// platform sends then. When the grid's menu opens, the item (by object name) is clicked in it
// if it is enabled; else the menu is closed. Whatever the item does (message boxes, screens)
// runs inside, as after a real click; the harness answers its windows.
inline MenuChoice rightClickAndChoose(DBGrid *grid, const QPoint &at, const QString &item)
{
    MenuChoice choice;
    QMenu *menu = grid->popupMenu();
    QMetaObject::Connection shown;
    if (menu)
        shown = QObject::connect(menu, &QMenu::aboutToShow, menu, [&, menu] {
            choice.shown = true;
            QPointer<QMenu> m(menu);
            QTimer::singleShot(0, menu, [&, m] {
                if (!m)
                    return;
                QAction *action = m->findChild<QAction *>(item);
                if (!action) {
                    for (QAction *a : m->actions())
                        if (a->objectName() == item)
                            action = a;
                }
                choice.enabled = action && action->isEnabled();
                if (choice.enabled)
                    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(action).center());
                if (m && m->isVisible())
                    m->close();
            });
        });
    grid->window()->activateWindow();
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    QObject::disconnect(shown);
    QApplication::processEvents();
    return choice;
}

} // namespace kadrix::test
