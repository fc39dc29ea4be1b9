#include "report.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/report/reportcsvplan.h"
#include "core/report/reportrun.h"
#include "core/report/reportexpression.h"
#include "core/report/reporttext.h"
#include "core/settings.h"

#include <QPageSize>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <deque>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace kadrix {

// --- elements --------------------------------------------------------------------------------

ReportElement &ReportElement::bold(bool on)
{
    m_font.bold = on;
    return *this;
}

ReportElement &ReportElement::italic(bool on)
{
    m_font.italic = on;
    return *this;
}

ReportElement &ReportElement::underline(bool on)
{
    m_font.underline = on;
    return *this;
}

ReportElement &ReportElement::size(double pointSize)
{
    m_font.pointSize = pointSize;
    return *this;
}

ReportElement &ReportElement::family(const QString &family)
{
    m_font.family = family;
    return *this;
}

ReportElement &ReportElement::font(const ReportFont &font)
{
    m_font = font;
    return *this;
}

ReportElement &ReportElement::align(Qt::Alignment alignment)
{
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    return *this;
}

ReportElement &ReportElement::wrap(bool on)
{
    m_wrap = on;
    return *this;
}

ReportElement &ReportElement::shrinkToFit(bool on)
{
    m_shrink = on;
    return *this;
}

ReportElement &ReportElement::setMask(const QString &mask)
{
    m_mask = mask;
    return *this;
}

ReportElement &ReportElement::penWidth(double mm)
{
    m_pen = mm;
    return *this;
}

ReportElement &ReportElement::nullAsZero(bool on)
{
    m_nullAsZero = on;
    return *this;
}

ReportElement &ReportElement::money(bool on)
{
    m_money = on;
    return *this;
}

ReportElement &ReportElement::printMoney(bool on)
{
    m_printMoney = on;
    return *this;
}

ReportElement &ReportElement::csvColumn(const QString &name)
{
    m_csvColumn = name;
    return *this;
}

// --- bands -----------------------------------------------------------------------------------

ReportElement &ReportBand::add(ReportElement element)
{
    m_elements.append(std::move(element));
    return m_elements.last();
}

ReportElement &ReportBand::addText(ReportElement::Kind kind, const QString &text, double x,
                                   double y, double width, double height)
{
    ReportElement e;
    e.m_kind = kind;
    e.m_text = text;
    e.m_font = m_font;
    e.m_rect = QRectF(x, y, std::max(0.0, width), std::max(0.0, height));
    e.m_money = reportcsv::namesMoney(kind, text);
    return add(std::move(e));
}

ReportElement &ReportBand::addLabel(const QString &text, double x, double y, double width,
                                    double height)
{
    QString t = text;
    t.replace("\r\n", "\n");
    return addText(ReportElement::Kind::Label, t, x, y, width, height);
}

ReportElement &ReportBand::addField(const QString &field, double x, double y, double width,
                                    double height)
{
    auto expr = std::make_shared<ReportExpression>(field);
    if (!expr->isFieldReference())
        throw Error(QString("\"%1\" is not a field reference").arg(field));
    ReportElement &e = addText(ReportElement::Kind::Field, field, x, y, width, height);
    e.m_expression = std::move(expr);
    return e;
}

ReportElement &ReportBand::addExpression(const QString &expression, double x, double y,
                                         double width, double height)
{
    auto expr = std::make_shared<ReportExpression>(expression);
    ReportElement &e = addText(ReportElement::Kind::Expression, expression, x, y, width, height);
    e.m_expression = std::move(expr);
    return e;
}

ReportElement &ReportBand::addSystemData(SystemData data, double x, double y, double width,
                                         double height)
{
    ReportElement &e = addText(ReportElement::Kind::SystemData, QString(), x, y, width, height);
    e.m_system = data;
    return e;
}

ReportElement &ReportBand::addVerticalLine(double x, double y, double height)
{
    ReportElement e;
    e.m_kind = ReportElement::Kind::Line;
    e.m_rect = QRectF(x, y, 0, height < 0 ? m_height - y : height);
    e.m_spansBand = height < 0;
    return add(std::move(e));
}

ReportElement &ReportBand::addHorizontalLine(double x, double y, double width)
{
    ReportElement e;
    e.m_kind = ReportElement::Kind::Line;
    e.m_rect = QRectF(x, y, width, 0);
    return add(std::move(e));
}

ReportElement &ReportBand::addRectangle(double x, double y, double width, double height)
{
    ReportElement e;
    e.m_kind = ReportElement::Kind::Rectangle;
    e.m_rect = QRectF(x, y, width, height);
    return add(std::move(e));
}

ReportElement &ReportBand::addPicture(const QImage &picture, double x, double y, double width,
                                      double height)
{
    ReportElement e;
    e.m_kind = ReportElement::Kind::Picture;
    e.m_rect = QRectF(x, y, width, height);
    e.m_picture = picture;
    return add(std::move(e));
}

// --- report ----------------------------------------------------------------------------------

Report::Report(const QString &name) : m_name(name) {}

Report::~Report() = default;

void Report::setDataset(Dataset *dataset, const QString &name)
{
    m_dataset = dataset;
    m_datasetName = name;
}

void Report::addDataset(const QString &name, Dataset *dataset)
{
    m_extra.append({name, dataset});
}

void Report::setPaper(const QSizeF &paperMm, double marginMm)
{
    m_paper = paperMm;
    m_margin = std::max(0.0, marginMm);
}

QSizeF Report::printableSize() const
{
    if (m_paper.isValid()) {
        // A roll is as long as the receipt: its bands never start a new page.
        const double height = m_paper.height() > 0 ? m_paper.height() - 2 * m_margin : 1e9;
        return QSizeF(m_paper.width() - 2 * m_margin, height);
    }
    QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    if (m_orientation == QPageLayout::Landscape)
        a4.transpose();
    return QSizeF(a4.width() - 2 * MarginMm, a4.height() - 2 * MarginMm);
}

ReportBand &Report::addBand(BandKind kind, double heightMm, int frame)
{
    auto &slot = m_bands[int(kind)];
    if (slot)
        throw Error(QString("Report %1 already has a band of that kind").arg(m_name));
    slot = std::make_unique<ReportBand>();
    slot->m_kind = kind;
    slot->m_height = std::max(0.0, heightMm);
    slot->m_frame = frame;
    slot->m_font = m_font;
    return *slot;
}

ReportBand *Report::band(BandKind kind)
{
    return m_bands[int(kind)].get();
}

namespace {

using namespace reportcsv;
using namespace reportrun;

// An element as a run draws it, with what can be worked out once per run.
struct PlacedElement
{
    const ReportElement *element = nullptr;
    ReportItem::Kind kind = ReportItem::Kind::Text;
    QRectF rect; // from the band's top-left corner; a text's height is at least one line
    quint16 font = 0;
    ReportPicture picture;
    struct NumberTexts *numbers = nullptr; // number texts by the element's mask
    const ReportValue *field = nullptr;    // a field's value in the run's row of values
    QString csvLabel;                      // a label's text as a CSV cell
    int csvLine = -1;                      // -1: not in the CSV
    int csvColumn = -1;
    // Whether its texts are looked for among those printed before, and how often that paid.
    mutable bool shareTexts = true;
    mutable int looks = 0, found = 0;

    // How a text keeps to its box: the width it may take, whether it wraps and into how many
    // lines at most, whether the band grows with it, whether it stands under a text that grows
    // (and moves down with it).
    const ReportTextFit *fit = nullptr;
    double room = 0;
    bool wraps = false;
    bool grows = false;
    int maxLines = 0;
    bool shifts = false;
    QString fixedText; // a label's text, fitted once
    quint16 fixedFont = 0;
    int fixedLines = 1;
    // Texts that had to be measured, and how they were fitted.
    struct Fitted
    {
        QString text;
        quint16 font;
        int lines;
    };
    mutable QHash<QString, Fitted> fitted;
    // The text of the row being laid out, fitted (see Layouter::measure).
    mutable QString text;
    mutable quint16 textFont = 0;
    mutable int lines = 1;
};

struct PlacedBand
{
    const ReportBand *band = nullptr;
    QVector<PlacedElement> elements;
    int csvLines = 0; // with a CSV plan: the band's values also become CSV rows
    int csvColumns = 0;
    mutable double extra = 0; // how much taller the row being laid out is than the band
};

// Texts of numbers of one mask, printed and plain, made once each: a long report prints the
// same counts and prices over and over, and its pages then share one copy of each text.
struct NumberTexts
{
    static constexpr qsizetype Most = 1 << 16; // past this, texts are made each time
    static constexpr int Small = 1024;         // counts below this are found by number
    struct Texts
    {
        QVector<QString> small; // by whole number, when made
        QHash<double, QString> other;
    };
    Texts printed, plain;
};

class Layouter
{
public:
    Layouter(ReportDocument &doc, QPageLayout::Orientation orientation, QSizeF printable,
             const QString &title, const QDateTime &now)
        : m_doc(doc), m_orientation(orientation), m_printable(printable), m_title(title), m_now(now)
    {
    }

    // Paper other than A4; a height of 0 is a roll, each page as long as what it holds.
    void setPaper(const QSizeF &paper, double margin)
    {
        m_paper = paper;
        m_margin = margin;
    }

    int detailNumber = 0;
    QString groupText; // the value SystemData::GroupKey prints

    PlacedBand prepare(const ReportBand *band, const CsvPlan *plan = nullptr)
    {
        PlacedBand placed;
        if (!band)
            return placed;
        placed.band = band;
        if (plan) {
            placed.csvLines = plan->lines;
            placed.csvColumns = int(plan->columns.size());
        }
        const QVector<ReportElement> &elements = band->elements();
        for (int i = 0; i < elements.size(); ++i) {
            const ReportElement &e = elements[i];
            PlacedElement &p = placed.elements.emplaceBack();
            p.element = &e;
            p.rect = e.rect();
            switch (e.kind()) {
            case ReportElement::Kind::Line:
                p.kind = ReportItem::Kind::Line;
                break;
            case ReportElement::Kind::Rectangle:
                p.kind = ReportItem::Kind::Rectangle;
                break;
            case ReportElement::Kind::Picture:
                p.kind = ReportItem::Kind::Picture;
                p.picture = ReportPicture(e.picture());
                break;
            default:
                p.kind = ReportItem::Kind::Text;
                p.font = m_doc.fontIndex(e.font());
                // (printed as money, texts of their own)
                p.numbers = &m_numbers[e.printsMoney() ? e.mask() + QChar(0x1f) : e.mask()];
                if (e.expression() && !e.isNullAsZero())
                    p.field = e.expression()->rowValue();
                if (p.rect.height() <= 0)
                    p.rect.setHeight(e.font().pointSize * 25.4 / 72.0 * 1.15);
                if (plan && plan->cells[i].line >= 0) {
                    p.csvLine = plan->cells[i].line;
                    p.csvColumn = plan->cells[i].column;
                    if (e.kind() == ReportElement::Kind::Label)
                        p.csvLabel = cleanName(e.text());
                }
                break;
            }
        }
        fitTexts(placed);
        return placed;
    }

    void newPage()
    {
        // A page of detail lines holds a few hundred items, and the next one about as many
        // as the last: a long report keeps every page, so no room is left unused on them.
        qsizetype room = 512;
        if (!m_doc.pages.isEmpty()) {
            finishPage();
            room = m_doc.pages.last().items.size();
            handOver();
        }
        ReportPage page;
        page.orientation = m_orientation;
        page.paper = m_paper;
        page.items.reserve(room);
        m_doc.pages.append(std::move(page));
        m_y = 0;
        m_pageUsed = false;
    }

    // From now on the pages laid out go to the stream (the pages in the document with them).
    void streamTo(ReportStream *stream) { m_stream = stream; }

    // On a stream, the pages laid out go to it and leave the document.
    void handOver()
    {
        if (!m_stream)
            return;
        for (const ReportPage &page : std::as_const(m_doc.pages))
            m_stream->take(page, m_doc.fonts);
        m_doc.pages.clear();
    }

    // Gives back the room the last page did not use.
    void finishPage()
    {
        if (m_paper.isValid() && m_paper.height() <= 0)
            m_doc.pages.last().paper.setHeight(m_y + 2 * m_margin);
        QVector<ReportItem> &items = m_doc.pages.last().items;
        if (items.capacity() > items.size() + items.size() / 8)
            items.squeeze();
    }

    bool fits(double height) const { return m_y + height <= m_printable.height() + 1e-6; }
    bool pageUsed() const { return m_pageUsed; }

    void place(const PlacedBand &band)
    {
        if (!band.band)
            return;
        if (!fits(measure(band)) && m_pageUsed)
            newPage();
        drawMeasured(band);
    }

    void draw(const PlacedBand &band, ReportTable *table = nullptr)
    {
        measure(band, table);
        drawMeasured(band);
    }

    // Works out the band's texts for the current row, fitted to their boxes, and returns how
    // high the band is with them. With a table (the detail band, prepared with its CSV plan)
    // the band's values also become CSV rows, as they are before fitting.
    double measure(const PlacedBand &band, ReportTable *table = nullptr)
    {
        // The band's CSV rows, made in the table at their full width (rows of a detail band
        // are the bulk of a long report's work).
        QStringList *rows = nullptr;
        if (table && band.csvLines > 0) {
            const qsizetype first = table->rows.size();
            table->rows.resize(first + band.csvLines);
            rows = table->rows.data() + first;
            for (int i = 0; i < band.csvLines; ++i)
                rows[i].resize(band.csvColumns);
        }
        band.extra = 0;
        for (const PlacedElement &p : band.elements) {
            if (p.kind != ReportItem::Kind::Text)
                continue;
            const ReportElement &e = *p.element;
            if (e.kind() == ReportElement::Kind::Label) {
                if (p.csvLine >= 0 && rows)
                    rows[p.csvLine][p.csvColumn] = p.csvLabel;
                p.text = p.fixedText;
                p.textFont = p.fixedFont;
                p.lines = p.fixedLines;
            } else {
                const ReportValue &value = p.field ? *p.field : valueOf(e, m_scratch);
                QString text = printed(value, p);
                if (p.csvLine >= 0 && rows) {
                    rows[p.csvLine][p.csvColumn] = plain(value, p, text);
                    noteCellType(table->types, p.csvColumn, cellTypeOf(value, e));
                }
                fit(p, std::move(text), value.kind == ReportValue::Kind::Number);
            }
            if (p.grows && p.lines > 1)
                band.extra = std::max(band.extra, p.rect.top() + p.lines * p.fit->lineHeight() -
                                                      p.rect.bottom());
        }
        return band.band->height() + band.extra;
    }

    // Draws the band as measure() worked it out, at the current place on the page.
    void drawMeasured(const PlacedBand &band)
    {
        QVector<ReportItem> &items = m_doc.pages.last().items;
        const double left = m_margin, top = m_margin + m_y;
        const double w = m_printable.width(), h = band.band->height() + band.extra;
        const auto line = [&](double x1, double y1, double x2, double y2) {
            ReportItem &item = items.emplaceBack();
            item.kind = ReportItem::Kind::Line;
            item.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        };
        const int frame = band.band->frame();
        if (frame & FrameTop)
            line(left, top, left + w, top);
        if (frame & FrameBottom)
            line(left, top + h, left + w, top + h);
        if (frame & FrameLeft)
            line(left, top, left, top + h);
        if (frame & FrameRight)
            line(left + w, top, left + w, top + h);

        for (const PlacedElement &p : band.elements) {
            const ReportElement &e = *p.element;
            QRectF rect = p.rect.translated(left, top + (p.shifts ? band.extra : 0));
            if (p.kind != ReportItem::Kind::Text) {
                if (e.spansBand())
                    rect.setHeight(rect.height() + band.extra);
                ReportItem &item = items.emplaceBack();
                item.kind = p.kind;
                item.rect = rect;
                item.penWidth = e.pen();
                item.picture = p.picture;
                continue;
            }
            if (p.text.isEmpty())
                continue; // an empty field draws nothing
            if (p.lines > 1)
                rect.setHeight(p.lines * p.fit->lineHeight());
            ReportItem &item = items.emplaceBack();
            item.rect = rect;
            item.text = std::move(p.text);
            item.font = p.textFont;
            item.alignment = e.alignment();
            item.wordWrap = e.wordWrap();
        }
        m_y += h;
        m_pageUsed = true;
    }

private:
    const ReportTextFit &fitFor(quint16 font)
    {
        auto it = m_fits.find(font);
        if (it == m_fits.end())
            it = m_fits.emplace(font, ReportTextFit(m_doc.fonts[font])).first;
        return it->second;
    }

    // Works out, once per run, the room each text of the band has: its box, or for a text of
    // width 0 the room up to the next element on its line (or the band's right edge).
    void fitTexts(PlacedBand &band)
    {
        QVector<PlacedElement> &els = band.elements;
        double growBottom = std::numeric_limits<double>::max();
        for (int i = 0; i < els.size(); ++i) {
            PlacedElement &p = els[i];
            if (p.kind != ReportItem::Kind::Text)
                continue;
            const ReportElement &e = *p.element;
            p.fit = &fitFor(p.font);
            p.room = e.rect().width() > 0 ? e.rect().width() : roomRightOf(els, i);
            p.wraps = e.wordWrap();
            if (p.wraps && e.rect().height() > 0) {
                p.maxLines =
                    std::max(1, int(std::floor(e.rect().height() / p.fit->lineHeight() + 1e-6)));
            } else if (p.wraps) {
                // A text grows its band, but never past a page.
                p.grows = true;
                p.maxLines = std::max(
                    1, int((m_printable.height() - band.band->height()) / p.fit->lineHeight()) + 1);
                growBottom = std::min(growBottom, p.rect.bottom());
            }
        }
        for (PlacedElement &p : els) {
            if (!p.grows && p.rect.top() >= growBottom - 1e-6)
                p.shifts = true;
            if (p.kind == ReportItem::Kind::Text &&
                p.element->kind() == ReportElement::Kind::Label) {
                fit(p, p.element->text(), false);
                p.fixedText = p.text;
                p.fixedFont = p.textFont;
                p.fixedLines = p.lines;
            }
        }
    }

    double roomRightOf(const QVector<PlacedElement> &els, int i) const
    {
        const QRectF r = els[i].rect;
        double right = m_printable.width();
        for (int j = 0; j < els.size(); ++j) {
            const PlacedElement &o = els[j];
            if (j == i || (o.kind == ReportItem::Kind::Line && o.rect.width() > 0))
                continue; // a horizontal rule is no neighbour
            if (o.rect.top() >= r.bottom() - 1e-6 || o.rect.bottom() <= r.top() + 1e-6)
                continue; // not on the text's line
            if (o.rect.left() > r.left() + 1e-6)
                right = std::min(right, o.rect.left());
            else if (o.kind == ReportItem::Kind::Rectangle && o.rect.right() > r.left() + 1e-6)
                right = std::min(right, o.rect.right()); // the text stands in a box
        }
        return std::max(0.0, right - r.left());
    }

    // Fits a text to its element's box (see ReportElement::wrap): into p.text, p.textFont and
    // p.lines. A number that is too wide is printed smaller rather than cut.
    void fit(const PlacedElement &p, QString text, bool number)
    {
        p.textFont = p.font;
        p.lines = 1;
        if (text.isEmpty() || (p.fit->fits(text, p.room) && !text.contains('\n'))) {
            p.text = std::move(text);
            return;
        }
        if (const auto it = p.fitted.constFind(text); it != p.fitted.constEnd()) {
            p.text = it->text;
            p.textFont = it->font;
            p.lines = it->lines;
            return;
        }
        const QString key = text;
        if (p.wraps) {
            const QStringList lines = p.fit->lines(text, p.room, p.maxLines);
            p.lines = int(lines.size());
            p.text = lines.join('\n');
        } else if (text.contains('\n')) {
            // Lines of a label's own: each is cut within the width.
            QStringList lines = text.split('\n');
            for (QString &line : lines)
                line = p.fit->elided(line, p.room);
            p.text = lines.join('\n');
        } else if (!p.fit->fits(text, p.room) && (number || p.element->shrinksToFit())) {
            ReportFont font = p.fit->font();
            // A number prints down to half its size; a text that must be read whole (a code)
            // down to 4 pt.
            const double least =
                p.element->shrinksToFit() ? std::min(4.0, font.pointSize / 2) : font.pointSize / 2;
            double size = std::floor(font.pointSize * p.room / p.fit->width(text) * 10) / 10;
            for (; size >= least; size -= 0.1) {
                font.pointSize = size;
                const quint16 index = m_doc.fontIndex(font);
                if (fitFor(index).fits(text, p.room)) {
                    p.textFont = index;
                    break;
                }
            }
            p.text = size >= least ? text : fitFor(m_doc.fontIndex(font)).elided(text, p.room);
            if (size < least)
                p.textFont = m_doc.fontIndex(font);
        } else {
            p.text = p.fit->elided(text, p.room);
        }
        if (p.fitted.size() < 4096)
            p.fitted.insert(key, {p.text, p.textFont, p.lines});
    }

    // The digits of a small count, the same in every locale. They are made once for the
    // process and never freed, so the many items and cells that print them copy them without
    // touching a reference count.
    static const QString &countText(int n)
    {
        struct Digits
        {
            QChar chars[NumberTexts::Small * 4];
            QString texts[NumberTexts::Small];
            Digits()
            {
                QChar *out = chars;
                for (int i = 0; i < NumberTexts::Small; ++i) {
                    const QString digits = QString::number(i);
                    std::copy(digits.begin(), digits.end(), out);
                    texts[i] = QString::fromRawData(out, digits.size());
                    out += digits.size();
                }
            }
        };
        static const Digits digits;
        return digits.texts[n];
    }

    // A number's text through the element's cache.
    template <typename Make>
    static QString numberText(NumberTexts::Texts &cache, double v, Make &&make)
    {
        if (v >= 0 && v < NumberTexts::Small && v == int(v)) {
            if (cache.small.isEmpty())
                cache.small.resize(NumberTexts::Small);
            QString &text = cache.small[int(v)];
            if (text.isNull())
                text = make();
            return text;
        }
        if (!std::isfinite(v))
            return make();
        auto it = cache.other.constFind(v);
        if (it != cache.other.constEnd())
            return *it;
        QString text = make();
        if (cache.other.size() < NumberTexts::Most)
            cache.other.insert(v, text);
        return text;
    }

    // Texts of dates, by date; rows in date order ask for the last one again and again.
    struct DateTexts
    {
        QHash<QDate, QString> texts;
        QDate last;
        QString lastText;
    };

    template <typename Make> static QString dateText(DateTexts &cache, QDate d, Make &&make)
    {
        if (d == cache.last && !cache.lastText.isNull())
            return cache.lastText;
        auto it = cache.texts.constFind(d);
        if (it == cache.texts.constEnd())
            it = cache.texts.insert(d, make());
        cache.last = d;
        cache.lastText = *it;
        return *it;
    }

    // A text of a field: the copy printed before when there is one, so that the pages keep
    // one copy of each name however many rows print it. A column whose texts seldom repeat
    // stops looking.
    QString sharedText(const QString &text, const PlacedElement &p)
    {
        constexpr int Trial = 4096;
        if (!p.shareTexts)
            return text;
        ++p.looks;
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd()) {
            ++p.found;
            return *it;
        }
        if (m_texts.size() < NumberTexts::Most * 4)
            m_texts.insert(text);
        if (p.looks == Trial && p.found < Trial / 4)
            p.shareTexts = false;
        return text;
    }

    // The printed text of a value, with the run's locale. Dates and numbers, of which a
    // report has few distinct ones, are formatted once each.
    QString printed(const ReportValue &value, const PlacedElement &p)
    {
        const QString &mask = p.element->mask();
        switch (value.kind) {
        case ReportValue::Kind::Null:
            return {};
        case ReportValue::Kind::Number: {
            const double v = value.number;
            if (p.element->printsMoney())
                return numberText(p.numbers->printed, v,
                                  [&] { return MoneyDisplayText(v, m_locale); });
            if (mask.isEmpty() && v >= 0 && v < NumberTexts::Small && v == int(v))
                return countText(int(v));
            return numberText(p.numbers->printed, v,
                              [&] { return reportValueText(value.variant(), mask, m_locale); });
        }
        default:
            break;
        }
        const int type = value.variant().typeId();
        if (type == QMetaType::QString)
            return sharedText(*static_cast<const QString *>(value.variant().constData()), p);
        if (type == QMetaType::QDate)
            return dateText(m_dates, value.variant().toDate(),
                            [&] { return reportValueText(value.variant(), mask, m_locale); });
        return reportValueText(value.variant(), mask, m_locale);
    }

    // The value as the CSV gets it; the printed text when it is the same.
    QString plain(const ReportValue &value, const PlacedElement &p, const QString &text)
    {
        const QString &mask = p.element->mask();
        switch (value.kind) {
        case ReportValue::Kind::Null:
            return {};
        case ReportValue::Kind::Number: {
            // A whole number prints as its plain digits.
            const double v = value.number;
            const int type = value.variant().typeId();
            if (mask.isEmpty() && (type == QMetaType::Int || type == QMetaType::LongLong ||
                                   (v == std::floor(v) && std::fabs(v) < 1e15)))
                return p.element->printsMoney() ? reportValueText(value.variant(), mask, m_locale)
                                                : text;
            return numberText(p.numbers->plain, v,
                              [&] { return plainValueText(value.variant(), mask); });
        }
        default:
            break;
        }
        const int type = value.variant().typeId();
        if (type == QMetaType::QString)
            return text;
        if (type == QMetaType::QDate)
            return dateText(m_isoDates, value.variant().toDate(),
                            [&] { return plainValueText(value.variant(), mask); });
        return plainValueText(value.variant(), mask);
    }

    const ReportValue &valueOf(const ReportElement &e, ReportValue &scratch) const
    {
        switch (e.kind()) {
        case ReportElement::Kind::SystemData:
            switch (e.systemData()) {
            case SystemData::ReportTitle:
                scratch.set(m_title);
                break;
            case SystemData::Date:
                scratch.set(m_now.date());
                break;
            case SystemData::Time:
                scratch.set(m_now.time());
                break;
            case SystemData::DetailNumber:
                scratch.set(detailNumber);
                break;
            case SystemData::GroupKey:
                scratch.set(groupText);
                break;
            }
            return scratch;
        default: {
            const ReportValue &v = e.expression()->evaluate(scratch);
            if (e.isNullAsZero() && v.kind == ReportValue::Kind::Null) {
                scratch.setNumber(0.0);
                return scratch;
            }
            return v;
        }
        }
    }

    ReportDocument &m_doc;
    QPageLayout::Orientation m_orientation;
    QSizeF m_printable;
    QString m_title;
    QDateTime m_now;
    QSizeF m_paper; // empty: A4
    double m_margin = Report::MarginMm;
    QLocale m_locale = Settings::locale();
    DateTexts m_dates, m_isoDates;
    QSet<QString> m_texts; // field texts printed so far (see sharedText)
    // By mask (and whether printed as money); elements keep pointers into it.
    std::map<QString, NumberTexts> m_numbers;
    ReportValue m_scratch;                   // of measure()
    std::map<quint16, ReportTextFit> m_fits; // by font index
    ReportStream *m_stream = ReportStream::current();
    double m_y = 0;
    bool m_pageUsed = false;
};

} // namespace

// One report's run, a step at a time: the title and header, then a detail row per step, then
// the summary. The datasets stay open (and their grids still) as long as the run lives.
class ReportRun
{
public:
    // now: the moment the report prints as its date and time.
    ReportRun(Report &report, ReportDocument &out, bool keepTable,
              const QDateTime &now = Clock::now())
        : m_report(report), m_openMain(report.m_dataset, true)
    {
        m_scope.setMain(report.m_datasetName, report.m_dataset);
        for (const auto &[name, ds] : report.m_extra) {
            m_openExtra.push_back(std::make_unique<OpenForRun>(ds, false));
            m_scope.add(name, ds);
        }
        for (auto &b : report.m_bands)
            if (b)
                for (ReportElement &e : b->m_elements)
                    if (e.m_expression) {
                        e.m_expression->bind(m_scope);
                        e.m_expression->resetSums();
                        if (e.m_expression->hasSum())
                            m_expressions.append(e.m_expression.get());
                    }
        // The group key is bound with the others, before the bands keep where the scope's row
        // holds their fields.
        if (!report.m_groupKey.isEmpty() && report.band(BandKind::GroupFooter)) {
            m_groupKey = std::make_unique<ReportExpression>(report.m_groupKey);
            m_groupKey->bind(m_scope);
            for (ReportElement &e : report.m_bands[int(BandKind::GroupFooter)]->m_elements)
                if (e.m_expression && e.m_expression->hasSum())
                    m_groupSums.append(e.m_expression.get());
        }
        m_rowRead.emplace(m_scope);
        m_layouter.emplace(out, report.m_orientation, report.printableSize(), report.m_title, now);
        m_layouter->setPaper(report.m_paper, report.m_margin);
        m_layouter->newPage();

        m_detail = report.band(BandKind::Detail);
        m_table.subtitle = report.m_subtitle.isEmpty() ? report.m_name : report.m_subtitle;
        if (m_detail) {
            m_plan.emplace(*m_detail, report.band(BandKind::ColumnHeader));
            m_table.columns = m_plan->columns;
        }
        m_title = m_layouter->prepare(report.band(BandKind::Title));
        m_header = m_layouter->prepare(report.band(BandKind::ColumnHeader));
        m_details = m_layouter->prepare(m_detail, m_plan ? &*m_plan : nullptr);
        m_summary = m_layouter->prepare(report.band(BandKind::Summary));
        m_groupFooter =
            m_layouter->prepare(m_groupKey ? report.band(BandKind::GroupFooter) : nullptr);
        m_csvRows = keepTable ? &m_table : nullptr;
    }

    // Lays out the next part of the report into the document; false once the summary is out
    // (the report's rows and table are then added to the document).
    bool step(ReportDocument &out)
    {
        Dataset *ds = m_report.m_dataset;
        switch (m_phase) {
        case Phase::Start:
            // The title and the header show the first row's fields; the summary the last row's.
            if (ds) {
                m_still.emplace(ds);
                ds->first();
            }
            m_scope.readRow();
            m_layouter->place(m_title);
            m_layouter->place(m_header);
            m_phase = Phase::Rows;
            return true;
        case Phase::Rows:
            if (!ds || ds->eof()) {
                m_phase = Phase::Summary;
                return true;
            }
            m_scope.readRow();
            if (m_groupKey) {
                const QVariant key = m_groupKey->evaluate();
                if (m_inGroup && key != m_group)
                    closeGroup();
                m_group = key;
                m_inGroup = true;
            }
            ++m_layouter->detailNumber;
            for (ReportExpression *e : m_expressions)
                e->accumulate();
            if (m_detail) {
                if (!m_layouter->fits(m_layouter->measure(m_details, m_csvRows)) &&
                    m_layouter->pageUsed()) {
                    m_layouter->newPage();
                    if (m_header.band)
                        m_layouter->draw(m_header);
                }
                m_layouter->drawMeasured(m_details);
            }
            ds->next();
            return true;
        case Phase::Summary:
            closeGroup();
            m_layouter->place(m_summary);
            m_layouter->finishPage();
            m_layouter->handOver();
            out.rows += m_layouter->detailNumber;
            out.tables.append(m_table);
            m_phase = Phase::Done;
            return false;
        case Phase::Done:
            break;
        }
        return false;
    }

    // The pages from the one being laid out on go to the stream; a stream that keeps no tables
    // gets no more CSV rows kept either.
    void streamTo(ReportStream &stream)
    {
        m_layouter->streamTo(&stream);
        if (!stream.keepTables())
            m_csvRows = nullptr;
    }

private:
    // A group's footer, on the next page (under the column header) when it does not fit.
    void closeGroup()
    {
        if (!m_inGroup)
            return;
        m_layouter->groupText = reportValueText(m_group);
        if (!m_layouter->fits(m_layouter->measure(m_groupFooter)) && m_layouter->pageUsed()) {
            m_layouter->newPage();
            if (m_header.band)
                m_layouter->draw(m_header);
        }
        m_layouter->drawMeasured(m_groupFooter);
        for (ReportExpression *e : m_groupSums)
            e->resetSums();
        m_inGroup = false;
    }

    enum class Phase { Start, Rows, Summary, Done };
    Report &m_report;
    // In the order they are given up: the grids are let go, then the row of values, then the
    // datasets closed.
    OpenForRun m_openMain;
    std::vector<std::unique_ptr<OpenForRun>> m_openExtra;
    ReportScope m_scope;
    QVector<ReportExpression *> m_expressions;
    std::unique_ptr<ReportExpression> m_groupKey;
    QVector<ReportExpression *> m_groupSums;
    std::optional<RowRead> m_rowRead;
    std::optional<Layouter> m_layouter;
    const ReportBand *m_detail = nullptr;
    std::optional<CsvPlan> m_plan;
    ReportTable m_table;
    ReportTable *m_csvRows = nullptr;
    PlacedBand m_title, m_header, m_details, m_summary, m_groupFooter;
    QVariant m_group;
    bool m_inGroup = false;
    std::optional<ControlsDisabled> m_still;
    Phase m_phase = Phase::Start;
};

void Report::renderInto(ReportDocument &document)
{
    if (ReportTableSink *sink = ReportRowsOnly::current()) {
        document.rows += tabulate(*sink, document.headedTables);
        return;
    }
    // Lay out into a scratch document first so that a failure adds no half report. It
    // numbers its fonts on from the document's. A stream that wants no tables (a PDF) keeps
    // no CSV rows.
    ReportDocument out;
    out.fonts = document.fonts;
    {
        const ReportStream *stream = ReportStream::current();
        ReportRun run(*this, out, !stream || stream->keepTables());
        while (run.step(out)) {
        }
    }
    document.append(out);
}

// --- pages on demand -------------------------------------------------------------------------

ReportPager::ReportPager(Report &report) : m_reports{&report}, m_now(Clock::now()) {}

ReportPager::ReportPager(CompositeReport &report) : m_reports(report.reports()), m_now(Clock::now())
{
    m_document.headedTables = true;
}

ReportPager::~ReportPager() = default;

bool ReportPager::layOut(int pages)
{
    while (!m_done && (pages <= 0 || m_document.pageCount() <= pages)) {
        if (!m_run) {
            if (m_next >= m_reports.size()) {
                m_done = true;
                break;
            }
            // A stream that keeps no tables (a PDF being written) is not given the CSV rows.
            const ReportStream *stream = ReportStream::current();
            m_run = std::make_unique<ReportRun>(*m_reports[m_next++], m_document,
                                                !stream || stream->keepTables(), m_now);
        }
        if (!m_run->step(m_document))
            m_run.reset();
    }
    return m_done;
}

void ReportPager::writePdf(const QString &path, const QString &title)
{
    if (path.isEmpty())
        throw Error("No file name given for the PDF");
    OutputFile file(path, ReportDocument::pdfRules());
    ReportPdfWriter writer(&file.device(), title);
    if (m_done) {
        for (const ReportPage &page : std::as_const(m_document.pages))
            writer.add(page, m_document.fonts);
    } else {
        // Whatever happens, the document is laid out again from its first page as it is
        // asked for: the rest of its pages are not kept here.
        const auto again = qScopeGuard([this] { startAgain(); });
        // The pages complete so far; the run in progress hands over the rest, the page it is
        // laying out first.
        const qsizetype complete = m_document.pages.size() - (m_run ? 1 : 0);
        for (qsizetype i = 0; i < complete; ++i)
            writer.add(m_document.pages[i], m_document.fonts);
        m_document.pages.remove(0, complete);
        ReportStream stream([&](const ReportPage &page, const QVector<ReportFont> &fonts) {
            writer.add(page, fonts);
        });
        if (m_run)
            m_run->streamTo(stream);
        layOut(0);
    }
    writer.finish();
    file.finish();
}

void ReportPager::startAgain()
{
    m_run.reset();
    const bool headed = m_document.headedTables;
    m_document = ReportDocument();
    m_document.headedTables = headed;
    m_next = 0;
    m_done = false;
}

namespace {
thread_local ReportStream *innermostStream = nullptr;
}

ReportStream::ReportStream(Sink sink, bool keepTables)
    : m_sink(std::move(sink)), m_keepTables(keepTables), m_outer(innermostStream)
{
    innermostStream = this;
}

ReportStream::~ReportStream()
{
    innermostStream = m_outer;
}

ReportStream *ReportStream::current()
{
    return innermostStream;
}

void ReportStream::take(const ReportPage &page, const QVector<ReportFont> &fonts)
{
    ++m_pages;
    m_sink(page, fonts);
}

ReportDocument Report::render()
{
    ReportDocument doc;
    renderInto(doc);
    return doc;
}

ReportDocument CompositeReport::render()
{
    ReportDocument doc;
    doc.headedTables = true;
    for (Report *r : m_reports)
        r->renderInto(doc);
    return doc;
}

} // namespace kadrix
