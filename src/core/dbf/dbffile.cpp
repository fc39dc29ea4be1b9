#include "dbffile.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <shapefil.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

namespace {

constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const uchar *p)
{
    return quint16(p[0] | p[1] << 8);
}

// The code page a language-driver mark names; nullptr for a mark this program cannot read.
const char *codePageOf(quint8 ldid)
{
    switch (ldid) {
    case 0x00: // none declared: the accounting side writes ANSI Cyrillic
    case DbfAnsiCyrillic:
        return "windows-1251";
    case DbfDosCyrillic:
    case 0x26:
        return "IBM866";
    case 0x03:
    case 0x57:
        return "windows-1252";
    case 0x01:
        return "IBM437";
    case 0x02:
        return "IBM850";
    default:
        return nullptr;
    }
}

QString fileName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// shapelib opens "<base>.dbf" or "<base>.DBF" and looks for a "<base>.cpg" beside it. These
// hooks open exactly the file asked for, whatever the letter case of its extension, read the
// code page from the header alone, and keep shapelib's complaints off standard error (the
// caller raises its own message).
thread_local QByteArray t_openPath;

const SAHooks &defaultHooks()
{
    static const SAHooks h = [] {
        SAHooks x;
        SASetupDefaultHooks(&x);
        return x;
    }();
    return h;
}

SAFile openExact(const char *name, const char *access)
{
    const QByteArray n(name);
    if (n.endsWith(".cpg") || n.endsWith(".CPG"))
        return nullptr;
    if (!t_openPath.isEmpty())
        name = t_openPath.constData();
    return defaultHooks().FOpen(name, access);
}

void quiet(const char *) {}

const SAHooks *hooks()
{
    static const SAHooks h = [] {
        SAHooks x = defaultHooks();
        x.FOpen = openExact;
        x.Error = quiet;
        return x;
    }();
    return &h;
}

} // namespace

struct DbfFile::Impl
{
    DBFHandle h = nullptr;
    mutable QStringDecoder decoder;
    ~Impl()
    {
        if (h)
            DBFClose(h);
    }
};

DbfFile::DbfFile(const QString &path) : m_path(path), d(std::make_unique<Impl>())
{
    const QString name = fileName(path);
    auto fail = [&](const QString &why) { return Error(QString("Файл %1: %2").arg(name, why)); };

    // The header is checked against the file before shapelib reads anything.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw fail(QFileInfo::exists(path) ? "не удаётся открыть: " + f.errorString()
                                           : "файл не найден");
    const qint64 size = f.size();
    const QByteArray head = f.read(HeaderSize);
    if (head.size() < HeaderSize)
        throw fail("это не таблица dBase (файл короче заголовка)");
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const uchar version = h[0];
    if ((version & 0x07) != 3 && version != 0x30 && version != 0x31 && version != 0x32)
        throw fail("это не таблица dBase (неизвестный формат)");
    const quint32 records = le32(h + 4);
    const int headerLength = le16(h + 8);
    const int recordLength = le16(h + 10);
    m_ldid = h[29];
    m_version = version;
    if (headerLength < HeaderSize + 1 || headerLength > size || recordLength < 1)
        throw fail("заголовок повреждён");
    f.seek(0);
    const QByteArray header = f.read(headerLength);
    if (header.size() != headerLength)
        throw fail("заголовок повреждён");
    const auto *hb = reinterpret_cast<const uchar *>(header.constData());
    int widths = 0;
    bool terminated = false;
    for (int off = HeaderSize; off < headerLength; off += DescriptorSize) {
        if (hb[off] == 0x0D) {
            terminated = true;
            break;
        }
        if (off + DescriptorSize > headerLength)
            break;
        DbfField fd;
        QByteArray raw(reinterpret_cast<const char *>(hb + off), 11);
        raw.truncate(raw.indexOf('\0') < 0 ? 11 : raw.indexOf('\0'));
        fd.name = QString::fromLatin1(raw).trimmed();
        fd.type = char(hb[off + 11]);
        fd.width = hb[off + 16];
        fd.decimals = hb[off + 17];
        if (fd.name.isEmpty() || fd.width == 0)
            throw fail(QString("описание поля %1 повреждено").arg(m_fields.size() + 1));
        widths += fd.width;
        m_fields.append(fd);
    }
    if (!terminated)
        throw fail("заголовок повреждён (нет конца описаний полей)");
    if (m_fields.isEmpty())
        throw fail("в таблице нет полей");
    if (widths + 1 > recordLength)
        throw fail("длина записи не совпадает с описанием полей");
    if (qint64(headerLength) + qint64(records) * recordLength > size)
        throw fail(QString("файл обрезан: в заголовке %1 записей, в файле меньше").arg(records));
    const char *codePage = codePageOf(m_ldid);
    if (!codePage)
        throw fail(QString("неизвестная кодовая страница (драйвер языка 0x%1)")
                       .arg(m_ldid, 2, 16, QChar('0')));
    d->decoder = QStringDecoder(codePage);
    if (!d->decoder.isValid())
        throw fail(QString("кодовая страница %1 не поддерживается").arg(codePage));

    // Record flags: ' ' live, '*' deleted; anything else is a damaged record.
    m_live.reserve(int(records));
    QByteArray flag(1, ' ');
    for (quint32 r = 0; r < records; ++r) {
        if (!f.seek(qint64(headerLength) + qint64(r) * recordLength) || f.read(flag.data(), 1) != 1)
            throw fail(QString("строка %1 не читается").arg(r + 1));
        if (flag[0] == ' ')
            m_live.append(int(r));
        else if (flag[0] != '*')
            throw fail(QString("запись %1 повреждена").arg(r + 1));
    }
    f.close();

    t_openPath = QFile::encodeName(path);
    d->h = DBFOpenLL(t_openPath.constData(), "rb", const_cast<SAHooks *>(hooks()));
    t_openPath.clear();
    if (!d->h)
        throw fail("это не таблица dBase");
    if (DBFGetFieldCount(d->h) != m_fields.size() || DBFGetRecordCount(d->h) != int(records))
        throw fail("заголовок повреждён");
}

DbfFile::~DbfFile() = default;

int DbfFile::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString DbfFile::rowError(int row, int field, const QString &what) const
{
    return QString("Файл %1, строка %2, поле %3: %4")
        .arg(fileName(m_path))
        .arg(row + 1)
        .arg(field >= 0 && field < m_fields.size() ? m_fields[field].name
                                                   : QString::number(field + 1),
             what);
}

QString DbfFile::text(int row, int field) const
{
    if (row < 0 || row >= m_live.size() || field < 0 || field >= m_fields.size())
        throw Error(rowError(row, field, "нет такой строки или поля"));
    const char *raw = DBFReadStringAttribute(d->h, m_live[row], field);
    if (!raw)
        throw Error(rowError(row, field, "строка не читается"));
    const QByteArray bytes(raw);
    const QString decoded = d->decoder.decode(bytes);
    return decoded.trimmed();
}

QVariant DbfFile::value(int row, int field) const
{
    const QString t = text(row, field);
    const char type = m_fields[field].type;
    switch (type) {
    case 'N':
    case 'F': {
        if (t.isEmpty() || t.count('*') == t.size())
            return {};
        bool ok = false;
        const double v = QLocale::c().toDouble(t, &ok);
        if (!ok)
            throw Error(rowError(row, field, QString("'%1' не является числом").arg(t)));
        return v;
    }
    case 'L':
        if (t.isEmpty() || t == "?")
            return {};
        if (QString("TtYy").contains(t[0]) && t.size() == 1)
            return true;
        if (QString("FfNn").contains(t[0]) && t.size() == 1)
            return false;
        throw Error(rowError(row, field, QString("'%1' не является логическим значением").arg(t)));
    case 'D': {
        if (t.isEmpty() || t == "00000000")
            return {};
        const QDate date = QDate::fromString(t, "yyyyMMdd");
        if (!date.isValid())
            throw Error(rowError(row, field, QString("'%1' не является датой").arg(t)));
        return date;
    }
    default:
        if (t.isEmpty())
            return {};
        return t;
    }
}

void DbfFile::setLanguageDriver(const QString &path, quint8 ldid)
{
    if (path.trimmed().isEmpty())
        throw Error("Unknown TableName or LDName");
    // A Paradox-style name is one of the program's own tables: their text is Unicode.
    if (path.endsWith(".db", Qt::CaseInsensitive))
        return;
    // The header is checked first: a byte is never written into a file that is not a table.
    DbfFile check(path);
    if (check.languageDriver() == ldid)
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(29) ||
        f.write(reinterpret_cast<const char *>(&ldid), 1) != 1 || !f.flush())
        throw Error(QString("Файл %1: не удаётся изменить драйвер языка: %2")
                        .arg(fileName(path), f.errorString()));
}

namespace {

// What a table of the exchange may meet at its name, by the rules of every file the program
// writes (OutputFile): an export replaces the accounting side's table (its template), and
// writes through a link the folder holds at its name, beside the file the link names; a new
// template is never written over anything or through a link. Never over a database, a
// device, a name SQLite takes for its own. (The table replaced is checked as a dBase table
// by its reader first.) The temporary name ends in ".dbf", as shapelib names its files.
OutputRules tableRules(bool replace)
{
    OutputRules rules;
    rules.what = "dBase";
    rules.mayReplace = replace;
    rules.throughLink = replace;
    rules.mayBeDevice = false;
    rules.temporarySuffix = ".dbf";
    return rules;
}

// A dBase file being built under a temporary name beside the file it will replace.
class DbfWriter
{
public:
    DbfWriter(const QString &target, const QVector<DbfField> &fields, quint8 ldid,
              const QString &modeFrom = {})
        : m_target(target), m_fields(fields), m_modeFrom(modeFrom)
    {
        const QFileInfo info(target);
        if (!info.absoluteDir().exists())
            throw Error(QString("Папка %1 не найдена").arg(fileName(info.absolutePath())));
        // Checked by the rules and made beside the file written (a link's target), after the
        // temporary files of killed runs are cleared from its folder.
        m_out = std::make_unique<OutputFile>(target, tableRules(!modeFrom.isEmpty()));
        m_real = m_out->target();
        m_tmp = m_out->temporaryPath();
        const QByteArray cp = "LDID/" + QByteArray::number(ldid ? ldid : DbfAnsiCyrillic);
        m_h = DBFCreateLL(QFile::encodeName(m_tmp).constData(), cp.constData(),
                          const_cast<SAHooks *>(hooks()));
        if (!m_h)
            fail("не удаётся создать файл");
        const QDate today = Clock::today();
        DBFSetLastModifiedDate(m_h, today.year() - 1900, today.month(), today.day());
        for (const DbfField &fd : fields) {
            const QByteArray name = fd.name.left(10).toLatin1();
            if (DBFAddNativeFieldType(m_h, name.constData(), fd.type, fd.width, fd.decimals) < 0)
                fail(QString("не удаётся описать поле %1").arg(fd.name));
        }
        const char *codePage = codePageOf(ldid);
        m_encoder = QStringEncoder(codePage ? codePage : "windows-1251");
        m_decoder = QStringDecoder(codePage ? codePage : "windows-1251");
    }
    ~DbfWriter()
    {
        if (m_h)
            DBFClose(m_h);
        // (m_out then removes the temporary file unless it was put in place.)
    }

    void add(const DbfFile::Row &values)
    {
        const int rec = m_rows;
        for (int i = 0; i < m_fields.size(); ++i)
            write(rec, i, values.value(i));
        ++m_rows;
    }

    // The table complete on disk under its temporary name, with the permissions and owner of
    // the file it replaces (or of the template, for a new file).
    void finish()
    {
        DBFClose(m_h);
        m_h = nullptr;
        QFile f(m_tmp);
        if (!f.open(QIODevice::ReadWrite))
            fail("не удаётся записать на диск");
        struct stat like;
        const QString from = QFileInfo::exists(m_real) ? m_real : m_modeFrom;
        if (!from.isEmpty() && ::stat(QFile::encodeName(from).constData(), &like) == 0) {
            if (::fchmod(f.handle(), like.st_mode & 07777) != 0)
                fail(QString("не удаётся установить права доступа: %1").arg(strerror(errno)));
            // Giving the file to another owner takes the right to; the group is tried alone
            // then, and otherwise the file stays the writer's.
            if (::fchown(f.handle(), like.st_uid, like.st_gid) != 0)
                (void)::fchown(f.handle(), uid_t(-1), like.st_gid);
        }
        if (::fsync(f.handle()) != 0)
            fail("не удаётся записать на диск");
        f.close();
    }

    const QString &target() const { return m_target; }
    const QString &real() const { return m_real; }
    // Puts the table in place (OutputFile::place: what stands at the name is checked again).
    void place() { m_out->place(); }
    const QString &temporary() const { return m_tmp; }
    int rows() const { return m_rows; }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw Error(QString("Файл %1: %2").arg(fileName(m_target), why));
    }
    [[noreturn]] void failAt(int field, const QString &why) const
    {
        throw Error(QString("Файл %1, строка %2, поле %3: %4")
                        .arg(fileName(m_target))
                        .arg(m_rows + 1)
                        .arg(m_fields[field].name, why));
    }
    [[noreturn]] void tooLong(int field, const QString &shown) const
    {
        const DbfField &fd = m_fields[field];
        failAt(field, QString("значение «%1» не помещается в поле %2(%3)")
                          .arg(shown, QString(QChar::fromLatin1(fd.type)))
                          .arg(fd.width));
    }

    // Writes the bytes as the field's stored text; they must fit its width. A million rows
    // pass through here: no allocation per value.
    void raw(int rec, int field, const char *bytes, qsizetype size)
    {
        const int width = m_fields[field].width;
        if (size > width)
            tooLong(field, m_decoder.decode(QByteArrayView(bytes, size)));
        if (size == 0) {
            m_buffer[0] = ' ';
            m_buffer[1] = '\0';
        } else {
            memcpy(m_buffer.data(), bytes, size_t(size));
            m_buffer[size] = '\0';
        }
        if (!DBFWriteAttributeDirectly(m_h, rec, field, m_buffer.data()))
            failAt(field, "не удаётся записать значение");
    }
    void raw(int rec, int field, const char *text) { raw(rec, field, text, qstrlen(text)); }
    void raw(int rec, int field, const QByteArray &bytes)
    {
        raw(rec, field, bytes.constData(), bytes.size());
    }
    // Text that is plain ASCII (codes, numbers, dates) is the same bytes in every code page.
    void text(int rec, int field, const QString &t)
    {
        const int width = m_fields[field].width;
        if (t.size() > width)
            tooLong(field, t);
        const qsizetype n = t.size();
        const QChar *c = t.constData();
        for (qsizetype i = 0; i < n; ++i) {
            if (c[i].unicode() >= 0x80) {
                const QByteArray bytes = m_encoder.encode(t);
                raw(rec, field, bytes);
                return;
            }
            m_ascii[i] = char(c[i].unicode());
        }
        raw(rec, field, m_ascii.data(), n);
    }

    static double number(const QVariant &v, bool *ok)
    {
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString t = v.toString().trimmed();
            double d = Settings::locale().toDouble(t, ok);
            if (!*ok)
                d = QLocale::c().toDouble(t, ok);
            return d;
        }
        case QMetaType::Bool:
            *ok = true;
            return v.toBool() ? 1 : 0;
        default:
            return v.toDouble(ok);
        }
    }

    void write(int rec, int field, const QVariant &v)
    {
        const DbfField &fd = m_fields[field];
        if (!v.isValid() || v.isNull()) {
            raw(rec, field, " "); // blank: the empty value of every dBase type
            return;
        }
        switch (fd.type) {
        case 'N':
        case 'F': {
            bool ok = false;
            const double d = number(v, &ok);
            if (!ok || !std::isfinite(d))
                failAt(field, QString("'%1' не является числом").arg(v.toString()));
            // Rounding to the column's decimals would hand over another number.
            const double scaled = d * std::pow(10.0, fd.decimals);
            if (std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::abs(scaled)))
                failAt(field, QString("число %1 не помещается в поле N(%2,%3): в нём больше "
                                      "знаков после запятой")
                                  .arg(generalNumberText(d))
                                  .arg(fd.width)
                                  .arg(fd.decimals));
            if (!DBFWriteDoubleAttribute(m_h, rec, field, d))
                failAt(field, QString("число %1 не помещается в поле N(%2,%3)")
                                  .arg(generalNumberText(d))
                                  .arg(fd.width)
                                  .arg(fd.decimals));
            return;
        }
        case 'L': {
            bool b = false;
            if (v.typeId() == QMetaType::Bool) {
                b = v.toBool();
            } else {
                const QString t = v.toString().trimmed();
                if (t.isEmpty()) {
                    raw(rec, field, " ");
                    return;
                }
                b = QString("TtYy1").contains(t[0]) || t.compare("true", Qt::CaseInsensitive) == 0;
            }
            raw(rec, field, b ? "T" : "F");
            return;
        }
        case 'D': {
            QDate date = v.typeId() == QMetaType::QDate ? v.toDate() : QDate();
            if (!date.isValid() && v.typeId() == QMetaType::QString) {
                const QString t = v.toString().trimmed();
                date = Settings::locale().toDate(t, QLocale::ShortFormat);
                if (!date.isValid())
                    date = QDate::fromString(t, Qt::ISODate);
            }
            raw(rec, field, date.isValid() ? date.toString("yyyyMMdd").toLatin1() : " ");
            return;
        }
        default: {
            QString t;
            if (v.typeId() == QMetaType::Bool)
                t = v.toBool() ? "T" : "F";
            else if (v.typeId() == QMetaType::QDate)
                t = shortDateText(v.toDate());
            else if (v.typeId() == QMetaType::Double)
                t = generalNumberText(v.toDouble());
            else if (v.typeId() == QMetaType::QString) {
                text(rec, field, *static_cast<const QString *>(v.constData()));
                return;
            } else
                t = v.toString();
            text(rec, field, t);
            return;
        }
        }
    }

    QString m_target;
    std::unique_ptr<OutputFile> m_out;
    QString m_real;
    QString m_tmp;
    QVector<DbfField> m_fields;
    QString m_modeFrom;
    DBFHandle m_h = nullptr;
    QStringEncoder m_encoder;
    mutable QStringDecoder m_decoder;
    int m_rows = 0;
    QByteArray m_buffer = QByteArray(256, '\0');
    QByteArray m_ascii = QByteArray(256, '\0');
};

// The template's columns, refused when this writer could not write them faithfully.
struct TemplateColumns
{
    QVector<DbfField> fields;
    quint8 ldid = 0;
};

TemplateColumns templateColumns(const QString &templatePath)
{
    if (!QFileInfo(templatePath).isFile())
        throw Error(QString("Не найден файл шаблона %1").arg(fileName(templatePath)));
    DbfFile tpl(templatePath);
    const quint8 version = tpl.version();
    if (version == 0x30 || version == 0x31 || version == 0x32)
        throw Error(QString("Файл %1: шаблон в формате Visual FoxPro (байт версии 0x%2): "
                            "программа пишет таблицы dBase III, и такой файл бухгалтерия не "
                            "прочла бы; нужен шаблон dBase III")
                        .arg(fileName(templatePath))
                        .arg(version, 2, 16, QChar('0')));
    for (const DbfField &fd : tpl.fields())
        if (!QByteArray("CNFLD").contains(fd.type))
            throw Error(
                QString("Файл %1: поле %2 типа %3 программа записать не может; нужен "
                        "шаблон dBase III с полями типов C, N, F, L, D")
                    .arg(fileName(templatePath), fd.name, QString(QChar::fromLatin1(fd.type))));
    return {tpl.fields(), tpl.languageDriver()};
}

} // namespace

QVector<int> DbfFile::writeTogether(const QVector<TableWrite> &tables)
{
    // Every template is checked before anything is written.
    QVector<TemplateColumns> columns;
    for (const TableWrite &t : tables)
        columns << templateColumns(t.templatePath);
    std::vector<std::unique_ptr<DbfWriter>> writers;
    for (int i = 0; i < tables.size(); ++i) {
        writers.push_back(std::make_unique<DbfWriter>(tables[i].target, columns[i].fields,
                                                      columns[i].ldid, tables[i].templatePath));
        DbfWriter &w = *writers.back();
        Row row;
        while (true) {
            row.clear();
            if (!tables[i].nextRow(row))
                break;
            w.add(row);
        }
        w.finish();
    }
    // All are complete: each is put in place, its previous contents kept under a second name
    // until every one is.
    struct Kept
    {
        QString real;
        QString old; // empty: there was no file, or it could not be kept
    };
    QVector<Kept> placed;
    // (Killed from here on, the next writer into the folder puts the rest in place.)
    QStringList temporaries;
    for (auto &w : writers)
        temporaries << w->temporary();
    const QString note = writers.size() > 1 ? OutputFile::notePlacing(temporaries) : QString();
    auto restore = [&] {
        OutputFile::placed(note);
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            if (!it->old.isEmpty())
                std::rename(QFile::encodeName(it->old).constData(),
                            QFile::encodeName(it->real).constData());
        }
    };
    for (auto &w : writers) {
        Kept kept{w->real(), {}};
        if (QFileInfo::exists(w->real())) {
            const QFileInfo info(w->real());
            for (int attempt = 0; attempt < 8 && kept.old.isEmpty(); ++attempt) {
                const QString old = info.absoluteDir().filePath(
                    OutputFile::temporaryPrefix(w->real()) +
                    QString::number(QRandomGenerator::global()->bounded(0x1000000), 36)
                        .rightJustified(6, '0') +
                    ".old");
                if (::link(QFile::encodeName(w->real()).constData(),
                           QFile::encodeName(old).constData()) == 0)
                    kept.old = old;
                else if (errno != EEXIST)
                    break;
            }
        }
        try {
            w->place();
        } catch (const Error &e) {
            if (!kept.old.isEmpty())
                QFile::remove(kept.old);
            restore();
            throw Error(QString("%1 Файлы оставлены как были.").arg(e.message()));
        }
        placed << kept;
    }
    OutputFile::placed(note);
    for (const Kept &k : placed)
        if (!k.old.isEmpty())
            QFile::remove(k.old);
    QVector<int> rows;
    for (auto &w : writers)
        rows << w->rows();
    return rows;
}

int DbfFile::writeLike(const QString &templatePath, const QString &target,
                       const std::function<bool(Row &)> &nextRow)
{
    return writeTogether({{templatePath, target, nextRow}}).first();
}

void DbfFile::create(const QString &target, const QVector<DbfField> &fields)
{
    DbfWriter w(target, fields, DbfAnsiCyrillic);
    w.finish();
    w.place();
}

QString findDbfFile(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    const bool hasExt = name.contains('.');
    const QString wanted = hasExt ? name : name + ".dbf";
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

} // namespace kadrix
