#include "exchange.h"

#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/dbf/dbffile.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/store/schema.h"
#include "core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace kadrix {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The text of a value as the export and import hand it over: whole numbers as digits,
// numbers in the shortest general form with the locale's separator (as generalNumberText
// writes them, without going through the locale for every one of a million values).
QString numberText(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QString::number(v.toLongLong());
    const double d = v.toDouble();
    if (d == double(qint64(d)) && qAbs(d) < 1e15)
        return QString::number(qint64(d));
    static const QString point = Settings::locale().decimalPoint();
    QString t = QString::number(d, 'g', 15);
    if (point != QLatin1String("."))
        t.replace(QLatin1Char('.'), point);
    return t;
}

// Reads a query's rows one by one without keeping them: the export of a year of a large shop
// streams through memory.
class Rows
{
public:
    Rows(const QStringList &sql, const QDate &from, const QDate &to) : m_q(Database::connection())
    {
        m_q.setForwardOnly(true);
        QString text = sql.join('\n');
        // The dates are bound in the store's form, as every comparison of dates is made.
        text.replace(":d1", "?").replace(":d2", "?");
        if (!m_q.prepare(text))
            throw Error(QString("Ошибка SQL: %1").arg(m_q.lastError().text()));
        m_q.addBindValue(from.toString(Qt::ISODate));
        m_q.addBindValue(to.toString(Qt::ISODate));
        if (!m_q.exec())
            throw Error(QString("Ошибка базы данных: %1").arg(m_q.lastError().text()));
    }
    bool next() { return m_q.next(); }
    QVariant raw(int i) const { return m_q.value(i); }
    bool isNull(int i) const { return m_q.value(i).isNull(); }
    QString text(int i) const { return m_q.value(i).toString(); }
    bool flag(int i) const { return m_q.value(i).toInt() != 0; }
    QVariant flagOrNull(int i) const { return isNull(i) ? QVariant() : QVariant(flag(i)); }
    QDate date(int i) const { return QDate::fromString(m_q.value(i).toString(), Qt::ISODate); }
    // A year holds a few hundred days: each is written in the locale's form once.
    QString dateText(int i) const
    {
        const QString stored = m_q.value(i).toString();
        auto it = m_dates.constFind(stored);
        if (it == m_dates.constEnd())
            it = m_dates.insert(stored, shortDateText(QDate::fromString(stored, Qt::ISODate)));
        return *it;
    }
    // A value turned into text as a number: an empty one cannot be.
    QString number(int i, const char *column, const QString &file, int row) const
    {
        if (isNull(i))
            throw Error(QString("Файл %1, строка %2: поле %3 пусто, а передаётся как число")
                            .arg(file)
                            .arg(row)
                            .arg(QLatin1String(column)));
        return numberText(m_q.value(i));
    }

private:
    QSqlQuery m_q;
    mutable QHash<QString, QString> m_dates;
};

const QString PaymentDateEmpty = "00.00.00";

// The columns the export fills, by position, as the empty templates name them.
const QStringList GoodsColumns = {"kart",    "koper",  "kol",     "cena",   "data",    "kfil",
                                  "kodkl",   "klname", "beznal",  "oplata", "podarok", "summa",
                                  "procent", "avans",  "dataopl", "realis"};
const QStringList PhotoColumns = {"kodkl",  "klname", "kodtarif", "kolfilm", "procent",
                                  "avans",  "cena",   "free",     "beznal",  "realis",
                                  "oplata", "data",   "f9x13",    "f10x15",  "f13x18",
                                  "f15x22", "pasp",   "kolkadr",  "dataopl", "tip"};

} // namespace

QString DeliveryFile()
{
    const QString folder = Settings::zefodbase();
    const QString path = findDbfFile(folder, "input1C");
    if (path.isEmpty())
        throw Error(QString("Файл input1C.DBF не найден в папке %1")
                        .arg(native(folder.isEmpty() ? QStringLiteral("(не задана)") : folder)));
    return path;
}

namespace {

// A delivery value read as a number: the column's number, or its text in the locale's
// notation (or the C one). Empty: ok false.
double deliveryNumber(const QVariant &v, const QLocale &locale, bool *ok)
{
    *ok = true;
    switch (v.typeId()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        double d = locale.toDouble(t, ok);
        if (!*ok)
            d = QLocale::c().toDouble(t, ok);
        return d;
    }
    default:
        *ok = false;
        return 0;
    }
}

// The value as the message quotes it: as the file holds it.
QString quoted(const QVariant &v, const QLocale &locale)
{
    if (v.typeId() == QMetaType::Double) {
        QLocale l = locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

// The declared code page is kept; a Latin one whose letters are mostly accented Latin-1 ones
// is most likely Cyrillic text under the wrong mark.
bool cyrillicMark(quint8 ldid)
{
    return ldid == 0 || ldid == DbfAnsiCyrillic || ldid == DbfDosCyrillic || ldid == 0x26;
}

} // namespace

ImportResult ImportDelivery(const QString &dbfPath, const ImportContext &context)
{
    const DbfFile file(dbfPath);
    const QString name = native(dbfPath);
    const char *columns[] = {"kod", "name", "edizm", "kol", "cena"};
    int index[5];
    for (int i = 0; i < 5; ++i) {
        index[i] = file.fieldIndex(QLatin1String(columns[i]));
        if (index[i] < 0)
            throw Error(QString("Файл %1: нет поля %2").arg(name, QLatin1String(columns[i])));
    }
    // Read once: the settings file is not asked again for each of a hundred thousand lines.
    const QLocale locale = Settings::locale();

    ImportResult result;
    Transaction t;
    // The import replaces the session's lines and those waiting for its operator.
    const QVariantList owners = {context.session, StagedFor(context.userId)};
    Database::exec("DELETE FROM input WHERE Sessionid IN (?, ?)", owners);
    Database::exec("DELETE FROM insklad WHERE Sessionid IN (?, ?)", owners);
    BulkInsert buffer("input", {"Kod", "Name", "Edizm", "Kol", "Cena", "Sessionid"});
    const int rows = file.rowCount();
    qint64 latin1Letters = 0, letters = 0;
    for (int r = 0; r < rows; ++r) {
        auto rowError = [&](const QString &what) {
            return Error(QString("Файл %1, строка %2: %3").arg(name).arg(r + 1).arg(what));
        };
        const QString kod = file.text(r, index[0]);
        if (kod.size() > 10)
            throw rowError(QString("код товара '%1' длиннее 10 знаков: в карточке товара он "
                                   "был бы обрезан и мог бы совпасть с кодом другого товара")
                               .arg(kod));
        QString tovar = file.text(r, index[1]);
        QString edizm = file.text(r, index[2]);
        for (const QString &text : {tovar, edizm})
            for (const QChar c : text)
                if (c.isLetter()) {
                    ++letters;
                    latin1Letters += c.unicode() >= 0xC0 && c.unicode() <= 0xFF;
                }
        if (tovar.size() > 50) {
            result.notes << QString("Строка %1: название «%2» сокращено до 50 знаков: «%3»")
                                .arg(r + 1)
                                .arg(tovar, tovar.left(50));
            tovar.truncate(50);
        }
        if (edizm.size() > 10) {
            result.notes << QString("Строка %1: единица измерения «%2» сокращена до 10 знаков: "
                                    "«%3»")
                                .arg(r + 1)
                                .arg(edizm, edizm.left(10));
            edizm.truncate(10);
        }
        const QVariant kolValue = file.value(r, index[3]);
        const QVariant cenaValue = file.value(r, index[4]);
        bool ok = false;
        const double kol = deliveryNumber(kolValue, locale, &ok);
        if (!ok || !std::isfinite(kol) || kol != std::floor(kol))
            throw rowError(
                QString("количество '%1' не является целым числом").arg(quoted(kolValue, locale)));
        if (kol < 0 || kol > MaxImportKol)
            throw rowError(QString("количество %1 вне допустимого (от 0 до %2)")
                               .arg(quoted(kolValue, locale))
                               .arg(MaxImportKol));
        const double cena = deliveryNumber(cenaValue, locale, &ok);
        if (!ok)
            throw rowError(QString("цена '%1' не является числом").arg(quoted(cenaValue, locale)));
        if (!std::isfinite(cena) || cena < 0 || cena > MaxImportCena)
            throw rowError(QString("цена '%1' вне допустимого (число от 0 до %2)")
                               .arg(quoted(cenaValue, locale))
                               .arg(qint64(MaxImportCena)));
        buffer.row({kod, tovar, edizm, int(kol), cena, context.session});
    }
    buffer.flush();
    if (!cyrillicMark(file.languageDriver()) && letters > 0 && latin1Letters * 2 > letters)
        result.notes << QString("Внимание: файл %1 объявляет западноевропейскую кодовую "
                                "страницу (драйвер языка 0x%2), но названия в ней похожи на "
                                "русский текст в другой кодировке; проверьте названия или "
                                "попросите бухгалтерию выгрузить файл в кодировке windows-1251")
                            .arg(name)
                            .arg(file.languageDriver(), 2, 16, QChar('0'));
    // One staging line per buffer row, in the buffer's order.
    Database::exec(
        "INSERT INTO insklad (Ko, Kart, Tovar, Koper, Edizm, Kol, Cena, Data, Time, "
        "Userid, Kfil, Sessionid) SELECT 999, Kod, Name, 1, Edizm, Kol, Cena, ?, ?, ?, ?, "
        "Sessionid FROM input WHERE Sessionid = ? ORDER BY rowid",
        {context.today, context.now, context.userId, context.kfil, context.session});
    Journal::append(Journal::Import, {}, 0,
                    QString("Импорт поставки из %1: строк %2").arg(name).arg(rows));
    for (const QString &note : result.notes)
        Journal::append(Journal::Import, {}, 0, Schema::fitAlpha(note, 255));
    t.commit();
    result.lines = rows;
    return result;
}

int StagedDeliveryLines(int session, int userId)
{
    return Database::scalar("SELECT COUNT(*) FROM insklad WHERE Koper = 1 AND Ko = 999 AND "
                            "(Sessionid = ? OR Sessionid = ?)",
                            {session, StagedFor(userId)})
        .toInt();
}

void TakeStagedDelivery(int session, int userId)
{
    Transaction t;
    Database::exec("UPDATE insklad SET Sessionid = ? WHERE Sessionid = ?",
                   {session, StagedFor(userId)});
    Database::exec("UPDATE input SET Sessionid = ? WHERE Sessionid = ?",
                   {session, StagedFor(userId)});
    t.commit();
}

QStringList ExportMovementsSql()
{
    return {"select kart, koper, kol, cena, data, kfil", "from hissklad",
            "where data between :d1 and :d2 and koper in (2,4,5)", "order by rowid"};
}

QStringList ExportSalesSql()
{
    return {"select a.kart, a.koper, a.kol, a.cena, a.data, a.kfil, d.kodkl, d.klname, "
            "b.beznal, b.oplata, b.podarok, b.summa, c.procent, b.avans, b.dataopl, b.realis",
            "from hissklad a, prosklad b, bonus c, klient d",
            "where a.data between :d1 and :d2 and a.koper = 3 and a.ko=b.ko and "
            "b.kbonus=c.kbonus and b.kodkl=d.kodkl",
            "order by a.rowid, b.rowid"};
}

QStringList ExportOrdersSql()
{
    return {"select d.kodkl, d.klname, b.kodtarif, b.kolfilm, c.procent, b.avans, b.cena, "
            "b.free, b.beznal, b.realis,",
            "b.oplata, b.data, b.f9x13, b.f10x15, b.f13x18, b.f15x22, b.pasp, b.kolkadr, "
            "b.dataopl",
            "from hisfoto b, bonus c, klient d",
            "where b.data between :d1 and :d2 and b.kbonus=c.kbonus and b.kodkl=d.kodkl",
            "order by b.rowid"};
}

QString ExportGoodsFile(const QString &folder)
{
    const QString found = findDbfFile(folder, "tovar1c.DBF");
    return found.isEmpty() ? QDir(folder).filePath("tovar1c.DBF") : found;
}

QString ExportPhotoFile(const QString &folder)
{
    const QString found = findDbfFile(folder, "foto1c.dbf");
    return found.isEmpty() ? QDir(folder).filePath("foto1c.dbf") : found;
}

ExportResult ExportOperations(const QString &folder, const QDate &from, const QDate &to)
{
    const QString goods = ExportGoodsFile(folder);
    const QString photo = ExportPhotoFile(folder);
    for (const QString &f : {goods, photo})
        if (!QFileInfo(f).isFile())
            throw Error(QString("Не найден файл шаблона %1: создайте шаблоны или получите их "
                                "от бухгалтерии")
                            .arg(native(f)));
    // Both templates must hold every column the export writes, by position.
    for (const auto &[path, names] :
         {std::pair{goods, GoodsColumns}, std::pair{photo, PhotoColumns}}) {
        const DbfFile tpl(path);
        QStringList missing;
        for (int i = int(tpl.fields().size()); i < names.size(); ++i)
            missing << names[i];
        if (!missing.isEmpty())
            throw Error(QString("Файл шаблона %1: в нём %2 полей, а экспорт пишет %3; нет полей: "
                                "%4")
                            .arg(native(path))
                            .arg(tpl.fields().size())
                            .arg(names.size())
                            .arg(missing.join(", ")));
    }
    ExportResult result;
    Rows movements(ExportMovementsSql(), from, to);
    std::unique_ptr<Rows> sales;
    std::unique_ptr<Rows> orders;
    int goodsRow = 0, photoRow = 0;
    const QString goodsName = native(goods), photoName = native(photo);
    // The two files are one hand-over: both are replaced, or neither is.
    DbfFile::writeTogether(
        {{goods, goods,
          [&](DbfFile::Row &out) {
              const QString &file = goodsName;
              int &row = goodsRow;
              ++row;
              if (!sales) {
                  if (movements.next()) {
                      out = {movements.text(0),
                             movements.number(1, "koper", file, row),
                             movements.number(2, "kol", file, row),
                             movements.number(3, "cena", file, row),
                             movements.dateText(4),
                             movements.number(5, "kfil", file, row)};
                      out.resize(16);
                      ++result.movements;
                      return true;
                  }
                  sales = std::make_unique<Rows>(ExportSalesSql(), from, to);
              }
              if (!sales->next())
                  return false;
              const Rows &s = *sales;
              const QString paid = s.isNull(14) ? PaymentDateEmpty : s.dateText(14);
              out = {s.text(0),
                     s.number(1, "koper", file, row),
                     s.number(2, "kol", file, row),
                     s.number(3, "cena", file, row),
                     s.dateText(4),
                     s.number(5, "kfil", file, row),
                     s.raw(6),
                     s.text(7),
                     s.flagOrNull(8),
                     s.flagOrNull(9),
                     s.flagOrNull(10),
                     s.number(11, "summa", file, row),
                     s.number(12, "procent", file, row),
                     s.number(13, "avans", file, row),
                     paid,
                     s.flagOrNull(15)};
              ++result.sales;
              return true;
          }},
         {photo, photo, [&](DbfFile::Row &out) {
              const QString &file = photoName;
              int &row = photoRow;
              if (!orders)
                  orders = std::make_unique<Rows>(ExportOrdersSql(), from, to);
              if (!orders->next())
                  return false;
              ++row;
              const Rows &o = *orders;
              const QString paid = o.isNull(18) ? PaymentDateEmpty : o.dateText(18);
              const QString prints = o.isNull(17) ? QStringLiteral("0") : numberText(o.raw(17));
              out = {o.raw(0),
                     o.text(1),
                     o.number(2, "kodtarif", file, row),
                     o.number(3, "kolfilm", file, row),
                     o.number(4, "procent", file, row),
                     o.number(5, "avans", file, row),
                     o.number(6, "cena", file, row),
                     o.flagOrNull(7),
                     o.flagOrNull(8),
                     o.flagOrNull(9),
                     o.flagOrNull(10),
                     o.dateText(11),
                     o.number(12, "f9x13", file, row),
                     o.number(13, "f10x15", file, row),
                     o.number(14, "f13x18", file, row),
                     o.number(15, "f15x22", file, row),
                     o.number(16, "pasp", file, row),
                     prints,
                     paid,
                     QStringLiteral("F")};
              ++result.orders;
              return true;
          }}});
    // The files are written; the journal says so (a read-only run writes no journal).
    if (!Database::isReadOnly())
        Journal::record(Journal::Export, {}, 0,
                        QString("Экспорт за %1 – %2: движений %3, продаж %4, заказов %5")
                            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                            .arg(result.movements)
                            .arg(result.sales)
                            .arg(result.orders));
    return result;
}

QStringList CreateExportTemplates(const QString &folder)
{
    auto c = [](const char *name, int width) { return DbfField{name, 'C', width, 0}; };
    auto n = [](const char *name, int width) { return DbfField{name, 'N', width, 0}; };
    auto l = [](const char *name) { return DbfField{name, 'L', 1, 0}; };
    const QVector<DbfField> goods = {
        c("KART", 10),    c("KOPER", 5),  c("KOL", 12),     c("CENA", 20),
        c("DATA", 10),    c("KFIL", 6),   n("KODKL", 10),   c("KLNAME", 50),
        l("BEZNAL"),      l("OPLATA"),    l("PODAROK"),     c("SUMMA", 20),
        c("PROCENT", 20), c("AVANS", 20), c("DATAOPL", 10), l("REALIS")};
    const QVector<DbfField> photo = {
        n("KODKL", 10), c("KLNAME", 50), c("KODTARIF", 6), c("KOLFILM", 8),  c("PROCENT", 20),
        c("AVANS", 20), c("CENA", 20),   l("FREE"),        l("BEZNAL"),      l("REALIS"),
        l("OPLATA"),    c("DATA", 10),   c("F9X13", 8),    c("F10X15", 8),   c("F13X18", 8),
        c("F15X22", 8), c("PASP", 8),    c("KOLKADR", 8),  c("DATAOPL", 10), c("TIP", 1)};
    if (!QFileInfo(folder).isDir())
        throw Error(QString("Папка %1 не найдена").arg(native(folder)));
    QStringList written;
    const QString goodsFile = ExportGoodsFile(folder);
    if (!QFileInfo::exists(goodsFile)) {
        DbfFile::create(goodsFile, goods);
        written << goodsFile;
    }
    const QString photoFile = ExportPhotoFile(folder);
    if (!QFileInfo::exists(photoFile)) {
        DbfFile::create(photoFile, photo);
        written << photoFile;
    }
    return written;
}

} // namespace kadrix
