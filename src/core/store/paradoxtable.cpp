/*
 * Opens one Paradox table through pxlib and turns its records into QVariant values. The
 * constructor does all checking: it lets pxlib parse the header, then walks the block chain with
 * its own reads, and only afterwards sets the record count and sizes that read() relies on. After
 * that, read() fetches one raw record into a shared buffer and cuts it into fields by their
 * lengths. The pxlib document and the C stream stay open for the object's life and are released
 * together in close().
 */
#include "paradoxtable.h"

#include "core/error.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTime>

#include <cmath>
#include <cstring>

extern "C" {
#include <paradox.h>

// Exported by pxlib beside its public header: the key a password gives (the header keeps the
// table's), and the decryption of one data block (numbered from 1).
long px_passwd_checksum(const char *password);
void px_decrypt_db_block(unsigned char *src, unsigned char *dest, unsigned long encryption,
                         unsigned long blocksize, unsigned long blockno);
}

namespace kadrix {

namespace {

// Days from 1 January of year 1 (the format's day 1) to the Julian day numbers pxlib counts in.
constexpr long SdnOffset = 1721425;

// pxlib reports through this; the last error is kept for the message of a refused file.
void keepError(pxdoc_t *, int level, const char *message, void *data)
{
    // Warnings are dropped so that they can't replace the message of a real error.
    if (level == PX_Warning || !data)
        return;
    *static_cast<QString *>(data) = QString::fromLocal8Bit(message);
}

// An empty name means the page has no decoder here: m_decoder then stays invalid and read() falls
// back to Latin-1.
QString decoderName(int codePage)
{
    switch (codePage) {
    case 866:
        return "IBM866";
    case 1251:
        return "windows-1251";
    case 1252:
        return "windows-1252";
    case 437:
        return "IBM437";
    default:
        return {};
    }
}

// Puts a little-endian number together byte by byte, so neither the host's byte order nor the
// alignment of p matters. Bytes 34 12 give 0x1234.
quint16 u16(const unsigned char *p)
{
    return quint16(p[0] | (p[1] << 8));
}

// The signed reading matters for a block's fill field, where a negative value means that the block
// holds no record.
qint16 s16(const unsigned char *p)
{
    return qint16(u16(p));
}

} // namespace

// A destructor does not run for an object whose constructor threw, so whatever open() had acquired
// by then is released here before the error goes on.
ParadoxTable::ParadoxTable(const QString &path) : m_path(path)
{
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

// The order is: stream, pxlib document, header sizes, field lengths, file length, block chain,
// record count. Each check uses values that the earlier ones have bounded, so they can't be
// reordered freely.
void ParadoxTable::open()
{
    const QString &path = m_path;
    const QString name = QFileInfo(path).fileName();
    const auto refuse = [&](const QString &why) {
        throw Error(
            QString("Таблица %1 повреждена или не является таблицей Paradox: %2").arg(name, why));
    };
    m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!m_file)
        throw Error(QString("Не удалось открыть таблицу %1 для чтения.").arg(path));
    const qint64 size = QFileInfo(path).size();
    if (size < 0x78)
        refuse(QString("файл короче заголовка (%1 байт)").arg(size));

    // pxlib is given the address of m_error, and keepError writes there. The address stays good
    // because the class can't be copied.
    QString &lastError = m_error;
    m_doc = PX_new3(keepError, nullptr, nullptr, nullptr, &m_error);
    if (!m_doc)
        throw Error("Не хватает памяти для чтения таблицы " + name);
    if (PX_open_fp(m_doc, m_file) < 0)
        refuse(lastError.isEmpty() ? QString("заголовок не читается") : lastError);
    // Set only once pxlib has accepted the file, since close() calls PX_close only for a document
    // that was really opened.
    m_opened = true;
    const pxhead_t *head = m_doc->px_head;
    if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
        refuse(QString("это не файл данных (тип %1)").arg(int(head->px_filetype)));

    // The header and the block chain against the file, before pxlib reads a record: it
    // follows them without looking where the file ends.
    const qint64 blockSize = qint64(head->px_maxtablesize) * 1024;
    const int recordSize = head->px_recordsize;
    // The 6 bytes are the header at the start of each block, so a record must fit in what is left.
    // A positive record size is also needed for the division by it in the chain walk.
    if (blockSize <= 6 || recordSize <= 0 || recordSize > blockSize - 6 ||
        head->px_headersize < 0x78 || head->px_numfields <= 0 || head->px_numrecords < 0)
        refuse("заголовок содержит недопустимые размеры");
    int fieldBytes = 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t &f = head->px_fields[i];
        if (f.px_flen <= 0)
            refuse(QString("поле %1 без длины").arg(i + 1));
        fieldBytes += f.px_flen;
        m_fields.push_back({QString::fromLatin1(f.px_fname), int(f.px_ftype), f.px_flen});
    }
    // read() steps through the record buffer by field lengths, so this equality is what keeps its
    // pointer inside the buffer.
    if (fieldBytes != recordSize)
        refuse(QString("длина записи %1 не равна сумме длин полей %2")
                   .arg(recordSize)
                   .arg(fieldBytes));
    const qint64 blocks = head->px_fileblocks;
    // With a 2048-byte header and 3 blocks of 4096 bytes, the file must have at least 14336 bytes.
    // Extra bytes at the end are accepted.
    if (qint64(head->px_headersize) + blocks * blockSize > size)
        refuse(QString("файл короче своих блоков: %1 байт, нужно %2")
                   .arg(size)
                   .arg(qint64(head->px_headersize) + blocks * blockSize));
    m_encryption = head->px_encryption;
    qint64 counted = 0;
    if (head->px_numrecords > 0 || head->px_firstblock != 0) {
        QByteArray raw(int(blockSize), '\0'), plain(int(blockSize), '\0');
        QSet<unsigned> seen;
        for (unsigned block = head->px_firstblock; block != 0;) {
            // Block numbers run from 1 to the header's count. Refusing one already seen ends a
            // chain that loops back on itself, so the walk takes at most as many steps as there
            // are blocks.
            if (block > blocks || seen.contains(block))
                refuse(QString("цепочка блоков нарушена у блока %1").arg(block));
            seen.insert(block);
            // Block 1 starts right after the header. With a 2048-byte header and 4096-byte blocks,
            // block 3 starts at 2048 + 2 * 4096 = 10240.
            const long at = long(head->px_headersize + (block - 1) * blockSize);
            if (std::fseek(m_file, at, SEEK_SET) != 0 ||
                std::fread(raw.data(), 1, size_t(blockSize), m_file) != size_t(blockSize))
                refuse(QString("блок %1 не читается").arg(block));
            auto *data = reinterpret_cast<unsigned char *>(raw.data());
            if (m_encryption) {
                // Decryption depends on the block's number as well as the key. The links and fill
                // lengths of a protected table make sense only in the decrypted copy.
                px_decrypt_db_block(data, reinterpret_cast<unsigned char *>(plain.data()),
                                    m_encryption, (unsigned long)blockSize, block);
                data = reinterpret_cast<unsigned char *>(plain.data());
            }
            // This is the offset of the block's last record, not the number of bytes in use. With
            // 100-byte records, 0 means one record and 200 means three, hence the + 1 below; the
            // last record must still end inside the block.
            const int used = s16(data + 4);
            if (used >= 0) {
                if (used % recordSize != 0 || used + recordSize > blockSize - 6)
                    refuse(QString("блок %1 заполнен на недопустимую длину").arg(block));
                counted += used / recordSize + 1;
            }
            // The first two bytes name the next block, and 0 ends the chain. They are taken from
            // the decrypted copy when there is one.
            block = u16(data);
        }
        // pxlib shares this stream, so it is put back at the start after the reads above have
        // moved it.
        std::fseek(m_file, 0, SEEK_SET);
    }
    // An empty table with no first block skips the walk and passes with 0 on both sides.
    if (counted != head->px_numrecords)
        refuse(
            QString("в заголовке %1 записей, в блоках %2").arg(head->px_numrecords).arg(counted));
    m_records = head->px_numrecords;
    m_recordSize = recordSize;
    m_codePage = head->px_doscodepage;
    const QString decoder = decoderName(m_codePage);
    // The decoder can stay invalid even for a named page if Qt has no converter for it;
    // decodesCodePage() tells the caller.
    if (!decoder.isEmpty())
        m_decoder = QStringDecoder(decoder.toLatin1().constData());
}

ParadoxTable::~ParadoxTable()
{
    close();
}

// The document goes before the stream it reads from. Clearing both pointers makes a second call do
// nothing.
void ParadoxTable::close()
{
    if (m_doc) {
        if (m_opened)
            PX_close(m_doc);
        PX_delete(m_doc);
        m_doc = nullptr;
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// Compares keys, not passwords: the table keeps only the key, so the given password is turned into
// one by the same checksum. An unprotected table accepts anything.
bool ParadoxTable::acceptsPassword(const QString &password) const
{
    if (!m_encryption)
        return true;
    const QByteArray bytes = password.toLatin1();
    return (unsigned long)(px_passwd_checksum(bytes.constData())) == m_encryption;
}

// A false result leaves values empty when the index is out of range or the record can't be
// fetched. When only a field fails to convert, the rest are still read and values has its full
// length.
bool ParadoxTable::read(int n, std::vector<QVariant> &values)
{
    values.clear();
    if (n < 0 || n >= m_records)
        return false;
    m_record.resize(m_recordSize);
    if (!PX_get_record(m_doc, n, m_record.data()))
        return false;
    const int count = int(m_fields.size());
    values.reserve(size_t(count));
    char *at = m_record.data();
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const Field &f = m_fields[i];
        char *data = at;
        // Moved on before the empty check, because its continue would otherwise leave the next
        // field reading this one's bytes.
        at += f.length;
        // The format stores an empty value as zero bytes (a zero as anything else).
        bool empty = true;
        // Tested on the raw bytes, before conversion. A short holding 0 is stored as 80 00, so it
        // isn't mistaken for an empty value.
        for (int k = 0; k < f.length && empty; ++k)
            empty = data[k] == 0;
        if (empty) {
            values.emplace_back();
            continue;
        }
        switch (f.type) {
        case Short: {
            short v = 0;
            // The call stands before "&& ok" so that an earlier failure doesn't skip this
            // conversion, while the failure itself is kept.
            ok = PX_get_data_short(m_doc, data, f.length, &v) >= 0 && ok;
            values.emplace_back(qint64(v));
            break;
        }
        case Long:
        case AutoInc:
        case Date:
        case Time: {
            long v = 0;
            ok = PX_get_data_long(m_doc, data, f.length, &v) >= 0 && ok;
            // Day 1 becomes Julian day 1721426, which is 1 January of year 1. A time outside one
            // day's milliseconds becomes an invalid QTime instead of wrapping round.
            if (f.type == Date)
                values.emplace_back(QDate::fromJulianDay(qint64(v) + SdnOffset));
            else if (f.type == Time)
                values.emplace_back(
                    v >= 0 && v < 86'400'000 ? QTime::fromMSecsSinceStartOfDay(int(v)) : QTime());
            else
                values.emplace_back(qint64(v));
            break;
        }
        case Number:
        case Currency: {
            double v = 0;
            ok = PX_get_data_double(m_doc, data, f.length, &v) >= 0 && ok;
            values.emplace_back(v);
            break;
        }
        case Timestamp: {
            // Milliseconds since the format's day 1.
            double ms = 0;
            ok = PX_get_data_double(m_doc, data, f.length, &ms) >= 0 && ok;
            // 129,600,000 ms gives day 1 and a rest of 43,200,000, which is noon. Rounding down
            // keeps the rest from going negative for values below zero, and the range check below
            // catches what rounding may still leave outside the day.
            const qint64 day = qint64(std::floor(ms / 86'400'000.0));
            const qint64 rest = qint64(ms) - day * 86'400'000;
            values.emplace_back(QDateTime(QDate::fromJulianDay(day + SdnOffset),
                                          rest >= 0 && rest < 86'400'000
                                              ? QTime::fromMSecsSinceStartOfDay(int(rest))
                                              : QTime()));
            break;
        }
        case Logical: {
            char v = 0;
            ok = PX_get_data_byte(m_doc, data, f.length, &v) >= 0 && ok;
            values.emplace_back(v != 0);
            break;
        }
        case Alpha: {
            char *text = nullptr;
            ok = PX_get_data_alpha(m_doc, data, f.length, &text) >= 0 && ok;
            // The text ends at the first zero byte or at the field's length, whichever comes
            // first: "ABC" in a 10-byte field gives three bytes, without the padding.
            const QByteArray bytes(text ? text : "",
                                   text ? int(strnlen(text, size_t(f.length))) : 0);
            // The buffer was allocated by pxlib, so it goes back through the document's own free
            // function.
            if (text)
                m_doc->free(m_doc, text);
            // One decoder serves every value. The pages it is made for use one byte per character,
            // so nothing carries over from one value to the next.
            values.emplace_back(m_decoder.isValid() ? m_decoder.decode(bytes)
                                                    : QString::fromLatin1(bytes));
            break;
        }
        case Bcd: {
            char *text = nullptr;
            ok = PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char *>(data), f.length, &text) >=
                     0 &&
                 ok;
            bool parsed = false;
            const double d = text ? QString::fromLatin1(text).toDouble(&parsed) : 0;
            if (text)
                m_doc->free(m_doc, text);
            // Text that doesn't parse as a number yields the type's name, so the caller gets a
            // QString where it expects a double and can tell the two apart.
            values.emplace_back(parsed ? QVariant(d) : QVariant(typeName(f.type)));
            break;
        }
        default:
            // The field's content is not read; the name stands in its place, so values keeps one
            // entry per field.
            values.emplace_back(typeName(f.type));
            break;
        }
    }
    return ok;
}

QString ParadoxTable::typeName(int type)
{
    switch (type) {
    case Alpha:
        return "alpha";
    case Date:
        return "date";
    case Short:
        return "short";
    case Long:
        return "long";
    case Currency:
        return "money";
    case Number:
        return "number";
    case Logical:
        return "logical";
    case Memo:
    case FormattedMemo:
        return "memo";
    case Blob:
        return "blob";
    case Ole:
        return "OLE";
    case Graphic:
        return "graphic";
    case Time:
        return "time";
    case Timestamp:
        return "timestamp";
    case AutoInc:
        return "autoincrement";
    case Bcd:
        return "BCD";
    case Bytes:
        return "bytes";
    default:
        return QString("type %1").arg(type);
    }
}

} // namespace kadrix
