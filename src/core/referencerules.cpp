#include "referencerules.h"

#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"

#include <QStringList>

namespace kadrix::ReferenceRules {

namespace {

// The tariff the passport photos are priced and their paper is written off by.
const int PassportTariff = 3;

struct Use
{
    const char *table;
    const char *field;
    const char *what; // the users, as the message names them
};

struct Book
{
    const char *table;
    const char *code;
    const char *name;  // "тариф", as the messages name a row
    QVector<Use> uses; // rows that name a row of the book by its code
};

const QVector<Book> &books()
{
    static const QVector<Book> b = {
        {"ttfoto",
         "Kodtarif",
         "тариф",
         {{"hisfoto", "Kodtarif", "заказы фото"}, {"typekl", "Kodtarif", "типы клиентов"}}},
        {"bonus",
         "Kbonus",
         "скидка",
         {{"hisfoto", "Kbonus", "заказы фото"},
          {"prosklad", "Kbonus", "продажи товаров"},
          {"typekl", "Kbonus", "типы клиентов"}}},
        {"typekl", "Kltype", "тип клиента", {{"klient", "kltype", "клиенты"}}},
        {"filials",
         "Kfil",
         "филиал",
         {{"users", "Kodfil", "пользователи"},
          {"hissklad", "Kfil", "движения товаров"},
          {"insklad", "Kfil", "строки накладной"}}},
    };
    return b;
}

const Book *bookOf(const QString &table)
{
    for (const Book &b : books())
        if (table.compare(QLatin1String(b.table), Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

bool isEmptyCode(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

QString shown(const QVariant &code)
{
    return code.toString().trimmed();
}

// What uses the code, as "заказы фото: 1234", "типы клиентов: 1"; empty when nothing does.
QStringList usesOf(const Book &book, const QVariant &code)
{
    QStringList found;
    for (const Use &u : book.uses) {
        const int n = Database::scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                           .arg(QLatin1String(u.table), QLatin1String(u.field)),
                                       {code})
                          .toInt();
        if (n > 0)
            found << QString("%1: %2").arg(QString::fromUtf8(u.what)).arg(n);
    }
    if (QLatin1String(book.table) == QLatin1String("ttfoto") && code.toInt() == PassportTariff)
        found << QString("тариф фото на паспорт");
    return found;
}

bool exists(const char *table, const char *field, const QVariant &code)
{
    return Database::scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                .arg(QLatin1String(table), QLatin1String(field)),
                            {code})
               .toInt() > 0;
}

} // namespace

QString codeField(const QString &table)
{
    const Book *b = bookOf(table);
    return b ? QString::fromLatin1(b->code) : QString();
}

void checkDelete(const QString &table, const Dataset &row)
{
    const Book *book = bookOf(table);
    if (!book)
        return;
    const QVariant code = row.fieldByName(book->code)->value();
    if (isEmptyCode(code))
        return;
    const QStringList uses = usesOf(*book, code);
    if (!uses.isEmpty())
        throw Error(QString("Удалить нельзя: %1 %2 используется (%3).")
                        .arg(QString::fromUtf8(book->name), shown(code), uses.join("; ")));
}

void checkPost(const QString &table, const Dataset &row, const QVariant &originalCode)
{
    const Book *book = bookOf(table);
    if (!book)
        return;
    const QVariant code = row.fieldByName(book->code)->value();
    const QString name = QString::fromUtf8(book->name);
    if (isEmptyCode(code))
        throw Error(QString("Введите код (поле %1).").arg(QLatin1String(book->code)));

    const bool recoded = !isEmptyCode(originalCode) && originalCode != code;
    const bool isNew = isEmptyCode(originalCode);
    if (isNew || recoded) {
        if (exists(book->table, book->code, code))
            throw Error(
                QString("Код %1 уже занят: %2 с этим кодом уже есть.").arg(shown(code), name));
    }
    if (recoded) {
        const QStringList uses = usesOf(*book, originalCode);
        if (!uses.isEmpty())
            throw Error(QString("Изменить код нельзя: %1 %2 используется (%3).")
                            .arg(name, shown(originalCode), uses.join("; ")));
    }
    if (QLatin1String(book->table) == QLatin1String("typekl")) {
        const QVariant tarif = row.fieldByName("Kodtarif")->value();
        if (isEmptyCode(tarif) || !exists("ttfoto", "Kodtarif", tarif))
            throw Error(QString("Тарифа %1 нет в справочнике тарифов (поле Kodtarif).")
                            .arg(isEmptyCode(tarif) ? QString("с пустым кодом") : shown(tarif)));
        const QVariant bonus = row.fieldByName("Kbonus")->value();
        if (isEmptyCode(bonus) || !exists("bonus", "Kbonus", bonus))
            throw Error(QString("Скидки %1 нет в справочнике скидок (поле Kbonus).")
                            .arg(isEmptyCode(bonus) ? QString("с пустым кодом") : shown(bonus)));
    }
}

ClientUse clientUse(int kodkl)
{
    ClientUse u;
    u.orders = Database::scalar("SELECT COUNT(*) FROM hisfoto WHERE Kodkl = ?", {kodkl}).toInt();
    u.sales = Database::scalar("SELECT COUNT(*) FROM prosklad WHERE Kodkl = ?", {kodkl}).toInt();
    return u;
}

QString clientDeleteRefusal(const ClientUse &use)
{
    return QString("Клиента удалить нельзя: у него есть заказы фото (%1) и продажи товаров (%2).")
        .arg(use.orders)
        .arg(use.sales);
}

} // namespace kadrix::ReferenceRules
