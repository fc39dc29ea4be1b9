#pragma once

#include <QString>
#include <QVariant>

namespace kadrix {

class Field;

// Number masks are those of the report engine (formatNumberMask: "###0.00", "0.00").

// The text a grid cell shows for a value of the field: "+" for a true logical value and
// nothing for false or empty; numbers through the mask when one is given; otherwise the
// field's own display text of that value (display is the field's text, already computed by
// the dataset for the row).
QString cellText(const Field *field, const QVariant &value, const QString &mask,
                 const QString &display);

// The text an in-place editor starts with: the mask's form for numbers (so money is edited
// as "12,50"), else the field's own edit text.
QString editorText(const Field *field, const QString &mask);

} // namespace kadrix
