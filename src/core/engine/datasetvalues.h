#pragma once

// Values as the dataset's parts (fields, the cursor, tables and queries) read and write them:
// from the store's forms to a field's type, the operator's texts for numbers and dates, and the
// message for a failed write. Only those parts include this.

#include "core/engine/dataset.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

class QSqlQuery;

namespace kadrix {

class StoredRow;
struct TableDef;

namespace detail {

// A stored value as a field of the type holds it (Null stays Null).
QVariant fromStore(FieldType type, QVariant raw);
// The same, read where the statement holds the row.
QVariant fromStored(FieldType type, const StoredRow &row, int column);

// Raises Error with the engine's conversion message for the text a field cannot take.
[[noreturn]] void conversionError(const QString &text, FieldType type, const QString &field);
// A number as the operator writes it (the locale's, or with a point); false for anything else.
bool parseNumber(const QString &text, double &out);
// A date as the operator writes it; invalid for anything else.
QDate parseDate(const QString &text);
// A number shown with a display format's decimals ("0.00"), or in general form without one;
// MoneyMask gives MoneyDisplayText.
QString formatNumber(double v, const QString &format);

// A text that is the same exactly for the same values (a hash key).
QString keyOf(const QVariantList &values);
// Whether a value matches a locate's value (case folded, or its beginning, where asked).
bool variantEquals(const QVariant &a, const QVariant &b, bool caseInsensitive, bool partial);
// A text's folded copy as stored (Null for Null).
QVariant foldedValue(const QVariant &text);

// The operator's message for a failed write; a duplicate key names the table, the key's fields
// and the values the row would have had (fields and values of the table, when given).
QString sqlError(const QSqlQuery &q, const TableDef *def = nullptr,
                 const QVector<QVariant> &values = {});

} // namespace detail

} // namespace kadrix
