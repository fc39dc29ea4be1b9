#pragma once

// dBase files built byte by byte for the exchange tests, independently of the program's own
// reader and writer: a header (version 3, record count, lengths, language driver), the field
// descriptors, records flagged ' ' or '*' and the end-of-file mark.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QVector>

#include <utility>

namespace kadrix::test {

struct DbfColumn
{
    const char *name;
    char type;
    int width;
    int decimals = 0;
};

inline QByteArray dbfBytes(const QVector<DbfColumn> &columns, const QVector<QVector<QString>> &rows,
                           quint8 ldid = 0xC9, const QVector<bool> &deleted = {})
{
    QStringEncoder cp1251("windows-1251");
    int recordLength = 1;
    for (const DbfColumn &c : columns)
        recordLength += c.width;
    const int headerLength = 32 + 32 * int(columns.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = char(126);
    out[2] = 3;
    out[3] = 15;
    const quint32 n = quint32(rows.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((n >> (8 * i)) & 0xFF);
    out[8] = char(headerLength & 0xFF);
    out[9] = char(headerLength >> 8);
    out[10] = char(recordLength & 0xFF);
    out[11] = char(recordLength >> 8);
    out[29] = char(ldid);
    for (const DbfColumn &c : columns) {
        QByteArray d(32, '\0');
        const QByteArray name(c.name);
        d.replace(0, name.size(), name);
        d[11] = c.type;
        d[16] = char(c.width);
        d[17] = char(c.decimals);
        out += d;
    }
    out += char(0x0D);
    for (int r = 0; r < rows.size(); ++r) {
        out += deleted.value(r) ? '*' : ' ';
        for (int i = 0; i < columns.size(); ++i) {
            QByteArray v = cp1251.encode(rows[r].value(i));
            v = v.left(columns[i].width);
            // Numbers are right-aligned, everything else left-aligned.
            if (columns[i].type == 'N')
                out += QByteArray(columns[i].width - v.size(), ' ') + v;
            else
                out += v + QByteArray(columns[i].width - v.size(), ' ');
        }
    }
    out += char(0x1A);
    return out;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The delivery columns of the accounting side: numbers for kol and cena.
inline QVector<DbfColumn> deliveryColumns()
{
    return {{"KOD", 'C', 10},
            {"NAME", 'C', 50},
            {"EDIZM", 'C', 10},
            {"KOL", 'N', 10},
            {"CENA", 'N', 12, 2}};
}

} // namespace kadrix::test
