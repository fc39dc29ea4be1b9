#pragma once

#include "core/report/report.h"
#include "core/report/reportexpression.h"
#include "core/report/reporttable.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace kadrix {

// How a run turns its detail lines into table rows (the CSV, the spreadsheet): shared by the
// run that lays out pages and the run for the rows alone, so that both give the same cells.
namespace reportcsv {

inline bool isTextElement(const ReportElement &e)
{
    switch (e.kind()) {
    case ReportElement::Kind::Label:
    case ReportElement::Kind::Field:
    case ReportElement::Kind::Expression:
    case ReportElement::Kind::SystemData:
        return true;
    default:
        return false;
    }
}

// The width an element takes on paper; a text of width 0 runs as far as it is long.
inline double widthOf(const ReportElement &e)
{
    if (e.rect().width() > 0)
        return e.rect().width();
    const double em = e.font().pointSize * 25.4 / 72.0;
    const double chars = e.kind() == ReportElement::Kind::Label ? e.text().size() : 10;
    return std::max(1.0, chars * em * 0.55);
}

// A label's text as a column name or a cell: one line, no closing colon.
inline QString cleanName(QString name)
{
    name.replace('\n', ' ');
    name = name.simplified();
    while (name.endsWith(':'))
        name.chop(1);
    return name;
}

// The type of a column that holds this value of the element: a number is money when the
// element is (ReportElement::isMoney) or its mask gives two decimals, else a whole number of
// an integer field or a number.
ReportCellType cellTypeOf(const ReportValue &value, const ReportElement &e);
// Whether a field or expression of that text names a money column (see ReportElement::money).
bool namesMoney(ReportElement::Kind kind, const QString &text);

// Where each element of the detail band goes in the CSV: its line (row of the band) and its
// column, and the names of the columns. Worked out once per run from the layout.
struct CsvPlan
{
    QStringList columns;
    int lines = 1;
    struct Cell
    {
        int line = -1; // -1: not in the CSV
        int column = -1;
    };
    QVector<Cell> cells; // by element index of the detail band

    CsvPlan(const ReportBand &detail, const ReportBand *header)
    {
        const QVector<ReportElement> &els = detail.elements();
        cells.resize(els.size());
        const bool byLines = detail.csvLines();
        const auto inCsv = [&](const ReportElement &e) {
            return isTextElement(e) && (byLines || e.kind() != ReportElement::Kind::Label);
        };
        // Lines of the band: elements whose tops lie within 1.5 mm share a line.
        QVector<double> tops;
        for (const ReportElement &e : els)
            if (inCsv(e)) {
                bool found = false;
                for (double t : tops)
                    found = found || std::abs(t - e.rect().y()) < 1.5;
                if (!found)
                    tops.append(e.rect().y());
            }
        std::sort(tops.begin(), tops.end());
        const auto lineOf = [&](const ReportElement &e) {
            for (int i = 0; i < tops.size(); ++i)
                if (std::abs(tops[i] - e.rect().y()) < 1.5)
                    return i;
            return 0;
        };

        struct Named
        {
            int element;
            int line;
            double x;
            QString name;
        };
        QVector<Named> named;
        for (int i = 0; i < els.size(); ++i) {
            const ReportElement &e = els[i];
            if (!inCsv(e))
                continue;
            named.append({i, lineOf(e), e.rect().x(), nameOf(e, els, header, byLines)});
        }
        if (byLines) {
            lines = std::max<int>(1, int(tops.size()));
            // One column per name, ordered by how far left it first stands.
            std::stable_sort(named.begin(), named.end(),
                             [](const Named &a, const Named &b) { return a.x < b.x; });
            for (const Named &n : named) {
                int c = int(columns.indexOf(n.name));
                if (c < 0) {
                    c = int(columns.size());
                    columns.append(n.name);
                }
                cells[n.element] = {n.line, c};
            }
        } else {
            std::stable_sort(named.begin(), named.end(), [](const Named &a, const Named &b) {
                return a.line != b.line ? a.line < b.line : a.x < b.x;
            });
            for (const Named &n : named) {
                cells[n.element] = {0, int(columns.size())};
                columns.append(n.name);
            }
        }
    }

    static QString nameOf(const ReportElement &e, const QVector<ReportElement> &band,
                          const ReportBand *header, bool byLines)
    {
        if (!e.csvColumnName().isEmpty())
            return e.csvColumnName();
        const double l = e.rect().x(), r = l + widthOf(e);
        // A band of several lines under one header names its values by the header; any
        // other band names a value by the label before it on its line ("Клиент" Иванов),
        // then by the header over it.
        if (!byLines) {
            const QString label = labelBefore(e, band);
            if (!label.isNull())
                return label;
        }
        // The header label over it: the one that overlaps most for its own width, the lower
        // one of two (a wide cell "Количество фотографий" over the format cells).
        if (header) {
            double best = 0, bestY = -1;
            QString name;
            for (const ReportElement &h : header->elements()) {
                if (h.kind() != ReportElement::Kind::Label)
                    continue;
                const double hl = h.rect().x(), hr = hl + widthOf(h);
                const double overlap = std::min(r, hr) - std::max(l, hl);
                if (overlap <= 0)
                    continue;
                const double score = overlap / std::max(hr - hl, r - l);
                if (score > best + 1e-9 ||
                    (std::abs(score - best) < 1e-9 && h.rect().y() > bestY)) {
                    best = score;
                    bestY = h.rect().y();
                    name = cleanName(h.text());
                }
            }
            if (best > 0)
                return name;
        }
        if (e.kind() == ReportElement::Kind::Label)
            return QString("");
        return e.text();
    }

    // The text of the nearest label left of e on its line, or a null string.
    static QString labelBefore(const ReportElement &e, const QVector<ReportElement> &band)
    {
        const ReportElement *label = nullptr;
        for (const ReportElement &o : band)
            if (o.kind() == ReportElement::Kind::Label &&
                std::abs(o.rect().y() - e.rect().y()) < 1.5 && o.rect().x() < e.rect().x() &&
                (!label || o.rect().x() > label->rect().x()))
                label = &o;
        return label ? cleanName(label->text()) : QString();
    }
};

} // namespace reportcsv

} // namespace kadrix
