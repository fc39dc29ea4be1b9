#pragma once

// The old program's tables for the tests of the move from them, written with pxlib's own
// writer: a small shop whose every table of the data model is a Paradox file, each value of a
// row given as a Qt value and each field with the Paradox type it is stored as.
//
//   test::ParadoxShop shop;               // the fixture shop (see its rows below)
//   shop.table("klient").codePage = 866;  // change what the test is about
//   shop.write(dir);                      // one .DB file per table
//
// Every table's fields follow the data model (integers as long, numbers as number, alpha of
// the model's width, ...); a test may change a field's type or width, drop a table or a
// field, protect a table with a password, add a table the program does not know.

#include "core/store/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringEncoder>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <paradox.h>
}

namespace kadrix::test {

struct ParadoxField
{
    QString name;
    int type;   // pxfLong, pxfAlpha, ...
    int length; // bytes
};

struct ParadoxFile
{
    QString fileName; // as written in the folder ("klient.DB")
    QVector<ParadoxField> fields;
    QList<QVariantList> rows; // one value per field; a null QVariant writes an empty value
    int codePage = 1251;
    QString password; // protects the table when set

    int field(const QString &name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw std::logic_error("no field " + name.toStdString());
    }
    void set(int row, const QString &name, const QVariant &value)
    {
        rows[row][field(name)] = value;
    }
};

// Writes a table row by row, as pxlib writes them (for tables too large to hold).
class ParadoxWriter
{
public:
    // blockKb: the size of the file's blocks; a table of more than about 60 000 blocks needs
    // larger ones.
    ParadoxWriter(const QString &path, const QVector<ParadoxField> &fields, int codePage = 1251,
                  const QString &password = {}, int blockKb = 0)
        : m_fields(fields), m_encode(codePage == 866 ? "IBM866" : "windows-1251")
    {
        m_doc = PX_new();
        auto *f = static_cast<pxfield_t *>(
            m_doc->malloc(m_doc, sizeof(pxfield_t) * size_t(fields.size()), "fields"));
        for (int i = 0; i < fields.size(); ++i) {
            f[i].px_fname = PX_strdup(m_doc, fields[i].name.toLatin1().constData());
            f[i].px_ftype = char(fields[i].type);
            f[i].px_flen = fields[i].length;
            f[i].px_fdc = 0;
        }
        if (PX_create_file(m_doc, f, int(fields.size()), QFile::encodeName(path).constData(),
                           pxfFileTypNonIndexDB) < 0)
            throw std::runtime_error("cannot create " + path.toStdString());
        m_doc->px_head->px_doscodepage = codePage;
        if (blockKb > 0)
            m_doc->px_head->px_maxtablesize = blockKb;
        if (!password.isEmpty())
            PX_set_parameter(m_doc, "password", password.toLatin1().constData());
        m_record.resize(PX_get_recordsize(m_doc));
    }
    ~ParadoxWriter()
    {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    ParadoxWriter(const ParadoxWriter &) = delete;
    ParadoxWriter &operator=(const ParadoxWriter &) = delete;

    void put(const QVariantList &row)
    {
        m_record.fill('\0');
        char *at = m_record.data();
        for (int i = 0; i < m_fields.size(); ++i) {
            const ParadoxField &f = m_fields[i];
            const QVariant &v = row.value(i);
            if (!v.isNull()) {
                switch (f.type) {
                case pxfAlpha: {
                    QByteArray bytes = m_encode.encode(v.toString());
                    bytes.append('\0');
                    PX_put_data_alpha(m_doc, at, f.length, bytes.data());
                    break;
                }
                case pxfShort:
                    PX_put_data_short(m_doc, at, f.length, short(v.toInt()));
                    break;
                case pxfLong:
                case pxfAutoInc:
                    PX_put_data_long(m_doc, at, f.length, v.toInt());
                    break;
                case pxfNumber:
                case pxfCurrency:
                    PX_put_data_double(m_doc, at, f.length, v.toDouble());
                    break;
                case pxfLogical:
                    PX_put_data_byte(m_doc, at, f.length, v.toBool() ? 1 : 0);
                    break;
                case pxfDate:
                    PX_put_data_long(m_doc, at, f.length, int(v.toDate().toJulianDay() - 1721425));
                    break;
                case pxfTime:
                    PX_put_data_long(m_doc, at, f.length, v.toTime().msecsSinceStartOfDay());
                    break;
                case pxfTimestamp: {
                    const QDateTime dt = v.toDateTime();
                    PX_put_data_double(m_doc, at, f.length,
                                       double(dt.date().toJulianDay() - 1721425) * 86'400'000.0 +
                                           dt.time().msecsSinceStartOfDay());
                    break;
                }
                default:
                    throw std::logic_error("type not written by the fixture");
                }
            }
            at += f.length;
        }
        PX_put_record(m_doc, m_record.data());
    }

private:
    QVector<ParadoxField> m_fields;
    QStringEncoder m_encode;
    pxdoc_t *m_doc = nullptr;
    QByteArray m_record;
};

inline void writeParadox(const QString &path, const ParadoxFile &t)
{
    ParadoxWriter w(path, t.fields, t.codePage, t.password);
    for (const QVariantList &row : t.rows)
        w.put(row);
}

// The Paradox field of a field of the data model.
inline ParadoxField paradoxField(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Integer:
        return {f.name, pxfLong, 4};
    case FieldType::Number:
        return {f.name, pxfNumber, 8};
    case FieldType::Alpha:
        return {f.name, pxfAlpha, f.size};
    case FieldType::Logical:
        return {f.name, pxfLogical, 1};
    case FieldType::Date:
        return {f.name, pxfDate, 4};
    case FieldType::Time:
        return {f.name, pxfTime, 4};
    }
    return {};
}

// The fixture shop: every table of the data model, a few rows each, consistent as the
// program keeps a shop (every sale with its movement, every card's value its stock times its
// price, every order's client there). Figures worth checking: see the rows.
class ParadoxShop
{
public:
    ParadoxShop()
    {
        for (const TableDef &t : Schema::tables()) {
            if (t.name.startsWith("journal"))
                continue;
            ParadoxFile f;
            f.fileName = t.fileName;
            for (const FieldDef &d : t.fields)
                f.fields << paradoxField(d);
            m_tables.insert(t.name, f);
            m_order << t.name;
        }
        // The old table has no description column beside its values.
        table("genguide").fields.removeLast();
        // Fields stored in the other types the old tables use for the model's types.
        retype("klient", "Kolfilm", pxfShort, 2);
        retype("klient", "Predopl", pxfCurrency, 8);
        retype("hissklad", "Ko", pxfAutoInc, 4);
        table("klient").codePage = 866;
        table("sklad").codePage = 866;

        rows("users",
             {{1, "boss", "old-hash", "A", 1, "Начальник Смены", true, QDate(2026, 3, 1)},
              {2, "Кассир", "old-hash2", "U", 1, "Петрова Анна", true, QDate(2026, 3, 2)}});
        rows("genauto", {{25}}); // behind the highest operation number (30)
        rows("klient",
             {{1, "Иванов Пётр", QDate(2025, 1, 10), true, 3, 120, "+380 44 1234567", 1, 10.5, "S"},
              {2, "Ёлкина Мария", QDate(2025, 2, 11), false, 1, 30, {}, 0, {}, "S"},
              {3, "Smith, \"Joe\"", QDate(2025, 3, 12), {}, 0, 0, "", 0, 0.0, "S"}});
        // Orders 10 (paid the same day), 11 (unpaid), 12 (cashless).
        rows("hisfoto",
             {{1,   2, 1,  45.5, false, false, true, QDate(2026, 3, 10), QTime(10, 15, 30), 10,   3,
               5.0, 0, 36, 36,   0,     0,     0,    QDate(2026, 3, 10), QTime(17, 0, 0),   false},
              {2,
               1,
               1,
               12.345678,
               false,
               false,
               false,
               QDate(2026, 3, 10),
               QTime(11, 0, 0),
               11,
               3,
               0.0,
               4,
               24,
               20,
               0,
               0,
               0,
               {},
               {},
               false},
              {1,   1, 1,  30.0, false, true, true, QDate(2026, 3, 11), QTime(9, 30, 0), 12,   3,
               0.0, 0, 10, 0,    10,    0,    0,    QDate(2026, 3, 11), QTime(9, 31, 0), false}});
        // Sales 20 and 21, each with its movement; receipt waybill 30 of two lines.
        rows("prosklad", {{1,
                           "ALB-1",
                           20,
                           false,
                           true,
                           QDate(2026, 3, 10),
                           QTime(12, 0, 0),
                           25.0,
                           2,
                           50.0,
                           false,
                           1,
                           0.0,
                           QDate(2026, 3, 10),
                           QTime(12, 0, 0),
                           false,
                           {},
                           false},
                          {3,
                           "1/FILM",
                           21,
                           false,
                           true,
                           QDate(2026, 3, 11),
                           QTime(13, 0, 0),
                           8.5,
                           1,
                           8.5,
                           false,
                           1,
                           0.0,
                           QDate(2026, 3, 11),
                           QTime(13, 0, 0),
                           false,
                           {},
                           false}});
        rows("sklad",
             {{"ALB-1", "Альбом 10х15", "шт", 8, 15.0, 25.0, QDate(2026, 1, 5), 200.0},
              {"1/FILM", "Плёнка Кодак", "шт", 19, 5.0, 8.5, QDate(2026, 1, 5), 161.5},
              {"0/PASP", "Бумага для паспорта", "лист", 100, 1.0, 2.0, QDate(2026, 1, 5), 200.0}});
        rows("hissklad", {{30, "ALB-1", 1, 10, 25.0, QDate(2026, 3, 1), QTime(9, 0, 0), 1, 1},
                          {30, "1/FILM", 1, 20, 8.5, QDate(2026, 3, 1), QTime(9, 0, 0), 1, 1},
                          {20, "ALB-1", 3, 2, 25.0, QDate(2026, 3, 10), QTime(12, 0, 0), 2, 1},
                          {21, "1/FILM", 3, 1, 8.5, QDate(2026, 3, 11), QTime(13, 0, 0), 2, 1}});
        rows("insklad",
             {{1, "ALB-1", {}, 1, {}, 0, 25.0, QDate(2026, 3, 12), QTime(8, 0, 0), 1, 1}});
        rows("nakladna",
             {{30, "П-17", "Четыреста двадцать руб. 00 коп.", "P", "Склад", QDate(2026, 3, 1)}});
        rows("naklvozv", {});
        rows("account", {{10, "С-5", "Сорок пять руб. 50 коп."}});
        rows("bankrek", {{"ФОП Фотоцентр", "ул. Светлая, 1", "123-45-67", "2600123456", "Банк",
                          "300001", "12345678"}});
        rows("bonus", {{1, "Без скидки", 0.0}, {2, "Скидка 5 %", 0.05}});
        rows("ttfoto", {{3, "Стандартный", 2.5, 3.0, 6.0, 9.0, 5.0, 10.0}});
        rows("typekl", {{"S", "Стандартный", 3, 1}});
        rows("filials", {{1, "Фотоцентр"}, {2, "Пункт на рынке"}});
        rows("counter", {{1250, 37}});
        rows("genguide", {{"0/PASP"}, {"50"}});
        rows("present", {{"ALB-1", 30, 99, 1}});
        rows("podarok", {});
        rows("freeware", {{QDate(2026, 2, 1), 1, 1000, "no_present"}});
        rows("brak", {{QDate(2026, 3, 10), 1, 2, 0, 0, 1}});
        rows("rasxkass", {{QDate(2026, 3, 10), 15.75, "Хозтовары", "Начальник Смены"}});
        rows("input", {});
    }

    ParadoxFile &table(const QString &name) { return m_tables[name]; }
    void remove(const QString &name) { m_order.removeAll(name); }
    // Another file in the folder, as the old program's folder holds tables of its own.
    void add(const QString &name, const ParadoxFile &file)
    {
        m_tables.insert(name, file);
        m_order << name;
    }
    void retype(const QString &table, const QString &field, int type, int length)
    {
        ParadoxFile &t = m_tables[table];
        t.fields[t.field(field)].type = type;
        t.fields[t.field(field)].length = length;
    }

    void write(const QString &folder) const
    {
        QDir().mkpath(folder);
        for (const QString &name : m_order)
            writeParadox(QDir(folder).filePath(m_tables[name].fileName), m_tables[name]);
    }

private:
    void rows(const QString &name, const QList<QVariantList> &values)
    {
        m_tables[name].rows = values;
    }

    QHash<QString, ParadoxFile> m_tables;
    QStringList m_order;
};

} // namespace kadrix::test
