#include "displayformat.h"

#include "core/engine/dataset.h"
#include "core/report/reportexpression.h"

namespace kadrix {

QString cellText(const Field *field, const QVariant &value, const QString &mask,
                 const QString &display)
{
    if (!field)
        return {};
    if (field->type() == FieldType::Logical)
        return value.isValid() && !value.isNull() && value.toBool() ? QStringLiteral("+")
                                                                    : QString();
    if (!value.isValid() || value.isNull())
        return display;
    if (!mask.isEmpty() && !field->onGetText &&
        (field->type() == FieldType::Number || field->type() == FieldType::Integer))
        return formatNumberMask(value.toDouble(), mask);
    return display;
}

QString editorText(const Field *field, const QString &mask)
{
    if (!field)
        return {};
    if (!mask.isEmpty() && !field->isNull() &&
        (field->type() == FieldType::Number || field->type() == FieldType::Integer)) {
        // The mask's decimals, but never a thousands separator: the text goes back through
        // the field's parser.
        QString plain = mask;
        plain.remove(',');
        return formatNumberMask(field->asFloat(), plain);
    }
    return field->editText();
}

} // namespace kadrix
