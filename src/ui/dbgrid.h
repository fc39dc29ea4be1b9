#pragma once

#include "core/engine/dataset.h"
#include "ui/datacontrols.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace kadrix {

class DBGrid;
class DBGridModel;
class DBGridDelegate;
class DBGridIndicator;

// One column of a grid: a field of the grid's dataset, its title and its look. Owned by the
// grid; a setter repaints the grid.
class DBGridColumn
{
public:
    const QString &fieldName() const { return m_fieldName; }
    // The field in the grid's dataset; nullptr while the dataset is closed or has no such field.
    Field *field() const;

    QString title() const;
    void setTitle(const QString &title);
    int width() const; // pixels
    void setWidth(int pixels);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    // Values offered by a drop-down in the cell instead of free typing ("A", "U"); with names,
    // each code is offered with its name beside it ("A — администратор") and the code is what
    // goes into the field (a key typed picks the first code beginning with it).
    const QStringList &pickList() const { return m_pickList; }
    const QStringList &pickNames() const { return m_pickNames; }
    void setPickList(const QStringList &values, const QStringList &names = {});
    // Background of the column's cells (a shaded column); invalid: the grid's base colour.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Colour of the column's title text; invalid: the grid's button text colour.
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    // Number mask such as "###0.00": the cells show it and the editor starts from it.
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &mask);
    // Alignment of the text; 0: numbers to the right, logical centred, the rest to the left.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The editor shows each typed character as "*" and starts empty.
    bool passwordEditor() const { return m_password; }
    void setPasswordEditor(bool on);

    // Cell text of a row instead of the field's (row among the grid's rows).
    std::function<QString(int row)> onGetText;
    // Text the in-place editor starts with, instead of the field's edit text.
    std::function<QString()> onEditText;
    // Receives the typed text instead of the field; raises Error to refuse it.
    std::function<void(const QString &text)> onSetText;
    // Called with each in-place editor made for the column (a QLineEdit or a QComboBox).
    std::function<void(QWidget *editor)> onEditorCreated;

private:
    friend class DBGrid;
    class DBGridModel;
    class DBGridDelegate;
    class DBGridIndicator;
    DBGridColumn(DBGrid *grid, const QString &fieldName, const QString &title, int width)
        : m_grid(grid), m_fieldName(fieldName), m_title(title), m_width(width)
    {
    }
    DBGrid *m_grid;
    QString m_fieldName;
    QString m_title;
    int m_width;
    bool m_readOnly = false;
    bool m_visible = true;
    QStringList m_pickList;
    QStringList m_pickNames;
    QColor m_color;
    QColor m_titleColor;
    QString m_displayFormat;
    Qt::Alignment m_alignment;
    bool m_password = false;
};

// A grid bound to a dataset: one row per row of the dataset, the current row is the dataset's
// cursor, and cells are edited in place through the engine's edit cycle.
//
// A QTableView over a DatasetModel: the rows are the dataset's, read a block at a time as they
// come on screen, so the grid's cost does not grow with the table; the view gives the grid
// Qt's accessibility (a table with its headers, counts and current cell), header sections the
// operator resizes, and selection.
//
// Columns are those the screen adds, or, when it adds none, every visible field in stored
// order titled by its name (rebuilt each time the dataset opens). Logical cells show "+" for
// true and nothing otherwise.
//
// Editing: typing in a cell (or Enter, F2, a click on the current cell) opens an editor made
// by the grid's delegate; the first change puts the row in edit. Leaving the cell writes the
// typed text into the field; a text the field cannot take shows the engine's conversion
// message and keeps the editor open with the text, the row in edit. Leaving the row posts it
// (a refused post shows the engine's message and keeps the row). Escape drops the editor and
// cancels the row's changes. Insert adds a row at the cursor and Down on the last row appends
// one (when inserting is allowed); Ctrl+Delete deletes the current row after the standard
// question (when deleting is allowed).
//
// Ctrl+C copies the selected cells (or the current cell) as tab-separated text, titles first.
// Column widths the operator drags are kept for the signed-in user under the objectNames of
// the grid and its window, and given back whenever that grid is shown again.
//
// Errors of the engine are shown in the standard error box; the grid never throws.
class DBGrid : public QTableView, public DataControl
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    // --- columns -----------------------------------------------------------------------
    // Adds a column (title empty: the field's display label; width < 0: from the field).
    DBGridColumn *addColumn(const QString &fieldName, const QString &title = {}, int width = -1);
    void clearColumns(); // back to one column per field
    int columnCount() const { return int(m_columns.size()); }
    DBGridColumn *column(int index) const;
    DBGridColumn *columnByField(const QString &fieldName) const; // nullptr when none
    void setColumnReadOnly(const QString &fieldName, bool readOnly);
    void setColumnVisible(const QString &fieldName, bool visible);
    bool hasScreenColumns() const { return !m_autoColumns; }

    // --- options -------------------------------------------------------------------------
    void setReadOnly(bool readOnly); // no cell of the grid can be edited
    bool isReadOnly() const { return m_readOnly; }
    void setInsertAllowed(bool allowed) { m_insertAllowed = allowed; }
    bool insertAllowed() const { return m_insertAllowed; }
    void setDeleteAllowed(bool allowed) { m_deleteAllowed = allowed; }
    bool deleteAllowed() const { return m_deleteAllowed; }

    // --- the current cell ----------------------------------------------------------------
    int currentRow() const { return m_currentRow; } // -1 when there is none
    int selectedIndex() const { return m_col; }     // column index
    void setSelectedIndex(int column);
    Field *selectedField() const;
    int topRow() const;
    int rowCount() const { return m_rowCount; }
    int visibleRowCount() const; // rows that fit entirely
    void scrollToRow(int row);   // makes the row visible without moving the cursor
    // Rectangle of a cell in the viewport's coordinates; empty when it is not on screen.
    QRect cellRect(int row, int column) const;
    // The text a cell shows (row among the grid's rows).
    QString cellText(int row, int column) const;
    bool canEditColumn(int column) const;

    // --- the in-place editor ---------------------------------------------------------------
    bool isEditorOpen() const { return m_editor != nullptr; }
    QWidget *editor() const { return m_editor; }
    // Opens the editor on the current cell; with text, the editor starts with it as typed.
    bool showEditor(const QString &typed = {});
    void hideEditor(); // drops the editor's text
    // Writes the editor's text into the field; false when refused (message shown).
    bool commitEditor();
    bool updateRecord() override { return commitEditor(); }

    // --- hooks of the screens --------------------------------------------------------------
    struct CellStyle
    {
        QColor background;
        QColor foreground;
        QFont font;
    };
    // Background of a row's cells; the current cell keeps the grid's own highlight. An
    // invalid colour leaves the cell as it would be.
    std::function<QColor(int row)> rowColor;
    // Last word on a cell's look (row, column index, whether it is the current cell).
    std::function<void(int row, int column, bool current, CellStyle &style)> onDrawCell;
    // A menu shown on the right button (the row under the mouse becomes current first).
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    QMenu *popupMenu() const { return m_popup; }

    // --- type-ahead ------------------------------------------------------------------------
    // Text fields (a code, a name) that typing in a cell the operator cannot edit searches:
    // the cursor goes to the first row, in the grid's order, whose field begins with what was
    // typed (letter case aside), the current column's field when it is one of them, else the
    // first. Keys typed within the keyboard interval add to the text; Backspace takes one
    // back. Nothing found: the cursor stays and the grid beeps.
    void setTypeAheadFields(const QStringList &fieldNames) { m_typeAheadFields = fieldNames; }
    const QStringList &typeAheadFields() const { return m_typeAheadFields; }
    const QString &typedAhead() const { return m_typedAhead; }

    // --- sorting ---------------------------------------------------------------------------
    // A click on a column's title sorts the rows by its field, then by the dataset's key (see
    // Dataset::setSortOrder), and puts the cursor on the first row; a second click reverses
    // the order. The first click on a date or time shows the newest first. The screen's own
    // order comes back when the dataset is given another order by the screen. Columns of
    // calculated and lookup fields do not sort.
    void setSortable(bool sortable) { m_sortable = sortable; }
    bool sortable() const { return m_sortable; }
    void sortByTitle(int column); // as a click on the column's title does after titleClicked

    // --- copying ---------------------------------------------------------------------------
    // The selected cells (the current one when none is) as tab-separated lines, the titles
    // of their columns first: what Ctrl+C puts on the clipboard.
    QString selectionText() const;
    void copySelection();

Q_SIGNALS:
    void cellChanged();            // the current row or column changed
    void titleClicked(int column); // a column title was clicked
    void cellDoubleClicked(int row, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class DBGridColumn;
    friend class DBGridModel;
    friend class DBGridDelegate;
    friend class DBGridIndicator;
    void columnsChanged();
    void columnsRebuilt(); // the set of columns changed: the model's columns follow
    void buildAutoColumns();
    int columnWidthOf(int column) const;
    int defaultWidth(const DBGridColumn &column) const;
    int firstVisibleColumn() const;
    int lastVisibleColumn() const;
    int nextVisibleColumn(int column, int step) const;
    void relayout();
    void syncView(); // the view's sections, current index and scroll bars from the grid's state
    void ensureCurrentVisible();
    void ensureColumnVisible(int column);
    void placeEditor();
    // How a cell is drawn: the screen's colours, the current cell's highlight, onDrawCell.
    CellStyle cellStyle(int row, int column, bool selected) const;
    void readDataset(); // row count and current row from the dataset
    void onRowsChanged();
    void onCurrentChanged();
    void onStateChanged();
    void onFieldChanged(Field *field);

    // Moves the cursor; writes back the editor first. False when something refused (shown).
    bool goToRow(int row);
    bool moveTo(int row, int column);
    bool moveRows(int delta);
    bool appendRow();
    bool insertRow();
    bool addRow(bool atEnd); // a new row at the end or at the cursor, after posting the row left
    void deleteRow();
    void cancelRow();
    void toggleLogical(const QString &typed);
    bool startEdit(); // puts the dataset in edit (or appends into an empty one)
    void markEditorDirty();
    QString editorContents() const;
    void destroyEditor();
    bool editorKey(QKeyEvent *event);
    void tabColumn(bool forward);
    bool canInsert() const;
    bool virtualRow() const; // an empty dataset shows one blank row to type into
    bool isLogicalColumn(int column) const;
    void cancelEmptyInsert(); // leaving the grid drops a new row nobody typed into
    bool attempt(const std::function<void()> &action);
    QString layoutKey(const DBGridColumn &column) const; // empty: the grid has no name
    void restoreWidths();
    void saveWidths();
    void showSortIndicator();            // the title of the column the rows go by shows which way
    bool typeAhead(const QString &text); // false: no type-ahead here (the key is not taken)
    void showEngineError(const QString &message);

    QPointer<Dataset> m_dataset;
    std::vector<std::unique_ptr<DBGridColumn>> m_columns;
    bool m_autoColumns = true;
    bool m_wasOpen = false;
    bool m_readOnly = false;
    bool m_insertAllowed = true;
    bool m_deleteAllowed = true;
    bool m_sortable = true;

    DBGridModel *m_model = nullptr;
    DBGridDelegate *m_delegate = nullptr;
    int m_rowCount = 0;
    int m_currentRow = -1;
    int m_col = 0;
    int m_rowHeight = 20;
    int m_headerHeight = 22;
    int m_indicatorWidth = 14;

    QWidget *m_editor = nullptr;
    bool m_editorDirty = false;
    int m_editorColumn = -1;
    bool m_busy = false;         // a message box of the grid is up
    bool m_moving = false;       // the grid itself moves the cursor
    bool m_forwarding = false;   // a key of the grid is on its way to the editor
    bool m_refusalFresh = false; // m_refusedText was refused in the current gesture
    QString m_refusedText;

    bool m_syncing = false; // the grid itself sets the view's sections and current index
    QModelIndex m_anchor;   // where a selection dragged with the mouse began
    QStringList m_typeAheadFields;
    QString m_typedAhead;
    QElapsedTimer m_typedAt;
    QTimer *m_saveWidths = nullptr; // a drag of a border is kept once it stops

    QPointer<QMenu> m_popup;
};

} // namespace kadrix
