#include "datasetvalues.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace kadrix::detail {

namespace {

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(uchar(c));
}

// The number written by count decimal digits of text (a QString, or UTF-8 bytes) from the
// given place, or -1.
template <typename Text> int fixedDigits(const Text &text, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = unit(text[i]);
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// "YYYY-MM-DD" at the start of the text, read without the general parser (a long query reads
// one per row); false for any other text.
template <typename Text> bool isoDate(const Text &text, QDate &date)
{
    const auto digits = [&](int from, int count) { return fixedDigits(text, from, count); };
    if (text.size() < 10 || unit(text[4]) != u'-' || unit(text[7]) != u'-')
        return false;
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return false;
    date = QDate(y, m, d);
    return true;
}

// A date stored as text: "YYYY-MM-DD", or anything else the general parser reads.
QDate storedDate(const QString &text)
{
    QDate d;
    return isoDate(text, d) ? d : QDate::fromString(text.left(10), Qt::ISODate);
}

} // namespace

QVariant fromStore(FieldType type, QVariant raw)
{
    if (!raw.isValid() || raw.isNull())
        return {};
    // The driver's usual types are taken as they are, without a conversion.
    const int stored = raw.typeId();
    switch (type) {
    case FieldType::Integer:
        if (stored == QMetaType::LongLong)
            return int(qvariant_cast<qlonglong>(raw));
        return int(raw.toLongLong());
    case FieldType::Number:
        if (stored == QMetaType::Double)
            return raw;
        if (stored == QMetaType::LongLong)
            return double(qvariant_cast<qlonglong>(raw));
        return raw.toDouble();
    case FieldType::Alpha:
        if (stored == QMetaType::QString)
            return raw;
        return raw.toString();
    case FieldType::Logical: {
        if (stored == QMetaType::LongLong)
            return qvariant_cast<qlonglong>(raw) != 0;
        if (stored == QMetaType::QString) {
            const QString s = raw.toString().trimmed();
            return s == "1" || s.compare("true", Qt::CaseInsensitive) == 0;
        }
        return raw.toLongLong() != 0;
    }
    case FieldType::Date: {
        if (stored == QMetaType::QDate) {
            const QDate d = raw.toDate();
            return d.isValid() ? QVariant(d) : QVariant();
        }
        const QDate d = stored == QMetaType::QString
                            ? storedDate(*static_cast<const QString *>(raw.constData()))
                            : storedDate(raw.toString());
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::Time: {
        if (stored == QMetaType::QTime) {
            const QTime t = raw.toTime();
            return t.isValid() ? QVariant(t) : QVariant();
        }
        const QString s = raw.toString();
        // "HH:MM:SS", at the end of the text, without the general parser.
        if (s.size() >= 8 && s[s.size() - 6] == u':' && s[s.size() - 3] == u':') {
            const int at = int(s.size()) - 8;
            const int h = fixedDigits(s, at, 2), m = fixedDigits(s, at + 3, 2),
                      sec = fixedDigits(s, at + 6, 2);
            if (h >= 0 && m >= 0 && sec >= 0) {
                const QTime t(h, m, sec);
                return t.isValid() ? QVariant(t) : QVariant();
            }
        }
        QTime t = QTime::fromString(s.right(8), "HH:mm:ss");
        if (!t.isValid())
            t = QTime::fromString(s, "HH:mm");
        return t.isValid() ? QVariant(t) : QVariant();
    }
    }
    return raw;
}

// The same, read where the statement holds the row: the store's usual forms (an integer, a
// number, a text, a date as "YYYY-MM-DD") without a copy of the column first; anything else
// as the driver would give it.
QVariant fromStored(FieldType type, const StoredRow &row, int column)
{
    const StoredRow::Kind kind = row.kind(column);
    if (kind == StoredRow::Kind::Null)
        return {};
    switch (type) {
    case FieldType::Integer:
        if (kind == StoredRow::Kind::Integer)
            return int(row.integer(column));
        break;
    case FieldType::Number:
        if (kind == StoredRow::Kind::Real)
            return row.real(column);
        if (kind == StoredRow::Kind::Integer)
            return double(row.integer(column));
        break;
    case FieldType::Alpha:
        if (kind == StoredRow::Kind::Text)
            return row.text(column);
        break;
    case FieldType::Logical:
        if (kind == StoredRow::Kind::Integer)
            return row.integer(column) != 0;
        break;
    case FieldType::Date: {
        // A date's digits and dashes are single UTF-8 bytes: its bytes read as its characters.
        QDate d;
        if (kind == StoredRow::Kind::Text && isoDate(row.utf8(column), d))
            return d.isValid() ? QVariant(d) : QVariant();
        break;
    }
    case FieldType::Time:
        break;
    }
    return fromStore(type, row.value(column));
}

namespace {

const char *typeWord(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return "нужно целое число";
    case FieldType::Number:
        return "нужно число";
    case FieldType::Logical:
        return "нужно логическое значение (True или False)";
    case FieldType::Date:
        return "нужна дата";
    case FieldType::Time:
        return "нужно время";
    case FieldType::Alpha:
        return "нужен текст";
    }
    return "";
}

} // namespace

[[noreturn]] void conversionError(const QString &text, FieldType type, const QString &field)
{
    throw Error(
        QString("Значение '%1' не подходит для поля %2: %3.").arg(text, field, typeWord(type)));
}

bool parseNumber(const QString &text, double &out)
{
    bool ok = false;
    const QString t = text.trimmed();
    out = Settings::locale().toDouble(t, &ok);
    if (!ok)
        out = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        QString swapped = t;
        swapped.replace(',', '.');
        out = QLocale::c().toDouble(swapped, &ok);
    }
    return ok && std::isfinite(out);
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = Settings::locale().toDate(t, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t, "dd.MM.yyyy");
    if (!d.isValid())
        d = QDate::fromString(t, "d.M.yyyy");
    if (!d.isValid())
        d = QDate::fromString(t, "dd.MM.yy").addYears(100);
    return d;
}

QString formatNumber(double v, const QString &format)
{
    if (format.isEmpty())
        return generalNumberText(v);
    if (format == QLatin1String(MoneyMask))
        return MoneyDisplayText(v, Settings::locale());
    const int point = format.indexOf('.');
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    QLocale l = Settings::locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(RoundDecimal(v, decimals), 'f', decimals);
}

QString keyOf(const QVariantList &values)
{
    QString k;
    for (const QVariant &v : values)
        k += v.toString() + QChar(0x1f);
    return k;
}

bool variantEquals(const QVariant &a, const QVariant &b, bool caseInsensitive, bool partial)
{
    if (a.isNull() || !a.isValid())
        return b.isNull() || !b.isValid() || b.toString().isEmpty();
    if (b.isNull() || !b.isValid())
        return false;
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        QString x = a.toString(), y = b.toString();
        if (caseInsensitive) {
            x = foldCase(x);
            y = foldCase(y);
        }
        return partial ? x.startsWith(y) : x == y;
    }
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a == b;
}

// A text's folded copy as stored (Null for Null).
QVariant foldedValue(const QVariant &text)
{
    if (text.isNull() || !text.isValid())
        return {};
    return foldCase(text.toString());
}

// The operator's message for a failed write; a duplicate key names the table, the key's fields
// and the values the row would have had (fields and values of the table, when given).
QString sqlError(const QSqlQuery &q, const TableDef *def, const QVector<QVariant> &values)
{
    const QStringList columns = Database::dialect().duplicateKey(q.lastError());
    if (columns.isEmpty())
        return Database::failureText(q.lastError());
    QStringList keys;
    QString table = def ? def->name : QString();
    for (const QString &column : columns) {
        if (column.contains('.'))
            table = column.section('.', 0, 0);
        const QString name = column.section('.', -1);
        QString shown = name;
        for (int i = 0; def && i < def->fields.size() && i < values.size(); ++i)
            if (def->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                shown = QString("%1 = %2").arg(def->fields[i].name, values[i].toString());
        keys << shown;
    }
    return QString("Запись с таким ключом уже есть в таблице %1: %2.").arg(table, keys.join(", "));
}

} // namespace kadrix::detail
