#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <QVector>

#include <cstdio>
#include <vector>

struct px_doc;

namespace kadrix {

// One table of the old program's database, a Paradox file, read through pxlib, record by
// record, without loading it whole.
//
// The file is opened read-only and never written. Before pxlib sees it, its header and the
// chain of its data blocks are checked against the file's size (pxlib itself trusts them and
// may loop or read past the end on a broken file): a file that is cut short, is no Paradox
// table, or whose blocks do not hold the records its header counts is refused with Error
// naming the file. A table protected by a password is read as any other (the format keeps
// its key in the header); acceptsPassword() says whether a password is the table's.
class ParadoxTable
{
public:
    // Field types as the format numbers them (pxfAlpha, pxfLong, ... of paradox.h).
    enum Type {
        Alpha = 0x01,
        Date = 0x02,
        Short = 0x03,
        Long = 0x04,
        Currency = 0x05,
        Number = 0x06,
        Logical = 0x09,
        Memo = 0x0C,
        Blob = 0x0D,
        FormattedMemo = 0x0E,
        Ole = 0x0F,
        Graphic = 0x10,
        Time = 0x14,
        Timestamp = 0x15,
        AutoInc = 0x16,
        Bcd = 0x17,
        Bytes = 0x18,
    };
    struct Field
    {
        QString name;
        int type = 0;
        int length = 0; // bytes in the record (characters of an alpha field)
    };

    explicit ParadoxTable(const QString &path);
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable &) = delete;
    ParadoxTable &operator=(const ParadoxTable &) = delete;

    const QString &path() const { return m_path; }
    const QVector<Field> &fields() const { return m_fields; }
    int recordCount() const { return m_records; }
    // The code page the header declares for its text (866, 1251, ...), and whether this
    // program decodes it.
    int codePage() const { return m_codePage; }
    bool decodesCodePage() const { return m_decoder.isValid(); }
    bool isProtected() const { return m_encryption != 0; }
    bool acceptsPassword(const QString &password) const;

    // Reads record n (0 .. recordCount()-1) into values, one per field: a null QVariant for
    // an empty value; qint64 for short, long and auto-increment fields; double for number,
    // money and BCD fields; bool for logical fields; QDate (invalid when the stored day is
    // no calendar day), QTime and QDateTime for dates, times and timestamps; QString for
    // alpha fields, decoded in the table's code page; the type's name (QString) for blobs
    // and bytes, which no field of this program holds. False when the record cannot be read.
    bool read(int n, std::vector<QVariant> &values);

    // The name of a field type, for messages ("alpha", "long", ...).
    static QString typeName(int type);

private:
    void open();
    void close();

    QString m_path;
    QString m_error; // pxlib's last message
    std::FILE *m_file = nullptr;
    px_doc *m_doc = nullptr;
    bool m_opened = false;
    QVector<Field> m_fields;
    int m_records = 0;
    int m_recordSize = 0;
    QByteArray m_record;
    int m_codePage = 0;
    unsigned long m_encryption = 0;
    QStringDecoder m_decoder;
};

} // namespace kadrix
