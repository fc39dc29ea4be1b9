#pragma once

#include "core/report/reportdocument.h"
#include "core/store/schema.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace kadrix {

// A parameter a layout's query takes from outside ("kod" of the return waybill).
struct ReportParameter
{
    QString name;
    FieldType type = FieldType::Integer;
    QString description; // for the command line's messages
};

// A printable layout known by its class name, so that it can be printed without its screen
// (the command line's "report" command, a scheduled job).
struct ReportEntry
{
    QString name;    // class name: "TNakladnaVozv"
    QString caption; // the preview window's caption: "Накладная возврата"
    QVector<ReportParameter> parameters; // all required
    // A document (a waybill, an invoice) prints the row its parameters name: finding none is
    // a failure, not an empty form. A list prints its headers over no rows too.
    bool document = false;
    // Builds the layout, sets its query parameters from the values (typed as declared,
    // by parameter name), sets the report title when one is given (a null title keeps the
    // layout's own), runs it and closes its queries. Raises Error on failure.
    std::function<ReportDocument(const QVariantHash &values, const QString &title)> render;
};

// The layouts registered by class name. Registering a name again replaces the entry.
namespace ReportRegistry {

void add(const ReportEntry &entry);
const ReportEntry *find(const QString &name); // exact class name, then any letter case
QStringList names();                          // sorted

// Runs the layout for its detail lines alone (ReportRowsOnly): hands them to the sink as its
// rows are read, then any table the layout made itself; returns the rows walked. The sink
// is not finished. Raises Error as render does.
int writeRows(const ReportEntry &entry, const QVariantHash &values, const QString &title,
              ReportTableSink &sink);

// Converts a parameter's text as a person types it: integers and numbers in the C notation
// ("12", "10.5"), dates as YYYY-MM-DD or in the short date format, logical values
// True/False, 1/0. Raises Error "Parameter kod: 'x' is not an integer" and the like.
QVariant parseParameter(const ReportParameter &parameter, const QString &text);

} // namespace ReportRegistry

} // namespace kadrix
