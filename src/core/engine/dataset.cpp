#include "dataset.h"

#include "core/store/database.h"
#include "core/engine/datasetvalues.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/engine/filter.h"

namespace kadrix {

using namespace detail;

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

bool Dataset::findFirst(const QString &fieldList, const QVariantList &values, LocateOptions options,
                        Row &found)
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
    postRecord(values);
}

void Dataset::insertRecord(const QVariantList &values)
{
    insert();
    postRecord(values);
}

void Dataset::postRecord(const QVariantList &values)
{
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
                FilterColumn col{sqlFieldExpression(fd), fd->type(), fd, {}};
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

} // namespace kadrix
