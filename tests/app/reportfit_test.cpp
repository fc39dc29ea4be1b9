#include "app/reportlayouts.h"
#include "core/clock.h"
#include "core/demodata.h"
#include "core/report/report.h"
#include "core/report/reportregistry.h"
#include "core/report/reporttext.h"
#include "core/settings.h"
#include "core/store/database.h"
#include "core/store/schema.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

// Where a text item's ink lies on its page: its lines measured in its font, placed by its
// alignment in its box (a box of width 0 runs right from its left edge).
QRectF inkOf(const ReportDocument &doc, const ReportItem &item)
{
    const ReportTextFit fit(doc.fontOf(item));
    const QStringList lines = item.text.split('\n');
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, fit.width(line));
    const QRectF box = item.rect;
    double left = box.left();
    if (box.width() > 0 && (item.alignment & Qt::AlignRight))
        left = box.right() - width;
    else if (box.width() > 0 && (item.alignment & Qt::AlignHCenter))
        left = box.center().x() - width / 2;
    return QRectF(left, box.top(), width, lines.size() * fit.lineHeight());
}

// What overprints on the pages: a text out of its box or off the printable area, across a
// vertical rule, or over another text. Empty when nothing does.
QStringList overprints(const ReportDocument &doc)
{
    constexpr double Tolerance = 0.05; // mm
    QStringList faults;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const ReportPage &page = doc.pages[p];
        const double paperWidth = page.sizeMm().width();
        QVector<QPair<QRectF, QString>> inks;
        QVector<QLineF> rules;
        for (const ReportItem &item : page.items) {
            if (item.kind == ReportItem::Kind::Line && std::abs(item.rect.width()) < 1e-6)
                rules.append(QLineF(item.rect.topLeft(), item.rect.bottomRight()));
            if (item.kind != ReportItem::Kind::Text)
                continue;
            const QRectF ink = inkOf(doc, item);
            const QString where = QString("page %1: \"%2\"").arg(p + 1).arg(item.text);
            if (item.rect.width() > 0 && (ink.left() < item.rect.left() - Tolerance ||
                                          ink.right() > item.rect.right() + Tolerance))
                faults << where + " leaves its box";
            // A4 has its margins; a roll of its own paper is checked against its edges.
            const double margin = page.paper.isEmpty() ? Report::MarginMm : 0;
            if (ink.left() < margin - Tolerance || ink.right() > paperWidth - margin + Tolerance)
                faults << where + " leaves the printable area";
            inks.append({ink.adjusted(Tolerance, Tolerance, -Tolerance, -Tolerance), where});
        }
        for (int i = 0; i < inks.size(); ++i) {
            const QRectF &ink = inks[i].first;
            for (const QLineF &rule : rules)
                if (rule.x1() > ink.left() && rule.x1() < ink.right() &&
                    std::min(rule.y1(), rule.y2()) < ink.bottom() &&
                    std::max(rule.y1(), rule.y2()) > ink.top()) {
                    faults << inks[i].second + " crosses a rule";
                    break;
                }
            for (int j = i + 1; j < inks.size(); ++j)
                if (ink.intersects(inks[j].first))
                    faults << inks[i].second + " overprints " + inks[j].second;
        }
    }
    return faults;
}

class ReportFitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::resetOverrides();
        Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        m_path = m_dir.filePath("foto.sqlite");
        Settings::setDatabasePath(m_path);
        Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));
        Database::create(m_path, "admin", "secret", [] { fillDemo({60, 600, 600, 600}); });
    }
    void TearDown() override
    {
        Database::close();
        Clock::set({});
        Settings::resetOverrides();
    }

    // Gives every name, unit, phone and comment of the shop the widest one of its column, so
    // that every line of every layout prints the widest text the shop has.
    static void widenNames()
    {
        static const QSet<QString> names = {
            "Fio",    "Klname", "Telephone", "Art",     "Edizm",   "Tovar",
            "Prim",   "Name",   "Adress",    "Telefon", "Account", "Bankname",
            "Nbonus", "Ntarif", "Typename",  "Nfil",    "Comment", "Opis"};
        const ReportFont font;
        for (const TableDef &t : Schema::tables())
            for (const FieldDef &f : t.fields) {
                if (f.type != FieldType::Alpha || !names.contains(f.name))
                    continue;
                const QString select = QString("SELECT DISTINCT \"%1\" FROM \"%2\" WHERE \"%1\" "
                                               "IS NOT NULL AND \"%1\" <> ''")
                                           .arg(f.name, t.name);
                QString widest;
                for (QSqlQuery q = Database::exec(select); q.next();)
                    if (font.textWidth(q.value(0).toString()) > font.textWidth(widest))
                        widest = q.value(0).toString();
                if (!widest.isEmpty())
                    Database::exec(QString("UPDATE \"%2\" SET \"%1\" = ? WHERE \"%1\" IS NOT NULL "
                                           "AND \"%1\" <> ''")
                                       .arg(f.name, t.name),
                                   {widest});
            }
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

// Every layout, printed with the widest names of the demonstration shop on its busiest day,
// keeps each text inside its column: long names wrap or are cut, nothing runs into its
// neighbour or across a rule.
TEST_F(ReportFitTest, EveryLayoutKeepsTheWidestNamesInTheirColumns)
{
    widenNames();
    const QDate day = QDate::fromString(
        Database::scalar("SELECT Data FROM prosklad GROUP BY Data ORDER BY COUNT(*) DESC LIMIT 1")
            .toString(),
        Qt::ISODate);
    ASSERT_TRUE(day.isValid());
    // The documents' keys: a waybill with the most lines, a returned sale, and an invoice for
    // a photo order and for a sale of that day.
    const QVariant waybill = Database::scalar(
        "SELECT c.Nnak FROM nakladna c JOIN hissklad a ON a.Ko = c.Ko GROUP BY c.Nnak "
        "ORDER BY COUNT(*) DESC LIMIT 1");
    const QVariant returned = Database::scalar("SELECT Ko FROM naklvozv LIMIT 1");
    const QVariant order = Database::scalar(
        "SELECT Ko FROM hisfoto WHERE Oplata = ? ORDER BY Ko DESC LIMIT 1", {false});
    const QVariant sale = Database::scalar(
        "SELECT Ko FROM prosklad WHERE Oplata = ? ORDER BY Ko DESC LIMIT 1", {false});
    ASSERT_FALSE(waybill.isNull() || returned.isNull() || order.isNull() || sale.isNull());
    const QString words = Database::scalar("SELECT Sumstr FROM nakladna ORDER BY "
                                           "LENGTH(Sumstr) DESC LIMIT 1")
                              .toString();
    for (const QVariant &ko : {order, sale})
        Database::exec("INSERT INTO account (Ko, Nacc, Sumstr) VALUES (?, ?, ?)",
                       {ko, "2026/0315-77", words});

    const QVariantHash values = {
        {"d1", day.addDays(-30)}, {"d2", day},     {"dd", day},  {"nn", waybill},
        {"kod", returned},        {"oper", order}, {"kk", sale}, {"ko", sale}};
    registerReportLayouts();
    for (const QString &name : ReportRegistry::names()) {
        SCOPED_TRACE(name.toStdString());
        const ReportEntry *entry = ReportRegistry::find(name);
        QVariantHash given;
        for (const ReportParameter &p : entry->parameters) {
            ASSERT_TRUE(values.contains(p.name)) << p.name.toStdString();
            given.insert(p.name, values.value(p.name));
        }
        if (name == "TKvit")
            given.insert("ko", order); // the photo order's receipt
        const ReportDocument doc = entry->render(given, {});
        if (entry->document) {
            EXPECT_GT(doc.rows, 0);
        }
        const QStringList faults = overprints(doc);
        EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 12).join('\n').toStdString();
    }
}
