#include "core/engine/dataset.h"

#include "core/store/database.h"
#include "core/engine/datasetvalues.h"
#include "core/store/dialect.h"
#include "core/error.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kadrix {

using namespace detail;

struct Query::Impl
{
    std::unique_ptr<QSqlQuery> q;
    QVector<Row> rows; // the rows kept: rows[i] is the row at position base + i
    qint64 base = 0;   // rows let go of by a forward-only query
    Row spare;         // the row let go of last, whose room the next row read takes
    bool done = true;
    qint64 claimed = -1; // the row count last given to the controls
    QVector<FieldType> types;
    QStringList columns;
    // For each column, whether the server says it is text (ordered by code when sorted on).
    QVector<bool> texts;

    // On a server, a forward-only query reads its rows through a cursor of its own, a batch
    // at a time, instead of taking the whole result at once (the server's client library
    // would otherwise hold every row).
    static constexpr int Batch = 5000;
    QString cursor;
    int fetched = 0; // rows read of the batch at hand

    void fetch()
    {
        auto batch = std::make_unique<QSqlQuery>(Database::connection());
        if (!batch->exec(QString("FETCH FORWARD %1 FROM %2").arg(Batch).arg(cursor)))
            throw Error(sqlError(*batch));
        q = std::move(batch);
        fetched = 0;
    }
    bool next()
    {
        if (!q)
            return false;
        if (q->next()) {
            ++fetched;
            return true;
        }
        if (cursor.isEmpty() || fetched < Batch)
            return false;
        fetch();
        if (!q->next())
            return false;
        ++fetched;
        return true;
    }
    void closeCursor()
    {
        if (cursor.isEmpty())
            return;
        q.reset();
        if (Database::isOpen()) {
            QSqlQuery close(Database::connection());
            close.exec("CLOSE " + cursor); // a connection lost has lost its cursors too
        }
        cursor.clear();
    }
};

namespace {

// The text with each "?" outside quotes replaced by its value as the server's driver writes
// values into its statements (QSqlDriver::formatValue: the quoting it gives the values of a
// prepared statement), for the one statement that cannot be prepared, a cursor's DECLARE.
QString withValues(const QString &sql, const QVariantList &values)
{
    const QSqlDriver *driver = Database::connection().driver();
    QString out;
    int next = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && next < values.size()) {
            const QVariant &v = values[next++];
            QSqlField field(QString(), v.metaType());
            field.setValue(v);
            out += driver->formatValue(field);
            continue;
        }
        out += c;
    }
    if (next != values.size())
        throw Error("Число параметров запроса не совпадает с числом значений.");
    return out;
}

} // namespace

Query::Query(QObject *parent) : Dataset(parent), d(std::make_unique<Impl>()) {}

Query::Query(const QString &sql, QObject *parent) : Query(parent)
{
    setSql(sql);
}

Query::~Query()
{
    Database::dropReader(this);
    d->closeCursor();
}

void Query::setSql(const QString &sql)
{
    if (isOpen())
        throw Error("Таблица открыта: сначала закройте её.");
    if (sql == m_sql)
        return;
    m_sql = sql;
    parse();
}

void Query::parse()
{
    // Rewrites table names to the store's ("klient.DB", "\"klient.db\"", ":foto:klient" ->
    // klient) and ":name" parameters to "?", leaving quoted texts alone.
    QString out;
    QStringList names;
    const QString &s = m_sql;
    const int n = int(s.size());
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c == '\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += s.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == '"') {
            int j = s.indexOf('"', i + 1);
            if (j < 0)
                j = n;
            const QString inner = s.mid(i + 1, j - i - 1);
            const TableDef *t = Schema::find(inner);
            if (t && (inner.contains('.') || inner.startsWith(':')))
                out += t->name;
            else
                out += s.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == ':' && i + 1 < n && (s[i + 1].isLetter() || s[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && isIdent(s[j]))
                ++j;
            if (j < n && s[j] == ':') { // :alias:table
                int k = j + 1;
                while (k < n && (isIdent(s[k]) || s[k] == '.'))
                    ++k;
                const TableDef *t = Schema::find(s.mid(j + 1, k - j - 1));
                out += t ? t->name : s.mid(j + 1, k - j - 1);
                i = k;
                continue;
            }
            names << s.mid(i + 1, j - i - 1);
            out += '?';
            i = j;
            continue;
        }
        if (isIdent(c) && (i == 0 || (!isIdent(s[i - 1]) && s[i - 1] != '.'))) {
            int j = i;
            while (j < n && isIdent(s[j]))
                ++j;
            // name.db / name.DB of a known table
            if (j + 2 < n + 0 && s[j] == '.' &&
                s.mid(j + 1, 2).compare("db", Qt::CaseInsensitive) == 0 &&
                (j + 3 >= n || !isIdent(s[j + 3]))) {
                const TableDef *t = Schema::find(s.mid(i, j - i));
                if (t) {
                    out += t->name;
                    i = j + 3;
                    continue;
                }
            }
            out += s.mid(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    m_prepared = out;
    m_paramNames = names;
    m_params = QVariantList();
    for (int i = 0; i < names.size(); ++i)
        m_params << QVariant();
}

QString Query::preparedSql() const
{
    return m_prepared;
}

void Query::setForwardOnly(bool on)
{
    if (isOpen())
        throw Error("Cannot perform this operation on an open dataset");
    m_forwardOnly = on;
}

qint64 Query::readCount() const
{
    return d->base + d->rows.size();
}

void Query::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= m_params.size())
        throw Error(QString("Параметра с номером %1 нет.").arg(index));
    m_params[index] = value;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    bool any = false;
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (m_paramNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            m_params[i] = value;
            any = true;
        }
    if (!any)
        throw Error(QString("Параметр %1 не найден.").arg(name));
}

namespace {

QString aggregateName(const QString &column)
{
    static const QRegularExpression re("^\\s*(sum|count|min|max|avg)\\s*\\((.*)\\)\\s*$",
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(column);
    if (!m.hasMatch())
        return column;
    return m.captured(1).toUpper() + " OF " + m.captured(2).trimmed();
}

// The expressions of the first select list of a query as written (empty when there is none
// to be read): where the store names a column without an alias by its function alone, the
// column is named from its expression here instead.
QStringList selectList(const QString &sql)
{
    static const QRegularExpression select("^\\s*select\\s+(distinct\\s+)?",
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = select.match(sql);
    if (!m.hasMatch())
        return {};
    QStringList items;
    int depth = 0, start = m.capturedEnd();
    QChar quote;
    for (int i = start; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && c == ',') {
            items << sql.mid(start, i - start).trimmed();
            start = i + 1;
        } else if (depth == 0 && c.isSpace() &&
                   sql.mid(i + 1, 4).compare("from", Qt::CaseInsensitive) == 0 &&
                   (i + 5 >= sql.size() || !sql[i + 5].isLetterOrNumber())) {
            items << sql.mid(start, i - start).trimmed();
            return items;
        }
    }
    items << sql.mid(start).trimmed();
    return items;
}

// The statement ordered by its result column `column` (1-based) before its own order: the
// column goes first into its last ORDER BY, or an ORDER BY is added; a statement that ends in
// anything else (LIMIT) is ordered from outside. A text goes by code, as the file orders it.
QString sortedSql(const QString &sql, int column, bool descending, bool text)
{
    const Dialect &dialect = Database::dialect();
    const QString term =
        text ? dialect.columnByCode(QString::number(column), descending)
             : QString::number(column) + (descending ? dialect.descending() : dialect.ascending());
    int depth = 0, orderAt = -1;
    bool tail = false; // a LIMIT or OFFSET at the top level after the last ORDER BY
    QChar quote;
    const auto word = [&](int i, const char *w) {
        const int n = int(qstrlen(w));
        return sql.mid(i, n).compare(QLatin1String(w), Qt::CaseInsensitive) == 0 &&
               (i == 0 || !sql[i - 1].isLetterOrNumber()) &&
               (i + n >= sql.size() || !sql[i + n].isLetterOrNumber());
    };
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && word(i, "order")) {
            int j = i + 5;
            while (j < sql.size() && sql[j].isSpace())
                ++j;
            if (word(j, "by")) {
                orderAt = j + 2;
                tail = false;
            }
        } else if (depth == 0 && (word(i, "limit") || word(i, "offset"))) {
            tail = true;
        }
    }
    if (tail)
        return QString("SELECT * FROM (%1) AS sorted ORDER BY %2").arg(sql, term);
    if (orderAt < 0)
        return sql + " ORDER BY " + term;
    return sql.left(orderAt) + ' ' + term + ',' + sql.mid(orderAt);
}

} // namespace

bool Query::setSortOrder(const QString &fieldName, bool descending)
{
    QString name;
    if (!fieldName.isEmpty()) {
        // Only a column the statement has been seen to return.
        for (const QString &c : d->columns)
            if (c.compare(fieldName, Qt::CaseInsensitive) == 0)
                name = c;
        if (name.isEmpty())
            return false;
    } else {
        descending = false;
    }
    if (name == m_sortField && descending == m_sortDescending)
        return true;
    if (isOpen()) {
        checkBrowseMode();
        if (m_forwardOnly && readCount() > 1)
            throw Error("Запрос читается только вперёд: его строки нельзя упорядочить заново.");
    }
    m_sortField = name;
    m_sortDescending = descending;
    if (isOpen()) {
        close();
        open();
    }
    return true;
}

void Query::doOpen()
{
    if (m_prepared.trimmed().isEmpty())
        throw Error("Не задан текст запроса SQL.");
    QString sql = m_prepared;
    if (!m_sortField.isEmpty()) {
        const qsizetype column = d->columns.indexOf(m_sortField);
        if (column >= 0)
            sql = sortedSql(sql, int(column) + 1, m_sortDescending, d->texts.value(column));
    }
    const QString ordered = sql;
    const SqlFilter f = sqlFilter();
    QVariantList binds;
    for (const QVariant &v : m_params)
        binds << Database::toStore(v);
    if (!f.sql.isEmpty()) {
        sql = QString("SELECT * FROM (%1) AS filtered WHERE %2").arg(ordered, f.sql);
        binds << f.values;
    }
    Database::observe(sql, binds);
    std::unique_ptr<QSqlQuery> q;
    d->closeCursor();
    if (m_forwardOnly && Database::dialect().isServer()) {
        // Held past the statement's own transaction (WITH HOLD): the server keeps the result
        // and hands it over a batch at a time; closed with the query.
        static quint64 cursors = 0;
        const QString name = QString("kadrix_rows_%1").arg(++cursors);
        QSqlQuery declare(Database::connection());
        if (!declare.exec(QString("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2")
                              .arg(name, withValues(sql, binds))))
            throw Error(sqlError(declare));
        d->cursor = name;
        d->fetch();
        q = std::move(d->q);
    } else {
        q = std::make_unique<QSqlQuery>(Database::connection());
        q->setForwardOnly(Database::dialect().streamsRows());
        if (!q->prepare(sql))
            throw Error(QString("Ошибка в запросе SQL: %1\n%2").arg(q->lastError().text(), m_sql));
        for (const QVariant &v : binds)
            q->addBindValue(v);
        if (!q->exec())
            throw Error(sqlError(*q));
    }
    if (!q->isSelect())
        throw Error("Запрос не возвращает строк: его выполняют через execSql.");
    const QSqlRecord rec = q->record();
    QStringList columns;
    QStringList seen;
    const QStringList written =
        Database::dialect().namesColumnsByText() ? QStringList() : selectList(m_prepared);
    // The server's own types of text (text, character, character varying).
    static const QList<int> TextTypes{25, 1042, 1043};
    d->texts.clear();
    for (int i = 0; i < rec.count(); ++i) {
        d->texts << TextTypes.contains(rec.field(i).typeID());
        QString name = aggregateName(rec.fieldName(i));
        if (written.size() == rec.count() && aggregateName(written[i]) != written[i])
            name = aggregateName(written[i]);
        QString unique = name;
        for (int k = 1; seen.contains(unique.toLower()); ++k)
            unique = QString("%1_%2").arg(name).arg(k);
        seen << unique.toLower();
        columns << unique;
    }
    d->q = std::move(q);
    d->rows.clear();
    d->spare = Row();
    d->base = 0;
    d->done = false;
    // Until its last row is read the statement holds the connection on the file as it was:
    // the rest is read when the database must see the file as it is now. (A server's cursor
    // holds nothing up.)
    if (d->cursor.isEmpty())
        Database::holdReader(this, [this] { readToEnd(); });
    d->claimed = -1;
    if (columns != d->columns || dataFieldCount() != columns.size()) {
        clearFields();
        d->columns = columns;
        d->types.clear();
        // Types: forced, else the schema's field of that name, else the driver's and the
        // first row's values.
        const Row *first = nullptr;
        QVector<FieldType> types;
        for (int i = 0; i < columns.size(); ++i) {
            const QString lower = columns[i].toLower();
            FieldType t = FieldType::Alpha;
            if (m_forcedTypes.contains(lower)) {
                t = m_forcedTypes.value(lower);
            } else if (int st = Schema::typeOfFieldName(columns[i]); st >= 0) {
                t = FieldType(st);
            } else if (lower.startsWith("count of")) {
                t = FieldType::Integer;
            } else if (lower.contains(" of ")) {
                t = FieldType::Number;
            } else {
                if (!first) {
                    // Peek at the first row (kept, with the driver's values) for its types.
                    d->types.clear();
                    first = sourceRow(0);
                }
                const QMetaType::Type mt = QMetaType::Type(rec.field(i).metaType().id());
                QVariant v = first ? first->values.value(i) : QVariant();
                const int vt = v.typeId();
                if (vt == QMetaType::LongLong || vt == QMetaType::Int || mt == QMetaType::Int ||
                    mt == QMetaType::LongLong)
                    t = FieldType::Integer;
                else if (vt == QMetaType::Double || mt == QMetaType::Double)
                    t = FieldType::Number;
            }
            types << t;
        }
        d->types = types;
        for (Row &r : d->rows)
            for (int i = 0; i < r.values.size(); ++i)
                r.values[i] = fromStore(types[i], r.values[i]);
        for (int i = 0; i < columns.size(); ++i)
            addDataField(columns[i], types[i], types[i] == FieldType::Alpha ? 255 : 0);
    } else {
        d->types.clear();
        for (const Field *fd : dataFields())
            d->types << fd->type();
    }
}

void Query::doClose()
{
    Database::dropReader(this);
    d->closeCursor();
    d->q.reset();
    d->rows.clear();
    d->spare = Row();
    d->base = 0;
    d->done = true;
    d->claimed = -1;
}

void Query::readToEnd()
{
    // A forward-only query keeps the rows from the cursor's on: the walk goes on over them.
    const qint64 keepFrom = m_hasCurrent && m_current.id >= 0 ? m_current.id : readCount();
    while (!d->done)
        readTo(readCount(), keepFrom);
}

qint64 Query::sourceCount()
{
    // Counting would mean holding every row: a forward-only query knows its count once it
    // has read its last row.
    if (m_forwardOnly && !d->done)
        throw Error(QString("%1: a forward-only query knows its row count only after its last "
                            "row has been read")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName()));
    readToEnd();
    return readCount();
}

const Dataset::Row *Query::sourceRow(qint64 pos)
{
    // The cursor keeps a copy of its row: a forward-only query needs no row before this one.
    return readTo(pos, pos);
}

const Dataset::Row *Query::readTo(qint64 pos, qint64 keepFrom)
{
    if (pos < 0)
        return nullptr;
    if (pos < d->base)
        throw Error(QString("%1: a forward-only query cannot go back to row %2: it has let go "
                            "of the rows before row %3")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName())
                        .arg(pos + 1)
                        .arg(d->base + 1));
    const auto letGo = [&] {
        // The row last read stays: moving past the end stops on it.
        const qint64 keep = qMin(keepFrom, readCount() - 1);
        if (!m_forwardOnly || keep <= d->base)
            return;
        const qint64 n = qMin<qint64>(keep - d->base, d->rows.size());
        if (n > 0)
            d->spare = std::move(d->rows[n - 1]);
        d->rows.remove(0, n);
        d->base += n;
    };
    while (pos >= readCount() && !d->done) {
        if (!d->next()) {
            d->done = true;
            Database::dropReader(this);
            if (d->q) {
                d->q->finish();
            }
            d->closeCursor();
            break;
        }
        // A walk forward reads each row into the room of the row before last, which nobody
        // holds by then (the cursor has moved on from it).
        Row r = std::move(d->spare);
        d->spare = Row();
        if (!r.values.isDetached())
            r.values = QVector<QVariant>();
        r.key.clear();
        r.calc.clear();
        r.calcDone = false;
        r.id = readCount();
        // Until the column types are known (first open) rows keep the driver's values.
        const bool raw = d->types.isEmpty();
        const int n = int(raw ? d->columns.size() : d->types.size());
        r.values.resize(n);
        QVariant *values = r.values.data();
        const FieldType *types = d->types.constData();
        for (int i = 0; i < n; ++i) {
            QVariant v = raw ? d->q->value(i) : fromStore(types[i], d->q->value(i));
            values[i].swap(v);
        }
        d->rows.append(std::move(r));
        letGo();
    }
    letGo();
    // The controls were given a row count that is now known to be short or too long.
    if (d->claimed >= 0 &&
        ((d->done && readCount() != d->claimed) || (!d->done && pos + 64 > d->claimed)))
        tellRowsLater();
    return pos < readCount() ? &d->rows[pos - d->base] : nullptr;
}

qint64 Query::sourceViewCount()
{
    // Rows are read as the grid reaches them: opening a long result costs a screenful.
    constexpr qint64 Ahead = 64;
    if (!d->done)
        sourceRow(qMax<qint64>(d->claimed, 4 * Ahead) - Ahead);
    d->claimed = d->done ? readCount() : readCount() + Ahead;
    return d->claimed;
}

qint64 Query::sourcePosition(const Row &row)
{
    return row.id;
}

QVariant Query::lookup(const QString &keyFields, const QVariantList &values,
                       const QString &resultField)
{
    // A search from the first row that does not move the cursor would need every row kept.
    if (m_forwardOnly)
        throw Error(QString("%1: a forward-only query cannot look values up")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName()));
    return Dataset::lookup(keyFields, values, resultField);
}

bool Query::sourceLast(Row &row, qint64 &pos)
{
    if (!m_forwardOnly)
        return Dataset::sourceLast(row, pos);
    // To the end, keeping no more than the row last read.
    while (!d->done)
        readTo(readCount(), readCount() - 1);
    if (d->rows.isEmpty())
        return false;
    row = d->rows.last();
    pos = readCount() - 1;
    return true;
}

bool Query::sourceLocate(const QStringList &fieldNames, const QVariantList &values,
                         LocateOptions options, Row &found)
{
    QVector<const Field *> fs;
    for (const QString &n : fieldNames)
        fs << fieldByName(n);
    for (qint64 pos = 0;; ++pos) {
        const Row *r = sourceRow(pos);
        if (!r)
            return false;
        bool match = true;
        for (int i = 0; i < fs.size() && match; ++i)
            match = variantEquals(r->values.value(fs[i]->index()), values[i],
                                  options.testFlag(LocateOption::CaseInsensitive),
                                  options.testFlag(LocateOption::PartialKey));
        if (match) {
            found = *r;
            return true;
        }
    }
}

void Query::sourceInvalidate()
{
    if (!isOpen())
        return;
    // Re-run the statement, on the file as it is now: no other half-read query may hold the
    // connection on an older state.
    doClose();
    Database::releaseReaders();
    doOpen();
}

void Query::sourceFilterChanged()
{
    sourceInvalidate();
}

QString Query::sqlFieldExpression(const Field *field) const
{
    QString name = field->name();
    name.replace('"', "\"\"");
    return '"' + name + '"';
}

void Query::sourceNotice()
{
    // A query's rows stay what its statement returned until it is refreshed, and its own
    // moves need not let go of the rows it is still reading.
}

void Query::execSql()
{
    Database::releaseReaders();
    if (isOpen())
        close();
    if (m_prepared.trimmed().isEmpty())
        throw Error("Не задан текст запроса SQL.");
    QSqlQuery q(Database::connection());
    if (!q.prepare(m_prepared))
        throw Error(QString("Ошибка в запросе SQL: %1\n%2").arg(q.lastError().text(), m_sql));
    for (const QVariant &v : m_params)
        q.addBindValue(Database::toStore(v));
    if (!q.exec())
        throw Error(sqlError(q));
    m_rowsAffected = q.numRowsAffected();
}

} // namespace kadrix