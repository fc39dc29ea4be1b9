#include "core/engine/tableimpl.h"

#include "core/store/database.h"
#include "core/store/databasewatch.h"
#include "core/engine/datasetvalues.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/engine/filter.h"
#include "core/money.h"

#include <QSqlQuery>

#include <algorithm>

namespace kadrix {

Table::Table(QObject *parent) : Dataset(parent), d(std::make_unique<Impl>(this)) {}

Table::Table(const QString &tableName, QObject *parent) : Table(parent)
{
    setTableName(tableName);
}

Table::~Table() = default;

void Table::setTableName(const QString &name)
{
    if (isOpen())
        throw Error("Таблица открыта: сначала закройте её.");
    if (name == m_tableName)
        return;
    m_tableName = name;
    m_indexName.clear();
    m_sortField.clear(); // a field of the table it was
    m_sortDescending = false;
    m_def = nullptr;
    clearFields();
    resolve();
}

void Table::resolve()
{
    if (m_def || m_tableName.isEmpty())
        return;
    m_def = Schema::find(m_tableName);
    if (!m_def)
        return;
    // Money reads as money wherever a screen sets no form of its own; edits start from the
    // plain number all the same (Field::editText).
    for (const FieldDef &f : m_def->fields) {
        Field *field = addDataField(f.name, f.type, f.size);
        if (f.type == FieldType::Number && IsMoneyField(m_def->name, f.name))
            field->setDisplayFormat(MoneyMask);
    }
}

QString detail::orderWord(const QString &expr, bool desc)
{
    if (expr == "rowid")
        return desc ? QString(" DESC") : QString();
    return desc ? Database::dialect().descending() : Database::dialect().ascending();
}

void Table::buildOrder()
{
    d->orderExprs.clear();
    d->keyFields.clear();
    d->filterLikely.clear();
    // The fields the order goes by, and whether their texts go by their folded copies.
    QStringList fields;
    bool folded = false;
    const auto byIndex = [&](const IndexDef *ix) {
        fields = ix->fields;
        folded = ix->caseInsensitive;
    };
    const auto leads = [&](const QStringList &ixFields) {
        return !ixFields.isEmpty() &&
               ixFields.first().compare(m_sortField, Qt::CaseInsensitive) == 0;
    };
    if (!m_sortField.isEmpty()) {
        for (const IndexDef &ix : m_def->indexes)
            if (fields.isEmpty() && leads(ix.fields))
                byIndex(&ix);
        for (const QStringList &ix : m_def->lookupIndexes)
            if (fields.isEmpty() && leads(ix))
                fields = ix;
        if (fields.isEmpty())
            fields = {m_sortField};
    } else if (!m_indexName.isEmpty()) {
        byIndex(m_def->index(m_indexName));
    } else if (!m_def->primaryIndex.isEmpty()) {
        byIndex(m_def->index(m_def->primaryIndex));
    }
    // Texts go by code on either store (Dialect::byCode), as their indexes hold them.
    const Dialect &sql = Database::dialect();
    d->copies.clear();
    for (const QString &fname : fields) {
        const FieldDef &f = m_def->fields[m_def->fieldIndex(fname)];
        const bool text = f.type == FieldType::Alpha;
        if (folded && text) {
            d->orderExprs << sql.byCode(sql.name(Schema::foldColumn(*m_def, f.name)));
            d->keyFields << -1;
            d->copies << true;
        }
        d->orderExprs << (text ? sql.byCode(sql.name(f.name)) : sql.name(f.name));
        d->keyFields << (text ? m_def->fieldIndex(fname) : -1);
        d->copies << false;
    }
    d->orderExprs << "rowid";
    d->keyFields << KeyIsRowId;
    d->copies << false;
    QStringList cols{"rowid"};
    d->types.clear();
    for (const FieldDef &f : m_def->fields) {
        cols << Database::dialect().name(f.name);
        d->types << f.type;
    }
    cols << d->orderExprs;
    d->selectList = cols.join(", ");
    QStringList asc, desc;
    for (const QString &e : d->orderExprs) {
        asc << e + orderWord(e, false);
        desc << e + orderWord(e, true);
    }
    d->reversed = !m_sortField.isEmpty() && m_sortDescending;
    d->orderBy = "ORDER BY " + (d->reversed ? desc : asc).join(", ");
    d->orderByDesc = "ORDER BY " + (d->reversed ? asc : desc).join(", ");
}

void Table::reorder()
{
    if (!isOpen())
        return;
    checkBrowseMode();
    buildOrder();
    d->clear();
    if (m_hasCurrent) {
        // Re-read the current row for its key in the new order.
        Row r;
        if (findRowById(m_current.id, r))
            setCurrent(&r, -1);
    }
    Q_EMIT rowsChanged();
    Q_EMIT currentChanged();
}

void Table::setIndexName(const QString &name)
{
    resolve();
    if (!name.isEmpty() && (!m_def || !m_def->index(name)))
        throw Error(QString("Индекса %1 нет.").arg(name));
    if (name.compare(m_indexName, Qt::CaseInsensitive) == 0 && m_sortField.isEmpty())
        return;
    if (isOpen())
        checkBrowseMode();
    m_indexName = name;
    m_sortField.clear();
    m_sortDescending = false;
    reorder();
}

bool Table::setSortOrder(const QString &fieldName, bool descending)
{
    resolve();
    if (!m_def)
        return false;
    QString name;
    if (!fieldName.isEmpty()) {
        const int i = m_def->fieldIndex(fieldName);
        if (i < 0)
            return false;
        name = m_def->fields[i].name;
    } else {
        descending = false;
    }
    if (name == m_sortField && descending == m_sortDescending)
        return true;
    if (isOpen())
        checkBrowseMode();
    m_sortField = name;
    m_sortDescending = descending;
    reorder();
    return true;
}

void Table::doOpen()
{
    resolve();
    if (!m_def)
        throw Error(QString("Таблицы %1 нет в базе данных.").arg(m_tableName));
    Database::connection(); // raises when the database is not open
    buildOrder();
    d->clear();
    d->generation = Database::generation(m_def->name);
    connect(DatabaseWatch::instance(), &DatabaseWatch::othersCommitted, this,
            &Table::othersCommitted, Qt::UniqueConnection);
}

void Table::othersCommitted()
{
    if (state() != State::Browse || !m_def || Database::generation(m_def->name) == d->generation)
        return;
    try {
        refresh();
    } catch (const Error &e) {
        // The operator's next action meets the same failure and is told.
        qWarning("Table %s not refreshed: %s", qPrintable(m_def->name), qPrintable(e.message()));
    }
}

void Table::doClose()
{
    d->left.reset();
    // The rows around the cursor are kept while they stay the same, for reopen().
    if (m_hasCurrent && m_pos >= 0 && !m_posAway && !isEditing() &&
        Database::generation(m_def->name) == d->generation) {
        const qint64 b = m_pos / BlockSize;
        auto here = d->blocks.constFind(b);
        const int i = int(m_pos % BlockSize);
        if (here != d->blocks.constEnd() && i < here->size() && (*here)[i].id == m_current.id) {
            Impl::Left l{d->generation, m_def->name + ' ' + d->orderBy,
                         sqlFilter(),   m_current,
                         m_pos,         {},
                         d->exact,      d->count,
                         d->end,        d->estimate,
                         d->known};
            for (qint64 k = b - 1; k <= b + 1; ++k)
                if (auto it = d->blocks.constFind(k); it != d->blocks.constEnd())
                    l.blocks.insert(k, *it);
            if (l.blocks.contains(d->partial))
                l.partial = d->partial;
            d->left = std::move(l);
        }
    }
    d->clear();
}

bool Table::sourceReopen(Row &row, qint64 &pos)
{
    if (!d->left)
        return false;
    Impl::Left l = std::move(*d->left);
    d->left.reset();
    const SqlFilter f = sqlFilter();
    if (l.generation != Database::generation(m_def->name) ||
        l.order != m_def->name + ' ' + d->orderBy || l.filter.sql != f.sql ||
        l.filter.values != f.values)
        return false;
    d->clear();
    d->exact = l.exact;
    d->count = l.count;
    d->end = l.end;
    d->estimate = l.estimate;
    d->known = l.known;
    for (auto it = l.blocks.begin(); it != l.blocks.end(); ++it) {
        for (Row &r : *it)
            r.calcDone = false; // calculated fields may read other tables
        d->store(it.key(), *it);
    }
    d->partial = l.partial;
    row = l.current;
    pos = l.pos;
    return true;
}

void Table::sourceInvalidate()
{
    d->clear();
    d->generation = Database::generation(m_def->name);
}

void Table::sourceSync()
{
    if (!isOpen() || Database::generation(m_def->name) == d->generation)
        return;
    d->clear();
    d->generation = Database::generation(m_def->name);
    m_pos = -1;
    Row r;
    if (m_hasCurrent && !isEditing() && findRowById(m_current.id, r))
        setCurrent(&r, -1);
}

void Table::sourceFilterChanged()
{
    d->clear();
    d->filterLikely.clear();
}

void detail::keyCondition(Where &w, const QStringList &exprs, const QVector<QVariant> &key,
                          bool after, bool nullsPossible, bool inclusive)
{
    bool keyHasNull = false;
    for (const QVariant &v : key)
        keyHasNull |= v.isNull();
    // Nulls sort first, so a row-value comparison finds every row after a key without Nulls;
    // the rows before it are all found only when no key column holds Null.
    if (!keyHasNull && (after || !nullsPossible)) {
        QStringList marks;
        for (int i = 0; i < exprs.size(); ++i)
            marks << "?";
        // The bound on the first column alone says nothing new, but lets SQLite search the
        // index by it before comparing the rest.
        if (exprs.size() > 1)
            w.add(QString("%1 %2 ?").arg(exprs.first(), after ? ">=" : "<="), {key.first()});
        w.add(QString("(%1) %2 (%3)")
                  .arg(exprs.join(", "),
                       after ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<"),
                       marks.join(", ")),
              QVariantList(key.begin(), key.end()));
        return;
    }
    QStringList ors;
    QVariantList values;
    // A column equal to the key's value, Null to Null.
    const auto same = [&](QStringList &terms, int i) {
        if (key[i].isNull()) {
            terms << exprs[i] + " IS NULL";
        } else {
            terms << exprs[i] + " = ?";
            values << key[i];
        }
    };
    if (inclusive) {
        QStringList all;
        for (int i = 0; i < exprs.size(); ++i)
            same(all, i);
        ors << "(" + all.join(" AND ") + ")";
    }
    for (int i = 0; i < exprs.size(); ++i) {
        QStringList ands;
        for (int j = 0; j < i; ++j)
            same(ands, j);
        const QVariant &v = key[i];
        if (after) {
            if (v.isNull()) {
                ands << exprs[i] + " IS NOT NULL";
            } else {
                ands << exprs[i] + " > ?";
                values << v;
            }
        } else {
            if (v.isNull()) {
                ands << "FALSE";
            } else {
                ands << "(" + exprs[i] + " < ? OR " + exprs[i] + " IS NULL)";
                values << v;
            }
        }
        ors << "(" + ands.join(" AND ") + ")";
    }
    w.add(ors.join(" OR "), values);
}

bool Table::keysMayHoldNull()
{
    // Only a leading index column can be checked for Null without reading the table; a
    // plain column right after its own folded copy is Null exactly when the copy is (the
    // copies of rows other tools wrote are made when the database opens).
    for (int i = 0; i + 1 < d->orderExprs.size(); ++i) {
        const QString &e = d->orderExprs[i];
        if (i > 0 && d->copies[i - 1])
            continue;
        if (i > 0)
            return true;
        if (Database::scalar(
                QString("SELECT EXISTS(SELECT 1 FROM \"%1\" WHERE %2 IS NULL)").arg(m_def->name, e))
                .toInt())
            return true;
    }
    return false;
}

void Table::Impl::keyCond(Where &w, const QVector<QVariant> &key, bool after, bool inclusive)
{
    // Whether a key column may hold Null is asked only for a condition that needs it: the
    // rows after a key without Null are found alike either way (see keyCondition).
    const bool byExprs = after != reversed;
    const bool keyNull =
        std::any_of(key.begin(), key.end(), [](const QVariant &v) { return v.isNull(); });
    keyCondition(w, orderExprs, key, byExprs, !byExprs && !keyNull && nulls(), inclusive);
}

bool Table::Impl::nulls()
{
    const quint64 generation = Database::generation(t->m_def->name);
    const QString order = t->m_def->name + ' ' + orderBy;
    if (keysHaveNulls < 0 || nullsGeneration != generation || nullsOrder != order) {
        keysHaveNulls = t->keysMayHoldNull() ? 1 : 0;
        nullsGeneration = generation;
        nullsOrder = order;
    }
    return keysHaveNulls > 0;
}

QVector<Dataset::Row> Table::Impl::fetch(const QStringList &terms, const QVariantList &values,
                                         bool desc, int limit, qint64 offset)
{
    Where w{terms, values};
    const SqlFilter f = t->sqlFilter();
    if (!f.sql.isEmpty())
        w.add(f.sql, f.values);
    auto statement = [&](const Where &where) {
        QString sql =
            QString("SELECT %1 FROM \"%2\"%3 %4 LIMIT %5")
                .arg(selectList, t->m_def->name, where.text(), desc ? orderByDesc : orderBy)
                .arg(limit);
        if (offset > 0)
            sql += QString(" OFFSET %1").arg(offset);
        return sql;
    };
    QString sql = statement(w);
    if (!f.sql.isEmpty() && !Database::dialect().isServer()) {
        // A filter on a column outside the shown order may lead SQLite to read every row and
        // sort them for a screenful; told that the filter keeps most rows, it walks the order's
        // index and stops at the screenful. Chosen once per filter from the plans.
        const QString shape = w.text() + (desc ? " DESC" : " ASC");
        auto known = filterLikely.constFind(shape);
        if (known == filterLikely.constEnd()) {
            auto sorts = [&](const QString &text) {
                QSqlQuery plan = Database::exec("EXPLAIN QUERY PLAN " + text, w.values);
                while (plan.next())
                    if (plan.value(3).toString().contains("TEMP B-TREE FOR ORDER BY"))
                        return true;
                return false;
            };
            bool better = false;
            if (sorts(sql)) {
                Where l{terms, values};
                l.add("likely(" + f.sql + ")", f.values);
                better = !sorts(statement(l));
            }
            known = filterLikely.insert(shape, better);
        }
        if (*known) {
            w = Where{terms, values};
            w.add("likely(" + f.sql + ")", f.values);
            sql = statement(w);
        }
    }
    QVector<Row> rows;
    Database::readRows(sql, w.values, [&](const StoredRow &q) { rows.append(t->readRow(q)); });
    if (desc)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

namespace {
// A block this far from either end of a long list is reached by key (Table::Impl::jump);
// nearer, skipping the rows before it costs no more.
constexpr qint64 JumpFrom = 4096;
} // namespace

bool Table::Impl::jump(qint64 b)
{
    // Block b of a long list, far from every row read: the sampled keys tell which row stands
    // about there, and the block is read from that row by its key, skipping at most the rows
    // between two samples. Positions become estimates (see exact); the rows are exact.
    const qint64 start = b * BlockSize;
    if (start < JumpFrom)
        return false;
    const qint64 total = !exact        ? (end >= 0 ? end : estimate)
                         : count >= 0  ? count
                         : claimed > 0 ? claimed
                                       : estimatedTotal();
    if (total <= LongTable || total - start < JumpFrom)
        return false;
    // A block read before, around an earlier landing, serves again with the rows read around
    // it: in exact positions, or in estimated ones of the same length.
    for (qsizetype k = 0; k < aside.size(); ++k) {
        const Island &i = aside[k];
        const auto at = i.blocks.constFind(b);
        if (!current(i) || at == i.blocks.constEnd() || at->size() != BlockSize ||
            (!i.exact && (i.end >= 0 ? i.end : i.estimate) != total))
            continue;
        const bool keepsPlace = exact && i.exact;
        takeIsland(k);
        if (t->m_hasCurrent && !keepsPlace) {
            t->m_posAway = true;
            for (auto c = blocks.cbegin(); c != blocks.cend(); ++c)
                takeCursor(c.key() * BlockSize, *c);
        }
        return true;
    }
    const QVector<QVector<QVariant>> &keys = samples();
    if (keys.size() < 2)
        return false;
    // Sample i stands about (i + 1/2) / n of the way down.
    const double per = double(total) / keys.size();
    const qint64 i = qMin<qint64>(keys.size() - 1, qint64(double(start) / per - 0.5));
    if (i < 0)
        return false;
    // Read on from the sample before the block, or up from the one after it when that is
    // nearer: at most half the rows between two samples are skipped.
    const qint64 skip = qMax<qint64>(0, start - qint64((double(i) + 0.5) * per));
    const qint64 above =
        i + 1 < keys.size() ? qint64((double(i) + 1.5) * per) - (start + BlockSize) : -1;
    QVector<Row> rows;
    if (above >= 0 && above < skip) {
        Where to;
        keyCond(to, keys[i + 1], false);
        rows = fetch(to.terms, to.values, true, BlockSize, above);
    } else {
        Where from;
        keyCond(from, keys[i], true, true);
        rows = fetch(from.terms, from.values, false, BlockSize, skip);
    }
    if (rows.size() < BlockSize)
        return false; // the list ends (or starts) nearer than estimated: read from its end
    dropBlocks();
    exact = false;
    estimate = total;
    known = start + BlockSize;
    for (Row &r : rows)
        r.calcDone = false;
    store(b, rows);
    if (t->m_hasCurrent)
        t->m_posAway = true;
    takeCursor(start, rows);
    return true;
}

bool Table::Impl::fillTowards(qint64 b)
{
    // A few blocks from rows read: the blocks between are read by key first, each from its
    // neighbour. False when no block is near, or when reading changed the positions.
    qint64 nearest = -1;
    for (auto c = blocks.cbegin(); c != blocks.cend(); ++c)
        if (!c->isEmpty() && (nearest < 0 || qAbs(c.key() - b) < qAbs(nearest - b)))
            nearest = c.key();
    if (nearest < 0 || qAbs(nearest - b) > 8)
        return false;
    const bool wasExact = exact;
    const qint64 step = nearest < b ? 1 : -1;
    for (qint64 k = nearest + step; k != b; k += step)
        if (!t->sourceRow(k * BlockSize) || exact != wasExact)
            return exact != wasExact;
    // The neighbour the block is read from by key (see Table::sourceRow).
    auto from = blocks.constFind(b - step);
    return from != blocks.constEnd() && (step < 0 ? !from->isEmpty() : from->size() == BlockSize);
}

void Table::Impl::takeCursor(qint64 start, const QVector<Row> &rows)
{
    // A cursor away from the rows read has its place once its row is among them.
    if (!t->m_posAway)
        return;
    for (int k = 0; k < rows.size(); ++k)
        if (rows[k].id == t->m_current.id) {
            t->m_pos = start + k;
            t->m_posAway = false;
        }
}

void Table::Impl::rebase(qint64 shift)
{
    // Every row read keeps its place: exact position = estimated position - shift.
    QMap<qint64, Row> rows;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        for (int i = 0; i < it->size(); ++i) {
            const qint64 p = it.key() * BlockSize + i - shift;
            if (p >= 0)
                rows.insert(p, std::move((*it)[i]));
        }
    const qint64 n = end >= 0 ? end - shift : -1;
    if (n >= 0 && count < 0)
        count = n;
    claimed = -1;
    blocks.clear();
    lru.clear();
    partial = -1;
    exact = true;
    end = -1;
    estimate = -1;
    known = 0;
    for (auto it = rows.begin(); it != rows.end();) {
        const qint64 b = it.key() / BlockSize;
        QVector<Row> block;
        qint64 p = b * BlockSize;
        auto j = it;
        while (j != rows.end() && j.key() / BlockSize == b && j.key() == p) {
            block.append(*j);
            ++j;
            ++p;
        }
        // Only whole blocks (or the last one) are kept: a block is all of its rows.
        if (block.size() == BlockSize || (count >= 0 && p == count && j.key() / BlockSize == b))
            store(b, block);
        if (!block.isEmpty())
            known = qMax(known, p);
        while (j != rows.end() && j.key() / BlockSize == b)
            ++j;
        it = j;
    }
    if (t->m_pos >= 0)
        t->m_pos -= shift;
    t->tellRowsLater(); // the grid's positions have moved
}

qint64 Table::sourceCount()
{
    if (d->count < 0) {
        Where w;
        const SqlFilter f = sqlFilter();
        if (f.sql.isEmpty()) {
            d->count = Database::rowCount(m_def->name);
            return d->count;
        }
        w.add(f.sql, f.values);
        d->count =
            Database::scalar(QString("SELECT COUNT(*) FROM \"%1\"%2").arg(m_def->name, w.text()),
                             w.values)
                .toLongLong();
    }
    return d->count;
}

bool Table::sourcePositionsExact() const
{
    return d->exact;
}

void Table::sourceMakeExact(bool keepCursor)
{
    if (d->exact)
        return;
    if (keepCursor && m_hasCurrent && m_pos >= 0 && !m_posAway) {
        d->rebase(m_pos - d->countBefore(m_current.key));
        return;
    }
    if (!d->takeAside(true, false))
        d->dropBlocks();
    m_pos = -1;
    m_posAway = false;
}

qint64 Table::sourceEnd()
{
    if (!d->exact && d->end >= 0)
        return d->end;
    sourceMakeExact(true);
    return sourceCount();
}

const Dataset::Row *Table::sourceRow(qint64 pos)
{
    const qint64 endNow = d->exact ? d->count : d->end;
    if (pos < 0 || (endNow >= 0 && pos >= endNow))
        return nullptr;
    const qint64 b = pos / BlockSize;
    auto it = d->blocks.find(b);
    // A block read a screenful short is read on from its last row once a row past it is asked.
    QVector<Row> head;
    if (it != d->blocks.end() && b == d->partial && pos - b * BlockSize >= it->size()) {
        head = std::move(*it);
        d->dropPartial();
        it = d->blocks.end();
    }
    if (it == d->blocks.end()) {
        const qint64 start = b * BlockSize;
        auto fetch = [&](const Where &w, bool desc, int limit, qint64 offset) {
            return d->fetch(w.terms, w.values, desc, limit, offset);
        };
        QVector<Row> rows;
        auto prev = d->blocks.constFind(b - 1);
        auto nextBlock = d->blocks.constFind(b + 1);
        bool forward = true;  // the rows run on to the list's end when short
        bool partial = false; // a screenful read, the list perhaps going on past it
        if (!head.isEmpty()) {
            Where w;
            d->keyCond(w, head.last().key, true);
            rows = head + fetch(w, false, BlockSize - int(head.size()), 0);
        } else if (prev != d->blocks.constEnd() && prev->size() == BlockSize) {
            Where w;
            d->keyCond(w, prev->last().key, true);
            rows = fetch(w, false, BlockSize, 0);
        } else if (m_hasCurrent && !m_posAway && m_pos >= 0 && m_pos >= start - 1 &&
                   m_pos < start + BlockSize && !m_current.key.isEmpty() &&
                   m_current.key.size() == d->orderExprs.size()) {
            // Build the block around the cursor's own row.
            Where after;
            d->keyCond(after, m_current.key, true);
            QVector<Row> tail = fetch(after, false, int(start + BlockSize - m_pos - 1), 0);
            if (m_pos >= start) {
                Where before;
                d->keyCond(before, m_current.key, false);
                const int want = int(m_pos - start);
                // Estimated positions: the first block also tells whether rows come before it.
                const int ask = want + (!d->exact && start == 0 ? 1 : 0);
                if (ask > 0)
                    rows = fetch(before, true, ask, 0);
                if (!d->exact && rows.size() != want) {
                    const qint64 shift = rows.size() < want ? m_pos - rows.size()
                                                            : m_pos - d->countBefore(m_current.key);
                    d->rebase(shift);
                    return sourceRow(pos - shift);
                }
                rows.append(m_current);
            }
            rows += tail;
        } else if (nextBlock != d->blocks.constEnd() && !nextBlock->isEmpty()) {
            Where w;
            d->keyCond(w, nextBlock->first().key, false);
            const int ask = BlockSize + (!d->exact && b == 0 ? 1 : 0);
            rows = fetch(w, true, ask, 0);
            forward = false;
            if (!d->exact && rows.size() != BlockSize) {
                // The list's start is here (or, past the estimate, further up).
                const qint64 shift =
                    rows.size() < BlockSize
                        ? start + BlockSize - rows.size()
                        : start + BlockSize - d->countBefore(nextBlock->first().key);
                d->rebase(shift);
                return sourceRow(pos - shift);
            }
        } else if (d->fillTowards(b) || d->jump(b)) {
            return sourceRow(pos);
        } else if (!d->exact) {
            // Far from every row read and not to be reached by key (a shorter list, or near an
            // end): positions become exact (one count).
            if (m_hasCurrent && m_pos >= 0 && !m_posAway) {
                const qint64 shift = m_pos - d->countBefore(m_current.key);
                d->rebase(shift);
                return sourceRow(pos - shift);
            }
            d->dropBlocks();
            if (m_posAway)
                m_pos = -1;
            return sourceRow(pos);
        } else if (d->count < 0 && start > LongTable && sqlFilter().sql.isEmpty()) {
            // Far down a long table: one count (cheaper than skipping the rows before) lets
            // the rows be read from the nearer end.
            sourceCount();
            return sourceRow(pos);
        } else if (d->count >= 0 && d->count - start < start) {
            const qint64 end = qMin<qint64>(start + BlockSize, d->count);
            rows = fetch(Where(), true, int(end - start), d->count - end);
        } else if (start == 0 && (d->count < 0 || d->count > BlockSize)) {
            // The list's first screenful: what an open shows.
            rows = fetch(Where(), false, FirstRows, 0);
            partial = rows.size() == FirstRows;
        } else {
            rows = fetch(Where(), false, BlockSize, start);
        }
        for (Row &r : rows)
            r.calcDone = false;
        if (d->exact) {
            // A short block ends the rows (a screenful read says nothing); an empty one past
            // the end proves only that they end before it.
            if (!partial && rows.size() < BlockSize && d->count < 0 &&
                (!rows.isEmpty() || start == 0))
                d->count = start + rows.size();
        } else if (forward && rows.size() < BlockSize && d->end < 0) {
            d->end = start + rows.size();
        }
        d->known = qMax<qint64>(d->known, start + rows.size());
        d->takeCursor(start, rows);
        // The controls were given a row count that is now known to be short or too long.
        const qint64 endKnown = d->exact ? d->count : d->end;
        if (d->claimed >= 0 &&
            ((endKnown >= 0 && endKnown != d->claimed) || (endKnown < 0 && pos + 64 > d->claimed)))
            tellRowsLater();
        d->store(b, rows);
        if (partial)
            d->partial = b;
        it = d->blocks.find(b);
    } else {
        const int i = int(d->lru.indexOf(b));
        if (i >= 0 && i != d->lru.size() - 1)
            d->lru.move(i, d->lru.size() - 1);
    }
    const int offset = int(pos - b * BlockSize);
    if (offset >= it->size())
        return nullptr;
    return &(*it)[offset];
}

qint64 Table::sourceViewCount()
{
    constexpr qint64 Ahead = 64;
    // The cursor's place first: it may be far from the start, where nothing need be read.
    if (m_hasCurrent && m_pos < 0 && !isEditing())
        ensurePosition();
    if (!d->exact) {
        // Estimated positions: the estimate, until the end has been read.
        d->claimed = d->end >= 0 ? d->end : qMax(d->estimate, d->known + Ahead);
        return d->claimed;
    }
    // A long table is not counted for the grid: its row ids tell the count closely enough for
    // a scroll bar (the grid is told the exact count once the end has been read).
    if (d->count < 0 && sqlFilter().sql.isEmpty()) {
        const qint64 span = d->idSpan();
        if (span > LongTable) {
            d->claimed = qMax(span, d->known + Ahead);
            return d->claimed;
        }
    }
    // A filtered list is counted only by reading it: the grid gets what has been read plus a
    // screenful, and is told as more becomes known.
    if (d->count >= 0 || sqlFilter().sql.isEmpty())
        return sourceCount();
    const qint64 target = qMax<qint64>(d->claimed, 4 * Ahead) - Ahead;
    for (qint64 p = d->known; p <= target && d->count < 0; p += BlockSize)
        if (!sourceRow(p))
            break;
    d->claimed = d->count >= 0 ? d->count : d->known + Ahead;
    return d->claimed;
}

bool Table::sourceLast(Row &row, qint64 &pos)
{
    // A filtered list's end, read before in estimated positions, serves again.
    if (d->exact && d->count < 0 && !sqlFilter().sql.isEmpty())
        d->takeAside(false, true);
    if (!d->exact && d->end > 0)
        if (const Row *r = d->cached(d->end - 1)) {
            row = *r;
            pos = d->end - 1;
            return true;
        }
    if (!d->exact)
        d->dropBlocks();
    // Unfiltered, the store keeps the count: the last row's position costs nothing, and a
    // grid standing on the newest row of a long table needs no count of the rows before it.
    if (d->count < 0 && sqlFilter().sql.isEmpty())
        sourceCount();
    if (d->count >= 0)
        return Dataset::sourceLast(row, pos);
    // The last rows without counting the rows before them: a screenful read up from the end.
    // Unless they are all the rows, their positions are estimated (see Impl::exact) from the
    // list's estimated length, which they end.
    constexpr int Screen = 33;
    QVector<Row> rows = d->fetch({}, {}, true, Screen, 0);
    if (rows.isEmpty())
        return false;
    for (Row &r : rows)
        r.calcDone = false;
    if (rows.size() < Screen) {
        d->count = rows.size();
        d->store(0, rows);
    } else {
        const qint64 n = rows.size();
        const qint64 total = d->estimatedTotal();
        if (d->count >= 0) // counted: a short table
            return Dataset::sourceLast(row, pos);
        d->dropBlocks();
        const qint64 start = (qMax(total, n + BlockSize) - n) / BlockSize * BlockSize;
        d->exact = false;
        d->end = d->estimate = d->known = start + n;
        d->store(start / BlockSize, rows);
    }
    row = rows.last();
    pos = (d->exact ? d->count : d->end) - 1;
    return true;
}

Dataset::Row Table::readRow(const StoredRow &q) const
{
    const int n = int(d->types.size());
    Row r;
    r.id = q.integer(0);
    r.values.resize(n);
    for (int i = 0; i < n; ++i)
        r.values[i] = fromStored(d->types[i], q, 1 + i);
    // An order expression that is a text field or the row id is not read twice: a text as
    // the store holds it is the field's value itself.
    r.key.resize(d->orderExprs.size());
    for (int j = 0; j < d->orderExprs.size(); ++j) {
        const int column = 1 + n + j, field = d->keyFields[j];
        if (field == KeyIsRowId)
            r.key[j] = qlonglong(r.id);
        else if (field >= 0 && q.kind(column) == StoredRow::Kind::Text)
            r.key[j] = r.values[field];
        else
            r.key[j] = q.value(column);
    }
    return r;
}

qint64 Table::sourcePosition(const Row &row)
{
    if (row.key.size() != d->orderExprs.size())
        return 0;
    // A row already read knows its place, in the rows read now or in rows set aside (which
    // are then taken back).
    if (row.id >= 0) {
        for (auto it = d->blocks.cbegin(); it != d->blocks.cend(); ++it)
            for (int i = 0; i < it->size(); ++i)
                if ((*it)[i].id == row.id)
                    return it.key() * BlockSize + i;
        for (qsizetype k = 0; k < d->aside.size(); ++k) {
            if (!d->current(d->aside[k]))
                continue;
            const auto &blocks = d->aside[k].blocks;
            for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
                for (int i = 0; i < it->size(); ++i)
                    if ((*it)[i].id == row.id) {
                        const qint64 p = it.key() * BlockSize + i;
                        d->takeIsland(k);
                        return p;
                    }
        }
    }
    const SqlFilter f = sqlFilter();
    // Near the start the rows before it are counted, near the end the rows after it: each
    // count stops at NearEnd rows, so it costs what a screenful costs.
    Where before, after, self;
    d->keyCond(before, row.key, false);
    d->keyCond(after, row.key, true);
    self.add("rowid = ?", {row.id});
    const Impl::Bounded afterAndSelf[] = {{after.terms, after.values, NearEnd},
                                          {self.terms, self.values, 1}};
    qint64 nb, na = 0, here = 0;
    if (Database::dialect().asksTogether()) {
        const QVector<qint64> counts = d->boundedCounts(
            {{before.terms, before.values, NearEnd}, afterAndSelf[0], afterAndSelf[1]});
        nb = counts[0], na = counts[1], here = counts[2];
    } else {
        nb = d->boundedCount(before.terms, before.values, NearEnd);
    }
    if (nb < NearEnd) {
        if (!d->exact)
            d->dropBlocks();
        return nb;
    }
    if (!Database::dialect().asksTogether()) {
        const QVector<qint64> counts = d->boundedCounts({afterAndSelf[0], afterAndSelf[1]});
        na = counts[0], here = counts[1];
    }
    if (na < NearEnd && (f.sql.isEmpty() || d->count >= 0)) {
        const qint64 total = sourceCount();
        if (!d->exact)
            d->dropBlocks();
        return total - na - here;
    }
    // Further in (or near the end of a filtered list not yet counted) the position is
    // estimated from where the key stands between the first and the last, and the rows
    // around it are read by the key.
    const qint64 est = qMax(d->estimatedTotal(), nb + na + here);
    if (d->count >= 0 && na < NearEnd) {
        if (!d->exact)
            d->dropBlocks();
        return d->count - na - here;
    }
    d->dropBlocks();
    d->exact = false;
    qint64 e;
    if (na < NearEnd) {
        e = est - na - here;
        d->end = e + na + here;
    } else {
        e = qBound(nb, qint64(d->fraction(row.key) * double(est)), qMax(nb, est - na - here));
        // An estimate at a block's start: the row and a screenful after it are one read.
        e = qMax(nb, e / BlockSize * BlockSize);
    }
    d->estimate = qMax(est, e + na + here);
    const qint64 start = e / BlockSize * BlockSize;
    Where from;
    d->keyCond(from, row.key, true, true);
    QVector<Row> block;
    if (e > start)
        block = d->fetch(before.terms, before.values, true, int(e - start), 0);
    const int ask = e == start ? FirstRows : int(start + BlockSize - e);
    const QVector<Row> tail = d->fetch(from.terms, from.values, false, ask, 0);
    if (tail.size() < ask)
        d->end = e + tail.size();
    block += tail;
    for (Row &r : block)
        r.calcDone = false;
    d->store(start / BlockSize, block);
    if (e == start && tail.size() == ask && ask < BlockSize)
        d->partial = start / BlockSize;
    d->known = e + tail.size();
    return e;
}

namespace {

// The smallest text greater than every text beginning with prefix.
QString prefixUpperBound(const QString &prefix)
{
    QString upper = prefix;
    while (!upper.isEmpty()) {
        const QChar last = upper.back();
        if (last.unicode() < 0xFFFF) {
            upper.back() = QChar(last.unicode() + 1);
            return upper;
        }
        upper.chop(1);
    }
    return {};
}

} // namespace

bool Table::sourceLocate(const QStringList &fieldNames, const QVariantList &values,
                         LocateOptions options, Row &found)
{
    Where w;
    const bool ci = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    for (int i = 0; i < fieldNames.size(); ++i) {
        const Field *f = fieldByName(fieldNames[i]);
        const QString col = Database::dialect().name(f->name());
        const QVariant raw = values[i];
        if (!raw.isValid() || raw.isNull() ||
            (f->type() != FieldType::Alpha && raw.toString().trimmed().isEmpty())) {
            w.add(col + " IS NULL");
            continue;
        }
        if (f->type() != FieldType::Alpha) {
            w.add(col + " = ?", {Database::toStore(f->convert(raw))});
            continue;
        }
        QString text = raw.toString();
        // The folded copy where the field has one (its index, by code, serves), else the fold
        // itself. A prefix bounds the texts that begin with it only in the order by code.
        const QString folded = Schema::foldColumn(*m_def, f->name());
        const Dialect &sql = Database::dialect();
        const QString expr = !ci                 ? col
                             : !folded.isEmpty() ? sql.byCode(sql.name(folded))
                                                 : "kfold(" + col + ")";
        const QString ordered = ci && !folded.isEmpty() ? expr : sql.byCode(expr);
        if (ci)
            text = foldCase(text);
        if (partial) {
            if (text.isEmpty())
                continue;
            const QString upper = prefixUpperBound(text);
            w.add(QString("%1 >= ?").arg(ordered), {text});
            if (!upper.isEmpty())
                w.add(QString("%1 < ?").arg(ordered), {upper});
            w.add(QString("substr(%1, 1, %2) = ?").arg(expr).arg(text.size()), {text});
        } else {
            w.add(expr + " = ?", {text});
        }
    }
    const SqlFilter f = sqlFilter();
    if (!f.sql.isEmpty())
        w.add(f.sql, f.values);
    bool any = false;
    Database::readRows(QString("SELECT %1 FROM \"%2\"%3 %4 LIMIT 1")
                           .arg(d->selectList, m_def->name, w.text(), d->orderBy),
                       w.values, [&](const StoredRow &q) {
                           found = readRow(q);
                           any = true;
                       });
    return any;
}

void Table::checkUnchanged(const Row &original) const
{
    // Read with the row locked: on a server a plain read takes no lock, and two workstations
    // could each find the row as they read it and both write it, the second over the first.
    // Locked, the second waits for the first's commit and finds the row changed. (A file's
    // write transaction holds the whole file already.)
    Row now;
    bool found = false;
    Database::readRows(
        QString("SELECT %1 FROM \"%2\" WHERE rowid = ?%3")
            .arg(d->selectList, m_def->name, Database::dialect().isServer() ? " FOR UPDATE" : ""),
        {original.id}, [&](const StoredRow &q) {
            now = readRow(q);
            found = true;
        });
    if (!found)
        throw RowChanged(QStringLiteral("Запись удалена другим пользователем, пока её "
                                        "правили. Изменения не записаны."),
                         Row(), true);
    if (now.values != original.values)
        throw RowChanged(QStringLiteral("Запись изменена другим пользователем после того, как "
                                        "её прочитали. Изменения не записаны: запись "
                                        "перечитана, внесите их заново."),
                         now, false);
}

namespace {

// A field's value as a table writes it: money in whole kopecks (money.h).
QVariant storedValue(const TableDef &def, int i, const QVariant &value)
{
    const FieldDef &field = def.fields[i];
    if (field.type == FieldType::Number && IsMoneyField(def.name, field.name))
        return Database::toStore(RoundMoney(value));
    return Database::toStore(value);
}

} // namespace

Dataset::Row Table::sourceUpdate(const Row &original, const QVector<QVariant> &values,
                                 const QVector<bool> &changed)
{
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < values.size(); ++i) {
        if (!changed.value(i))
            continue;
        sets << Database::dialect().name(m_def->fields[i].name) + " = ?";
        binds << storedValue(*m_def, i, values[i]);
        // The folded copy is written with its text, in the same statement (see Folding).
        const QString folded = Schema::foldColumn(*m_def, m_def->fields[i].name);
        if (!folded.isEmpty()) {
            sets << Database::dialect().name(folded) + " = ?";
            binds << foldedValue(values[i]);
        }
    }
    binds << original.id;
    // The row is written only if it still holds what was read: the check and the write are
    // one transaction, so no other writer comes in between.
    Transaction tx;
    checkUnchanged(original);
    QSqlQuery q(Database::connection());
    q.prepare(QString("UPDATE \"%1\" SET %2 WHERE rowid = ?").arg(m_def->name, sets.join(", ")));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    const quint64 before = Database::generation(m_def->name);
    if (!q.exec())
        throw Error(sqlError(q, m_def, values));
    Database::rowCountChanged(m_def->name, before, 0);
    Row stored = readRowById(original.id);
    tx.commit();
    return stored;
}

Dataset::Row Table::sourceInsert(const QVector<QVariant> &values)
{
    QStringList cols;
    QVariantList binds;
    QSqlQuery q(Database::connection());
    for (int i = 0; i < m_def->fields.size(); ++i) {
        cols << m_def->fields[i].name;
        binds << storedValue(*m_def, i, values.value(i));
    }
    // The folded copies are written with the row, so no trigger has to write it again.
    for (const QString &field : Schema::foldedFields(*m_def)) {
        cols << Schema::foldColumn(*m_def, field);
        binds << foldedValue(values.value(m_def->fieldIndex(field)));
    }
    q.prepare(Database::dialect().insertReturningId(m_def->name, cols));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    Database::releaseReaders();
    // Inside a transaction the insert (which a duplicate key fails) is a savepoint of its own:
    // the server gives a whole transaction up at a failed statement, this undoes only it.
    std::optional<Transaction> own;
    if (Transaction::active())
        own.emplace();
    const quint64 before = Database::generation(m_def->name);
    if (!q.exec())
        throw Error(sqlError(q, m_def, values));
    Database::rowCountChanged(m_def->name, before, +1);
    // The new id by the standard RETURNING: the server's driver knows no last insert id.
    const qint64 id = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    Row stored = readRowById(id);
    if (own)
        own->commit();
    return stored;
}

void Table::sourceDelete(const Row &row)
{
    Transaction tx;
    checkUnchanged(row);
    const quint64 before = Database::generation(m_def->name);
    Database::exec(QString("DELETE FROM \"%1\" WHERE rowid = ?").arg(m_def->name), {row.id});
    Database::rowCountChanged(m_def->name, before, -1);
    tx.commit();
}

bool Table::findRowById(qint64 id, Row &row) const
{
    bool any = false;
    Database::readRows(
        QString("SELECT %1 FROM \"%2\" WHERE rowid = ?").arg(d->selectList, m_def->name), {id},
        [&](const StoredRow &q) {
            row = readRow(q);
            any = true;
        });
    return any;
}

Dataset::Row Table::readRowById(qint64 id) const
{
    Row r;
    if (!findRowById(id, r))
        throw Error("Запись не найдена или изменена другим пользователем.");
    return r;
}

void Table::emptyTable()
{
    resolve();
    if (!m_def)
        throw Error(QString("Таблицы %1 нет в базе данных.").arg(m_tableName));
    if (isOpen() && isEditing())
        cancel();
    Database::exec(QString("DELETE FROM \"%1\"").arg(m_def->name));
    if (isOpen()) {
        d->clear();
        setCurrent(nullptr, -1);
        first();
        Q_EMIT rowsChanged();
    }
}

void Table::gotoCurrent(Table &other)
{
    checkActive();
    if (!other.m_hasCurrent || other.m_def != m_def)
        return;
    checkBrowseMode();
    sourceSync();
    Row r = readRowById(other.m_current.id);
    setCurrent(&r, -1);
    ensurePosition();
    notifyScroll();
}

QVariant Table::lookup(const QString &keyFields, const QVariantList &values,
                       const QString &resultField)
{
    resolve();
    if (!m_def)
        throw Error(QString("Таблицы %1 нет в базе данных.").arg(m_tableName));
    const QStringList names = keyFields.split(';', Qt::SkipEmptyParts);
    Where w;
    for (int i = 0; i < names.size(); ++i) {
        const int fi = m_def->fieldIndex(names[i].trimmed());
        if (fi < 0)
            throw Error(QString("Поле %1 не найдено.").arg(names[i]));
        const QVariant v = values.value(i);
        if (!v.isValid() || v.isNull()) {
            w.add(Database::dialect().name(m_def->fields[fi].name) + " IS NULL");
            continue;
        }
        const Field *f = field(fi);
        w.add(Database::dialect().name(m_def->fields[fi].name) + " = ?",
              {Database::toStore(f->convert(v))});
    }
    const int ri = m_def->fieldIndex(resultField.trimmed());
    if (ri < 0)
        throw Error(QString("Поле %1 не найдено.").arg(resultField));
    if (isOpen()) {
        const SqlFilter f = sqlFilter();
        if (!f.sql.isEmpty())
            w.add(f.sql, f.values);
    }
    const QVariant raw = Database::scalar(
        QString("SELECT %1 FROM \"%2\"%3 ORDER BY rowid LIMIT 1")
            .arg(Database::dialect().name(m_def->fields[ri].name), m_def->name, w.text()),
        w.values);
    return fromStore(m_def->fields[ri].type, raw);
}
} // namespace kadrix
