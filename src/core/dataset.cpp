#include "dataset.h"

#include "database.h"
#include "databasewatch.h"
#include "dialect.h"
#include "error.h"
#include "filter.h"
#include "settings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace kadrix {

// ---------------------------------------------------------------------------------------
// Values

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
    const int point = format.indexOf('.');
    const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
    QLocale l = Settings::locale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', decimals);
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
QString sqlError(const QSqlQuery &q, const TableDef *def = nullptr,
                 const QVector<QVariant> &values = {})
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

} // namespace

// ---------------------------------------------------------------------------------------
// Field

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
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return v.toDateTime();
}

QString Field::displayText() const
{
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
    setValue(text.trimmed().isEmpty() && m_type != FieldType::Alpha ? QVariant() : QVariant(text));
}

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
            if (!std::isfinite(d) || std::fabs(d) > 2147483647.0)
                conversionError(value.toString(), m_type, displayLabel());
            return int(std::llround(d));
        }
        if (t == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        bool ok = false;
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
            conversionError(value.toString(), m_type, displayLabel());
        }
        return value.toBool();
    }
    case FieldType::Date: {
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

// ---------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset()
{
    qDeleteAll(m_fields);
}

void Dataset::checkActive() const
{
    if (m_state == State::Inactive)
        throw Error("Таблица не открыта: операция невозможна.");
}

Field *Dataset::field(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw Error(QString("Поля с номером %1 нет.").arg(index));
    return m_fields[index];
}

Field *Dataset::findField(const QString &name) const
{
    for (Field *f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name.trimmed());
    if (!f)
        throw Error(QString("Поле %1 не найдено.").arg(name));
    return f;
}

QVector<Field *> Dataset::fields() const
{
    return m_fields;
}

QVector<Field *> Dataset::dataFields() const
{
    return m_fields.mid(0, m_dataFieldCount);
}

Field *Dataset::addDataField(const QString &name, FieldType type, int size)
{
    auto *f = new Field(this, name, type, size, Field::Kind::Data);
    f->m_slot = m_dataFieldCount;
    m_fields.insert(m_dataFieldCount, f);
    ++m_dataFieldCount;
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = i;
    return f;
}

void Dataset::clearFields()
{
    // Data fields go; calculated and lookup fields the screen added stay.
    for (int i = 0; i < m_dataFieldCount; ++i)
        delete m_fields[i];
    m_fields.remove(0, m_dataFieldCount);
    m_dataFieldCount = 0;
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = i;
    m_filterParsed = false;
}

Field *Dataset::addCalculatedField(const QString &name, FieldType type, int size)
{
    if (findField(name))
        throw Error(QString("Поле %1 уже есть.").arg(name));
    auto *f = new Field(this, name, type, size, Field::Kind::Calculated);
    f->m_slot = int(m_fields.size()) - m_dataFieldCount;
    f->m_index = int(m_fields.size());
    m_fields.append(f);
    return f;
}

Field *Dataset::addLookupField(const QString &name, FieldType type, int size,
                               const QString &keyFields, Dataset *lookupDataset,
                               const QString &lookupKeyFields, const QString &lookupResultField)
{
    if (findField(name))
        throw Error(QString("Поле %1 уже есть.").arg(name));
    if (!lookupDataset)
        throw Error(QString("Для поля подстановки %1 не задана таблица.").arg(name));
    auto *f = new Field(this, name, type, size, Field::Kind::Lookup);
    f->m_slot = int(m_fields.size()) - m_dataFieldCount;
    f->m_index = int(m_fields.size());
    f->keyFields = keyFields;
    f->lookupDataset = lookupDataset;
    f->lookupKeyFields = lookupKeyFields;
    f->lookupResultField = lookupResultField;
    m_fields.append(f);
    connect(lookupDataset, &Dataset::rowsChanged, this, [this] {
        m_lookupCache.clear();
        if (m_hasCurrent)
            m_current.calcDone = false;
    });
    return f;
}

const Dataset::Row *Dataset::currentRow() const
{
    if (m_override)
        return m_override;
    if (m_state == State::Edit || m_state == State::Insert)
        return &m_buffer;
    return m_hasCurrent ? &m_current : nullptr;
}

QVariant Dataset::readField(const Field *field) const
{
    return readFieldRef(field);
}

const QVariant &Dataset::readFieldRef(const Field *field) const
{
    static const QVariant null;
    if (!m_override && m_state == State::Browse && m_hasCurrent)
        const_cast<Dataset *>(this)->sourceSync();
    const Row *row = currentRow();
    if (!row)
        return null;
    if (field->kind() == Field::Kind::Data)
        return field->m_slot < row->values.size() ? row->values[field->m_slot] : null;
    if (!row->calcDone && row != m_calcRow)
        const_cast<Dataset *>(this)->computeCalc(const_cast<Row &>(*row));
    return field->m_slot < row->calc.size() ? row->calc[field->m_slot] : null;
}

void Dataset::computeCalc(Row &row)
{
    const int calcCount = int(m_fields.size()) - m_dataFieldCount;
    row.calc = QVector<QVariant>(calcCount);
    row.calcDone = true;
    if (calcCount == 0)
        return;
    const Row *savedOverride = m_override;
    Row *savedCalc = m_calcRow;
    m_override = &row;
    m_calcRow = &row;
    try {
        for (int i = m_dataFieldCount; i < m_fields.size(); ++i) {
            Field *f = m_fields[i];
            if (f->kind() != Field::Kind::Lookup)
                continue;
            QVariantList keys;
            for (const QString &k : f->keyFields.split(';', Qt::SkipEmptyParts))
                keys << fieldByName(k)->value();
            const QString cacheKey = f->name() + QChar(0x1e) + keyOf(keys);
            auto it = m_lookupCache.constFind(cacheKey);
            QVariant v;
            if (it != m_lookupCache.constEnd()) {
                v = *it;
            } else {
                bool anyNull = false;
                for (const QVariant &k : keys)
                    anyNull |= !k.isValid() || k.isNull();
                if (!anyNull)
                    v = f->lookupDataset->lookup(f->lookupKeyFields, keys, f->lookupResultField);
                if (m_lookupCache.size() > 4096)
                    m_lookupCache.clear();
                m_lookupCache.insert(cacheKey, v);
            }
            row.calc[f->m_slot] = f->convert(v);
        }
        if (onCalcFields)
            onCalcFields(*this);
    } catch (...) {
        m_override = savedOverride;
        m_calcRow = savedCalc;
        throw;
    }
    m_override = savedOverride;
    m_calcRow = savedCalc;
}

void Dataset::writeField(Field *field, const QVariant &value)
{
    if (m_calcRow && field->kind() == Field::Kind::Calculated) {
        m_calcRow->calc[field->m_slot] = field->convert(value);
        return;
    }
    if (m_state != State::Edit && m_state != State::Insert)
        throw Error("Таблица не в режиме правки или добавления записи.");
    if (field->kind() != Field::Kind::Data)
        throw Error(QString("Поле %1 нельзя изменить.").arg(field->name()));
    const QVariant v = field->convert(value);
    m_buffer.values[field->m_slot] = v;
    m_changed[field->m_slot] = true;
    m_modified = true;
    m_buffer.calcDone = false;
    if (field->onChange)
        field->onChange(*field);
    Q_EMIT fieldChanged(field);
}

void Dataset::setCurrent(const Row *row, qint64 pos)
{
    if (!row) {
        m_hasCurrent = false;
        m_current = Row();
        m_pos = -1;
        return;
    }
    m_current = *row;
    m_current.calcDone = false;
    m_hasCurrent = true;
    m_pos = pos;
    m_posAway = false;
}

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (m_disableCount > 0 && s != State::Inactive)
        m_pendingState = true;
    else
        Q_EMIT stateChanged();
}

void Dataset::notifyScroll()
{
    if (afterScroll)
        afterScroll(*this);
    if (m_disableCount > 0)
        m_pendingScroll = true;
    else
        Q_EMIT currentChanged();
}

void Dataset::notifyRows()
{
    if (m_disableCount > 0)
        m_pendingScroll = true;
    else
        Q_EMIT rowsChanged();
}

void Dataset::tellRowsLater()
{
    // Not from inside the read that found it out (a grid may be painting).
    if (m_tellPending)
        return;
    m_tellPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tellPending = false;
            if (isOpen())
                notifyRows();
        },
        Qt::QueuedConnection);
}

void Dataset::disableControls()
{
    ++m_disableCount;
}

void Dataset::enableControls()
{
    if (m_disableCount > 0 && --m_disableCount == 0) {
        if (m_pendingState) {
            m_pendingState = false;
            Q_EMIT stateChanged();
        }
        if (m_pendingScroll) {
            m_pendingScroll = false;
            Q_EMIT rowsChanged();
            Q_EMIT currentChanged();
        }
    }
}

void Dataset::invalidateRows(bool filterChanged)
{
    // The cursor's position belongs to the old rows: it is found again when needed.
    m_pos = -1;
    if (filterChanged)
        sourceFilterChanged();
    else
        sourceInvalidate();
}

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::ensurePosition()
{
    if (!m_hasCurrent || (m_pos >= 0 && !m_posAway))
        return;
    m_posAway = false;
    m_pos = -1;
    const qint64 p = sourcePosition(m_current);
    const Row *r = sourceRow(p);
    if (r && r->id == m_current.id) {
        m_pos = p;
        return;
    }
    // The row is no longer among the rows (filtered out or deleted elsewhere): the cursor
    // goes to the row that now stands in its place.
    if (!r && p > 0) {
        r = sourceRow(p - 1);
        setCurrent(r, r ? p - 1 : -1);
    } else {
        setCurrent(r, r ? p : -1);
    }
}

void Dataset::open()
{
    if (!isOpen())
        openWith({});
}

bool Dataset::openAt(const QString &fields, const QVariantList &values)
{
    if (isOpen())
        return locate(fields, values);
    sourceNotice();
    bool found = false;
    openWith([&] {
        Row row;
        found = findFirst(fields, values, {}, row);
        if (found) {
            setCurrent(&row, -1);
            m_eof = m_bof = false;
        }
        return found;
    });
    return found;
}

bool Dataset::reopen(const QString &fields, const QVariantList &values)
{
    if (isOpen())
        return false;
    sourceNotice();
    const QStringList names = fields.split(';', Qt::SkipEmptyParts);
    return openWith(
        [&] {
            Row row;
            qint64 pos = -1;
            if (names.isEmpty() || names.size() != values.size() || !sourceReopen(row, pos))
                return false;
            setCurrent(&row, pos);
            for (int i = 0; i < names.size(); ++i) {
                const Field *f = findField(names[i]);
                if (!f || f->value() != values[i])
                    return false;
            }
            m_eof = m_bof = false;
            return true;
        },
        true);
}

bool Dataset::openWith(const std::function<bool()> &place, bool onlyThere)
{
    doOpen();
    m_modified = false;
    m_eof = m_bof = true;
    setState(State::Browse);
    try {
        if (!place || !place()) {
            if (onlyThere) {
                setCurrent(nullptr, -1);
                doClose();
                setState(State::Inactive);
                return false;
            }
            const Row *r = sourceRow(0);
            setCurrent(r, 0);
            m_eof = !r;
            m_bof = true;
        }
    } catch (...) {
        doClose();
        setState(State::Inactive);
        throw;
    }
    if (afterOpen)
        afterOpen(*this);
    notifyRows();
    notifyScroll();
    return true;
}

void Dataset::close()
{
    if (!isOpen())
        return;
    if (beforeClose)
        beforeClose(*this);
    m_buffer = Row();
    m_modified = false;
    doClose();
    setCurrent(nullptr, -1);
    m_eof = m_bof = true;
    m_lookupCache.clear();
    setState(State::Inactive);
    notifyRows();
}

void Dataset::sourceNotice()
{
    Database::noticeOtherWriters();
}

void Dataset::syncMoved()
{
    sourceNotice();
    sourceSync();
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    Database::askOtherWritersAgain();
    sourceNotice();
    const qint64 oldPos = m_pos;
    invalidateRows();
    m_lookupCache.clear();
    if (m_hasCurrent) {
        m_pos = -1;
        ensurePosition();
        if (!m_hasCurrent) {
            const Row *r = sourceRow(qMax<qint64>(0, oldPos));
            if (!r && oldPos > 0)
                r = sourceRow(0);
            setCurrent(r, r ? qMax<qint64>(0, oldPos) : -1);
        } else {
            // Re-read the row's values.
            const Row *r = sourceRow(m_pos);
            setCurrent(r, m_pos);
        }
    } else {
        const Row *r = sourceRow(0);
        setCurrent(r, 0);
    }
    m_eof = !m_hasCurrent;
    m_bof = !m_hasCurrent;
    notifyRows();
    notifyScroll();
}

void Dataset::first()
{
    checkActive();
    syncMoved();
    checkBrowseMode();
    if (!sourcePositionsExact())
        sourceMakeExact(false);
    const Row *r = sourceRow(0);
    setCurrent(r, 0);
    m_bof = true;
    m_eof = !r;
    notifyScroll();
}

void Dataset::last()
{
    checkActive();
    syncMoved();
    checkBrowseMode();
    Row lastRow;
    qint64 pos = -1;
    const bool any = sourceLast(lastRow, pos);
    setCurrent(any ? &lastRow : nullptr, pos);
    m_eof = true;
    m_bof = !any;
    notifyScroll();
}

void Dataset::next()
{
    checkActive();
    // Stepping keeps to the rows as they were when the walk began (first(), last(), a
    // refresh or a jump look for other programs' commits): a row-by-row walk costs no look.
    sourceSync();
    checkBrowseMode();
    if (!m_hasCurrent) {
        m_eof = true;
        return;
    }
    ensurePosition();
    const Row *r = m_hasCurrent ? sourceRow(m_pos + 1) : nullptr;
    if (!r) {
        m_eof = true;
        return;
    }
    setCurrent(r, m_pos + 1);
    m_eof = false;
    m_bof = false;
    notifyScroll();
}

void Dataset::prior()
{
    checkActive();
    // Stepping keeps to the rows as they were when the walk began (first(), last(), a
    // refresh or a jump look for other programs' commits): a row-by-row walk costs no look.
    sourceSync();
    checkBrowseMode();
    if (!m_hasCurrent) {
        m_bof = true;
        return;
    }
    ensurePosition();
    if (!m_hasCurrent || m_pos <= 0) {
        m_bof = true;
        return;
    }
    const Row *r = sourceRow(m_pos - 1);
    setCurrent(r, m_pos - 1);
    m_bof = false;
    m_eof = false;
    notifyScroll();
}

int Dataset::moveBy(int distance)
{
    checkActive();
    syncMoved();
    checkBrowseMode();
    if (!m_hasCurrent || distance == 0)
        return 0;
    ensurePosition();
    if (!m_hasCurrent)
        return 0;
    const qint64 start = m_pos;
    qint64 target = m_pos + distance;
    bool hitStart = false, hitEnd = false;
    if (target < 0) {
        target = 0;
        hitStart = true;
    }
    const Row *r = sourceRow(target);
    if (!r) {
        target = sourceEnd() - 1; // past the end: stop on the last row
        r = sourceRow(target);
        hitEnd = true;
    }
    setCurrent(r, target);
    m_bof = hitStart;
    m_eof = hitEnd;
    if (target != start)
        notifyScroll();
    return int(target - start);
}

bool Dataset::isEmpty()
{
    if (!isOpen())
        return true;
    if (m_state == State::Insert)
        return false;
    syncMoved();
    if (m_hasCurrent && !sourcePositionsExact())
        return false;
    return sourceRow(0) == nullptr;
}

int Dataset::recordCount()
{
    checkActive();
    syncMoved();
    return int(sourceCount());
}

int Dataset::recNo()
{
    if (!isOpen())
        return -1;
    sourceSync();
    if (!m_hasCurrent)
        return -1;
    ensurePosition();
    if (m_hasCurrent && !sourcePositionsExact())
        sourceMakeExact(true);
    return m_hasCurrent ? int(m_pos) : -1;
}

void Dataset::setRecNo(int row)
{
    checkActive();
    syncMoved();
    checkBrowseMode();
    const qint64 n = sourceCount();
    if (n == 0)
        return;
    if (!sourcePositionsExact())
        sourceMakeExact(false);
    const qint64 target = qBound<qint64>(0, qint64(row), n - 1);
    if (m_hasCurrent && !m_posAway && m_pos == target)
        return;
    const Row *r = sourceRow(target);
    setCurrent(r, target);
    m_eof = false;
    m_bof = false;
    notifyScroll();
}

bool Dataset::locate(const QString &fieldList, const QVariantList &values, LocateOptions options)
{
    checkActive();
    syncMoved();
    checkBrowseMode();
    Row found;
    if (!findFirst(fieldList, values, options, found))
        return false;
    setCurrent(&found, -1);
    m_eof = false;
    m_bof = false;
    notifyScroll();
    return true;
}

bool Dataset::findFirst(const QString &fieldList, const QVariantList &values,
                        LocateOptions options, Row &found)
{
    const QStringList names = fieldList.split(';', Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        throw Error("Для поиска нужно столько значений, сколько полей.");
    QStringList trimmed;
    for (const QString &n : names) {
        Field *f = fieldByName(n.trimmed());
        if (f->kind() != Field::Kind::Data)
            throw Error(QString("Искать по вычисляемому полю %1 нельзя.").arg(f->name()));
        trimmed << f->name();
    }
    return sourceLocate(trimmed, values, options, found);
}

QVariant Dataset::lookup(const QString &keyFields, const QVariantList &values,
                         const QString &resultField)
{
    checkActive();
    const QStringList names = keyFields.split(';', Qt::SkipEmptyParts);
    QVector<const Field *> keys;
    for (const QString &n : names)
        keys << fieldByName(n.trimmed());
    const Field *result = fieldByName(resultField);
    for (qint64 pos = 0;; ++pos) {
        const Row *r = sourceRow(pos);
        if (!r)
            return {};
        const Row *saved = m_override;
        m_override = r;
        bool match = true;
        for (int i = 0; i < keys.size() && match; ++i)
            match = variantEquals(keys[i]->value(), values.value(i), false, false);
        QVariant v = match ? result->value() : QVariant();
        m_override = saved;
        if (match)
            return v;
    }
}

void Dataset::edit()
{
    checkActive();
    if (!isEditing())
        syncMoved();
    if (isReadOnly())
        throw Error("Эти данные только для чтения, изменить их нельзя.");
    if (isEditing())
        return;
    if (!m_hasCurrent) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    m_buffer = m_current;
    m_buffer.calcDone = false;
    m_changed = QVector<bool>(m_dataFieldCount, false);
    m_modified = false;
    setState(State::Edit);
}

void Dataset::startInsert(bool atEnd)
{
    checkActive();
    if (isReadOnly())
        throw Error("Эти данные только для чтения, изменить их нельзя.");
    checkBrowseMode();
    if (atEnd && !sourcePositionsExact())
        sourceMakeExact(false);
    if (!atEnd && m_hasCurrent)
        ensurePosition();
    m_insertPos = atEnd ? sourceEnd() : (m_hasCurrent ? m_pos : 0);
    if (m_insertPos < 0)
        m_insertPos = 0;
    m_buffer = Row();
    m_buffer.values = QVector<QVariant>(m_dataFieldCount);
    m_changed = QVector<bool>(m_dataFieldCount, false);
    m_modified = false;
    setState(State::Insert);
    notifyRows();
    if (afterInsert)
        afterInsert(*this);
}

void Dataset::insert()
{
    startInsert(false);
}

void Dataset::append()
{
    startInsert(true);
}

void Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw Error("Таблица не в режиме правки или добавления записи.");
    if (beforePost)
        beforePost(*this);
    Row stored;
    std::optional<Transaction> journalled;
    if (whileWriting)
        journalled.emplace();
    if (m_state == State::Edit) {
        bool any = false;
        for (bool c : m_changed)
            any |= c;
        try {
            stored = any ? sourceUpdate(m_current, m_buffer.values, m_changed) : m_current;
            if (whileWriting && any)
                whileWriting(*this, Write::Update);
        } catch (const RowChanged &changed) {
            // Nothing was written: the edit ends and the row shows what is stored now.
            m_buffer = Row();
            m_modified = false;
            setState(State::Browse);
            takeChangedRow(changed);
            throw;
        }
    } else {
        stored = sourceInsert(m_buffer.values);
        if (whileWriting)
            whileWriting(*this, Write::Insert);
    }
    if (journalled)
        journalled->commit();
    invalidateRows();
    setCurrent(&stored, -1);
    m_buffer = Row();
    m_modified = false;
    setState(State::Browse);
    m_eof = m_bof = false;
    if (afterPost)
        afterPost(*this);
    notifyRows();
    notifyScroll();
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    m_buffer = Row();
    m_modified = false;
    setState(State::Browse);
    if (afterCancel)
        afterCancel(*this);
    notifyRows();
    notifyScroll();
}

void Dataset::remove()
{
    checkActive();
    if (isReadOnly())
        throw Error("Эти данные только для чтения, изменить их нельзя.");
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (!m_hasCurrent)
        throw Error("В таблице нет записей: операция невозможна.");
    if (beforeDelete)
        beforeDelete(*this);
    try {
        std::optional<Transaction> journalled;
        if (whileWriting)
            journalled.emplace();
        sourceDelete(m_current);
        if (whileWriting) {
            whileWriting(*this, Write::Delete);
            journalled->commit();
        }
    } catch (const RowChanged &changed) {
        takeChangedRow(changed);
        throw;
    }
    // The cursor goes to the row after the deleted one's key (the one before at the end),
    // found by the key, not by counting the rows before it.
    invalidateRows();
    ensurePosition();
    m_eof = !m_hasCurrent;
    m_bof = !m_hasCurrent;
    if (afterDelete)
        afterDelete(*this);
    notifyRows();
    notifyScroll();
}

void Dataset::takeChangedRow(const RowChanged &changed)
{
    invalidateRows();
    m_lookupCache.clear();
    if (changed.gone()) {
        // The cursor goes to the row that now stands in the deleted one's place.
        ensurePosition();
    } else {
        setCurrent(&changed.row(), -1);
    }
    m_eof = !m_hasCurrent;
    m_bof = !m_hasCurrent;
    notifyRows();
    notifyScroll();
}

void Dataset::appendRecord(const QVariantList &values)
{
    append();
    try {
        for (int i = 0; i < values.size() && i < m_dataFieldCount; ++i)
            if (values[i].isValid() && !values[i].isNull())
                m_fields[i]->setValue(values[i]);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void Dataset::insertRecord(const QVariantList &values)
{
    insert();
    try {
        for (int i = 0; i < values.size() && i < m_dataFieldCount; ++i)
            if (values[i].isValid() && !values[i].isNull())
                m_fields[i]->setValue(values[i]);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void Dataset::setFilter(const QString &expression)
{
    if (expression == m_filterText)
        return;
    const QString old = m_filterText;
    m_filterText = expression;
    m_filterParsed = false;
    if (isOpen() && m_filtered) {
        try {
            checkBrowseMode();
            sqlFilter();
        } catch (...) {
            m_filterText = old;
            m_filterParsed = false;
            throw;
        }
        invalidateRows(true);
        first();
        notifyRows();
    }
}

void Dataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (isOpen()) {
        checkBrowseMode();
        m_filtered = on;
        try {
            sqlFilter();
        } catch (...) {
            m_filtered = !on;
            throw;
        }
        invalidateRows(true);
        first();
        notifyRows();
    } else {
        m_filtered = on;
    }
}

void Dataset::setFilterCaseInsensitive(bool on)
{
    if (on == m_filterCaseInsensitive)
        return;
    m_filterCaseInsensitive = on;
    m_filterParsed = false;
    if (isOpen() && m_filtered) {
        invalidateRows(true);
        first();
        notifyRows();
    }
}

QString Dataset::sqlFieldExpression(const Field *field) const
{
    return Database::dialect().name(field->name());
}

Dataset::SqlFilter Dataset::sqlFilter() const
{
    if (!m_filtered || m_filterText.trimmed().isEmpty())
        return {};
    if (!m_filterParsed) {
        FilterSql f = translateFilter(
            m_filterText, m_filterCaseInsensitive, [this](const QString &name) -> FilterColumn {
                const Field *fd = findField(name);
                if (!fd || fd->kind() != Field::Kind::Data)
                    throw Error(QString("Поле %1 не найдено.").arg(name));
                FilterColumn col{sqlFieldExpression(fd), fd->type(), fd};
                if (const auto *table = qobject_cast<const Table *>(this);
                    table && table->definition()) {
                    const QString folded = Schema::foldColumn(*table->definition(), fd->name());
                    if (!folded.isEmpty())
                        col.foldedSql = Database::dialect().name(folded);
                }
                return col;
            });
        m_filterSql = {f.sql, f.values};
        m_filterParsed = true;
    }
    return m_filterSql;
}

int Dataset::viewRowCount()
{
    if (!isOpen())
        return 0;
    sourceSync();
    return int(sourceViewCount()) + (m_state == State::Insert ? 1 : 0);
}

int Dataset::viewCurrentRow()
{
    if (!isOpen())
        return -1;
    if (m_state == State::Insert)
        return int(m_insertPos);
    sourceSync();
    if (!m_hasCurrent)
        return -1;
    ensurePosition();
    return m_hasCurrent ? int(m_pos) : -1;
}

const Dataset::Row *Dataset::viewRow(int viewRow, bool &isCurrent)
{
    isCurrent = false;
    if (!isOpen() || viewRow < 0)
        return nullptr;
    if (m_state == State::Insert) {
        isCurrent = viewRow == m_insertPos;
        return isCurrent ? nullptr : sourceRow(viewRow > m_insertPos ? viewRow - 1 : viewRow);
    }
    // A cursor away from the rows read is not looked for on every read (see m_posAway).
    isCurrent = !m_posAway && viewRow == viewCurrentRow();
    return isCurrent ? nullptr : sourceRow(viewRow);
}

template <typename Fn> auto Dataset::readAt(int row, Fn &&read) -> decltype(read())
{
    bool isCurrent = false;
    const Row *r = viewRow(row, isCurrent);
    if (isCurrent)
        return read();
    if (!r)
        return {};
    // Lend the row to the fields for this read only.
    const Row *saved = m_override;
    m_override = r;
    struct Restore
    {
        const Row *&slot;
        const Row *saved;
        ~Restore() { slot = saved; }
    } restore{m_override, saved};
    return read();
}

QVariant Dataset::valueAt(int row, const Field *field)
{
    return readAt(row, [field] { return field->value(); });
}

QString Dataset::displayTextAt(int row, const Field *field)
{
    return readAt(row, [field] { return field->displayText(); });
}

bool Dataset::sourceLast(Row &row, qint64 &pos)
{
    const qint64 n = sourceCount();
    const Row *r = n > 0 ? sourceRow(n - 1) : nullptr;
    if (!r)
        return false;
    row = *r;
    pos = n - 1;
    return true;
}

Dataset::Row Dataset::sourceUpdate(const Row &, const QVector<QVariant> &, const QVector<bool> &)
{
    throw Error("Эти данные только для чтения, изменить их нельзя.");
}

Dataset::Row Dataset::sourceInsert(const QVector<QVariant> &)
{
    throw Error("Эти данные только для чтения, изменить их нельзя.");
}

void Dataset::sourceDelete(const Row &)
{
    throw Error("Эти данные только для чтения, изменить их нельзя.");
}

// ---------------------------------------------------------------------------------------
// Table

namespace {
constexpr int BlockSize = 64;
constexpr int MaxBlocks = 48;
constexpr int KeyIsRowId = -2; // see Table::Impl::keyFields
// A list's first rows (and those a locate finds) are read a screenful at a time: the block is
// read on to its full size when a row past them is asked for (see Table::Impl::partial).
constexpr int FirstRows = 32;
} // namespace

struct Table::Impl
{
    explicit Impl(Table *table) : t(table) {}
    Table *t;
    QString selectList;     // rowid, the fields, the order expressions
    QStringList orderExprs; // ascending; the last is rowid
    // For each order expression, the text field it is (whose value serves as the key), or
    // KeyIsRowId, or -1.
    QVector<int> keyFields;
    QString orderBy;        // "ORDER BY ..."
    QString orderByDesc;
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
    for (const FieldDef &f : m_def->fields)
        addDataField(f.name, f.type, f.size);
}

// How an order expression is sorted, as its index has it: Nulls first. The row id is never
// Null and is said plainly, as its primary key is made (a server reads neither Nulls-first
// ascending nor Nulls-last descending off that key).
static QString orderWord(const QString &expr, bool desc)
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
    const IndexDef *ix = nullptr;
    if (!m_indexName.isEmpty())
        ix = m_def->index(m_indexName);
    else if (!m_def->primaryIndex.isEmpty())
        ix = m_def->index(m_def->primaryIndex);
    if (ix) {
        for (const QString &fname : ix->fields) {
            const FieldDef &f = m_def->fields[m_def->fieldIndex(fname)];
            const QString q = Database::dialect().name(f.name);
            if (ix->caseInsensitive && f.type == FieldType::Alpha) {
                d->orderExprs << Database::dialect().name(Schema::foldColumn(*m_def, f.name));
                d->keyFields << -1;
            }
            d->orderExprs << q;
            d->keyFields << (f.type == FieldType::Alpha ? m_def->fieldIndex(fname) : -1);
        }
    }
    d->orderExprs << "rowid";
    d->keyFields << KeyIsRowId;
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
    d->orderBy = "ORDER BY " + asc.join(", ");
    d->orderByDesc = "ORDER BY " + desc.join(", ");
}

void Table::setIndexName(const QString &name)
{
    resolve();
    if (!name.isEmpty() && (!m_def || !m_def->index(name)))
        throw Error(QString("Индекса %1 нет.").arg(name));
    if (name.compare(m_indexName, Qt::CaseInsensitive) == 0)
        return;
    m_indexName = name;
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
            Impl::Left l{d->generation, m_def->name + ' ' + d->orderBy, sqlFilter(), m_current,
                         m_pos, {}, d->exact, d->count, d->end, d->estimate, d->known};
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

namespace {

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

} // namespace

// Rows strictly after (or before) the given key in the table's order. Where no key column
// holds Null a row-value comparison serves (and uses the index); otherwise the comparison is
// spelled out with Nulls sorting first.
// inclusive: the row with the key itself too.
static void keyCondition(Where &w, const QStringList &exprs, const QVector<QVariant> &key,
                         bool after, bool nullsPossible, bool inclusive = false)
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
        if (i > 0 && d->orderExprs[i - 1] == e.chopped(1) + "_fold\"")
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

namespace {
// A position is counted exactly only this near to either end of the list; further in it is
// estimated (see Table::Impl::exact).
constexpr int NearEnd = 128;
// A table with more rows than this is not counted for a grid (see Table::sourceViewCount).
constexpr qint64 LongTable = 50000;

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
    keyCondition(w, orderExprs, key, false, nulls());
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
    return qBound(0.0, (x - lo) / (hi - lo), 1.0);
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
        const qint64 gap = ladder[j].last().toLongLong() - ladder[j - 1].last().toLongLong();
        together += gap > 0 && gap < Long;
    }
    if (4 * together > ladder.size())
        read(64, 4);
    return ladder;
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
        keyCondition(to, orderExprs, keys[i + 1], false, nulls());
        rows = fetch(to.terms, to.values, true, BlockSize, above);
    } else {
        Where from;
        keyCondition(from, orderExprs, keys[i], true, nulls(), true);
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
        // Whether a key column may hold Null is asked only for a condition that needs it: the
        // rows after a key without Null are found alike either way (see keyCondition).
        const auto nulls = [&](const QVector<QVariant> &key, bool after) {
            return !after || std::any_of(key.begin(), key.end(),
                                         [](const QVariant &v) { return v.isNull(); })
                       ? d->nulls()
                       : false;
        };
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
            keyCondition(w, d->orderExprs, head.last().key, true, nulls(head.last().key, true));
            rows = head + fetch(w, false, BlockSize - int(head.size()), 0);
        } else if (prev != d->blocks.constEnd() && prev->size() == BlockSize) {
            Where w;
            keyCondition(w, d->orderExprs, prev->last().key, true, nulls(prev->last().key, true));
            rows = fetch(w, false, BlockSize, 0);
        } else if (m_hasCurrent && !m_posAway && m_pos >= 0 && m_pos >= start - 1 &&
                   m_pos < start + BlockSize && !m_current.key.isEmpty() &&
                   m_current.key.size() == d->orderExprs.size()) {
            // Build the block around the cursor's own row.
            Where after;
            keyCondition(after, d->orderExprs, m_current.key, true, nulls(m_current.key, true));
            QVector<Row> tail = fetch(after, false, int(start + BlockSize - m_pos - 1), 0);
            if (m_pos >= start) {
                Where before;
                keyCondition(before, d->orderExprs, m_current.key, false,
                             nulls(m_current.key, false));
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
            keyCondition(w, d->orderExprs, nextBlock->first().key, false,
                         nulls(nextBlock->first().key, false));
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
    const bool nulls = d->nulls();
    const SqlFilter f = sqlFilter();
    // Near the start the rows before it are counted, near the end the rows after it: each
    // count stops at NearEnd rows, so it costs what a screenful costs.
    Where before, after, self;
    keyCondition(before, d->orderExprs, row.key, false, nulls);
    keyCondition(after, d->orderExprs, row.key, true, nulls);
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
    keyCondition(from, d->orderExprs, row.key, true, nulls, true);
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
        // The folded copy where the field has one (its index serves), else the fold itself.
        const QString folded = Schema::foldColumn(*m_def, f->name());
        const QString expr = !ci                 ? col
                             : !folded.isEmpty() ? Database::dialect().name(folded)
                                                 : "kfold(" + col + ")";
        if (ci)
            text = foldCase(text);
        if (partial) {
            if (text.isEmpty())
                continue;
            const QString upper = prefixUpperBound(text);
            w.add(QString("%1 >= ?").arg(expr), {text});
            if (!upper.isEmpty())
                w.add(QString("%1 < ?").arg(expr), {upper});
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
    Row now;
    if (!findRowById(original.id, now))
        throw RowChanged(QStringLiteral("Запись удалена другим пользователем, пока её "
                                        "правили. Изменения не записаны."),
                         Row(), true);
    if (now.values != original.values)
        throw RowChanged(QStringLiteral("Запись изменена другим пользователем после того, как "
                                        "её прочитали. Изменения не записаны: запись "
                                        "перечитана, внесите их заново."),
                         now, false);
}

Dataset::Row Table::sourceUpdate(const Row &original, const QVector<QVariant> &values,
                                 const QVector<bool> &changed)
{
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < values.size(); ++i) {
        if (!changed.value(i))
            continue;
        sets << Database::dialect().name(m_def->fields[i].name) + " = ?";
        binds << Database::toStore(values[i]);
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
        binds << Database::toStore(values.value(i));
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

// ---------------------------------------------------------------------------------------
// Query

struct Query::Impl
{
    std::unique_ptr<QSqlQuery> q;
    QVector<Row> rows; // the rows kept: rows[i] is the row at position base + i
    qint64 base = 0;   // rows let go of by a forward-only query
    Row spare;         // the row let go of last, whose room the next row read takes
    bool done = true;
    qint64 claimed = -1; // the row count last given to the controls
    QVector<FieldType> types;
    QStringList columns;
};

Query::Query(QObject *parent) : Dataset(parent), d(std::make_unique<Impl>()) {}

Query::Query(const QString &sql, QObject *parent) : Query(parent)
{
    setSql(sql);
}

Query::~Query()
{
    Database::dropReader(this);
}

void Query::setSql(const QString &sql)
{
    if (isOpen())
        throw Error("Таблица открыта: сначала закройте её.");
    if (sql == m_sql)
        return;
    m_sql = sql;
    parse();
}

void Query::parse()
{
    // Rewrites table names to the store's ("klient.DB", "\"klient.db\"", ":foto:klient" ->
    // klient) and ":name" parameters to "?", leaving quoted texts alone.
    QString out;
    QStringList names;
    const QString &s = m_sql;
    const int n = int(s.size());
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c == '\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += s.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == '"') {
            int j = s.indexOf('"', i + 1);
            if (j < 0)
                j = n;
            const QString inner = s.mid(i + 1, j - i - 1);
            const TableDef *t = Schema::find(inner);
            if (t && (inner.contains('.') || inner.startsWith(':')))
                out += t->name;
            else
                out += s.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == ':' && i + 1 < n && (s[i + 1].isLetter() || s[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && isIdent(s[j]))
                ++j;
            if (j < n && s[j] == ':') { // :alias:table
                int k = j + 1;
                while (k < n && (isIdent(s[k]) || s[k] == '.'))
                    ++k;
                const TableDef *t = Schema::find(s.mid(j + 1, k - j - 1));
                out += t ? t->name : s.mid(j + 1, k - j - 1);
                i = k;
                continue;
            }
            names << s.mid(i + 1, j - i - 1);
            out += '?';
            i = j;
            continue;
        }
        if (isIdent(c) && (i == 0 || (!isIdent(s[i - 1]) && s[i - 1] != '.'))) {
            int j = i;
            while (j < n && isIdent(s[j]))
                ++j;
            // name.db / name.DB of a known table
            if (j + 2 < n + 0 && s[j] == '.' &&
                s.mid(j + 1, 2).compare("db", Qt::CaseInsensitive) == 0 &&
                (j + 3 >= n || !isIdent(s[j + 3]))) {
                const TableDef *t = Schema::find(s.mid(i, j - i));
                if (t) {
                    out += t->name;
                    i = j + 3;
                    continue;
                }
            }
            out += s.mid(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    m_prepared = out;
    m_paramNames = names;
    m_params = QVariantList();
    for (int i = 0; i < names.size(); ++i)
        m_params << QVariant();
}

QString Query::preparedSql() const
{
    return m_prepared;
}

void Query::setForwardOnly(bool on)
{
    if (isOpen())
        throw Error("Cannot perform this operation on an open dataset");
    m_forwardOnly = on;
}

qint64 Query::readCount() const
{
    return d->base + d->rows.size();
}

void Query::setParam(int index, const QVariant &value)
{
    if (index < 0 || index >= m_params.size())
        throw Error(QString("Параметра с номером %1 нет.").arg(index));
    m_params[index] = value;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    bool any = false;
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (m_paramNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            m_params[i] = value;
            any = true;
        }
    if (!any)
        throw Error(QString("Параметр %1 не найден.").arg(name));
}

namespace {

QString aggregateName(const QString &column)
{
    static const QRegularExpression re("^\\s*(sum|count|min|max|avg)\\s*\\((.*)\\)\\s*$",
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(column);
    if (!m.hasMatch())
        return column;
    return m.captured(1).toUpper() + " OF " + m.captured(2).trimmed();
}

// The expressions of the first select list of a query as written (empty when there is none
// to be read): where the store names a column without an alias by its function alone, the
// column is named from its expression here instead.
QStringList selectList(const QString &sql)
{
    static const QRegularExpression select("^\\s*select\\s+(distinct\\s+)?",
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = select.match(sql);
    if (!m.hasMatch())
        return {};
    QStringList items;
    int depth = 0, start = m.capturedEnd();
    QChar quote;
    for (int i = start; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && c == ',') {
            items << sql.mid(start, i - start).trimmed();
            start = i + 1;
        } else if (depth == 0 && c.isSpace() &&
                   sql.mid(i + 1, 4).compare("from", Qt::CaseInsensitive) == 0 &&
                   (i + 5 >= sql.size() || !sql[i + 5].isLetterOrNumber())) {
            items << sql.mid(start, i - start).trimmed();
            return items;
        }
    }
    items << sql.mid(start).trimmed();
    return items;
}

} // namespace

void Query::doOpen()
{
    if (m_prepared.trimmed().isEmpty())
        throw Error("Не задан текст запроса SQL.");
    QString sql = m_prepared;
    const SqlFilter f = sqlFilter();
    QVariantList binds;
    for (const QVariant &v : m_params)
        binds << Database::toStore(v);
    if (!f.sql.isEmpty()) {
        sql = QString("SELECT * FROM (%1) AS filtered WHERE %2").arg(m_prepared, f.sql);
        binds << f.values;
    }
    auto q = std::make_unique<QSqlQuery>(Database::connection());
    q->setForwardOnly(Database::dialect().streamsRows());
    if (!q->prepare(sql))
        throw Error(QString("Ошибка в запросе SQL: %1\n%2").arg(q->lastError().text(), m_sql));
    for (const QVariant &v : binds)
        q->addBindValue(v);
    if (!q->exec())
        throw Error(sqlError(*q));
    if (!q->isSelect())
        throw Error("Запрос не возвращает строк: его выполняют через execSql.");
    const QSqlRecord rec = q->record();
    QStringList columns;
    QStringList seen;
    const QStringList written =
        Database::dialect().namesColumnsByText() ? QStringList() : selectList(m_prepared);
    for (int i = 0; i < rec.count(); ++i) {
        QString name = aggregateName(rec.fieldName(i));
        if (written.size() == rec.count() && aggregateName(written[i]) != written[i])
            name = aggregateName(written[i]);
        QString unique = name;
        for (int k = 1; seen.contains(unique.toLower()); ++k)
            unique = QString("%1_%2").arg(name).arg(k);
        seen << unique.toLower();
        columns << unique;
    }
    d->q = std::move(q);
    d->rows.clear();
    d->spare = Row();
    d->base = 0;
    d->done = false;
    // Until its last row is read the statement holds the connection on the file as it was:
    // the rest is read when the database must see the file as it is now.
    Database::holdReader(this, [this] { readToEnd(); });
    d->claimed = -1;
    if (columns != d->columns || dataFieldCount() != columns.size()) {
        clearFields();
        d->columns = columns;
        d->types.clear();
        // Types: forced, else the schema's field of that name, else the driver's and the
        // first row's values.
        const Row *first = nullptr;
        QVector<FieldType> types;
        for (int i = 0; i < columns.size(); ++i) {
            const QString lower = columns[i].toLower();
            FieldType t = FieldType::Alpha;
            if (m_forcedTypes.contains(lower)) {
                t = m_forcedTypes.value(lower);
            } else if (int st = Schema::typeOfFieldName(columns[i]); st >= 0) {
                t = FieldType(st);
            } else if (lower.startsWith("count of")) {
                t = FieldType::Integer;
            } else if (lower.contains(" of ")) {
                t = FieldType::Number;
            } else {
                if (!first) {
                    // Peek at the first row (kept, with the driver's values) for its types.
                    d->types.clear();
                    first = sourceRow(0);
                }
                const QMetaType::Type mt = QMetaType::Type(rec.field(i).metaType().id());
                QVariant v = first ? first->values.value(i) : QVariant();
                const int vt = v.typeId();
                if (vt == QMetaType::LongLong || vt == QMetaType::Int || mt == QMetaType::Int ||
                    mt == QMetaType::LongLong)
                    t = FieldType::Integer;
                else if (vt == QMetaType::Double || mt == QMetaType::Double)
                    t = FieldType::Number;
            }
            types << t;
        }
        d->types = types;
        for (Row &r : d->rows)
            for (int i = 0; i < r.values.size(); ++i)
                r.values[i] = fromStore(types[i], r.values[i]);
        for (int i = 0; i < columns.size(); ++i)
            addDataField(columns[i], types[i], types[i] == FieldType::Alpha ? 255 : 0);
    } else {
        d->types.clear();
        for (const Field *fd : dataFields())
            d->types << fd->type();
    }
}

void Query::doClose()
{
    Database::dropReader(this);
    d->q.reset();
    d->rows.clear();
    d->spare = Row();
    d->base = 0;
    d->done = true;
    d->claimed = -1;
}

void Query::readToEnd()
{
    // A forward-only query keeps the rows from the cursor's on: the walk goes on over them.
    const qint64 keepFrom = m_hasCurrent && m_current.id >= 0 ? m_current.id : readCount();
    while (!d->done)
        readTo(readCount(), keepFrom);
}

qint64 Query::sourceCount()
{
    // Counting would mean holding every row: a forward-only query knows its count once it
    // has read its last row.
    if (m_forwardOnly && !d->done)
        throw Error(QString("%1: a forward-only query knows its row count only after its last "
                            "row has been read")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName()));
    readToEnd();
    return readCount();
}

const Dataset::Row *Query::sourceRow(qint64 pos)
{
    // The cursor keeps a copy of its row: a forward-only query needs no row before this one.
    return readTo(pos, pos);
}

const Dataset::Row *Query::readTo(qint64 pos, qint64 keepFrom)
{
    if (pos < 0)
        return nullptr;
    if (pos < d->base)
        throw Error(QString("%1: a forward-only query cannot go back to row %2: it has let go "
                            "of the rows before row %3")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName())
                        .arg(pos + 1)
                        .arg(d->base + 1));
    const auto letGo = [&] {
        // The row last read stays: moving past the end stops on it.
        const qint64 keep = qMin(keepFrom, readCount() - 1);
        if (!m_forwardOnly || keep <= d->base)
            return;
        const qint64 n = qMin<qint64>(keep - d->base, d->rows.size());
        if (n > 0)
            d->spare = std::move(d->rows[n - 1]);
        d->rows.remove(0, n);
        d->base += n;
    };
    while (pos >= readCount() && !d->done) {
        if (!d->q || !d->q->next()) {
            d->done = true;
            Database::dropReader(this);
            if (d->q) {
                d->q->finish();
            }
            break;
        }
        // A walk forward reads each row into the room of the row before last, which nobody
        // holds by then (the cursor has moved on from it).
        Row r = std::move(d->spare);
        d->spare = Row();
        if (!r.values.isDetached())
            r.values = QVector<QVariant>();
        r.key.clear();
        r.calc.clear();
        r.calcDone = false;
        r.id = readCount();
        // Until the column types are known (first open) rows keep the driver's values.
        const bool raw = d->types.isEmpty();
        const int n = int(raw ? d->columns.size() : d->types.size());
        r.values.resize(n);
        QVariant *values = r.values.data();
        const FieldType *types = d->types.constData();
        for (int i = 0; i < n; ++i) {
            QVariant v = raw ? d->q->value(i) : fromStore(types[i], d->q->value(i));
            values[i].swap(v);
        }
        d->rows.append(std::move(r));
        letGo();
    }
    letGo();
    // The controls were given a row count that is now known to be short or too long.
    if (d->claimed >= 0 &&
        ((d->done && readCount() != d->claimed) || (!d->done && pos + 64 > d->claimed)))
        tellRowsLater();
    return pos < readCount() ? &d->rows[pos - d->base] : nullptr;
}

qint64 Query::sourceViewCount()
{
    // Rows are read as the grid reaches them: opening a long result costs a screenful.
    constexpr qint64 Ahead = 64;
    if (!d->done)
        sourceRow(qMax<qint64>(d->claimed, 4 * Ahead) - Ahead);
    d->claimed = d->done ? readCount() : readCount() + Ahead;
    return d->claimed;
}

qint64 Query::sourcePosition(const Row &row)
{
    return row.id;
}

QVariant Query::lookup(const QString &keyFields, const QVariantList &values,
                       const QString &resultField)
{
    // A search from the first row that does not move the cursor would need every row kept.
    if (m_forwardOnly)
        throw Error(QString("%1: a forward-only query cannot look values up")
                        .arg(objectName().isEmpty() ? QString("Query") : objectName()));
    return Dataset::lookup(keyFields, values, resultField);
}

bool Query::sourceLast(Row &row, qint64 &pos)
{
    if (!m_forwardOnly)
        return Dataset::sourceLast(row, pos);
    // To the end, keeping no more than the row last read.
    while (!d->done)
        readTo(readCount(), readCount() - 1);
    if (d->rows.isEmpty())
        return false;
    row = d->rows.last();
    pos = readCount() - 1;
    return true;
}

bool Query::sourceLocate(const QStringList &fieldNames, const QVariantList &values,
                         LocateOptions options, Row &found)
{
    QVector<const Field *> fs;
    for (const QString &n : fieldNames)
        fs << fieldByName(n);
    for (qint64 pos = 0;; ++pos) {
        const Row *r = sourceRow(pos);
        if (!r)
            return false;
        bool match = true;
        for (int i = 0; i < fs.size() && match; ++i)
            match = variantEquals(r->values.value(fs[i]->index()), values[i],
                                  options.testFlag(LocateOption::CaseInsensitive),
                                  options.testFlag(LocateOption::PartialKey));
        if (match) {
            found = *r;
            return true;
        }
    }
}

void Query::sourceInvalidate()
{
    if (!isOpen())
        return;
    // Re-run the statement, on the file as it is now: no other half-read query may hold the
    // connection on an older state.
    doClose();
    Database::releaseReaders();
    doOpen();
}

void Query::sourceFilterChanged()
{
    sourceInvalidate();
}

QString Query::sqlFieldExpression(const Field *field) const
{
    QString name = field->name();
    name.replace('"', "\"\"");
    return '"' + name + '"';
}

void Query::sourceNotice()
{
    // A query's rows stay what its statement returned until it is refreshed, and its own
    // moves need not let go of the rows it is still reading.
}

void Query::execSql()
{
    Database::releaseReaders();
    if (isOpen())
        close();
    if (m_prepared.trimmed().isEmpty())
        throw Error("Не задан текст запроса SQL.");
    QSqlQuery q(Database::connection());
    if (!q.prepare(m_prepared))
        throw Error(QString("Ошибка в запросе SQL: %1\n%2").arg(q.lastError().text(), m_sql));
    for (const QVariant &v : m_params)
        q.addBindValue(Database::toStore(v));
    if (!q.exec())
        throw Error(sqlError(q));
    m_rowsAffected = q.numRowsAffected();
}

} // namespace kadrix
