#pragma once

#include "core/report/reportdocument.h"

#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kadrix {

// Measures and fits texts in the font they print in, so that a text stays inside its box on
// paper: cut with "…", printed smaller, or broken into lines. Widths are millimetres.
class ReportTextFit
{
public:
    explicit ReportTextFit(const ReportFont &font);

    const ReportFont &font() const { return m_font; }
    // How wide the text prints. Each text is measured once (a report prints the same names,
    // dates and amounts over and over).
    double width(const QString &text) const;
    // Whether it fits the width; most short texts are known to without being measured.
    bool fits(const QString &text, double width) const;
    double lineHeight() const { return m_lineHeight; }

    // The text, or as much of it as fits followed by "…" (only "…" when nothing else fits).
    QString elided(const QString &text, double width) const;
    // The lines of the text broken within the width: at spaces, and inside a word too long for
    // a line. Line breaks of the text itself stay. At most maxLines (0: any number); a text
    // that needs more ends its last line with "…".
    QStringList lines(const QString &text, double width, int maxLines = 0) const;

private:
    ReportFont m_font;
    QFontMetricsF m_metrics;
    double m_lineHeight = 0;
    double m_widestDigit = 0;  // of the digits and the signs of numbers
    double m_widestLetter = 0; // of the letters, digits and signs of Russian and Latin text
    mutable QHash<QString, double> m_widths;
};

} // namespace kadrix
