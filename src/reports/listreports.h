#pragma once

#include "core/report/report.h"
#include "core/report/reportregistry.h"

#include <QStringList>

namespace kadrix {

class Query;

// The three lists of the "Документы" menu, without any window, each a portrait layout over
// one query Query1 that prints its headers even without rows:
//   TProdRep       the goods sales of one day (parameter dd), whatever their state
//   TNeoplTovRep   the goods sales not yet paid, two lines each, with the client's phone and
//                  the kind of settlement; the total of what is owed
//   Tneoplfotorep  the photo orders not yet paid, with their prints and films, the amount
//                  owed (Cena, net of the prepayment) and the client's phone; their totals
class ListReports
{
public:
    static QStringList names(); // the three layout names
    static QString caption(const QString &name);
    static QStringList sql(const QString &name);
    // The layout over a query with the list's text. Raises Error for an unknown name.
    static void buildLayout(Report &report, Query *query1, const QString &name);
    // For printing by name (the command line and the main window's menu).
    static ReportEntry reportEntry(const QString &name);
};

} // namespace kadrix
