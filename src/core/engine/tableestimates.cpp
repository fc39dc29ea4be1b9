#include "core/engine/tableimpl.h"

#include "core/store/database.h"
#include "core/engine/datasetvalues.h"
#include "core/store/dialect.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace kadrix {

namespace {

// A number that grows with the value, to place a key between the list's first and last.
double keyNumber(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return v.toDouble();
    default:
        break;
    }
    const QString s = v.toString();
    double x = 0, scale = 1;
    for (int i = 0; i < s.size() && i < 4; ++i) {
        scale /= 65536.0;
        x += s[i].unicode() * scale;
    }
    return x;
}
} // namespace

qint64 Table::Impl::boundedCount(const QStringList &terms, const QVariantList &values, int limit)
{
    Where w{terms, values};
    const SqlFilter f = t->sqlFilter();
    if (!f.sql.isEmpty())
        w.add(f.sql, f.values);
    return Database::scalar(
               QString("SELECT COUNT(*) FROM (SELECT 1 FROM \"%1\"%2 LIMIT %3) AS nearby")
                   .arg(t->m_def->name, w.text())
                   .arg(limit),
               w.values)
        .toLongLong();
}

QVector<qint64> Table::Impl::boundedCounts(const QVector<Bounded> &counts)
{
    // As boundedCount, several in one statement (on a server, one round trip).
    const SqlFilter f = t->sqlFilter();
    QStringList columns;
    QVariantList values;
    for (const Bounded &c : counts) {
        Where w{c.terms, c.values};
        if (!f.sql.isEmpty())
            w.add(f.sql, f.values);
        columns << QString("(SELECT COUNT(*) FROM (SELECT 1 FROM \"%1\"%2 LIMIT %3) AS nearby)")
                       .arg(t->m_def->name, w.text())
                       .arg(c.limit);
        values += w.values;
    }
    QVector<qint64> out(counts.size(), 0);
    Database::read("SELECT " + columns.join(", "), values, [&](const QSqlQuery &q) {
        for (int i = 0; i < out.size(); ++i)
            out[i] = q.value(i).toLongLong();
    });
    return out;
}

qint64 Table::Impl::countBefore(const QVector<QVariant> &key)
{
    Where w;
    keyCond(w, key, false);
    const SqlFilter f = t->sqlFilter();
    if (!f.sql.isEmpty())
        w.add(f.sql, f.values);
    return Database::scalar(QString("SELECT COUNT(*) FROM \"%1\"%2").arg(t->m_def->name, w.text()),
                            w.values)
        .toLongLong();
}

double Table::Impl::fraction(const QVector<QVariant> &key)
{
    // Where the key stands between the first and the last value of the leading order
    // expression (each one step down its index).
    const QString &e = orderExprs.first();
    // Read again only once the table has changed: on a server each reading is a round trip.
    const quint64 generation = Database::generation(t->m_def->name);
    const QString order = t->m_def->name + ' ' + e;
    if (endsGeneration != generation || endsOrder != order) {
        const QString sql =
            QString("SELECT %1 FROM \"%2\" WHERE %1 IS NOT NULL ORDER BY %1%3 LIMIT 1");
        endsLo = keyNumber(Database::scalar(sql.arg(e, t->m_def->name, orderWord(e, false))));
        endsHi = keyNumber(Database::scalar(sql.arg(e, t->m_def->name, orderWord(e, true))));
        endsGeneration = generation;
        endsOrder = order;
    }
    const double lo = endsLo, hi = endsHi;
    const double x = keyNumber(key.first());
    if (hi <= lo)
        return 0.5;
    const double f = qBound(0.0, (x - lo) / (hi - lo), 1.0);
    return reversed ? 1.0 - f : f;
}

qint64 Table::Impl::idSpan()
{
    // Row ids are given in rising order, so the span between the first and the last is the
    // row count, or a little more after deletes: two steps down the table's tree, no count.
    // (Each in its own subquery: only a lone MIN or MAX is one step down the tree.) Read again
    // only once the table has changed: on a server each reading is a round trip.
    const quint64 generation = Database::generation(t->m_def->name);
    if (span >= 0 && spanGeneration == generation)
        return span;
    Database::read(QString("SELECT (SELECT MIN(rowid) FROM \"%1\"), "
                           "(SELECT MAX(rowid) FROM \"%1\")")
                       .arg(t->m_def->name),
                   {}, [&](const QSqlQuery &q) {
                       spanLo = q.value(0).toLongLong();
                       spanHi = q.value(1).toLongLong();
                       span = q.value(0).isNull() ? 0 : spanHi - spanLo + 1;
                   });
    spanGeneration = generation;
    return span;
}

qint64 Table::Impl::estimatedTotal()
{
    const SqlFilter f = t->sqlFilter();
    if (count >= 0)
        return count;
    const qint64 all = idSpan();
    if (f.sql.isEmpty())
        return all;
    if (totalGuess >= 0)
        return totalGuess;
    // Sixteen runs of rows spread over the table show how many the filter keeps.
    constexpr int Runs = 16, Run = 64;
    if (all <= Runs * Run)
        return t->sourceCount();
    qint64 lo = 0, hi = 0;
    idEnds(lo, hi);
    // All runs in one statement: each a range of ids, the first at the table's first id.
    const qint64 step = qMax<qint64>(Run, (hi - lo) / Runs);
    QVariantList values{lo, step, step, hi};
    values += f.values;
    QSqlQuery q = Database::exec(
        QString("WITH RECURSIVE pick(x) AS (SELECT CAST(? AS BIGINT) UNION ALL SELECT x + ? FROM "
                "pick WHERE x + ? <= ?) SELECT COUNT(*), COALESCE(SUM(CASE WHEN %1 THEN 1 ELSE 0 "
                "END), 0) FROM pick JOIN \"%2\" ON \"%2\".rowid >= pick.x AND \"%2\".rowid < "
                "pick.x + %3")
            .arg(f.sql, t->m_def->name)
            .arg(Run),
        values);
    double seen = 0, kept = 0;
    if (q.next()) {
        seen = q.value(0).toDouble();
        kept = q.value(1).toDouble();
    }
    totalGuess = seen > 0 ? qint64(kept / seen * all) : 0;
    return totalGuess;
}

void Table::Impl::idEnds(qint64 &lo, qint64 &hi)
{
    idSpan();
    lo = spanLo;
    hi = spanHi;
}

const QVector<QVector<QVariant>> &Table::Impl::samples()
{
    if (ladderRead)
        return ladder;
    ladderRead = true;
    ladder.clear();
    qint64 lo = 0, hi = 0;
    idEnds(lo, hi);
    if (hi <= lo)
        return ladder;
    // Runs of neighbouring ids (on a page or two of the table, so a run costs what a row or
    // two costs), enough of them that a filter keeps a few hundred rows.
    const SqlFilter f = t->sqlFilter();
    const qint64 all = hi - lo + 1;
    const auto read = [&](qint64 runs, qint64 run) {
        if (!f.sql.isEmpty())
            runs = qBound<qint64>(runs, runs * all / qMax<qint64>(1, estimatedTotal()), 8 * runs);
        const qint64 step = qMax<qint64>(run, all / runs);
        Where w;
        if (!f.sql.isEmpty())
            w.add(f.sql, f.values);
        // Each run one range of ids: one step down the table's tree, then along its leaves.
        QVariantList values{lo + step / 2, step, step, hi};
        values += w.values;
        ladder.clear();
        Database::read(
            QString("WITH RECURSIVE pick(x) AS (SELECT CAST(? AS BIGINT) UNION ALL SELECT x + ? "
                    "FROM pick WHERE x + ? <= ?) SELECT %1 FROM pick JOIN \"%2\" ON rowid >= "
                    "pick.x AND rowid < pick.x + %3%4 %5")
                .arg(orderExprs.join(", "), t->m_def->name)
                .arg(run)
                .arg(w.text(), orderBy),
            values, [&](const QSqlQuery &q) {
                QVector<QVariant> key;
                for (int j = 0; j < orderExprs.size(); ++j)
                    key << q.value(j);
                ladder << key;
            });
    };
    // Where the list's order has nothing to do with the row ids, the neighbours of a run stand
    // anywhere in it: a few long runs (few pages) sample it as evenly as many short ones.
    constexpr qint64 Long = 32;
    read(8, Long);
    // Where it follows them, a run's rows stand together: many short runs then.
    qsizetype together = 0;
    for (qsizetype j = 1; j < ladder.size(); ++j) {
        qint64 gap = ladder[j].last().toLongLong() - ladder[j - 1].last().toLongLong();
        if (reversed)
            gap = -gap;
        together += gap > 0 && gap < Long;
    }
    if (4 * together > ladder.size())
        read(64, 4);
    return ladder;
}

} // namespace kadrix
