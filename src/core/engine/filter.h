#pragma once

#include "core/store/schema.h"

#include <QString>
#include <QVariantList>

#include <functional>

namespace kadrix {

class Field;

// A column a filter may name: its SQL expression and type.
struct FilterColumn
{
    QString sql;
    FieldType type;
    const Field *field = nullptr; // converts literals to the column's type, when given
    QString foldedSql; // the column's folded copy, when the table keeps one (compared when
                       // ignoring case; otherwise the text is folded by kfold())
};

struct FilterSql
{
    QString sql;         // a WHERE condition with "?" for every value
    QVariantList values; // in store form
};

// Translates a filter expression into SQL with bound values; nothing of the expression's text
// reaches the SQL except through the column resolver and the values.
//
//   expression := term { (and | or) term }     (and binds tighter than or)
//   term       := not term | ( expression ) | field op literal | literal op field
//   op         := = <> < > <= >=
//   literal    := integer | number | 'text' | "text" | True | False | Null
//
// A text literal ending in "*" compared with = matches the texts beginning with what stands
// before it (its length counted in characters). With caseInsensitive, text comparisons ignore
// letter case. Raises Error for an expression it cannot read, one nested deeper than 256
// levels of brackets and not, or a field the resolver does not know.
FilterSql translateFilter(const QString &expression, bool caseInsensitive,
                          const std::function<FilterColumn(const QString &)> &resolveColumn);

} // namespace kadrix
