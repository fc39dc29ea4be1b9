#pragma once

#include "core/report/reportregistry.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace kadrix {

class Query;
class Report;

// The price tags "Ценники" of a waybill: one tag per history line of every header of one
// number (not one per unit), each four framed boxes: the logo, the goods name, the code and
// the line's waybill price (hissklad.Cena, not the card's current price). Lines whose card
// has been removed get no tag; with no lines only the title prints.
//
// Widget-free: the screen TCenniki and the command line both build it from here.
class TCennikiLayout
{
public:
    static QString caption();     // "Ценники": the preview window's caption
    static QString titlePrefix(); // "ЦЕННИКИ ПО НАКЛАДНОЙ № "
    static QString title(const QString &number);
    static QStringList sql(); // QCennik's text, line by line; one text parameter, nn

    // The program's camera logo, 35 x 28 pixels (a resource of the warehouse library).
    static QImage logo();

    // The layout over a query with QCennik's text, named "QCennik" in its expressions.
    static void buildLayout(Report &report, Query *qcennik);
    // For printing by class name: parameter nn, the waybill number.
    static ReportEntry reportEntry();
};

} // namespace kadrix
