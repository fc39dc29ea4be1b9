#include "bookcolumns.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"
#include "ui/dbgrid.h"

#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kadrix {

QString DiscountPercentText(const QVariant &fraction)
{
    if (!fraction.isValid() || fraction.isNull())
        return {};
    return generalNumberText(RoundDecimal(fraction.toDouble() * 100, 4));
}

QVariant DiscountFraction(const QString &percent, const Field &field)
{
    if (percent.trimmed().isEmpty())
        return {};
    const double p = field.convert(percent).toDouble(); // the field's message for a non-number
    if (p < 0 || p > 100)
        throw Error(QString("Скидка %1 % невозможна: она задаётся в процентах, от 0 до 100.")
                        .arg(percent.trimmed()));
    return RoundDecimal(p / 100, 6);
}

namespace {

DBGridColumn *columnOf(DBGrid &grid, const QString &field)
{
    for (int i = 0; i < grid.columnCount(); ++i)
        if (grid.column(i)->fieldName().compare(field, Qt::CaseInsensitive) == 0)
            return grid.column(i);
    return nullptr;
}

// The rows of a book as code and name, in code order.
using Names = std::vector<std::pair<int, QString>>;

std::shared_ptr<Names> namesOf(const QString &sql)
{
    auto names = std::make_shared<Names>();
    QSqlQuery q = Database::exec(sql);
    while (q.next())
        names->emplace_back(q.value(0).toInt(), q.value(1).toString());
    return names;
}

QString nameOf(const Names &names, const QVariant &code)
{
    if (!code.isValid() || code.isNull())
        return {};
    for (const auto &[c, name] : names)
        if (c == code.toInt())
            return name;
    return code.toString(); // a code the book does not hold shows as it is
}

void byName(const DBGrid &grid, DBGridColumn &column, Table &table, const QString &field,
            std::shared_ptr<Names> names, const QString &what)
{
    QStringList list;
    for (const auto &entry : *names)
        list << entry.second;
    column.setPickList(list);
    // Wide enough for the longest name, as for the code it replaces.
    int widest = column.width();
    for (const QString &name : list)
        widest = std::max(widest, grid.fontMetrics().horizontalAdvance(name) + 16);
    column.setWidth(widest);
    Table *t = &table;
    column.onGetText = [t, field, names](int row) {
        return nameOf(*names, t->valueAt(row, t->fieldByName(field)));
    };
    column.onEditText = [t, field, names] {
        return nameOf(*names, t->fieldByName(field)->value());
    };
    column.onSetText = [t, field, names, what](const QString &text) {
        if (text.isEmpty()) {
            t->fieldByName(field)->clear();
            return;
        }
        for (const auto &[code, name] : *names)
            if (name == text) {
                t->fieldByName(field)->setValue(code);
                return;
            }
        throw Error(QString("Нет %1 «%2».").arg(what, text));
    };
}

} // namespace

void DressBookColumns(DBGrid &grid, Table &table)
{
    const TableDef *def = table.definition();
    if (!def || !table.isOpen())
        return;
    if (def->name == QLatin1String("bonus")) {
        if (DBGridColumn *c = columnOf(grid, "Procent")) {
            Table *t = &table;
            c->onGetText = [t](int row) {
                return DiscountPercentText(t->valueAt(row, t->fieldByName("Procent")));
            };
            c->onEditText = [t] { return DiscountPercentText(t->fieldByName("Procent")->value()); };
            c->onSetText = [t](const QString &text) {
                Field *f = t->fieldByName("Procent");
                f->setValue(DiscountFraction(text, *f));
            };
        }
    } else if (def->name == QLatin1String("typekl")) {
        if (DBGridColumn *c = columnOf(grid, "Kodtarif"))
            byName(grid, *c, table, "Kodtarif",
                   namesOf("SELECT Kodtarif, Ntarif FROM ttfoto WHERE Kodtarif IS NOT NULL "
                           "ORDER BY Kodtarif"),
                   "тарифа");
        if (DBGridColumn *c = columnOf(grid, "Kbonus"))
            byName(grid, *c, table, "Kbonus",
                   namesOf("SELECT Kbonus, Nbonus FROM bonus WHERE Kbonus IS NOT NULL "
                           "ORDER BY Kbonus"),
                   "скидки");
    }
}

} // namespace kadrix
