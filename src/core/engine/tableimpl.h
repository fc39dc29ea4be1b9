#pragma once

// What the table's parts share: the rows it holds in blocks and what it knows of their
// positions, and the conditions its statements are built from. Only the table's own files
// include this.

#include "core/store/database.h"
#include "core/engine/dataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace kadrix {

namespace detail {

constexpr int BlockSize = 64;
constexpr int MaxBlocks = 48;
constexpr int KeyIsRowId = -2; // see Table::Impl::keyFields
// A list's first rows (and those a locate finds) are read a screenful at a time: the block is
// read on to its full size when a row past them is asked for (see Table::Impl::partial).
constexpr int FirstRows = 32;
// A position is counted exactly only this near to either end of the list; further in it is
// estimated (see Table::Impl::exact).
constexpr int NearEnd = 128;
// A table with more rows than this is not counted for a grid (see Table::sourceViewCount).
constexpr qint64 LongTable = 50000;

struct Where
{
    QStringList terms;
    QVariantList values;
    void add(const QString &sql, const QVariantList &v = {})
    {
        terms << "(" + sql + ")";
        values << v;
    }
    QString text() const { return terms.isEmpty() ? QString() : " WHERE " + terms.join(" AND "); }
};

// Rows strictly after (or before) the given key in the table's order. Where no key column
// holds Null a row-value comparison serves (and uses the index); otherwise the comparison is
// spelled out with Nulls sorting first.
// inclusive: the row with the key itself too.
void keyCondition(Where &w, const QStringList &exprs, const QVector<QVariant> &key, bool after,
                  bool nullsPossible, bool inclusive = false);

// How an order expression is sorted, as its index has it: Nulls first. The row id is never
// Null and is said plainly, as its primary key is made (a server reads neither Nulls-first
// ascending nor Nulls-last descending off that key).
QString orderWord(const QString &expr, bool desc);

} // namespace detail

using namespace detail;

struct Table::Impl
{
    explicit Impl(Table *table) : t(table) {}
    Table *t;
    QString selectList;     // rowid, the fields, the order expressions
    QStringList orderExprs; // ascending; the last is rowid
    // For each order expression, the text field it is (whose value serves as the key), or
    // KeyIsRowId, or -1.
    QVector<int> keyFields;
    // For each order expression, whether it is the folded copy of the text that follows it.
    QVector<bool> copies;
    QString orderBy;     // "ORDER BY ...": the list's order
    QString orderByDesc; // its reverse
    // The list runs against orderExprs (a descending sort): orderBy is then the expressions'
    // descending order, and the rows after a key in the list are those before it by them.
    bool reversed = false;
    int keysHaveNulls = -1; // -1 not yet known
    // The order and the table's generation keysHaveNulls was asked at: kept over a reopen, as
    // on a server each asking is a round trip.
    QString nullsOrder;
    quint64 nullsGeneration = 0;
    qint64 count = -1;
    qint64 known = 0;    // rows known to exist (read so far) while count is not known
    qint64 claimed = -1; // the row count last given to the controls
    quint64 generation = 0;
    QHash<qint64, QVector<Row>> blocks;
    QList<qint64> lru;
    QVector<FieldType> types;
    // Positions are exact, or (after a locate or a return to a row of a long list) an estimate
    // shifted from the exact ones by an unknown amount: the blocks are then read by key around
    // the row the cursor went to, and the shift is learnt when the list's start is read or
    // when an exact position is asked for.
    bool exact = true;
    qint64 end = -1;      // estimated positions: past the last row, once read
    qint64 estimate = -1; // estimated positions: the row count given to the grid meanwhile
    // Statements (by their condition and direction) that tell SQLite the filter keeps most rows.
    QHash<QString, bool> filterLikely;

    qint64 totalGuess = -1; // estimatedTotal() while the rows stay the same
    // Keys of rows picked evenly over the table (by row id), in the list's order: where a
    // position of a long list stands by key. Read once while the rows stay the same.
    QVector<QVector<QVariant>> ladder;
    bool ladderRead = false;
    void clear()
    {
        count = -1;
        totalGuess = -1;
        ladder.clear();
        ladderRead = false;
        known = 0;
        claimed = -1;
        dropBlocks();
        aside.clear();
    }
    // The rows read in the positions left last (exact ones, or estimated ones): the last few
    // such islands are set aside while the rows stay the same, so going back and forth
    // between the list's start and its end (first(), last()), or between the places a
    // scroll bar was dragged to (see jump), reads none of them again.
    struct Island
    {
        QHash<qint64, QVector<Row>> blocks;
        QList<qint64> lru;
        bool exact = true;
        qint64 end = -1, estimate = -1, known = 0;
        // The table's generation when the rows were last found the same (see Table::sourceSync):
        // they were read at it or later.
        quint64 generation = 0;
    };
    QList<Island> aside; // the latest first
    static constexpr int Islands = 4;
    // The block read only up to FirstRows rows though the list may go on past them; -1 none.
    // It is never set aside: a block short of BlockSize rows there ends the list.
    qint64 partial = -1;
    void dropPartial()
    {
        if (partial < 0)
            return;
        blocks.remove(partial);
        lru.removeAll(partial);
        partial = -1;
    }
    void putAside()
    {
        dropPartial();
        if (blocks.isEmpty())
            return;
        aside.prepend(
            Island{std::move(blocks), std::move(lru), exact, end, estimate, known, generation});
        while (aside.size() > Islands)
            aside.removeLast();
    }
    void dropBlocks()
    {
        if (!exact)
            claimed = -1; // given in positions that are gone
        putAside();
        blocks.clear();
        lru.clear();
        exact = true;
        end = -1;
        estimate = -1;
    }
    // An island set aside at the table's present rows (older ones are never taken back).
    bool current(const Island &i) const
    {
        return i.generation == Database::generation(t->m_def->name);
    }
    // Takes back island k; the rows read now are set aside in its place.
    void takeIsland(qsizetype k)
    {
        Island back = std::move(aside[k]);
        aside.removeAt(k);
        putAside();
        blocks = std::move(back.blocks);
        lru = std::move(back.lru);
        exact = back.exact;
        end = back.end;
        estimate = back.estimate;
        known = back.known;
        claimed = -1;
    }
    // Takes back the latest rows set aside in the positions wanted (and, for the end, with
    // the last row).
    bool takeAside(bool wantExact, bool withEnd)
    {
        for (qsizetype k = 0; k < aside.size(); ++k) {
            const Island &i = aside[k];
            if (!current(i) || i.exact != wantExact ||
                (withEnd && (i.end <= 0 || !i.blocks.contains((i.end - 1) / BlockSize))))
                continue;
            takeIsland(k);
            return true;
        }
        return false;
    }
    const Row *cached(qint64 pos) const
    {
        auto it = blocks.constFind(pos / BlockSize);
        const int i = int(pos % BlockSize);
        return it != blocks.constEnd() && i < it->size() ? &(*it)[i] : nullptr;
    }
    void store(qint64 b, const QVector<Row> &rows)
    {
        if (blocks.size() >= MaxBlocks && !lru.isEmpty()) {
            const qint64 oldest = lru.takeFirst();
            blocks.remove(oldest);
            if (oldest == partial)
                partial = -1;
        }
        if (b == partial)
            partial = -1;
        blocks.insert(b, rows);
        lru.removeAll(b);
        lru.append(b);
    }

    // Defined with the statements they build, below.
    bool nulls();
    // The rows after (or before) the key in the list's order (see keyCondition); whether a
    // key column may hold Null is asked only where the condition needs to know.
    void keyCond(Where &w, const QVector<QVariant> &key, bool after, bool inclusive = false);
    QVector<Row> fetch(const QStringList &terms, const QVariantList &values, bool desc, int limit,
                       qint64 offset);
    qint64 boundedCount(const QStringList &terms, const QVariantList &values, int limit);
    struct Bounded
    {
        QStringList terms;
        QVariantList values;
        int limit;
    };
    QVector<qint64> boundedCounts(const QVector<Bounded> &counts);
    qint64 countBefore(const QVector<QVariant> &key);
    double fraction(const QVector<QVariant> &key);
    qint64 estimatedTotal();
    qint64 idSpan();
    void idEnds(qint64 &lo, qint64 &hi);
    const QVector<QVector<QVariant>> &samples();
    bool jump(qint64 b);
    bool fillTowards(qint64 b);
    void takeCursor(qint64 start, const QVector<Row> &rows);
    void rebase(qint64 shift);

    // What a table closed with its cursor on a row kept for reopen(): the blocks around that
    // row, in the positions of then, and what they were read under.
    struct Left
    {
        quint64 generation = 0;
        QString order;
        SqlFilter filter;
        Row current;
        qint64 pos = -1;
        QHash<qint64, QVector<Row>> blocks;
        bool exact = true;
        qint64 count = -1, end = -1, estimate = -1, known = 0;
        qint64 partial = -1; // as Impl::partial, when that block is among the kept
    };
    std::optional<Left> left;

    // The last idSpan(), the first and last row id it was read from (0 in an empty table), and
    // the table's generation it was read at.
    qint64 span = -1, spanLo = 0, spanHi = 0;
    quint64 spanGeneration = 0;
    // The first and last value of the leading order expression (see fraction()), the table
    // and expression and the generation they were read at.
    double endsLo = 0, endsHi = 0;
    QString endsOrder;
    quint64 endsGeneration = 0;
};

} // namespace kadrix
