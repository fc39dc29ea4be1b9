#include "demodata.h"

#include "core/amountinwords.h"
#include "core/clock.h"
#include "core/store/bulkinsert.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"
#include "core/journal/journal.h"
#include "core/money.h"
#include "core/store/schema.h"

#include <QDate>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <vector>

namespace kadrix {

namespace {

// ---------------------------------------------------------------------------------------------
// Randomness: std::mt19937's output is fixed by the standard, and the helpers below use only
// its raw numbers, so the same seed gives the same shop with any standard library.

class Rng
{
public:
    explicit Rng(std::uint32_t seed) : m_engine(seed) {}

    std::uint32_t next() { return m_engine(); }
    double unit() { return next() * (1.0 / 4294967296.0); } // [0, 1)
    int between(int lo, int hi)                             // inclusive
    {
        const std::uint64_t span = std::uint64_t(hi - lo) + 1;
        return lo + int((std::uint64_t(next()) * span) >> 32);
    }
    bool chance(double p) { return unit() < p; }
    template <typename T, std::size_t N> const T &pick(const T (&items)[N])
    {
        return items[between(0, int(N) - 1)];
    }

private:
    std::mt19937 m_engine;
};

constexpr int Days = 365; // the year before today
constexpr int DaySeconds = 86400;
constexpr int Opening = 9 * 3600; // the counter works 9:00 to 19:00
constexpr int Closing = 19 * 3600;
constexpr int LastMinute = 20 * 3600 + 30 * 60; // follow-ups of a day end by 20:30

// ---------------------------------------------------------------------------------------------
// Reference books.

struct BranchRow
{
    int kfil;
    const char *name;
};
// Branch 1, the shop itself, is a starting row. Points receive transfers, suppliers deliver.
const BranchRow Points[] = {{2, "Пункт приёма \"Центральный рынок\""},
                            {3, "Пункт приёма \"Вокзал\""}};
const BranchRow Suppliers[] = {
    {4, "ООО \"Фотоснаб\""}, {5, "ЧП Коваленко (Kodak)"}, {6, "ООО \"Фуджи-Импорт\""}};

struct TariffRow
{
    int kod;
    const char *name;
    double f9, f10, f13, f15, pasp, projavka;
};
// Tariff 3 is a starting row.
const TariffRow NewTariffs[] = {{1, "Срочный", 3.5, 4.5, 8, 12, 7, 15},
                                {2, "Оптовый", 2, 2.5, 5, 8, 5, 8},
                                {4, "Профессиональный", 2.2, 2.7, 5.5, 8.5, 4.5, 9}};

struct BonusRow
{
    int kod;
    const char *name;
    double procent;
};
// Discount 1 (none) is a starting row.
const BonusRow NewBonuses[] = {
    {2, "Скидка 3%", 0.03}, {3, "Скидка 5%", 0.05}, {4, "Скидка 10%", 0.1}};

struct TypeRow
{
    const char *code;
    const char *name;
    int tarif;
    int bonus;
};
// Type "S" is a starting row.
const TypeRow NewTypes[] = {
    {"P", "Постоянный клиент", 3, 3}, {"O", "Организация", 2, 2}, {"F", "Фотограф", 4, 4}};

struct OperatorRow
{
    const char *login;
    const char *fio;
    int lastDay; // last working day, counted from the first day of the year
    bool allowed;
};
const OperatorRow Operators[] = {{"Оксана", "Коваль Оксана Петровна", Days - 1, true},
                                 {"Марина", "Сидоренко Марина Ивановна", Days - 1, true},
                                 {"Игорь", "Бондаренко Игорь Васильевич", 180, false}};

enum class Kind { Paper, Film, SlideFilm, Album, Frame, Battery, Media, Camera, Accessory };

struct GoodsRow
{
    const char *kart;
    const char *art;
    const char *edizm;
    double price;
    double weight; // how often it sells
    Kind kind;
};
// The shop's basic range. Films carry codes beginning with "1/" (free development); the slide
// film "11/..." does not. The passport paper card takes its code from genguide.
const GoodsRow BasicGoods[] = {
    {"1/K200-24", "Фотоплёнка Kodak ColorPlus 200/24", "шт.", 22, 8, Kind::Film},
    {"1/K200-36", "Фотоплёнка Kodak ColorPlus 200/36", "шт.", 28, 10, Kind::Film},
    {"1/KG400-36", "Фотоплёнка Kodak Gold 400/36", "шт.", 36, 5, Kind::Film},
    {"1/F200-24", "Фотоплёнка Fujicolor C200/24", "шт.", 21, 7, Kind::Film},
    {"1/F200-36", "Фотоплёнка Fujicolor C200/36", "шт.", 27, 9, Kind::Film},
    {"1/F400-36", "Фотоплёнка Fujicolor Superia 400/36", "шт.", 38, 4, Kind::Film},
    {"1/KON200", "Фотоплёнка Konica Centuria 200/36", "шт.", 25, 3, Kind::Film},
    {"1/AGFA200", "Фотоплёнка Agfa Vista 200/36", "шт.", 24, 4, Kind::Film},
    {"1/ILF400", "Фотоплёнка Ilford HP5 Plus 400/36 ч/б", "шт.", 45, 1, Kind::Film},
    {"11/F100", "Фотоплёнка слайдовая Fujichrome Sensia 100/36", "шт.", 65, 0.5, Kind::SlideFilm},
    {"3/A36", "Фотоальбом карманный на 36 фото", "шт.", 15, 4, Kind::Album},
    {"3/A100", "Фотоальбом \"Семейный\" на 100 фото 10x15", "шт.", 45, 3, Kind::Album},
    {"3/A200", "Фотоальбом \"Классика\" на 200 фото 10x15", "шт.", 85, 2, Kind::Album},
    {"3/A300", "Фотоальбом \"Юбилейный\" на 300 фото 10x15", "шт.", 120, 1, Kind::Album},
    {"3/AM20", "Фотоальбом магнитный, 20 листов", "шт.", 65, 1.5, Kind::Album},
    {"3/A1318", "Фотоальбом на 100 фото 13x18", "шт.", 95, 1, Kind::Album},
    {"3/AWED", "Фотоальбом свадебный в подарочной коробке", "шт.", 260, 0.3, Kind::Album},
    {"4/R913", "Рамка пластиковая 9x13", "шт.", 8.5, 3, Kind::Frame},
    {"4/R1015", "Рамка пластиковая 10x15", "шт.", 12, 4, Kind::Frame},
    {"4/RD1015", "Рамка деревянная 10x15", "шт.", 25, 2.5, Kind::Frame},
    {"4/RD1318", "Рамка деревянная 13x18", "шт.", 35, 1.5, Kind::Frame},
    {"4/RD1520", "Рамка деревянная 15x20", "шт.", 45, 1, Kind::Frame},
    {"4/RS2030", "Рамка со стеклом 20x30", "шт.", 60, 0.8, Kind::Frame},
    {"5/AA-D", "Батарейка Duracell AA (LR6)", "шт.", 9, 6, Kind::Battery},
    {"5/AAA-D", "Батарейка Duracell AAA (LR03)", "шт.", 9, 3, Kind::Battery},
    {"5/AA-E", "Батарейка Energizer AA (LR6)", "шт.", 8, 3, Kind::Battery},
    {"5/CR2", "Батарейка литиевая CR2", "шт.", 35, 1, Kind::Battery},
    {"5/ACC-AA", "Аккумулятор Sanyo AA 2500 мАч", "шт.", 30, 1.5, Kind::Battery},
    {"5/CHARGE", "Зарядное устройство для AA/AAA", "шт.", 110, 0.5, Kind::Battery},
    {"6/CDR", "Диск CD-R 700 МБ", "шт.", 4, 5, Kind::Media},
    {"6/DVDR", "Диск DVD-R 4,7 ГБ", "шт.", 6, 2, Kind::Media},
    {"6/SD2", "Карта памяти SD 2 ГБ", "шт.", 70, 1.5, Kind::Media},
    {"6/SDHC4", "Карта памяти SDHC 4 ГБ", "шт.", 95, 1.5, Kind::Media},
    {"6/SDHC8", "Карта памяти SDHC 8 ГБ", "шт.", 140, 1, Kind::Media},
    {"6/CF4", "Карта памяти CompactFlash 4 ГБ", "шт.", 180, 0.4, Kind::Media},
    {"6/USB4", "USB-флешка 4 ГБ", "шт.", 80, 1, Kind::Media},
    {"6/READER", "Картридер USB для карт SD", "шт.", 45, 0.6, Kind::Media},
    {"7/KODFUN", "Фотоаппарат одноразовый Kodak FunSaver", "шт.", 75, 1.5, Kind::Camera},
    {"7/SKINA", "Фотоаппарат плёночный Skina SK-107", "шт.", 120, 0.5, Kind::Camera},
    {"7/CANA480", "Цифровой фотоаппарат Canon PowerShot A480", "шт.", 1150, 0.15, Kind::Camera},
    {"7/NIKL22", "Цифровой фотоаппарат Nikon Coolpix L22", "шт.", 990, 0.15, Kind::Camera},
    {"8/CASE", "Чехол для фотоаппарата", "шт.", 45, 1, Kind::Accessory},
    {"8/TRIPOD", "Штатив Velbon CX-300", "шт.", 260, 0.2, Kind::Accessory},
    {"8/CLEAN", "Набор для чистки оптики", "шт.", 30, 0.6, Kind::Accessory},
    {"8/STRAP", "Ремень для фотоаппарата", "шт.", 20, 0.5, Kind::Accessory},
};

struct GiftRule
{
    const char *kart;
    int minkf, maxkf, kolpod;
};
const GiftRule GiftRules[] = {{"3/A36", 36, 99, 1},
                              {"4/R913", 100, 199, 1},
                              {"3/A100", 200, 99999, 1},
                              {"5/AA-D", 150, 99999, 2}};

struct ExpenseRow
{
    const char *comment;
    int lo, hi; // roubles
};
const ExpenseRow Expenses[] = {{"Хозяйственные товары", 20, 150},
                               {"Канцтовары", 10, 80},
                               {"Вода питьевая", 15, 40},
                               {"Вывоз мусора", 50, 120},
                               {"Химия для минилаба (доплата поставщику)", 200, 900},
                               {"Ремонт принтера", 150, 600},
                               {"Оплата курьеру", 30, 100},
                               {"Уборка помещения", 60, 150},
                               {"Лампа для минилаба", 90, 250}};

// Names of clients.
// Surnames in the masculine; the feminine follows from the ending.
const char *const Surnames[] = {
    "Иванов",     "Петров",     "Сидоров",    "Смирнов",      "Кузнецов", "Попов",    "Васильев",
    "Соколов",    "Михайлов",   "Новиков",    "Фёдоров",      "Морозов",  "Волков",   "Алексеев",
    "Лебедев",    "Семёнов",    "Егоров",     "Павлов",       "Козлов",   "Степанов", "Николаев",
    "Орлов",      "Андреев",    "Макаров",    "Никитин",      "Захаров",  "Зайцев",   "Соловьёв",
    "Борисов",    "Яковлев",    "Григорьев",  "Романов",      "Воробьёв", "Сергеев",  "Фролов",
    "Белов",      "Медведев",   "Тарасов",    "Беляев",       "Комаров",  "Ковалёв",  "Ильин",
    "Гусев",      "Титов",      "Кудрявцев",  "Баранов",      "Куликов",  "Киселёв",  "Жуков",
    "Осипов",     "Голубев",    "Виноградов", "Богданов",     "Воронов",  "Левченко", "Шевченко",
    "Бондаренко", "Ткаченко",   "Кравченко",  "Мельник",      "Полищук",  "Савчук",   "Руденко",
    "Ковальский", "Островский", "Вишневский", "Добровольский"};
const char *const MaleNames[] = {
    "Александр", "Алексей", "Андрей",     "Антон",    "Артём",     "Борис",   "Вадим",
    "Валерий",   "Василий", "Виктор",     "Владимир", "Геннадий",  "Дмитрий", "Евгений",
    "Иван",      "Игорь",   "Константин", "Максим",   "Михаил",    "Николай", "Олег",
    "Павел",     "Пётр",    "Роман",      "Сергей",   "Станислав", "Юрий",    "Ярослав"};
const char *const FemaleNames[] = {
    "Анна",  "Алла",     "Валентина", "Вера",  "Галина",  "Дарья",   "Екатерина", "Елена",
    "Ирина", "Людмила",  "Марина",    "Мария", "Наталья", "Надежда", "Нина",      "Оксана",
    "Ольга", "Светлана", "Татьяна",   "Юлия",  "Лариса",  "Алёна"};
const char *const Patronymics[] = {"Александрович", "Алексеевич",  "Андреевич",    "Борисович",
                                   "Васильевич",    "Викторович",  "Владимирович", "Дмитриевич",
                                   "Евгеньевич",    "Иванович",    "Михайлович",   "Николаевич",
                                   "Олегович",      "Павлович",    "Петрович",     "Сергеевич",
                                   "Юрьевич",       "Анатольевич", "Григорьевич",  "Степанович"};
const char *const CompanyWords[] = {"Фотомир",     "Альфа-Строй", "Вектор",  "Эдельвейс",
                                    "Сигма",       "Меридиан",    "Орион",   "Радуга",
                                    "Стройинвест", "Агросервис",  "Полимер", "Торговый дом Восток",
                                    "Гарант",      "Новый век",   "Престиж", "Импульс"};
const char *const Institutions[] = {"Школа №", "Детский сад №", "Лицей №", "Гимназия №",
                                    "Поликлиника №"};

QString feminineSurname(const QString &male)
{
    if (male.endsWith("ий"))
        return male.chopped(2) + "ая";
    if (male.endsWith("ов") || male.endsWith("ев") || male.endsWith("ёв") || male.endsWith("ин"))
        return male + "а";
    return male; // -енко, -ук, -ник
}

// ---------------------------------------------------------------------------------------------
// The shop's state while its year runs.

enum class OrderKind { Passport, Film, Digital };

struct PrintPlan
{
    OrderKind kind = OrderKind::Digital;
    int kolfilm = 0;
    int f9 = 0, f10 = 0, f13 = 0, f15 = 0, pasp = 0;
    int total() const { return f9 + f10 + f13 + f15 + pasp; }
};

struct Client
{
    int joinDay = 0;
    char type = 'S';
    int kolfilm = 0;
    int kolkadr = 0;
    int freeFilms = 0;
    bool hasPredopl = false; // Predopl is empty unless a deposit was entered
    double predopl = 0;
};

struct Card
{
    QString kart, art, edizm;
    bool hasCenaPok = true;
    double cenaPok = 0;
    double cenaPro = 0;
    double weight = 0;
    Kind kind = Kind::Accessory;
    bool film = false; // code begins with "1/"
    int kol = 0;
    double summa = 0;
    int supplier = 0; // index into Suppliers
};

struct Tariff
{
    double f9 = 0, f10 = 0, f13 = 0, f15 = 0, pasp = 0, projavka = 0;
};

struct Order
{
    qint64 rowid = 0;
    int ko = 0, client = 0;
    int kolfilm = 0, kbonus = 1, kodtarif = 3;
    double cena = 0, avans = 0;
    bool free = false, beznal = false, oplata = false, realis = false;
    int day = 0, sec = 0;
    int pasp = 0, kolkadr = 0, f9 = 0, f10 = 0, f13 = 0, f15 = 0;
    int dayOpl = -1, secOpl = 0;
    PrintPlan plan;
    int pending = 0; // follow-up events still to come
};

struct Sale
{
    qint64 rowid = 0;
    int ko = 0, client = 0, card = 0;
    bool beznal = false, oplata = false, podarok = false, back = false, realis = false;
    int day = 0, sec = 0;
    double cena = 0, summa = 0, avans = 0;
    int kol = 0, kbonus = 1;
    int dayOpl = -1, secOpl = 0, dayBack = -1;
    int pending = 0;
};

struct Gift1000
{
    qint64 rowid = 0;
    int day = 0, client = 0, kolfoto = 0;
    QString kodpres;
};

enum class Ev : int {
    Waybill,
    TakeOrder,
    NewSale,
    CompleteOrder,
    PayOrder,
    GiftSale,
    PaySale,
    ReturnSale,
    Expense,
    Defect
};

struct Event
{
    qint64 when; // seconds from the first day's midnight
    qint64 seq;  // ties keep the order of scheduling
    Ev kind;
    int a;
    int b;
    bool operator>(const Event &o) const { return when != o.when ? when > o.when : seq > o.seq; }
};

struct WaybillLine
{
    int card;
    int kol;
};

struct WaybillPlan
{
    bool receipt = true;
    int branch = 0; // index into Suppliers (receipt) or Points (transfer)
    QString nnak;
    std::vector<WaybillLine> lines; // receipts: planned; transfers: kol wanted, card chosen later
};

// Slots for rows waiting for their follow-ups; freed slots are reused, so memory stays with
// the number of open deals, not the size of the shop.
template <typename T> class Pool
{
public:
    int add(const T &item)
    {
        if (!m_free.empty()) {
            const int slot = m_free.back();
            m_free.pop_back();
            m_items[slot] = item;
            return slot;
        }
        m_items.push_back(item);
        return int(m_items.size()) - 1;
    }
    T &operator[](int slot) { return m_items[slot]; }
    void release(int slot) { m_free.push_back(slot); }
    template <typename F> void forEachLive(F f)
    {
        std::vector<bool> freed(m_items.size(), false);
        for (int s : m_free)
            freed[s] = true;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (!freed[i])
                f(m_items[i]);
    }

private:
    std::vector<T> m_items;
    std::vector<int> m_free;
};

// Rows of one table, given by position in the table's declared field order (after the row id
// when it is given), written in bulk (BulkInsert) with their folded copies.
class Inserter
{
public:
    Inserter(const QString &table, bool withRowid) : m_bulk(table, columns(table, withRowid))
    {
        const TableDef &def = Schema::table(table);
        m_width = int(def.fields.size()) + (withRowid ? 1 : 0);
        for (const QString &field : Schema::foldedFields(def))
            m_folded << int(def.fieldIndex(field)) + (withRowid ? 1 : 0);
    }

    void row(std::initializer_list<QVariant> values)
    {
        if (int(values.size()) != m_width)
            throw Error("Демонстрационные данные: неверное число полей строки.");
        QVariantList all(values);
        // The folded copies go with the row (as the table engine writes them).
        for (const int at : m_folded) {
            const QVariant &text = all.at(at);
            all << (text.isNull() ? QVariant() : QVariant(foldCase(text.toString())));
        }
        m_bulk.row(all);
    }
    void flush() { m_bulk.flush(); }

private:
    static QStringList columns(const QString &table, bool withRowid)
    {
        const TableDef &def = Schema::table(table);
        QStringList cols;
        if (withRowid)
            cols << "rowid";
        for (const FieldDef &f : def.fields)
            cols << f.name;
        for (const QString &field : Schema::foldedFields(def))
            cols << Schema::foldColumn(def, field);
        return cols;
    }

    BulkInsert m_bulk;
    int m_width = 0;
    QVector<int> m_folded; // positions in a row of the texts with a folded copy
};

// A logical value: Database::toStore gives it as the store keeps it.
QVariant flag(bool b)
{
    return b;
}

// Money as the screens keep it: kopecks in the fraction.
double kopecks(double x)
{
    return std::round(x * 100.0) / 100.0;
}

QString timeText(int sec)
{
    sec = std::clamp(sec, 0, DaySeconds - 1);
    const int h = sec / 3600, m = sec / 60 % 60, s = sec % 60;
    const QChar text[] = {QChar('0' + h / 10), QChar('0' + h % 10), QChar(':'),
                          QChar('0' + m / 10), QChar('0' + m % 10), QChar(':'),
                          QChar('0' + s / 10), QChar('0' + s % 10)};
    return QString(text, 8);
}

// Splits total over the days in proportion to their weights; the parts add up to total.
std::vector<int> spread(long long total, const std::vector<double> &weights)
{
    double sum = 0;
    for (double w : weights)
        sum += w;
    std::vector<int> parts(weights.size(), 0);
    if (sum <= 0)
        return parts;
    double acc = 0;
    long long given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        acc += weights[i];
        const long long upto = i + 1 == weights.size() ? total : std::llround(total * acc / sum);
        parts[i] = int(upto - given);
        given = upto;
    }
    return parts;
}

PrintPlan planPrints(Rng &rng, char type)
{
    PrintPlan p;
    const double u = rng.unit();
    switch (type) {
    case 'F':
        p.kind = u < 0.6 ? OrderKind::Digital : OrderKind::Film;
        break;
    case 'O':
        p.kind = u < 0.3 ? OrderKind::Passport : u < 0.8 ? OrderKind::Digital : OrderKind::Film;
        break;
    default:
        p.kind = u < 0.12 ? OrderKind::Passport : u < 0.6 ? OrderKind::Film : OrderKind::Digital;
        break;
    }
    switch (p.kind) {
    case OrderKind::Passport: {
        static const int counts[] = {2, 4, 4, 4, 6, 6, 8};
        p.pasp = rng.pick(counts);
        break;
    }
    case OrderKind::Film: {
        if (type == 'F')
            p.kolfilm = rng.between(2, 6);
        else if (type == 'O')
            p.kolfilm = rng.between(1, 2);
        else
            p.kolfilm = rng.chance(0.65) ? 1 : rng.chance(0.7) ? 2 : 3;
        const bool small = rng.chance(0.2);
        for (int i = 0; i < p.kolfilm; ++i) {
            const int frames = rng.chance(0.6) ? 36 : 24;
            const int printed = frames - rng.between(0, 4);
            (small ? p.f9 : p.f10) += printed;
        }
        if (rng.chance(0.15))
            p.f13 += rng.between(1, 3);
        if (rng.chance(0.08))
            p.f15 += rng.between(1, 2);
        break;
    }
    case OrderKind::Digital: {
        int n;
        if (type == 'F')
            n = 40 + int(300 * rng.unit());
        else if (type == 'O')
            n = 10 + int(60 * rng.unit());
        else {
            const double v = rng.unit();
            n = 5 + int(95 * v * v);
        }
        p.f13 = rng.chance(0.3) ? rng.between(0, n / 8) : 0;
        p.f15 = rng.chance(0.1) ? rng.between(1, 1 + n / 20) : 0;
        n -= p.f13 + p.f15;
        p.f9 = rng.chance(0.15) ? n : rng.chance(0.2) ? n / 3 : 0;
        p.f10 = n - p.f9;
        if (rng.chance(0.05))
            p.pasp = 4;
        break;
    }
    }
    return p;
}

// ---------------------------------------------------------------------------------------------

class DemoShop
{
public:
    explicit DemoShop(const DemoSizes &sizes);
    void run();

private:
    void readStartingRows();
    void writeReferenceBooks();
    void makeGoods();
    void makeClients();
    void planReceipts();
    void planDays();

    void startDay(int day);
    void process(const Event &e);
    bool schedule(qint64 when, Ev kind, int a, int b = 0);
    qint64 laterThe(int day, int sec, int minDelay, int maxDelay); // same day or following
    qint64 someDayAfter(int day, int sec, int daysLo, int daysHi);

    void takeOrder(int day, int sec, int client);
    void completeOrder(int day, int sec, int slot);
    void payOrder(int day, int sec, int slot);
    void newSale(int day, int sec, int client, int giftSlot);
    void paySale(int day, int sec, int slot);
    void returnSale(int day, int sec, int slot);
    void confirmWaybill(int day, int sec, int plan);
    void addExpense(int day, int sec);
    void addDefect(int day, int sec);

    void writeOrder(const Order &o);
    void writeSale(const Sale &s);
    void writeGift(const Gift1000 &g);
    void movement(int ko, int card, int koper, int kol, double cena, int day, int sec, int user,
                  int kfil);
    void setStock(int card, int kol, double summa);
    // The operation's journal row, chained after the previous one (the rows come in time order).
    void journal(int day, int sec, int user, const QString &kind, const QVariant &ko, double amount,
                 const QString &text);
    int pickCard(int tries, int need);
    int pickGiftCard();
    int clientFor(int day);
    int userOnDuty(int day) const;
    int kfilOf(int user) const;
    void finish();

    QVariant date(int day) const { return day < 0 ? QVariant() : m_dates[day]; }
    QVariant time(int day, int sec) const { return day < 0 ? QVariant() : timeText(sec); }

    DemoSizes m_sizes;
    Rng m_rng{20240601u};
    std::vector<QString> m_dates;

    // starting rows
    QString m_paperKart;
    double m_giftLimit = 50;
    int m_adminId = 1;
    int m_adminKfil = 1;
    QString m_adminPassw;
    std::map<int, Tariff> m_tariffs;
    std::map<int, double> m_procent;
    std::map<char, std::pair<int, int>> m_typeDefaults; // kltype -> (tariff, bonus)

    // users: index 0 the administrator, then the operators
    struct User
    {
        int id;
        int kfil;
        QString fio;
        int lastDay = -1;
        QString login;
    };
    std::vector<User> m_users;

    std::vector<Card> m_cards;
    int m_paperCard = -1;
    std::vector<double> m_cumWeight;         // for weighted picks of goods
    std::vector<int> m_giftCards;            // cards cheap enough for the gift for 1000 prints
    std::vector<int> m_ruleCard;             // card of each gift rule, -1 when there is none
    std::set<std::pair<int, int>> m_byStock; // (Kol, card)
    std::vector<int> m_receiptLines;         // planned receipt lines per card
    std::vector<double> m_receiptMean;       // mean quantity of a receipt line per card
    std::vector<int> m_firstReceiptKol;      // and of its first line

    std::vector<Client> m_clients;
    std::vector<int> m_activeBy; // clients on the books at the end of each day

    std::vector<int> m_ordersOn, m_salesOn, m_transferLinesOn;

    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> m_events;
    qint64 m_seq = 0;
    Pool<Order> m_orders;
    Pool<Sale> m_sales;
    Pool<Gift1000> m_gifts;
    std::vector<WaybillPlan> m_dayWaybills;

    long long m_plannedSalesLeft = 0; // planned sales not yet come
    long long m_giftsOwed = 0;        // planned sales given up for gifts
    int m_lastKo = 0;
    int m_lastOrderKo = 0;
    qint64 m_orderRows = 0, m_saleRows = 0, m_giftRows = 0;
    int m_lastReturnNnak = 0;
    int m_transferNnak = 0;
    std::vector<int> m_supplierNnak;
    long long m_counterFilm = 0, m_counterFoto = 0;

    // what the working tables hold at the end: the last waybill's lines, the last gift offer
    struct StagingLine
    {
        int card, koper, kol;
        double cena;
        int day, sec, user, kfil;
    };
    std::vector<StagingLine> m_lastWaybill;
    struct OfferLine
    {
        int card, kol, kolpod;
    };
    std::vector<OfferLine> m_lastOffer;

    Inserter m_insOrder{"hisfoto", true};
    Inserter m_insSale{"prosklad", true};
    Inserter m_insGift{"freeware", true};
    Inserter m_insMove{"hissklad", false};
    Inserter m_insNakl{"nakladna", false};
    Inserter m_insVozv{"naklvozv", false};
    Inserter m_insBrak{"brak", false};
    Inserter m_insRasx{"rasxkass", false};
    Inserter m_insJournal{"journal", true};
    qint64 m_journalRows = 0;
    QByteArray m_journalHash;
};

DemoShop::DemoShop(const DemoSizes &sizes) : m_sizes(sizes)
{
    const QDate first = Clock::today().addDays(-Days);
    m_dates.reserve(Days);
    for (int d = 0; d < Days; ++d)
        m_dates.push_back(first.addDays(d).toString(Qt::ISODate));
}

void DemoShop::run()
{
    readStartingRows();
    writeReferenceBooks();
    makeGoods();
    makeClients();
    planReceipts();
    planDays();
    for (int day = 0; day < Days; ++day) {
        startDay(day);
        const qint64 end = qint64(day + 1) * DaySeconds;
        while (!m_events.empty() && m_events.top().when < end) {
            const Event e = m_events.top();
            m_events.pop();
            process(e);
        }
    }
    finish();
}

void DemoShop::readStartingRows()
{
    QSqlQuery q = Database::exec("SELECT Znach FROM genguide ORDER BY rowid");
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    if (values.isEmpty())
        throw Error("Справочник genguide.db пуст: нет кода фотобумаги.");
    m_paperKart = Schema::fitAlpha(values.first().trimmed(), 10);
    bool ok = false;
    const double limit = values.last().trimmed().toDouble(&ok);
    if (ok)
        m_giftLimit = limit;

    q = Database::exec("SELECT UserId, Passw, Fio, Kodfil, UserName FROM users ORDER BY UserId");
    if (!q.next())
        throw Error("В базе нет администратора.");
    m_adminId = q.value(0).toInt();
    m_adminPassw = q.value(1).toString();
    m_adminKfil = q.value(3).isNull() ? 1 : q.value(3).toInt();
    m_users.push_back({m_adminId, m_adminKfil, q.value(2).toString(), -1, q.value(4).toString()});
}

void DemoShop::writeReferenceBooks()
{
    for (const BranchRow &b : Points)
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (?, ?)", {b.kfil, b.name});
    for (const BranchRow &b : Suppliers)
        Database::exec("INSERT INTO filials (Kfil, Nfil) VALUES (?, ?)", {b.kfil, b.name});
    for (const TariffRow &t : NewTariffs)
        Database::exec("INSERT INTO ttfoto (Kodtarif, Ntarif, F9x13, F10x15, F13x18, F15x22, "
                       "Pasp, Projavka) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {t.kod, t.name, t.f9, t.f10, t.f13, t.f15, t.pasp, t.projavka});
    for (const BonusRow &b : NewBonuses)
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (?, ?, ?)",
                       {b.kod, b.name, b.procent});
    for (const TypeRow &t : NewTypes)
        Database::exec("INSERT INTO typekl (Kltype, Typename, Kodtarif, Kbonus) "
                       "VALUES (?, ?, ?, ?)",
                       {t.code, t.name, t.tarif, t.bonus});
    Database::exec("INSERT INTO bankrek (Name, Adress, Telefon, Account, Bankname, Mfo, Zkpo) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {"ЧП \"Фотоцентр Объектив\"", "ул. Садовая, 12", "8-800-555-12-34",
                    "26002012345678", "АО \"Городской банк\"", "044525225", "12345678"});
    for (const GiftRule &g : GiftRules)
        Database::exec("INSERT INTO present (Kodpres, Minkf, Maxkf, Kolpod) VALUES (?, ?, ?, ?)",
                       {g.kart, g.minkf, g.maxkf, g.kolpod});

    // The operators, with the administrator's password; their stamps are set at the end.
    int id = m_adminId;
    for (const OperatorRow &op : Operators) {
        ++id;
        Database::exec("INSERT INTO users (UserId, UserName, Passw, UserType, Kodfil, Fio, "
                       "Dopusk, Lastdate) VALUES (?, ?, ?, 'U', ?, ?, ?, NULL)",
                       {id, Schema::fitAlpha(op.login, 20), m_adminPassw, m_adminKfil,
                        Schema::fitAlpha(op.fio, 40), flag(op.allowed)});
        m_users.push_back({id, m_adminKfil, op.fio, -1, Schema::fitAlpha(op.login, 20)});
    }

    QSqlQuery q = Database::exec("SELECT Kodtarif, F9x13, F10x15, F13x18, F15x22, Pasp, Projavka "
                                 "FROM ttfoto");
    while (q.next())
        m_tariffs[q.value(0).toInt()] = {q.value(1).toDouble(), q.value(2).toDouble(),
                                         q.value(3).toDouble(), q.value(4).toDouble(),
                                         q.value(5).toDouble(), q.value(6).toDouble()};
    q = Database::exec("SELECT Kbonus, Procent FROM bonus");
    while (q.next())
        m_procent[q.value(0).toInt()] = q.value(1).toDouble();
    q = Database::exec("SELECT Kltype, Kodtarif, Kbonus FROM typekl");
    while (q.next()) {
        const QString code = q.value(0).toString();
        if (!code.isEmpty())
            m_typeDefaults[code.at(0).toUpper().toLatin1()] = {q.value(1).toInt(),
                                                               q.value(2).toInt()};
    }
    if (!m_tariffs.count(3) || !m_procent.count(1) || !m_typeDefaults.count('S'))
        throw Error("В базе нет начальных строк: тарифа 3, скидки 1 или типа клиента \"S\".");
}

void DemoShop::makeGoods()
{
    const int basic = int(std::size(BasicGoods));
    const int wanted = std::max(basic, m_sizes.movements / 100);
    Rng rng(7u);

    Card paper;
    paper.kart = m_paperKart;
    paper.art = "Фотобумага Olympus для фото на паспорт";
    paper.edizm = "лист";
    paper.cenaPro = 3;
    paper.cenaPok = 1.8;
    paper.kind = Kind::Paper;
    m_cards.push_back(paper);
    m_paperCard = 0;

    for (int i = 0; i < wanted; ++i) {
        const GoodsRow &g = BasicGoods[i % basic];
        Card c;
        c.kind = g.kind;
        c.edizm = g.edizm;
        if (i < basic) {
            c.kart = g.kart;
            c.art = g.art;
            c.cenaPro = g.price;
            c.weight = g.weight;
        } else {
            // A wider range: more articles of the same kinds under numbered codes.
            const QString prefix = QString::fromUtf8(g.kart).section('/', 0, 0);
            const QString number = QString::number(i).rightJustified(6, '0');
            c.kart = Schema::fitAlpha(prefix + '/' + number, 10);
            const QString suffix = ", арт. " + number;
            c.art = Schema::fitAlpha(QString::fromUtf8(g.art), 50 - int(suffix.size())) + suffix;
            c.cenaPro = std::max(1.0, std::round(g.price * (0.7 + 0.6 * rng.unit()) * 2) / 2);
            c.weight = g.weight * (0.5 + rng.unit());
        }
        c.film = c.kart.startsWith("1/");
        c.cenaPok = kopecks(c.cenaPro * (0.55 + 0.15 * rng.unit()));
        c.hasCenaPok = !rng.chance(0.08); // some cards never had a purchase price entered
        // Kodak comes from the Kodak dealer, Fuji from the Fuji importer, the rest from anyone.
        c.supplier = c.kart.startsWith("1/K") ? 1
                     : c.kart.startsWith("1/F") || c.kart.startsWith("11/F")
                         ? 2
                         : rng.between(0, int(std::size(Suppliers)) - 1);
        m_cards.push_back(c);
    }

    double acc = 0;
    for (const Card &c : m_cards) {
        acc += c.weight;
        m_cumWeight.push_back(acc);
    }
    for (const GiftRule &r : GiftRules) {
        int card = -1;
        for (int i = 0; i < int(m_cards.size()) && card < 0; ++i)
            if (m_cards[i].kart == QLatin1String(r.kart))
                card = i;
        m_ruleCard.push_back(card);
    }
    for (int i = 0; i < int(m_cards.size()); ++i) {
        if (i != m_paperCard && m_cards[i].cenaPro <= m_giftLimit)
            m_giftCards.push_back(i);
        m_byStock.insert({0, i});
    }
}

void DemoShop::makeClients()
{
    const int n = m_sizes.clients;
    m_clients.resize(n);
    const int base = (n * 3 + 9) / 10; // on the books from the first day
    Rng rng(11u);
    for (int i = 0; i < n; ++i) {
        Client &c = m_clients[i];
        c.joinDay = i < base ? 0 : 1 + int((long long)(i - base) * (Days - 1) / (n - base));
        const double u = rng.unit();
        c.type = u < 0.72 ? 'S' : u < 0.86 ? 'P' : u < 0.91 ? 'O' : 'F';
        if (rng.chance(0.04)) {
            static const double deposits[] = {50, 100, 100, 200, 300};
            c.hasPredopl = true;
            c.predopl = rng.pick(deposits);
        }
    }
    m_activeBy.assign(Days, 0);
    int k = 0;
    for (int d = 0; d < Days; ++d) {
        while (k < n && m_clients[k].joinDay <= d)
            ++k;
        m_activeBy[d] = k;
    }
}

// Receipt lines are planned per card so that what comes in covers what goes out over the
// year: each card's lines are spread evenly from the first morning on, in step with what the
// card is expected to lose.
void DemoShop::planReceipts()
{
    const int cards = int(m_cards.size());
    const int lines = std::max(0, m_sizes.movements);
    const int transfers = lines >= 20 ? lines * 12 / 100 : 0;
    const int receipts = lines - transfers;

    // Expected outflow per card.
    double weightSum = m_cumWeight.empty() ? 0 : m_cumWeight.back();
    std::vector<double> out(cards, 0);
    for (int i = 0; i < cards; ++i) {
        const Card &c = m_cards[i];
        const double share = weightSum > 0 ? c.weight / weightSum : 0;
        const double perSale = c.kind == Kind::Film ? 1.6 : c.kind == Kind::Battery ? 2.4 : 1.1;
        out[i] = double(m_sizes.sales) * share * perSale + double(transfers) * share * 6;
    }
    // Paper and gifts for prints, estimated on a sample of orders.
    Rng sample(3u);
    double paper = 0;
    std::vector<double> gifts(std::size(GiftRules), 0);
    const int samples = 4000;
    for (int s = 0; s < samples; ++s) {
        const double u = sample.unit();
        const char type = u < 0.72 ? 'S' : u < 0.86 ? 'P' : u < 0.91 ? 'O' : 'F';
        const PrintPlan p = planPrints(sample, type);
        if (type == 'S' || type == 'P')
            paper += p.pasp;
        for (std::size_t r = 0; r < std::size(GiftRules); ++r)
            if (p.total() >= GiftRules[r].minkf && p.total() <= GiftRules[r].maxkf)
                gifts[r] += GiftRules[r].kolpod;
    }
    out[m_paperCard] += paper / samples * m_sizes.orders + 60; // and spoilt paper
    for (std::size_t r = 0; r < std::size(GiftRules); ++r)
        if (m_ruleCard[r] >= 0)
            out[m_ruleCard[r]] += 0.8 * gifts[r] / samples * m_sizes.orders; // not all given

    // Lines per card: one each while there are enough, the rest by outflow.
    m_receiptLines.assign(cards, 0);
    std::vector<int> order(cards);
    for (int i = 0; i < cards; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return out[a] > out[b]; });
    const int left = receipts;
    if (receipts >= cards) {
        // One line each, the rest by the square root of what a card loses (few large
        // deliveries of slow goods, frequent ones of the best sellers, as an economic order
        // quantity has it), at most one delivery of a card a day.
        std::vector<double> pull(cards);
        for (int i = 0; i < cards; ++i)
            pull[i] = std::sqrt(out[i]) + 1e-9;
        const int cap = Days - 1;
        std::vector<bool> full(cards, false);
        std::vector<double> extra(cards, 0);
        for (;;) {
            double sum = 0;
            long long room = left - cards;
            for (int i = 0; i < cards; ++i)
                full[i] ? room -= cap : sum += pull[i];
            bool changed = false;
            for (int i = 0; i < cards && room > 0; ++i)
                if (!full[i] && room * pull[i] / sum > cap)
                    full[i] = changed = true;
            if (room <= 0) { // more lines than days: no cap then
                std::fill(full.begin(), full.end(), false);
                sum = 0;
                for (double p : pull)
                    sum += p;
                for (int i = 0; i < cards; ++i)
                    extra[i] = (left - cards) * pull[i] / sum;
                break;
            }
            if (!changed) {
                for (int i = 0; i < cards; ++i)
                    extra[i] = full[i] ? cap : room * pull[i] / sum;
                break;
            }
        }
        std::vector<std::pair<double, int>> remainders;
        int given = 0;
        for (int i = 0; i < cards; ++i) {
            const int whole = int(extra[i]);
            m_receiptLines[i] = 1 + whole;
            given += whole;
            remainders.push_back({extra[i] - whole, -i});
        }
        std::sort(remainders.rbegin(), remainders.rend());
        for (int r = 0; r < left - cards - given; ++r)
            ++m_receiptLines[-remainders[r % cards].second];
    } else {
        // Too few lines for the range: the best sellers come in, the paper last.
        std::stable_partition(order.begin(), order.end(), [&](int i) { return i != m_paperCard; });
        for (int r = 0; r < left; ++r)
            m_receiptLines[order[r]] = 1;
        // What would have sold of the rest sells from the goods that did come in.
        double missing = 0, present = 0;
        for (int i = 0; i < cards; ++i)
            if (i != m_paperCard)
                (m_receiptLines[i] ? present : missing) += out[i];
        for (int i = 0; i < cards; ++i)
            if (i != m_paperCard && m_receiptLines[i] && present > 0)
                out[i] += missing * out[i] / present;
    }
    m_receiptMean.assign(cards, 0);
    m_firstReceiptKol.assign(cards, 0);
    for (int i = 0; i < cards; ++i) {
        if (m_receiptLines[i] == 0)
            continue;
        // Each delivery a tenth more than the card loses until the next; the first also
        // brings a reserve against chance, largest where little is expected.
        const double expected = out[i] / m_receiptLines[i];
        m_receiptMean[i] = 1.1 * expected;
        m_firstReceiptKol[i] = int(std::ceil(1.35 * expected + 3 * std::sqrt(expected) + 2));
    }

    // Transfers begin in the second week, on working days.
    std::vector<double> weights(Days, 0);
    const QDate first = Clock::today().addDays(-Days);
    for (int d = 7; d < Days; ++d)
        weights[d] = first.addDays(d).dayOfWeek() <= 5 ? 1 : 0;
    m_transferLinesOn = spread(transfers, weights);
    m_supplierNnak = {100, 1, 5000};
}

void DemoShop::planDays()
{
    std::vector<double> weights(Days);
    const QDate first = Clock::today().addDays(-Days);
    for (int d = 0; d < Days; ++d) {
        const QDate date = first.addDays(d);
        double w = date.dayOfWeek() == 6 ? 1.4 : date.dayOfWeek() == 7 ? 0.7 : 1.0;
        if (date.month() >= 6 && date.month() <= 8)
            w *= 1.2; // holiday films
        if (date.month() == 12 || (date.month() == 1 && date.day() <= 10))
            w *= 1.3; // New Year
        weights[d] = w;
    }
    m_ordersOn = spread(m_sizes.orders, weights);
    m_salesOn = spread(m_sizes.sales, weights);
    m_plannedSalesLeft = m_sizes.sales;
}

bool DemoShop::schedule(qint64 when, Ev kind, int a, int b)
{
    if (when >= qint64(Days) * DaySeconds)
        return false; // beyond yesterday: it has not happened yet
    m_events.push({when, m_seq++, kind, a, b});
    return true;
}

qint64 DemoShop::laterThe(int day, int sec, int minDelay, int maxDelay)
{
    const int at = sec + m_rng.between(minDelay, maxDelay);
    if (at <= LastMinute)
        return qint64(day) * DaySeconds + at;
    return qint64(day + 1) * DaySeconds + Opening + m_rng.between(0, 3600);
}

qint64 DemoShop::someDayAfter(int day, int sec, int daysLo, int daysHi)
{
    const int delay = m_rng.between(daysLo, daysHi);
    if (delay == 0)
        return laterThe(day, sec, 600, 4 * 3600);
    return qint64(day + delay) * DaySeconds + m_rng.between(Opening, Closing - 1);
}

int DemoShop::clientFor(int day)
{
    // Old clients come more often than new ones: a few regulars make most of the trade.
    const int active = std::max(1, m_activeBy[day]);
    const double u = m_rng.unit();
    return std::min(active - 1, int(active * u * u));
}

// Operators take the counter in two-day shifts; the one who left works only until his last day.
int DemoShop::userOnDuty(int day) const
{
    int onDuty[std::size(Operators)];
    int n = 0;
    for (int i = 0; i < int(std::size(Operators)); ++i)
        if (day <= Operators[i].lastDay)
            onDuty[n++] = i + 1;
    return onDuty[(day / 2) % n];
}

int DemoShop::kfilOf(int user) const
{
    return m_users[user].kfil;
}

void DemoShop::startDay(int day)
{
    const int onDuty = userOnDuty(day);
    journal(day, Opening - 300, onDuty, Journal::SignIn, {}, 0,
            onDuty == 0 ? QString("Администратор") : QString("Оператор"));

    // Clients who come in for the first time today.
    int newcomer = day == 0 ? m_activeBy[0] : m_activeBy[day - 1];
    const int newcomers = m_activeBy[day];

    const int orders = m_ordersOn[day];
    const int sales = m_salesOn[day];
    if (m_sizes.clients > 0) {
        for (int i = 0; i < orders + sales; ++i) {
            const int sec = m_rng.between(Opening, Closing - 1);
            const int client = newcomer < newcomers ? newcomer++ : clientFor(day);
            schedule(qint64(day) * DaySeconds + sec, i < orders ? Ev::TakeOrder : Ev::NewSale,
                     client, -1);
        }
    }

    // Waybills: today's receipt lines, by supplier, then the transfers to the points.
    m_dayWaybills.clear();
    for (int s = 0; s < int(std::size(Suppliers)); ++s) {
        std::vector<WaybillLine> lines;
        for (int c = 0; c < int(m_cards.size()); ++c) {
            const int n = m_receiptLines[c];
            if (n == 0 || m_cards[c].supplier != s)
                continue;
            // Line k of n comes on day floor(k * Days / n).
            const long long from = (static_cast<long long>(day) * n + Days - 1) / Days;
            const long long to = (static_cast<long long>(day + 1) * n + Days - 1) / Days;
            for (long long k = from; k < to; ++k) {
                int kol = m_firstReceiptKol[c];
                if (k > 0) {
                    // Round at random, so that small deliveries add up to what they should.
                    const double mean = m_receiptMean[c] * (0.9 + 0.2 * m_rng.unit());
                    kol = int(mean) + (m_rng.chance(mean - int(mean)) ? 1 : 0);
                    if (kol > 20)
                        kol = (kol + 2) / 5 * 5;
                    kol = std::max(1, kol);
                }
                lines.push_back({c, kol});
            }
        }
        for (std::size_t at = 0; at < lines.size(); at += 15) {
            WaybillPlan w;
            w.receipt = true;
            w.branch = s;
            w.nnak = QString::number(++m_supplierNnak[s]);
            w.lines.assign(lines.begin() + at, lines.begin() + std::min(lines.size(), at + 15));
            m_dayWaybills.push_back(std::move(w));
        }
    }
    const int receiptsToday = int(m_dayWaybills.size());
    for (int left = m_transferLinesOn[day]; left > 0;) {
        WaybillPlan w;
        w.receipt = false;
        w.branch = m_rng.between(0, int(std::size(Points)) - 1);
        w.nnak = "Т-" + QString::number(++m_transferNnak);
        const int n = std::min(left, m_rng.between(4, 10));
        for (int i = 0; i < n; ++i)
            w.lines.push_back({-1, m_rng.between(2, 10)});
        left -= n;
        m_dayWaybills.push_back(std::move(w));
    }
    for (int i = 0; i < int(m_dayWaybills.size()); ++i) {
        int sec;
        if (day == 0 && i < receiptsToday) // the first deliveries come before opening
            sec = 7 * 3600 + int((long long)(i + 1) * 7000 / (receiptsToday + 1));
        else
            sec = m_rng.between(Opening, Closing - 1);
        schedule(qint64(day) * DaySeconds + sec, Ev::Waybill, i);
    }

    const double u = m_rng.unit();
    const int expenses = u < 0.4 ? 0 : u < 0.85 ? 1 : 2;
    for (int i = 0; i < expenses; ++i)
        schedule(qint64(day) * DaySeconds + m_rng.between(Opening, Closing - 1), Ev::Expense, 0);
    if (m_rng.chance(0.3))
        schedule(qint64(day) * DaySeconds + m_rng.between(Closing - 1800, Closing - 1), Ev::Defect,
                 0);
}

void DemoShop::process(const Event &e)
{
    const int day = int(e.when / DaySeconds);
    const int sec = int(e.when % DaySeconds);
    switch (e.kind) {
    case Ev::Waybill:
        confirmWaybill(day, sec, e.a);
        break;
    case Ev::TakeOrder:
        takeOrder(day, sec, e.a);
        break;
    case Ev::NewSale:
        // A gift for a thousand prints took the place of one planned sale.
        --m_plannedSalesLeft;
        if (m_giftsOwed > 0)
            --m_giftsOwed;
        else
            newSale(day, sec, e.a, -1);
        break;
    case Ev::GiftSale:
        newSale(day, sec, e.a, e.b);
        break;
    case Ev::CompleteOrder:
        completeOrder(day, sec, e.a);
        break;
    case Ev::PayOrder:
        payOrder(day, sec, e.a);
        break;
    case Ev::PaySale:
        paySale(day, sec, e.a);
        break;
    case Ev::ReturnSale:
        returnSale(day, sec, e.a);
        break;
    case Ev::Expense:
        addExpense(day, sec);
        break;
    case Ev::Defect:
        addDefect(day, sec);
        break;
    }
}

// The photo order screen: films handed in, tariff, flags and the advance.
void DemoShop::takeOrder(int day, int sec, int clientIx)
{
    Client &cl = m_clients[clientIx];
    Order o;
    o.rowid = ++m_orderRows;
    o.ko = ++m_lastKo;
    m_lastOrderKo = o.ko;
    o.client = clientIx;
    o.day = day;
    o.sec = sec;
    o.plan = planPrints(m_rng, cl.type);
    o.kolfilm = o.plan.kolfilm;
    o.kodtarif = m_typeDefaults.count(cl.type) ? m_typeDefaults[cl.type].first : 3;
    if ((cl.type == 'S' || cl.type == 'P') && o.plan.kind != OrderKind::Passport &&
        m_rng.chance(0.08))
        o.kodtarif = 1; // urgent
    o.kbonus = 1;
    o.beznal = cl.type == 'O' ? m_rng.chance(0.9) : m_rng.chance(0.01);
    o.realis = !o.beznal && m_rng.chance(0.01);
    o.free = !o.beznal && !o.realis && m_rng.chance(0.01);

    // The amount is priced when the films field is left, with the advance preset from the
    // client's deposit; an advance typed afterwards is stored but not priced in until the
    // prints are recorded.
    const double preset = cl.hasPredopl ? cl.predopl : 0;
    const Tariff &t = m_tariffs[o.kodtarif];
    const int toCharge = std::max(0, o.kolfilm - cl.freeFilms);
    o.cena = (Kopecks(t.projavka * toCharge) - Kopecks(preset)) / 100.0;
    o.avans = preset;
    if (!cl.hasPredopl && o.plan.kind != OrderKind::Passport && !o.beznal && m_rng.chance(0.2)) {
        const double guess = t.f10 * o.plan.total() * 0.5;
        o.avans = std::max(10.0, std::round(guess / 10) * 10);
    }
    // The advance leaves the deposit as the order is taken.
    if (cl.hasPredopl)
        cl.predopl = RoundMoney(cl.predopl - std::min(o.avans, cl.predopl));

    cl.kolfilm += o.kolfilm;
    m_counterFilm += o.kolfilm;

    // What happens to it next.
    const int slot = m_orders.add(o);
    Order &ord = m_orders[slot];
    auto add = [&](qint64 when, Ev kind) {
        if (schedule(when, kind, slot))
            ++ord.pending;
    };
    const bool developOnly = o.plan.kind == OrderKind::Film && m_rng.chance(0.02);
    if (developOnly) {
        add(someDayAfter(day, sec, 1, 3), Ev::PayOrder);
    } else if (!m_rng.chance(0.015)) { // a few are never collected
        qint64 when;
        switch (o.plan.kind) {
        case OrderKind::Passport:
            when = laterThe(day, sec, 600, 2400);
            break;
        case OrderKind::Film: {
            const double u = m_rng.unit();
            when = u < 0.35   ? laterThe(day, sec, 3600, 5 * 3600)
                   : u < 0.75 ? someDayAfter(day, sec, 1, 1)
                   : u < 0.9  ? someDayAfter(day, sec, 2, 2)
                              : someDayAfter(day, sec, 3, 6);
            break;
        }
        default: {
            const double u = m_rng.unit();
            when = u < 0.5    ? laterThe(day, sec, 1800, 4 * 3600)
                   : u < 0.85 ? someDayAfter(day, sec, 1, 1)
                              : someDayAfter(day, sec, 2, 3);
            break;
        }
        }
        add(when, Ev::CompleteOrder);
    }
    journal(day, sec, userOnDuty(day), Journal::Order, ord.ko, ord.cena,
            QString("Заказ клиента %1: плёнок %2").arg(ord.client + 1).arg(ord.kolfilm));
    if (ord.pending == 0) {
        writeOrder(ord);
        m_orders.release(slot);
    }
}

// The photo printing screen: the prints are counted and priced in full, the counters move,
// passport paper and the gifts for the order leave the warehouse.
void DemoShop::completeOrder(int day, int sec, int slot)
{
    Order &o = m_orders[slot];
    Client &cl = m_clients[o.client];
    const int user = userOnDuty(day);

    const int toCharge = std::max(0, o.kolfilm - cl.freeFilms);
    const char type = cl.type;
    if (m_typeDefaults.count(type) && m_rng.chance(0.8))
        o.kbonus = m_typeDefaults[type].second;
    o.f9 = o.plan.f9;
    o.f10 = o.plan.f10;
    o.f13 = o.plan.f13;
    o.f15 = o.plan.f15;
    o.pasp = o.plan.pasp;
    const Tariff &t = m_tariffs[o.kodtarif];
    const double pr = m_procent[o.kbonus];
    double sum = 0;
    sum += t.f9 * o.f9 - t.f9 * o.f9 * pr;
    sum += t.f10 * o.f10 - t.f10 * o.f10 * pr;
    sum += t.f13 * o.f13 - t.f13 * o.f13 * pr;
    sum += t.f15 * o.f15 - t.f15 * o.f15 * pr;
    sum += t.pasp * o.pasp - t.pasp * o.pasp * pr;
    o.cena = (Kopecks(sum + t.projavka * toCharge) - Kopecks(o.avans)) / 100.0;
    o.kolkadr = o.f9 + o.f10 + o.f13 + o.f15 + o.pasp;

    // Paid now, later, or not at all.
    bool payNow = false;
    double later = 0; // probability of a later payment when not paid now
    int lo = 1, hi = 10;
    if (o.free) {
        payNow = m_rng.chance(0.9);
    } else if (o.beznal) {
        later = 0.95;
        lo = 2;
        hi = 20;
    } else if (o.realis) {
        later = 0.7;
        lo = 5;
        hi = 40;
    } else {
        payNow = m_rng.chance(0.7);
        later = 0.83;
        lo = 0;
        hi = 10;
    }
    if (payNow) {
        o.oplata = true;
        o.dayOpl = day;
        o.secOpl = std::min(DaySeconds - 1, sec + m_rng.between(20, 120));
        // Paying uses up the client's free films, as paying from the workspace does, and puts
        // the advance the amount did not use back on the deposit.
        cl.freeFilms = std::max(0, cl.freeFilms - o.kolfilm);
        if (cl.hasPredopl && o.cena < 0)
            cl.predopl = RoundMoney(cl.predopl - o.cena);
    } else if (m_rng.chance(later)) {
        if (schedule(someDayAfter(day, sec, lo, hi), Ev::PayOrder, slot))
            ++o.pending;
    }

    cl.kolkadr += o.kolkadr;
    if (cl.kolkadr >= 1000) {
        Gift1000 g;
        g.rowid = ++m_giftRows;
        g.day = day;
        g.client = o.client;
        g.kolfoto = cl.kolkadr;
        g.kodpres = "no_present";
        cl.kolkadr = 0;
        const int gslot = m_gifts.add(g);
        const qint64 when = qint64(day) * DaySeconds + sec + m_rng.between(120, 1800);
        const bool handedToday =
            sec + 1800 < LastMinute && m_rng.chance(0.8) && m_giftsOwed < m_plannedSalesLeft;
        if (!handedToday || !schedule(when, Ev::GiftSale, o.client, gslot)) {
            writeGift(m_gifts[gslot]);
            m_gifts.release(gslot);
        }
    }
    m_counterFoto += o.kolkadr;

    if (o.kodtarif == 3 && o.pasp != 0) {
        Card &paper = m_cards[m_paperCard];
        const int kol = paper.kol - o.pasp;
        setStock(m_paperCard, kol, kol * paper.cenaPro);
        movement(o.ko, m_paperCard, 4, o.pasp, paper.cenaPro, day, sec, m_users[user].id,
                 kfilOf(user));
    }

    // The gifts screen offers every rule whose range holds the prints and whose goods are in
    // stock; the operator mostly hands them over.
    std::vector<OfferLine> offer;
    for (std::size_t r = 0; r < std::size(GiftRules); ++r) {
        const int c = m_ruleCard[r];
        if (o.kolkadr >= GiftRules[r].minkf && o.kolkadr <= GiftRules[r].maxkf && c >= 0 &&
            m_cards[c].kol != 0)
            offer.push_back({c, m_cards[c].kol, GiftRules[r].kolpod});
    }
    if (!offer.empty()) {
        if (m_rng.chance(0.85)) {
            for (OfferLine &line : offer) {
                if (m_rng.chance(0.1))
                    line.kolpod = 0;
                if (line.kolpod == 0)
                    continue;
                Card &c = m_cards[line.card];
                const int kol = c.kol - line.kolpod;
                setStock(line.card, kol, kol * c.cenaPro);
                movement(o.ko, line.card, 4, line.kolpod, c.cenaPro, day, sec + 30,
                         m_users[user].id, kfilOf(user));
            }
        }
    }
    m_lastOffer = offer;

    journal(day, sec, user, Journal::Prints, o.ko, o.cena,
            QString("Отпечатки заказа, клиент %1: %2 шт.%3")
                .arg(o.client + 1)
                .arg(o.kolkadr)
                .arg(o.oplata ? ", оплачен" : ""));
    if (--o.pending == 0) {
        writeOrder(o);
        m_orders.release(slot);
    }
}

void DemoShop::payOrder(int day, int sec, int slot)
{
    Order &o = m_orders[slot];
    Client &cl = m_clients[o.client];
    o.oplata = true;
    o.dayOpl = day;
    o.secOpl = sec;
    cl.freeFilms = std::max(0, cl.freeFilms - o.kolfilm);
    if (cl.hasPredopl && o.cena < 0)
        cl.predopl = RoundMoney(cl.predopl - o.cena);
    journal(day, sec, userOnDuty(day), Journal::Payment, o.ko, o.cena,
            QString("Оплата заказа, клиент %1").arg(o.client + 1));
    if (--o.pending == 0) {
        writeOrder(o);
        m_orders.release(slot);
    }
}

// The goods sale screen; with giftSlot >= 0 the sale is the gift for a thousand prints.
void DemoShop::newSale(int day, int sec, int clientIx, int giftSlot)
{
    Client &cl = m_clients[clientIx];
    const bool gift = giftSlot >= 0;
    // A gift takes the place of a planned sale; with none left to give up it is not handed over.
    const int card = !gift                              ? pickCard(6, 1)
                     : m_giftsOwed < m_plannedSalesLeft ? pickGiftCard()
                                                        : -1;
    if (card < 0) {
        // Nothing in stock to sell: the screen refuses the sale.
        if (gift) {
            writeGift(m_gifts[giftSlot]);
            m_gifts.release(giftSlot);
        }
        return;
    }
    Card &c = m_cards[card];
    const int user = userOnDuty(day);

    Sale s;
    s.rowid = ++m_saleRows;
    s.client = clientIx;
    s.card = card;
    s.day = day;
    s.sec = sec;
    int kol = 1;
    if (!gift) {
        if (c.kind == Kind::Film)
            kol = m_rng.chance(0.6) ? 1 : m_rng.chance(0.6) ? 2 : m_rng.between(3, 5);
        else if (c.kind == Kind::Battery)
            kol = m_rng.between(1, 4);
        else if (c.kind == Kind::Media && c.cenaPro < 10)
            kol = m_rng.between(1, 5);
        else
            kol = m_rng.chance(0.9) ? 1 : 2;
    }
    s.kol = std::min(kol, c.kol);
    s.kbonus = m_typeDefaults.count(cl.type) ? m_typeDefaults[cl.type].second : 1;
    if (!gift && m_rng.chance(0.04))
        s.kbonus = m_rng.between(1, int(std::size(NewBonuses)) + 1);
    if (gift) {
        s.podarok = true;
        s.oplata = true;
    } else {
        s.beznal = cl.type == 'O' ? m_rng.chance(0.9) : m_rng.chance(0.005);
        s.realis = !s.beznal && m_rng.chance(0.02);
        s.podarok = !s.beznal && !s.realis && m_rng.chance(0.003);
        if (s.podarok)
            s.oplata = true;
    }
    // A gift takes nothing from the deposit; the deposit gives the advance and takes back what
    // the price did not use.
    s.avans = cl.hasPredopl && !s.podarok ? cl.predopl : 0;
    s.cena = c.cenaPro;
    const qint64 price = Kopecks(s.kol * c.cenaPro - s.kol * c.cenaPro * m_procent[s.kbonus]);
    s.summa = (price - Kopecks(s.avans)) / 100.0;
    if (cl.hasPredopl)
        cl.predopl = RoundMoney(cl.predopl - std::min(s.avans, cl.predopl) +
                                std::max(s.avans - price / 100.0, 0.0));
    if (c.film)
        cl.freeFilms += s.kol;
    s.ko = ++m_lastKo;

    double later = 0;
    int lo = 1, hi = 7;
    if (!s.oplata) {
        if (s.beznal) {
            s.oplata = m_rng.chance(0.2);
            later = 0.94;
            lo = 2;
            hi = 20;
        } else if (s.realis) {
            later = 0.7;
            lo = 7;
            hi = 45;
        } else {
            s.oplata = m_rng.chance(0.92);
            later = 0.75;
        }
    }
    if (s.oplata) {
        s.dayOpl = day;
        s.secOpl = std::min(DaySeconds - 1, sec + m_rng.between(5, 60));
    }

    const int kolLeft = c.kol - s.kol;
    setStock(card, kolLeft, kolLeft * c.cenaPro);
    movement(s.ko, card, 3, s.kol, c.cenaPro, day, sec, m_users[user].id, kfilOf(user));

    const int slot = m_sales.add(s);
    Sale &sale = m_sales[slot];
    // Later payment, and a return of a few paid sales (never of gifts or of a sale whose
    // advance exceeded its price: there is nothing to pay back).
    qint64 paidAt = sale.oplata ? qint64(day) * DaySeconds + sale.secOpl : -1;
    if (!sale.oplata && m_rng.chance(later)) {
        paidAt = someDayAfter(day, sec, lo, hi);
        if (schedule(paidAt, Ev::PaySale, slot))
            ++sale.pending;
        else
            paidAt = -1;
    }
    if (paidAt >= 0 && !sale.podarok && sale.summa >= 0 && m_rng.chance(0.02)) {
        const int pday = int(paidAt / DaySeconds);
        if (schedule(someDayAfter(pday, int(paidAt % DaySeconds), 0, 14), Ev::ReturnSale, slot))
            ++sale.pending;
    }
    journal(day, sec, user, Journal::Sale, sale.ko, sale.summa,
            QString("Продажа %1 × %2, клиент %3").arg(c.kart).arg(sale.kol).arg(clientIx + 1));
    if (gift) {
        ++m_giftsOwed;
        Gift1000 &g = m_gifts[giftSlot];
        g.kodpres = c.kart;
        writeGift(g);
        m_gifts.release(giftSlot);
    }
    if (sale.pending == 0) {
        writeSale(sale);
        m_sales.release(slot);
    }
}

void DemoShop::paySale(int day, int sec, int slot)
{
    Sale &s = m_sales[slot];
    s.oplata = true;
    s.dayOpl = day;
    s.secOpl = sec;
    journal(day, sec, userOnDuty(day), Journal::Payment, s.ko, s.summa,
            QString("Оплата продажи %1").arg(m_cards[s.card].kart));
    if (--s.pending == 0) {
        writeSale(s);
        m_sales.release(slot);
    }
}

// The goods return: stock back, a "Возврат товара" movement and a return waybill.
void DemoShop::returnSale(int day, int sec, int slot)
{
    Sale &s = m_sales[slot];
    Card &c = m_cards[s.card];
    const int user = userOnDuty(day);
    const int kol = c.kol + s.kol;
    setStock(s.card, kol, RoundMoney(kol * c.cenaPro));
    movement(s.ko, s.card, 5, s.kol, s.cena, day, sec, m_users[user].id, kfilOf(user));
    // The refund is what the customer paid: the amount at the desk, the advance back on the
    // deposit.
    const double refund = s.podarok ? 0 : RoundMoney(s.summa + s.avans);
    Client &cl = m_clients[s.client];
    if (!s.podarok && s.avans > 0) {
        cl.predopl = RoundMoney((cl.hasPredopl ? cl.predopl : 0) + s.avans);
        cl.hasPredopl = true;
    }
    m_insVozv.row({s.ko, ++m_lastReturnNnak, Schema::fitAlpha(AmountInWords(refund), 255), "R",
                   "Возврат товара", date(day)});
    s.back = true;
    s.dayBack = day;
    journal(day, sec, user, Journal::Return, s.ko, refund,
            QString("Возврат %1 × %2, накладная %3").arg(c.kart).arg(s.kol).arg(m_lastReturnNnak));
    if (--s.pending == 0) {
        writeSale(s);
        m_sales.release(slot);
    }
}

// A receipt or transfer waybill confirmed: one operation number for all its lines.
void DemoShop::confirmWaybill(int day, int sec, int planIx)
{
    WaybillPlan &w = m_dayWaybills[planIx];
    const int ko = ++m_lastKo;
    const BranchRow &branch = w.receipt ? Suppliers[w.branch] : Points[w.branch];
    const int koper = w.receipt ? 1 : 2;
    const int user = 0; // the administrator keeps the warehouse
    m_users[user].lastDay = day;

    m_lastWaybill.clear();
    double total = 0;
    const int n = int(w.lines.size());
    for (int i = 0; i < n; ++i) {
        WaybillLine &line = w.lines[i];
        if (!w.receipt) {
            line.card = pickCard(6, 1);
            if (line.card < 0)
                line.card = m_rng.between(1, int(m_cards.size()) - 1); // stock goes below 0
            line.kol = std::max(1, std::min(line.kol, m_cards[line.card].kol));
        }
        Card &c = m_cards[line.card];
        const double cena = c.cenaPro;
        const int lineSec = std::max(0, sec - 20 * (n - i));
        if (w.receipt)
            setStock(line.card, c.kol + line.kol, RoundMoney(c.summa + line.kol * cena));
        else
            setStock(line.card, c.kol - line.kol, RoundMoney(c.summa - line.kol * cena));
        movement(ko, line.card, koper, line.kol, cena, day, lineSec, m_users[user].id, branch.kfil);
        m_lastWaybill.push_back(
            {line.card, koper, line.kol, cena, day, lineSec, m_users[user].id, branch.kfil});
        total = RoundMoney(total + line.kol * cena);
    }
    m_insNakl.row({ko, Schema::fitAlpha(w.nnak, 20), Schema::fitAlpha(AmountInWords(total), 255),
                   w.receipt ? "P" : "R", Schema::fitAlpha(branch.name, 50), date(day)});
    journal(day, sec, user, Journal::Waybill, ko, total,
            QString("Накладная %1 (%2) %3: строк %4")
                .arg(w.nnak, w.receipt ? "P" : "R", branch.name)
                .arg(n));
}

void DemoShop::addExpense(int day, int sec)
{
    const ExpenseRow &e = m_rng.pick(Expenses);
    const double summa = m_rng.between(e.lo, e.hi) + (m_rng.chance(0.3) ? 0.5 : 0.0);
    const int user = userOnDuty(day);
    m_insRasx.row({date(day), summa, Schema::fitAlpha(e.comment, 100),
                   Schema::fitAlpha(m_users[user].fio, 20)});
    journal(day, sec, user, Journal::Expense, {}, summa,
            QString("Расход за %1: %2").arg(m_dates[day], Schema::fitAlpha(e.comment, 100)));
}

// The defect register: spoilt prints, and spoilt passport paper written off under the
// photo order the workspace stands on (the last one taken).
void DemoShop::addDefect(int day, int sec)
{
    const int user = userOnDuty(day);
    const int b9 = m_rng.chance(0.3) ? m_rng.between(1, 2) : 0;
    const int b10 = m_rng.between(0, 5);
    const int b13 = m_rng.chance(0.2) ? 1 : 0;
    const int b15 = m_rng.chance(0.1) ? 1 : 0;
    const int bpasp = m_lastOrderKo > 0 && m_rng.chance(0.3) ? m_rng.between(1, 2) : 0;
    m_insBrak.row({date(day), b9, b10, b13, b15, bpasp});
    journal(day, sec, user, Journal::Defect, bpasp != 0 ? QVariant(m_lastOrderKo) : QVariant(), 0,
            QString("Брак: 9x13 %1, 10x15 %2, 13x18 %3, 15x20 %4, паспорт %5")
                .arg(b9)
                .arg(b10)
                .arg(b13)
                .arg(b15)
                .arg(bpasp));
    if (bpasp != 0) {
        Card &paper = m_cards[m_paperCard];
        const int kol = paper.kol - bpasp;
        setStock(m_paperCard, kol, kol * paper.cenaPro);
        movement(m_lastOrderKo, m_paperCard, 4, bpasp, paper.cenaPro, day, sec, m_users[user].id,
                 kfilOf(user));
    }
}

void DemoShop::writeOrder(const Order &o)
{
    m_insOrder.row({o.rowid,
                    o.client + 1,
                    o.kolfilm,
                    o.kbonus,
                    o.cena,
                    flag(o.free),
                    flag(o.beznal),
                    flag(o.oplata),
                    date(o.day),
                    time(o.day, o.sec),
                    o.ko,
                    o.kodtarif,
                    o.avans,
                    o.pasp,
                    o.kolkadr,
                    o.f9,
                    o.f10,
                    o.f13,
                    o.f15,
                    date(o.dayOpl),
                    time(o.dayOpl, o.secOpl),
                    flag(o.realis)});
}

void DemoShop::writeSale(const Sale &s)
{
    m_insSale.row({s.rowid, s.client + 1, m_cards[s.card].kart, s.ko, flag(s.beznal),
                   flag(s.oplata), date(s.day), time(s.day, s.sec), s.cena, s.kol, s.summa,
                   flag(s.podarok), s.kbonus, s.avans, date(s.dayOpl), time(s.dayOpl, s.secOpl),
                   flag(s.back), date(s.dayBack), flag(s.realis)});
}

void DemoShop::writeGift(const Gift1000 &g)
{
    m_insGift.row({g.rowid, date(g.day), g.client + 1, g.kolfoto, g.kodpres});
}

void DemoShop::movement(int ko, int card, int koper, int kol, double cena, int day, int sec,
                        int user, int kfil)
{
    m_insMove.row({ko, m_cards[card].kart, koper, kol, cena, date(day),
                   timeText(std::min(sec, DaySeconds - 1)), user, kfil});
}

void DemoShop::journal(int day, int sec, int user, const QString &kind, const QVariant &ko,
                       double amount, const QString &text)
{
    const User &u = m_users[user];
    const qint64 id = ++m_journalRows;
    const QString data = m_dates[day], time = timeText(std::min(sec, DaySeconds - 1));
    const QString note = Schema::fitAlpha(text, 255);
    m_journalHash = Journal::rowHash(m_journalHash, id, data, time, u.id, u.login, u.kfil, kind, ko,
                                     amount, note);
    m_insJournal.row({id, data, time, u.id, u.login, u.kfil, kind, ko, amount, note,
                      QString::fromLatin1(m_journalHash)});
}

void DemoShop::setStock(int card, int kol, double summa)
{
    Card &c = m_cards[card];
    m_byStock.erase({c.kol, card});
    c.kol = kol;
    c.summa = summa;
    m_byStock.insert({c.kol, card});
}

// A card to sell or transfer, by how well it sells, with at least `need` in stock; the best
// stocked card when the wanted ones are sold out; -1 when the warehouse is empty.
int DemoShop::pickCard(int tries, int need)
{
    const double total = m_cumWeight.empty() ? 0 : m_cumWeight.back();
    if (total > 0) {
        for (int t = 0; t < tries; ++t) {
            const double x = m_rng.unit() * total;
            const int i = int(std::upper_bound(m_cumWeight.begin(), m_cumWeight.end(), x) -
                              m_cumWeight.begin());
            if (i < int(m_cards.size()) && i != m_paperCard && m_cards[i].kol >= need)
                return i;
        }
    }
    for (auto it = m_byStock.rbegin(); it != m_byStock.rend(); ++it) {
        if (it->first < need)
            return -1;
        if (it->second != m_paperCard)
            return it->second;
    }
    return -1;
}

int DemoShop::pickGiftCard()
{
    if (m_giftCards.empty())
        return -1;
    for (int t = 0; t < 10; ++t) {
        const int i = m_giftCards[m_rng.between(0, int(m_giftCards.size()) - 1)];
        if (m_cards[i].kol >= 1)
            return i;
    }
    int best = -1;
    for (int i : m_giftCards)
        if (m_cards[i].kol >= 1 && (best < 0 || m_cards[i].kol > m_cards[best].kol))
            best = i;
    return best;
}

void DemoShop::finish()
{
    // What is still open at the end of yesterday stays as it stands.
    m_orders.forEachLive([&](Order &o) { writeOrder(o); });
    m_sales.forEachLive([&](Sale &s) { writeSale(s); });
    m_gifts.forEachLive([&](Gift1000 &g) { writeGift(g); });

    Rng names(5u);
    Inserter klient("klient", true);
    for (int i = 0; i < int(m_clients.size()); ++i) {
        const Client &c = m_clients[i];
        QString name;
        if (c.type == 'O') {
            if (names.chance(0.5))
                name = QString("ООО \"%1\"").arg(QString::fromUtf8(names.pick(CompanyWords)));
            else
                name = QString::fromUtf8(names.pick(Institutions)) +
                       QString::number(names.between(1, 120));
        } else {
            const bool male = names.chance(0.45);
            const QString sur = QString::fromUtf8(names.pick(Surnames));
            const QString first =
                QString::fromUtf8(male ? names.pick(MaleNames) : names.pick(FemaleNames));
            const QString pat = QString::fromUtf8(names.pick(Patronymics));
            const QString surname = male ? sur : feminineSurname(sur);
            const QString patronymic = male ? pat : pat.chopped(2) + "на"; // -вич: -вна
            name = surname + ' ' + first + ' ' + patronymic;
            if (name.size() > 30)
                name = surname + ' ' + first.at(0) + '.' + patronymic.at(0) + '.';
        }
        QVariant phone;
        if (!names.chance(0.2)) {
            if (names.chance(0.6))
                phone = QString("8-9%1-%2-%3-%4")
                            .arg(names.between(10, 99))
                            .arg(names.between(100, 999))
                            .arg(names.between(10, 99), 2, 10, QChar('0'))
                            .arg(names.between(10, 99), 2, 10, QChar('0'));
            else
                phone = QString("%1-%2-%3")
                            .arg(names.between(2, 7))
                            .arg(names.between(10, 99), 2, 10, QChar('0'))
                            .arg(names.between(10, 99), 2, 10, QChar('0'));
        }
        klient.row({i + 1, i + 1, Schema::fitAlpha(name, 30), date(c.joinDay), QVariant(),
                    c.kolfilm, c.kolkadr, phone, c.freeFilms,
                    c.hasPredopl ? QVariant(c.predopl) : QVariant(), QString(QChar(c.type))});
    }

    Inserter sklad("sklad", true);
    for (int i = 0; i < int(m_cards.size()); ++i) {
        const Card &c = m_cards[i];
        sklad.row({i + 1, c.kart, Schema::fitAlpha(c.art, 50), c.edizm, c.kol,
                   c.hasCenaPok ? QVariant(c.cenaPok) : QVariant(), c.cenaPro, date(0), c.summa});
    }

    Inserter insklad("insklad", false);
    for (int i = 0; i < int(m_lastWaybill.size()); ++i) {
        const StagingLine &l = m_lastWaybill[i];
        insklad.row({i + 1, m_cards[l.card].kart, QVariant(), l.koper, QVariant(), l.kol, l.cena,
                     date(l.day), timeText(l.sec), l.user, l.kfil, QVariant()});
    }
    // The last waybill's lines and gift offer were left by a session long ended: no screen
    // shows them.
    Inserter podarok("podarok", false);
    for (const OfferLine &l : m_lastOffer)
        podarok.row({m_cards[l.card].kart, Schema::fitAlpha(m_cards[l.card].art, 50), l.kol,
                     l.kolpod, QVariant()});

    for (Inserter *rows :
         {&m_insOrder, &m_insSale, &m_insGift, &m_insMove, &m_insNakl, &m_insVozv, &m_insBrak,
          &m_insRasx, &m_insJournal, &klient, &sklad, &insklad, &podarok})
        rows->flush();
    // The rows came with their row ids: new rows are numbered after them.
    for (const char *table : {"hisfoto", "prosklad", "freeware", "klient", "sklad", "journal"})
        for (const QString &sql : Database::dialect().rowIdsFollow(table))
            Database::exec(sql);

    Database::exec("UPDATE genauto SET AUTO = ?", {m_lastKo});
    Database::exec("UPDATE counter SET Foto = ?, Film = ?",
                   {qlonglong(m_counterFoto), qlonglong(m_counterFilm)});
    for (int d = 0; d < Days; ++d)
        m_users[userOnDuty(d)].lastDay = d;
    for (const User &u : m_users)
        if (u.lastDay >= 0)
            Database::exec("UPDATE users SET Lastdate = ? WHERE UserId = ?",
                           {date(u.lastDay), u.id});
}

} // namespace

void fillDemo(const DemoSizes &sizes)
{
    if (!Database::isOpen())
        throw Error("База данных foto не открыта.");
    if (sizes.clients < 0 || sizes.orders < 0 || sizes.sales < 0 || sizes.movements < 0)
        throw Error("Размеры демонстрационного магазина не могут быть отрицательными.");
    if (sizes.clients == 0 && (sizes.orders > 0 || sizes.sales > 0))
        throw Error("Для заказов и продаж нужен хотя бы один клиент.");
    if (sizes.movements == 0 && sizes.sales > 0)
        throw Error("Продавать нечего: без строк накладных на склад не приходит товар.");

    const qlonglong used =
        Database::scalar("SELECT (SELECT COUNT(*) FROM klient) + (SELECT COUNT(*) FROM "
                         "hisfoto) + (SELECT COUNT(*) FROM prosklad) + (SELECT COUNT(*) "
                         "FROM hissklad) + (SELECT COUNT(*) FROM sklad) + (SELECT "
                         "COALESCE(MAX(AUTO), 0) FROM genauto)")
            .toLongLong();
    if (used != 0)
        throw Error("База данных уже содержит данные: демонстрационный магазин "
                    "создаётся только в новой базе.");

    const auto load = [&] {
        DemoShop shop(sizes);
        shop.run();
    };
    // On a server the rows go in by COPY (BulkInsert) and the server sorts out its own
    // memory: the tuning below is the SQLite file's.
    if (Database::dialect().isServer()) {
        Transaction tx;
        // The journal's rows go in without its trigger; their totals and head are made once.
        Database::exec("ALTER TABLE journal DISABLE TRIGGER journal_kept");
        load();
        Journal::rebuildTotalsAndHead();
        Database::exec("ALTER TABLE journal ENABLE TRIGGER journal_kept");
        tx.commit();
        return;
    }
    // A large shop writes millions of index entries: a bigger page cache for the load keeps
    // them from being spilt to the log page by page. The usual size comes back afterwards.
    const QVariant cacheSize = Database::scalar("PRAGMA cache_size");
    Database::exec("PRAGMA cache_size = -131072");
    try {
        Transaction tx;
        // The indexes of the big tables are built once after the load, by sorting, rather
        // than entry by entry: the same definitions, taken from the database itself.
        QVector<QPair<QString, QString>> indexes;
        QSqlQuery q = Database::exec(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
            "tbl_name IN ('klient', 'hisfoto', 'prosklad', 'hissklad', 'journal')");
        while (q.next())
            indexes.append({q.value(0).toString(), q.value(1).toString()});
        q.finish();
        for (const auto &ix : indexes)
            Database::exec(QString("DROP INDEX \"%1\"").arg(ix.first));
        // The journal's rows go in without its trigger; their totals and head are made once.
        Database::exec("DROP TRIGGER journal_kept");
        load();
        for (const auto &ix : indexes)
            Database::exec(ix.second);
        Journal::rebuildTotalsAndHead();
        for (const QString &sql :
             Schema::triggerStatements(Schema::table("journal"), Dialect::sqlite()))
            Database::exec(sql);
        tx.commit();
    } catch (...) {
        Database::exec(QString("PRAGMA cache_size = %1").arg(cacheSize.toLongLong()));
        throw;
    }
    Database::exec(QString("PRAGMA cache_size = %1").arg(cacheSize.toLongLong()));
}

} // namespace kadrix
