#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace kadrix {

class Query;

// The three composite reports of the summary report, without any window: goods
// (QRCompositeReport1: TProd1 … TProd7), photos (QRCompositeReport2: TPrint1 … TPrint6) and
// gifts (QRCompositeReport3: Trasx_foto, Tfoto_1000). Each part is a landscape layout over
// its own query Query1 with the date parameters d1, d2 (and d3, the last date, for the
// unpaid parts); a part alone prints its title, header and summary even without rows, and in a
// composite report the period title "Период с … по …" is printed by the first part printed.
//
// The summary of the gifts for prints (Trasx_foto) totals the quantity only: its query has no
// amount column, so nothing is printed at the amount position.
//
// For a period of more than one day the rows of each part come day by day (the day of the
// part's selection, see dayField), each day closed by its subtotal "Итого за <day>" of the
// part's totals. A part without rows in the period is left out of the pages (its empty table
// stays in the CSV), so that a month's report is not mostly empty headers. The dates go to the
// queries as dates, not through their short-date text, so no century is guessed.
class SvodReport
{
public:
    enum Kind { Goods = 1, Photos = 2, Gifts = 3 };

    // Builds the parts of one composite report, each over its own query (owned here).
    explicit SvodReport(Kind kind);
    ~SvodReport();
    SvodReport(const SvodReport &) = delete;
    SvodReport &operator=(const SvodReport &) = delete;

    Kind kind() const { return m_kind; }
    CompositeReport &composite() { return m_composite; }
    Query *query(int part) const; // forward-only: walked once by its part
    Report &part(int index);
    int partCount() const { return int(m_parts.size()); }

    // Sets the first part's title to the period text (or to title, when not null) and every
    // query's dates, opens the queries, renders the parts as one document and closes the
    // queries again (also on failure, which raises Error). The first date may lie after the
    // last: the parts are then empty.
    ReportDocument render(const QDate &first, const QDate &last, const QString &title = {});

    static QString compositeName(Kind kind); // "QRCompositeReport1" …
    static QString caption(Kind kind);       // the preview window's caption
    static QStringList partNames(Kind kind); // in print order
    static QString subtitle(const QString &part);
    static QStringList sql(const QString &part); // the part's query, line by line
    // For a period of several days: the part's query ordered by its day (dayField) first, so
    // that its rows are printed day by day, each day with its subtotal.
    static QStringList sql(const QString &part, bool byDay);
    // The day a part lists its rows by: "data", "dataopl" (payments of earlier deals),
    // "databack" (returns) or "datawork" (gifts for a thousand photos).
    static QString dayField(const QString &part);
    // The rows of a part of photos or goods as one condition on its photo order or sale "a"
    // alone, for a query over that table that reads other rows too: the part's own selection
    // without its period, and its joins as a test that the joined rows exist (the codes it
    // joins by are each one row's: client, tariff, bonus, goods card). The period is the
    // caller's, over dayField(); the parameter d3 (the last date) stays. Raises Error for a
    // part of the gifts or an unknown one.
    static QString rowCondition(const QString &part);
    static QString periodTitle(const QDate &first, const QDate &last); // "Период с … по …"

    // The part's layout over a query with its text, named "Query1" in its expressions.
    static void buildLayout(Report &report, Query *query1, const QString &part);
    // The part's date parameters: d1 first, d2 last, d3 last where the query has it.
    static void setPeriod(Query *query1, const QDate &first, const QDate &last);
    // Gives the part's closed query its text for the period (by day when first < last) and
    // its dates, and groups the layout's rows by day for a period of several days.
    static void preparePart(Query *query1, Report &report, const QString &part, const QDate &first,
                            const QDate &last);

    // For printing by name (the command line): the composite reports with d1 and d2, and
    // each part alone with the same parameters (titled with the period as a first part).
    static ReportEntry compositeEntry(Kind kind);
    static ReportEntry partEntry(const QString &part);

private:
    struct Part;
    Kind m_kind;
    std::vector<std::unique_ptr<Part>> m_parts;
    CompositeReport m_composite;
};

} // namespace kadrix
