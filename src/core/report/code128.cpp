#include "code128.h"

#include "core/error.h"
#include "core/report/report.h"

#include <algorithm>

namespace kadrix::Code128 {

namespace {

// The widths of the bars and spaces of each symbol value, bar first (the symbology's table):
// six elements of eleven modules; the stop symbol has seven, of thirteen.
const char *const Patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int CodeC = 99, CodeB = 100, StartB = 104, StartC = 105, Stop = 106;
constexpr int QuietModules = 10;

int digitsFrom(const QString &text, int i)
{
    int n = 0;
    while (i + n < text.size() && text[i + n].isDigit() && text[i + n].unicode() < 128)
        ++n;
    return n;
}

} // namespace

QVector<int> symbols(const QString &text)
{
    if (text.isEmpty())
        return {};
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return {};
    QVector<int> out;
    // Code set C takes two digits a symbol: worth it for a run of four or more (or a text of
    // digits only, two or more).
    const auto worthC = [&](int i) {
        const int run = digitsFrom(text, i);
        return run >= 4 || (i == 0 && run >= 2 && run == text.size());
    };
    bool inC = worthC(0);
    out.append(inC ? StartC : StartB);
    int i = 0;
    while (i < text.size()) {
        if (inC) {
            if (digitsFrom(text, i) >= 2) {
                out.append((text[i].unicode() - '0') * 10 + (text[i + 1].unicode() - '0'));
                i += 2;
                continue;
            }
            out.append(CodeB);
            inC = false;
        }
        const int run = digitsFrom(text, i);
        if (run >= 4) {
            // An even run goes over to C at once; an odd one after its first digit.
            if (run % 2 == 1) {
                out.append(text[i].unicode() - 32);
                ++i;
            }
            out.append(CodeC);
            inC = true;
            continue;
        }
        out.append(text[i].unicode() - 32);
        ++i;
    }
    int check = out[0];
    for (int k = 1; k < out.size(); ++k)
        check += k * out[k];
    out.append(check % 103);
    return out;
}

QVector<int> modules(const QString &text)
{
    QVector<int> widths;
    QVector<int> values = symbols(text);
    if (values.isEmpty())
        return widths;
    values.append(Stop);
    for (int v : values)
        for (const char *p = Patterns[v]; *p; ++p)
            widths.append(*p - '0');
    return widths;
}

int width(const QString &text)
{
    int total = 0;
    for (int w : modules(text))
        total += w;
    return total;
}

void addToBand(ReportBand &band, const QString &text, double x, double y, double boxWidth,
               double height, double maxModule)
{
    const QVector<int> widths = modules(text);
    if (widths.isEmpty())
        throw Error(QString("Текст \"%1\" нельзя записать штрихкодом Code 128.").arg(text));
    int total = 0;
    for (int w : widths)
        total += w;
    const double module = std::min(maxModule, boxWidth / (total + 2 * QuietModules));
    // Centred in the box, the quiet zones on either side.
    double at = x + (boxWidth - total * module) / 2;
    for (int k = 0; k < widths.size(); ++k) {
        const double w = widths[k] * module;
        if (k % 2 == 0) {
            // A bar is a vertical line as wide as the bar; its square ends reach half its width
            // past the line's ends, so the line is that much shorter.
            const double cap = std::min(w / 2, height / 4);
            band.addVerticalLine(at + w / 2, y + cap, height - 2 * cap).penWidth(w);
        }
        at += w;
    }
}

} // namespace kadrix::Code128
