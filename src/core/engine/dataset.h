#pragma once

#include "core/error.h"
#include "core/store/schema.h"

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QHash>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace kadrix {

class Dataset;
class RowChanged;
class StoredRow;

// One field of a dataset: a stored column, a calculated field or a lookup field. Owned by its
// dataset; the object lives as long as the dataset's table name or SQL stays the same, so
// handlers and formats set on it survive closing and reopening.
//
// Reading gives the value of the dataset's current row (Null when the dataset is closed or
// empty). Writing needs the dataset in edit or insert state, except for calculated fields
// inside the dataset's onCalcFields handler. A value the field cannot take raises Error with
// the engine's conversion message and leaves the row as it was.
class Field
{
public:
    enum class Kind { Data, Calculated, Lookup };

    const QString &name() const { return m_name; }
    FieldType type() const { return m_type; }
    int size() const { return m_size; }
    Kind kind() const { return m_kind; }
    int index() const { return m_index; } // position among the dataset's fields
    Dataset *dataset() const { return m_dataset; }

    bool isNull() const;
    // Typed value: int, double, QString, bool, QDate or QTime; invalid QVariant for Null.
    QVariant value() const;
    // The same without a copy, for a reader of many rows: valid until the dataset moves,
    // changes or closes.
    const QVariant &valueRef() const;
    void setValue(const QVariant &value); // converts; Null clears the field
    void clear() { setValue(QVariant()); }

    int asInteger() const;    // 0 for Null
    double asFloat() const;   // 0 for Null
    QString asString() const; // "" for Null; numbers in the C locale, dates ISO
    bool asBoolean() const;   // false for Null
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsString(const QString &v) { setValue(v); }
    void setAsBoolean(bool v) { setValue(v); }
    void setAsDate(const QDate &v) { setValue(v); }
    void setAsTime(const QTime &v) { setValue(v); }

    // Text for display: onGetText when set, else the value formatted (a number by its
    // displayFormat, a table's money fields MoneyMask unless a screen sets another; the
    // locale's short date; "True"/"False").
    QString displayText() const;
    // Text as an editor shows it, and parsing of what the operator typed (locale decimal
    // separator and short date accepted); raises Error "'x' is not a valid ... value".
    QString editText() const;
    void setEditText(const QString &text);

    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly || m_kind == Kind::Lookup; }
    void setVisible(bool visible) { m_visible = visible; }
    bool visible() const { return m_visible; }

    // Field events.
    std::function<QString(const Field &)> onGetText; // display text of the field
    std::function<void(Field &)> onChange;           // after a new value was set

    // Lookup definition (Kind::Lookup): the value is lookupResultField of the first row of
    // lookupDataset whose lookupKeyFields equal this dataset's keyFields.
    QString keyFields;
    Dataset *lookupDataset = nullptr;
    QString lookupKeyFields;
    QString lookupResultField;

    // Converts a value to this field's type; raises Error when it cannot.
    QVariant convert(const QVariant &value) const;

private:
    friend class Dataset;
    Field(Dataset *ds, const QString &name, FieldType type, int size, Kind kind)
        : m_dataset(ds), m_name(name), m_type(type), m_size(size), m_kind(kind)
    {
    }

    Dataset *m_dataset;
    QString m_name;
    FieldType m_type;
    int m_size;
    Kind m_kind;
    int m_index = 0;
    int m_slot = 0; // position in the row's values (data) or calc values (calc, lookup)
    QString m_displayFormat;
    QString m_label;
    bool m_readOnly = false;
    bool m_visible = true;
};

enum class LocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// The cursor, edit cycle, fields, filter and events shared by tables and queries.
//
// A dataset keeps a screenful of rows in memory, not the table: the cursor moves through the
// rows in the dataset's order and fetches them from the database in small blocks.
//
// Moving the cursor (first, next, locate, ...) while a row is being edited posts it first.
// Closing drops an unposted change. Errors are raised as Error with the engine's message;
// the dataset stays in the state it had before the failing call.
//
// A table object sees what other table objects, plain SQL and rolled-back transactions did to
// its table the next time it is read, and what other programs (or connections) committed at
// its next refresh or jump (first, last, locate, setRecNo, moveBy, recordCount, or a grid's
// scroll; next() and prior() keep to the rows of the walk they step through). An open table
// in browse state also refreshes itself within a second of another's commit, when the program
// runs its event loop (DatabaseWatch). An edit or
// delete of a row that another writer changed since it was read is refused with RowChanged
// and the row re-read; nothing is overwritten. A query's rows are what its statement returned
// when it was opened; refresh() runs it again.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // --- open and close -------------------------------------------------------------
    void open();
    // Opens with the cursor on the first row whose fields hold the values, as open() and then
    // locate() would, without reading the first rows of the list on the way; false, the cursor
    // on the first row, when there is none. Open already: locate().
    bool openAt(const QString &fields, const QVariantList &values);
    // Opens as the table was closed last: on the row current then, at its position of then,
    // reading no rows, when no rows have changed since (ours, or other writers' as noticed
    // now), the order and filter are the same and that row's fields hold the values; false,
    // the table staying closed, otherwise.
    bool reopen(const QString &fields, const QVariantList &values);
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    void refresh(); // re-reads the rows, keeping the current row where it still exists

    // --- cursor ------------------------------------------------------------------------
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns the distance actually moved
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty();
    int recordCount();      // rows under the current filter
    int recNo();            // 0-based position of the current row; -1 when empty
    void setRecNo(int row); // moves the cursor to that position (clamped)

    // Finds the first row in the dataset's order whose fields (names separated by ";")
    // equal the values; moves there and returns true, else stays and returns false.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &field, const QVariant &value, LocateOptions options = {})
    {
        return locate(field, QVariantList{value}, options);
    }
    // Value of resultField in the first row matching, without moving; Null when none.
    virtual QVariant lookup(const QString &keyFields, const QVariantList &values,
                            const QString &resultField);

    // --- editing -------------------------------------------------------------------------
    void edit();
    void insert(); // a new row at the cursor
    void append(); // a new row at the end
    void post();   // "Dataset not in edit or insert mode" in browse state
    void cancel(); // nothing in browse state
    void remove(); // deletes the current row; the cursor goes to the next one
    // A whole new row from values in field order (stored fields only), posted at once.
    void appendRecord(const QVariantList &values);
    void insertRecord(const QVariantList &values);
    bool isModified() const { return m_modified; }
    virtual bool isReadOnly() const { return false; }

    // --- order -----------------------------------------------------------------------------
    // Orders the rows by a stored field, then by what keeps the order whole (a table's row
    // key, a query's own order); descending reverses the order, Nulls then last. An empty
    // field: the dataset's own order again. Returns false, the order as it was, for a dataset
    // or a field that cannot be sorted by. The dataset must be in browse state; open, a
    // table keeps its current row, a query runs its statement again and stands on its first
    // row.
    virtual bool setSortOrder(const QString &fieldName, bool descending)
    {
        Q_UNUSED(fieldName);
        Q_UNUSED(descending);
        return false;
    }
    const QString &sortField() const { return m_sortField; } // empty: the dataset's own order
    bool sortDescending() const { return m_sortDescending; }

    // --- fields --------------------------------------------------------------------------
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const;
    Field *fieldByName(const QString &name) const; // raises Error "Field 'x' not found"
    Field *findField(const QString &name) const;   // nullptr when absent
    QVector<Field *> fields() const;
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          Dataset *lookupDataset, const QString &lookupKeyFields,
                          const QString &lookupResultField);

    // --- filter --------------------------------------------------------------------------
    // Expression in the filter language: comparisons of a field with =, <>, <, >, <=, >= to
    // an integer, a number, True/False or a quoted text ('abc*' matches a prefix), joined
    // by and, or, not and parentheses. Parsed into bound SQL; a bad expression raises Error.
    void setFilter(const QString &expression);
    const QString &filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);
    bool filterCaseInsensitive() const { return m_filterCaseInsensitive; }

    // --- rows for data-aware controls ----------------------------------------------------
    // Rows a grid shows: the stored rows plus the row being inserted. For a query or a
    // filtered table this is what has been read so far plus a screenful; rowsChanged tells
    // when it has grown or shrunk (recordCount() is always exact).
    int viewRowCount();
    // The current row's position among them; -1 when none. At a million rows this may be an
    // estimate (the rows the grid reads around it are exact, and so is recNo()).
    int viewCurrentRow();
    // The value and display text of a field in any row, without moving the cursor or firing
    // cursor events (calculated fields are computed for that row). A row far into a long list
    // (a scroll-bar jump) is found by key: the rows there are exact, their positions estimates,
    // as after a locate.
    QVariant valueAt(int viewRow, const Field *field);
    QString displayTextAt(int viewRow, const Field *field);
    // While disabled, the controls are not told of cursor moves; enable tells them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // --- table events (the screens' handlers) --------------------------------------------
    std::function<void(Dataset &)> onCalcFields;
    std::function<void(Dataset &)> afterOpen;
    std::function<void(Dataset &)> beforeClose;
    std::function<void(Dataset &)> afterInsert;
    std::function<void(Dataset &)> beforeEdit;
    std::function<void(Dataset &)> beforePost;
    std::function<void(Dataset &)> afterPost;
    std::function<void(Dataset &)> afterCancel;
    std::function<void(Dataset &)> beforeDelete;
    std::function<void(Dataset &)> afterDelete;
    std::function<void(Dataset &)> afterScroll;
    // Called inside the transaction of a post or delete, right after the row is written and
    // before the commit (the fields still show the values posted, or the row deleted): what
    // it writes is stored with the row or not at all, and an exception undoes the row too.
    enum class Write { Insert, Update, Delete };
    std::function<void(Dataset &, Write)> whileWriting;

Q_SIGNALS:
    void rowsChanged();                      // the set or order of rows changed; re-read everything
    void currentChanged();                   // the cursor moved to another row
    void stateChanged();                     // browse / edit / insert / inactive
    void fieldChanged(kadrix::Field *field); // a value of the row being edited changed

public:
    // One row as the source holds it: the stored values (store form) and the sort key.
    struct Row
    {
        qint64 id = -1;           // rowid of a table row; position of a query row
        QVector<QVariant> values; // stored fields, typed
        QVector<QVariant> key;    // values of the order expressions (tables)
        QVector<QVariant> calc;   // calculated and lookup fields
        bool calcDone = false;
    };

protected:
    // What a table or a query provides.
    virtual void doOpen() = 0; // creates the fields (first time) and readies the source
    virtual void doClose() = 0;
    virtual qint64 sourceCount() = 0;
    // Rows a grid should make room for: the count, or for a source that reads its rows as
    // they are needed, what it has read plus a screenful (it tells rowsChanged as it learns
    // more).
    virtual qint64 sourceViewCount() { return sourceCount(); }
    // Row at an absolute position under the filter; nullptr past the end. The pointer stays
    // valid until the next call into the source.
    virtual const Row *sourceRow(qint64 pos) = 0;
    // Position of a row known by its identity, or where it would stand when it is no longer
    // in the source. A source may answer with an estimate that costs no count: it then reads
    // the rows around this one by their keys, so positions stay right relative to each other,
    // and sourcePositionsExact() is false until sourceMakeExact().
    virtual qint64 sourcePosition(const Row &row) = 0;
    virtual bool sourcePositionsExact() const { return true; }
    // Makes positions exact again: keepCursor finds the cursor's exact position (m_pos moves
    // with it); otherwise the cursor's position is forgotten (m_pos -1).
    virtual void sourceMakeExact(bool keepCursor) { Q_UNUSED(keepCursor); }
    // Position past the last row in the source's current positions.
    virtual qint64 sourceEnd() { return sourceCount(); }
    // The last row; pos is its position, or -1 when finding it would cost a count.
    virtual bool sourceLast(Row &row, qint64 &pos);
    virtual bool sourceLocate(const QStringList &fields, const QVariantList &values,
                              LocateOptions options, Row &found) = 0;
    virtual void sourceInvalidate() = 0; // forget cached rows and counts
    // Called before the cursor and the controls read rows: a source whose rows were changed by
    // someone else since it cached them forgets them (and re-reads the current row).
    virtual void sourceSync() {}
    // Called on every refresh and move before sourceSync: learns of other programs' commits.
    virtual void sourceNotice();
    virtual void sourceFilterChanged() = 0;
    // Just opened: the row current at the last close and its position, when the rows kept
    // then are still the rows (see reopen()).
    virtual bool sourceReopen(Row &row, qint64 &pos)
    {
        Q_UNUSED(row);
        Q_UNUSED(pos);
        return false;
    }
    // Writes; return the stored row (re-read) for update and insert.
    virtual Row sourceUpdate(const Row &original, const QVector<QVariant> &values,
                             const QVector<bool> &changed);
    virtual Row sourceInsert(const QVector<QVariant> &values);
    virtual void sourceDelete(const Row &row);

    Field *addDataField(const QString &name, FieldType type, int size);
    void clearFields();
    int dataFieldCount() const { return m_dataFieldCount; }
    QVector<Field *> dataFields() const;
    // The filter as SQL with its values bound positionally; empty when not filtering.
    struct SqlFilter
    {
        QString sql;
        QVariantList values;
    };
    SqlFilter sqlFilter() const;
    // SQL text for a data field in a WHERE clause (a quoted column).
    virtual QString sqlFieldExpression(const Field *field) const;
    void checkActive() const;
    void notifyScroll(); // afterScroll, then tells the controls
    void notifyRows();
    void setCurrent(const Row *row, qint64 pos);
    void ensurePosition();  // m_pos known, perhaps estimated (see sourcePosition)
    void checkBrowseMode(); // posts a modified edit, cancels an unmodified one
    void invalidateRows(bool filterChanged = false);
    // Tells the controls, once the current event is over, that the row count they were given
    // has changed.
    void tellRowsLater();

    // The cursor: a copy of the current row and its position (-1 not yet known).
    Row m_current;
    QString m_sortField; // as setSortOrder() was given it, in the field's own spelling
    bool m_sortDescending = false;
    bool m_hasCurrent = false;
    qint64 m_pos = -1;
    // The rows a grid jumped to were read far from the cursor's: m_pos is only about where the
    // cursor stands and no row is shown as the cursor's; it is found again before the cursor
    // moves or a control asks for it (ensurePosition). Cleared by setCurrent.
    bool m_posAway = false;

private:
    friend class Field;
    const Row *currentRow() const;
    QVariant readField(const Field *field) const;
    const QVariant &readFieldRef(const Field *field) const;
    void writeField(Field *field, const QVariant &value);
    void computeCalc(Row &row);
    void setState(State s);
    // The row shown at a grid position; isCurrent when it is the cursor's own row (or the row
    // being inserted), which the fields read directly.
    const Row *viewRow(int viewRow, bool &isCurrent);
    template <typename Fn> auto readAt(int row, Fn &&read) -> decltype(read());
    void startInsert(bool atEnd);
    // Fills the new row with the given values (invalid and null ones left empty) and posts it;
    // a failure cancels the row.
    void postRecord(const QVariantList &values);
    // Learns of other writers, then lets the source forget rows they changed.
    void syncMoved();
    // Opens with the cursor where place puts it, or on the first row when place is empty or
    // returns false.
    // onlyThere: when place returns false, the table is closed again and false returned.
    bool openWith(const std::function<bool()> &place, bool onlyThere = false);
    bool findFirst(const QString &fieldList, const QVariantList &values, LocateOptions options,
                   Row &found);
    // After an edit or delete refused because another writer changed the row: the cursor
    // shows the row as it is stored now.
    void takeChangedRow(const RowChanged &changed);

    QVector<Field *> m_fields;
    int m_dataFieldCount = 0;
    State m_state = State::Inactive;

    bool m_eof = true;
    bool m_bof = true;

    // The row being edited or inserted.
    Row m_buffer;
    QVector<bool> m_changed;
    bool m_modified = false;
    qint64 m_insertPos = -1;

    // A row lent to valueAt()/displayTextAt() and onCalcFields.
    const Row *m_override = nullptr;
    Row *m_calcRow = nullptr;

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterCaseInsensitive = false;
    mutable bool m_filterParsed = false;
    mutable SqlFilter m_filterSql;

    int m_disableCount = 0;
    bool m_pendingScroll = false;
    bool m_pendingState = false;
    bool m_tellPending = false;
    QHash<QString, QVariant> m_lookupCache;
};

// An edit or delete refused because another writer (another program, workstation or table
// object) changed or deleted the row since it was read. Nothing was written; the dataset is in
// browse state on the row as it is stored now (or on the row in its place when it is gone).
class RowChanged : public Error
{
public:
    RowChanged(const QString &message, const Dataset::Row &row, bool gone)
        : Error(message), m_row(row), m_gone(gone)
    {
    }
    const Dataset::Row &row() const { return m_row; }
    bool gone() const { return m_gone; }

private:
    Dataset::Row m_row;
    bool m_gone;
};

// A table of the `foto` database, reached by file name in any letter case ("klient.DB",
// "KLIENT", ":foto:klient.db"). Rows are listed in the order of the selected index (by
// default the primary key, else the order rows were added).
class Table : public Dataset
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);
    explicit Table(const QString &tableName, QObject *parent = nullptr);
    ~Table() override;

    // The table must be closed to change it. Unknown names raise Error on open.
    void setTableName(const QString &name);
    const QString &tableName() const { return m_tableName; }
    const TableDef *definition() const { return m_def; }
    // Selects a named index of the table (empty: the default order); raises Error for an
    // index the table does not have. Keeps the current row current.
    void setIndexName(const QString &name);
    const QString &indexName() const { return m_indexName; }
    // By the field through the table's index that leads with it (a named one first), where
    // there is one; else by the field itself, which sorts the whole table for a screenful
    // (fine on a short table). setIndexName() drops the field's order.
    bool setSortOrder(const QString &fieldName, bool descending) override;

    void emptyTable(); // deletes every row (the table may be open or closed)
    // Moves to the row that another table object on the same table has current.
    void gotoCurrent(Table &other);
    QVariant lookup(const QString &keyFields, const QVariantList &values,
                    const QString &resultField) override;

protected:
    void doOpen() override;
    void doClose() override;
    qint64 sourceCount() override;
    qint64 sourceViewCount() override;
    const Row *sourceRow(qint64 pos) override;
    qint64 sourcePosition(const Row &row) override;
    bool sourcePositionsExact() const override;
    void sourceMakeExact(bool keepCursor) override;
    qint64 sourceEnd() override;
    bool sourceLast(Row &row, qint64 &pos) override;
    bool sourceLocate(const QStringList &fields, const QVariantList &values, LocateOptions options,
                      Row &found) override;
    void sourceInvalidate() override;
    void sourceSync() override;
    bool sourceReopen(Row &row, qint64 &pos) override;
    void sourceFilterChanged() override;
    Row sourceUpdate(const Row &original, const QVector<QVariant> &values,
                     const QVector<bool> &changed) override;
    Row sourceInsert(const QVector<QVariant> &values) override;
    void sourceDelete(const Row &row) override;

private:
    struct Impl;
    void resolve();
    void buildOrder();
    void reorder(); // the order changed while open: rows read again, the current row kept
    bool keysMayHoldNull();
    Row readRow(const StoredRow &q) const;
    bool findRowById(qint64 id, Row &row) const;
    Row readRowById(qint64 id) const; // raises Error when the row is gone
    // Raises RowChanged when the stored row no longer holds the values it was read with.
    void checkUnchanged(const Row &original) const;
    // Another workstation or program committed (DatabaseWatch): an open table in browse state
    // whose rows moved on refreshes itself, so its lists show them without an action.
    void othersCommitted();
    std::unique_ptr<Impl> d;
    QString m_tableName;
    QString m_indexName;
    const TableDef *m_def = nullptr;
};

// SQL on the `foto` database. Parameters are written ":name" and set by position (or by
// name); tables may be named by file name ("klient.DB") or ":foto:klient". A select opens as
// a read-only dataset; execSql() runs anything else. A sum without an alias is named
// "SUM OF " and its argument ("SUM OF summa"); a sum over no rows is Null.
//
// By default a query keeps every row it has read, so that a grid can scroll back over them.
// A forward-only query (for a single walk from first() to eof(), as a report makes) keeps
// only the current row and the rows read ahead of it, whatever the length of the result:
//   - next(), last(), moveBy() forward, refresh() (which runs the statement again) and the
//     fields of the current row work as usual; locate() works while the cursor is still on
//     the first row;
//   - reaching a row before the current one (first() or prior() after moving, moveBy()
//     back, locate() or isEmpty() after moving, a grid scrolling back) raises Error, as do
//     lookup(), and recordCount() or setRecNo() before the last row has been read; the
//     cursor stays where it was.
class Query : public Dataset
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    explicit Query(const QString &sql, QObject *parent = nullptr);
    ~Query() override;

    void setSql(const QString &sql); // the query must be closed
    void setSql(const QStringList &lines) { setSql(lines.join('\n')); }
    const QString &sql() const { return m_sql; }

    int paramCount() const { return int(m_paramNames.size()); }
    QString paramName(int index) const { return m_paramNames.value(index); }
    void setParam(int index, const QVariant &value); // QDate, int, QString, double, bool
    void setParam(const QString &name, const QVariant &value);
    QVariant param(int index) const { return m_params.value(index); }

    void execSql(); // runs a statement that returns no rows (insert, update, delete)
    int rowsAffected() const { return m_rowsAffected; }
    bool isReadOnly() const override { return true; }

    // Forces the type of a result column (by default it follows the schema's field of the
    // same name, else the values).
    void setFieldType(const QString &column, FieldType type)
    {
        m_forcedTypes[column.toLower()] = type;
    }

    // The SQL as the database receives it (tables renamed, parameters as "?").
    QString preparedSql() const;

    QVariant lookup(const QString &keyFields, const QVariantList &values,
                    const QString &resultField) override;
    // By a column of the result, before the statement's own order.
    bool setSortOrder(const QString &fieldName, bool descending) override;

    // Forward-only reading (see above); the query must be closed to change it.
    void setForwardOnly(bool on);
    bool forwardOnly() const { return m_forwardOnly; }

protected:
    void doOpen() override;
    void doClose() override;
    qint64 sourceCount() override;
    qint64 sourceViewCount() override;
    const Row *sourceRow(qint64 pos) override;
    qint64 sourcePosition(const Row &row) override;
    bool sourceLast(Row &row, qint64 &pos) override;
    bool sourceLocate(const QStringList &fields, const QVariantList &values, LocateOptions options,
                      Row &found) override;
    void sourceInvalidate() override;
    void sourceFilterChanged() override;
    void sourceNotice() override;
    QString sqlFieldExpression(const Field *field) const override;

private:
    struct Impl;
    void parse();
    // Reads up to the row at pos; a forward-only query lets go of the rows before keepFrom.
    const Row *readTo(qint64 pos, qint64 keepFrom);
    void readToEnd();         // keeps what the mode keeps (the cursor's row on, when forward-only)
    qint64 readCount() const; // rows read so far, kept or not
    std::unique_ptr<Impl> d;
    QString m_sql;
    QString m_prepared;
    QStringList m_paramNames;
    QVariantList m_params;
    QHash<QString, FieldType> m_forcedTypes;
    int m_rowsAffected = 0;
    bool m_forwardOnly = false;
};

} // namespace kadrix
