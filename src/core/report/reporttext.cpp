#include "reporttext.h"

#include <algorithm>

namespace kadrix {

namespace {

constexpr double UnitsPerMm = 100.0; // the unit fonts are sized in (ReportFont::toQFont)
const QChar Ellipsis(0x2026);

// Characters of numbers as reports print them: digits, signs, separators and spaces.
bool isNumberChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == '.' || u == ',' || u == '-' || u == '+' || u == ' ' ||
           u == 0xA0 || u == 0x2009 || u == 0x202F;
}

// Characters whose widths the quick bound knows: Latin, Cyrillic and the usual signs.
bool isKnownChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF) || (u >= 0x400 && u < 0x460) ||
           u == 0x2116 || u == 0x2013 || u == 0x2014 || u == 0x2026 || u == 0x2009 || u == 0x202F;
}

} // namespace

ReportTextFit::ReportTextFit(const ReportFont &font)
    : m_font(font), m_metrics(font.toQFont()), m_lineHeight(m_metrics.lineSpacing() / UnitsPerMm)
{
    for (char16_t u : u"0123456789.,-+ \u00A0\u2009\u202F")
        if (u)
            m_widestDigit = std::max(m_widestDigit, m_metrics.horizontalAdvance(QChar(u)));
    m_widestLetter = m_widestDigit;
    const auto widen = [&](char16_t from, char16_t to) {
        for (char16_t u = from; u <= to; ++u)
            m_widestLetter = std::max(m_widestLetter, m_metrics.horizontalAdvance(QChar(u)));
    };
    widen(0x20, 0x7E);
    widen(0xA0, 0xFF);
    widen(0x400, 0x45F);
    for (char16_t u : {char16_t(0x2116), char16_t(0x2013), char16_t(0x2014), char16_t(0x2026)})
        widen(u, u);
    m_widestDigit /= UnitsPerMm;
    m_widestLetter /= UnitsPerMm;
}

double ReportTextFit::width(const QString &text) const
{
    constexpr qsizetype Most = 1 << 15; // texts remembered; past this the table starts anew
    if (const auto it = m_widths.constFind(text); it != m_widths.constEnd())
        return *it;
    const double w = m_metrics.horizontalAdvance(text) / UnitsPerMm;
    if (m_widths.size() >= Most)
        m_widths.clear();
    m_widths.insert(text, w);
    return w;
}

bool ReportTextFit::fits(const QString &text, double width) const
{
    // A text no wider than its length in its widest characters fits without measuring.
    const double n = double(text.size());
    if (n * m_widestDigit <= width &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return isNumberChar(c); }))
        return true;
    if (n * m_widestLetter <= width &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return isKnownChar(c); }))
        return true;
    return this->width(text) <= width + 1e-6;
}

QString ReportTextFit::elided(const QString &text, double width) const
{
    if (fits(text, width))
        return text;
    // Cut by measuring, so that the text and its "…" are never wider than the box.
    const double room = width - this->width(QString(Ellipsis));
    if (room <= 0)
        return QString(Ellipsis);
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (this->width(text.left(mid)) <= room + 1e-6)
            lo = mid;
        else
            hi = mid - 1;
    }
    QString cut = text.left(lo);
    while (cut.endsWith(' '))
        cut.chop(1);
    return cut + Ellipsis;
}

QStringList ReportTextFit::lines(const QString &text, double width, int maxLines) const
{
    QStringList out;
    const auto full = [&] { return maxLines > 0 && out.size() >= maxLines; };
    bool cut = false;
    const QStringList paragraphs = QString(text).replace("\r\n", "\n").split('\n');
    for (qsizetype p = 0; p < paragraphs.size() && !cut; ++p) {
        const QStringList words = paragraphs[p].split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            if (full())
                cut = true;
            else
                out.append(QString());
            continue;
        }
        QString line;
        for (qsizetype w = 0; w < words.size(); ++w) {
            QString word = words[w];
            const QString joined = line.isEmpty() ? word : line + ' ' + word;
            if (fits(joined, width)) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) {
                if (full()) {
                    cut = true;
                    break;
                }
                out.append(line);
                line.clear();
            }
            // A word wider than a line is broken where the line is full.
            while (!fits(word, width)) {
                qsizetype take = 1;
                while (take < word.size() && this->width(word.left(take + 1)) <= width + 1e-6)
                    ++take;
                if (full()) {
                    cut = true;
                    break;
                }
                out.append(word.left(take));
                word = word.mid(take);
            }
            if (cut)
                break;
            line = word;
        }
        if (cut)
            break;
        if (full())
            cut = true;
        else
            out.append(line);
    }
    if (cut && !out.isEmpty())
        out.last() = elided(out.last() + Ellipsis, width);
    if (out.isEmpty())
        out.append(QString());
    return out;
}

} // namespace kadrix
