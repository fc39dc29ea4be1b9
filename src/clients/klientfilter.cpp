#include "klientfilter.h"

namespace kadrix {

namespace {

struct FilterItem
{
    const char *caption;
    const char *sales;  // base expression on prosklad.DB
    const char *photos; // base expression on hisfoto.DB; nullptr: not changed
};

// Items 1..9; item 0 ("Все") is the client filter alone and is handled apart.
const FilterItem Items[] = {
    {"Все", "", ""},
    {"Оплаченные", "oplata=True", "oplata=True"},
    {"Неоплаченные клиенты", "oplata=False and beznal=False and realis=False",
     "oplata=False and beznal=False and realis=False"},
    {"Неоплаченные счета", "oplata=False and beznal=True", "oplata=False and beznal=True"},
    {"Неоплаченные на реализацию", "oplata=False and realis=True", "oplata=False and realis=True"},
    {"Подарки", "Podarok=True", "Free=True"},
    {"Возврат", "Back=True", nullptr},
    {"Оплаченные счета", "oplata=True and beznal=True", "oplata=True and beznal=True"},
    {"Оплаченные на реализацию", "oplata=True and realis=True", "oplata=True and realis=True"},
    {"Неоплаченные", "oplata=False", "oplata=False"},
};
constexpr int ItemCount = int(sizeof(Items) / sizeof(Items[0]));

} // namespace

const QStringList &klientFilterItems()
{
    static const QStringList captions = [] {
        QStringList list;
        for (const FilterItem &item : Items)
            list << QString::fromUtf8(item.caption);
        return list;
    }();
    return captions;
}

QString klientClause(bool clientTicked, int kodkl)
{
    return clientTicked ? QString(" and kodkl=%1").arg(kodkl) : QString();
}

KlientFilterPlan klientFilterPlan(int item, bool clientTicked, int kodkl)
{
    KlientFilterPlan plan;
    if (item < 0 || item >= ItemCount)
        return plan;
    if (item == 0) {
        TableFilterChange change;
        change.touched = true;
        if (clientTicked) {
            change.expression = QString("kodkl=%1").arg(kodkl);
            change.filtered = true;
        }
        plan.sales = change;
        plan.photos = change;
        return plan;
    }
    const QString clause = klientClause(clientTicked, kodkl);
    plan.sales = {true, QString::fromUtf8(Items[item].sales) + clause, true};
    if (Items[item].photos)
        plan.photos = {true, QString::fromUtf8(Items[item].photos) + clause, true};
    return plan;
}

QColor photoRowColor(bool oplata, double cena)
{
    if (oplata)
        return QColor(169, 240, 174);
    if (cena == 0)
        return QColor(243, 169, 181);
    return QColor(165, 144, 244);
}

QColor saleRowColor(bool oplata, bool back)
{
    if (!oplata)
        return QColor(165, 144, 244);
    if (back)
        return QColor(255, 255, 0);
    return QColor(169, 240, 174);
}

} // namespace kadrix
