/*
 * Gives a field typed ways to read and write its value, while the value itself stays in the
 * dataset: reads go through readField or readFieldRef, and setValue hands over to writeField. The
 * "as" readers turn the value into a C++ type, with zero, an empty text, false or an invalid date
 * or time where there is no value; displayText and editText make the texts for showing and
 * editing. Going the other way, convert brings an incoming value to the field's type and returns
 * it without storing it. Text that cannot be read as a number raises Error through
 * conversionError.
 */
#include "core/engine/dataset.h"

#include "core/engine/datasetvalues.h"
#include "core/settings.h"

namespace kadrix {

using namespace detail;

bool Field::isNull() const
{
    const QVariant v = m_dataset->readField(this);
    return v.isNull() || !v.isValid();
}

QVariant Field::value() const
{
    return m_dataset->readField(this);
}

const QVariant &Field::valueRef() const
{
    return m_dataset->readFieldRef(this);
}

void Field::setValue(const QVariant &value)
{
    m_dataset->writeField(this, value);
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        int i = v.toString().trimmed().toInt(&ok);
        if (!ok)
            conversionError(v.toString(), FieldType::Integer, displayLabel());
        return i;
    }
    return v.toInt();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        if (!parseNumber(v.toString(), d))
            conversionError(v.toString(), FieldType::Number, displayLabel());
        return d;
    }
    return v.toDouble();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_type) {
    case FieldType::Date:
        return v.toDate().toString(Qt::ISODate);
    case FieldType::Time:
        return v.toTime().toString("HH:mm:ss");
    case FieldType::Logical:
        return v.toBool() ? "True" : "False";
    case FieldType::Number:
        // The C locale writes a decimal point whatever the operator's locale, and 15 digits hide
        // binary noise: 0.1 + 0.2 reads "0.3".
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return v.isValid() && v.toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Unreadable text gives an invalid date here and raises nothing, unlike asInteger and asFloat;
    // the caller has to check isValid().
    return parseDate(v.toString());
}

QTime Field::asTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    return QTime::fromString(v.toString(), "HH:mm:ss");
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    // A QDateTime needs a date as well, so a bare time is put on 30 December 1899: 08:15 becomes
    // 1899-12-30 08:15.
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return v.toDateTime();
}

QString Field::displayText() const
{
    // The handler is asked before the value is read, so it also decides what a Null field shows.
    if (onGetText)
        return onGetText(*this);
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_type) {
    case FieldType::Number:
        return formatNumber(v.toDouble(), m_displayFormat);
    case FieldType::Date:
        return shortDateText(v.toDate());
    case FieldType::Time:
        return v.toTime().toString("HH:mm:ss");
    case FieldType::Logical:
        return v.toBool() ? "True" : "False";
    case FieldType::Integer:
        return QString::number(v.toInt());
    case FieldType::Alpha:
        return v.toString();
    }
    return v.toString();
}

// The display format is left out for numbers, so the operator does not edit, and then store, a
// text already cut to the format's decimals.
QString Field::editText() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    switch (m_type) {
    case FieldType::Number:
        return generalNumberText(v.toDouble());
    case FieldType::Date:
        return shortDateText(v.toDate());
    default:
        return asString();
    }
}

void Field::setEditText(const QString &text)
{
    // Clearing the text sets Null in every type but Alpha, which keeps what was typed, spaces
    // included.
    setValue(text.trimmed().isEmpty() && m_type != FieldType::Alpha ? QVariant() : QVariant(text));
}

// Null stays Null, and blank text becomes Null in every type but Alpha. The filter parser also
// calls this to bring its literals to the column's type, so a change here alters what filters
// match.
QVariant Field::convert(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const int t = value.typeId();
    switch (m_type) {
    case FieldType::Integer: {
        if (t == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            const int i = s.toInt(&ok);
            if (!ok)
                conversionError(value.toString(), m_type, displayLabel());
            return i;
        }
        if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = value.toDouble();
            // Checked before rounding, because NaN, infinity or a value outside int has no
            // meaningful result from the cast below.
            if (!std::isfinite(d) || std::fabs(d) > 2147483647.0)
                conversionError(value.toString(), m_type, displayLabel());
            return int(std::llround(d));
        }
        if (t == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        bool ok = false;
        // Read as 64 bits first, so that 3000000000 is seen to be too large and refused instead of
        // wrapping round to another number.
        const qlonglong l = value.toLongLong(&ok);
        if (!ok || l > INT_MAX || l < INT_MIN)
            conversionError(value.toString(), m_type, displayLabel());
        return int(l);
    }
    case FieldType::Number: {
        if (t == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            double d = 0;
            if (!parseNumber(s, d))
                conversionError(value.toString(), m_type, displayLabel());
            return d;
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            conversionError(value.toString(), m_type, displayLabel());
        return d;
    }
    case FieldType::Alpha:
        // A date put into a text field is written as displayText shows it, not in asString's ISO
        // form.
        return Schema::fitAlpha(
            t == QMetaType::QDate ? shortDateText(value.toDate()) : value.toString(), m_size);
    case FieldType::Logical: {
        if (t == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s.isEmpty())
                return {};
            if (s == "true" || s == "t" || s == "1" || s == "+" || s == "yes" || s == "да")
                return true;
            if (s == "false" || s == "f" || s == "0" || s == "no" || s == "нет")
                return false;
            // Words in neither list are refused, not taken as false.
            conversionError(value.toString(), m_type, displayLabel());
        }
        return value.toBool();
    }
    case FieldType::Date: {
        // An invalid QDate inside a valid variant passes the Null check at the top, so it is
        // turned into Null here.
        if (t == QMetaType::QDate)
            return value.toDate().isValid() ? value : QVariant();
        if (t == QMetaType::QDateTime)
            return value.toDateTime().date();
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return {};
        const QDate d = parseDate(s);
        if (!d.isValid())
            conversionError(value.toString(), m_type, displayLabel());
        return d;
    }
    case FieldType::Time: {
        // Rebuilt from hour, minute and second to drop the milliseconds: 10:15:30.750 becomes
        // 10:15:30, the precision asString and displayText write.
        if (t == QMetaType::QTime)
            return value.toTime().isValid()
                       ? QVariant(QTime(value.toTime().hour(), value.toTime().minute(),
                                        value.toTime().second()))
                       : QVariant();
        if (t == QMetaType::QDateTime) {
            const QTime tm = value.toDateTime().time();
            return QTime(tm.hour(), tm.minute(), tm.second());
        }
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return {};
        // The forms are tried from the strictest to the loosest, so "9:05" fails the first two and
        // is read by the last as 09:05:00.
        QTime tm = QTime::fromString(s, "HH:mm:ss");
        if (!tm.isValid())
            tm = QTime::fromString(s, "H:mm:ss");
        if (!tm.isValid())
            tm = QTime::fromString(s, "H:mm");
        if (!tm.isValid())
            conversionError(value.toString(), m_type, displayLabel());
        return tm;
    }
    }
    return value;
}

} // namespace kadrix
