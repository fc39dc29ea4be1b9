#include "reportdocument.h"

#include "core/error.h"
#include "core/report/reportxlsx.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kadrix {

namespace {

// Painting unit: 1/100 mm. Fonts are sized in it too, so text keeps its size in millimetres
// at any zoom and on any device.
constexpr double UnitsPerMm = 100.0;

} // namespace

// --- fonts -----------------------------------------------------------------------------------

QString ReportFont::resolveFamily(const QString &family)
{
    static QHash<QString, QString> cache;
    const QString key = family.toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;

    // Faces that layouts name and the metric-compatible faces that stand in for them.
    static const QHash<QString, QString> standIns = {
        {"arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"}, {"times new roman", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
    };
    const QStringList installed = QFontDatabase::families();
    const auto has = [&](const QString &name) {
        return installed.contains(name, Qt::CaseInsensitive);
    };
    QString resolved = family;
    if (!has(family)) {
        const QString standIn = standIns.value(key);
        if (!standIn.isEmpty() && has(standIn))
            resolved = standIn;
    }
    cache.insert(key, resolved);
    return resolved;
}

QFont ReportFont::toQFont() const
{
    QFont f(resolveFamily(family));
    f.setPixelSize(std::max(1, int(std::lround(pointSize * 25.4 / 72.0 * UnitsPerMm))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Outline glyphs without hinting: the text measures the same at every zoom.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferQuality));
    return f;
}

double ReportFont::textWidth(const QString &text) const
{
    return QFontMetricsF(toQFont()).horizontalAdvance(text) / UnitsPerMm;
}

// --- pages -----------------------------------------------------------------------------------

const QImage &ReportPicture::image() const
{
    static const QImage none;
    return d ? d->image : none;
}

const ReportDrawing &ReportPicture::drawing() const
{
    static const ReportDrawing none;
    return d ? d->drawing : none;
}

quint16 ReportDocument::fontIndex(const ReportFont &font)
{
    const qsizetype i = fonts.indexOf(font);
    if (i >= 0)
        return quint16(i);
    if (fonts.size() > std::numeric_limits<quint16>::max())
        throw Error("A report document cannot hold that many different fonts");
    fonts.append(font);
    return quint16(fonts.size() - 1);
}

const ReportFont &ReportDocument::fontOf(const ReportItem &item) const
{
    static const ReportFont standard;
    return item.font < fonts.size() ? fonts[item.font] : standard;
}

void ReportDocument::append(const ReportDocument &other)
{
    const qsizetype first = pages.size();
    pages += other.pages;
    rows += other.rows;
    tables += other.tables;
    const qsizetype common = std::min(fonts.size(), other.fonts.size());
    if (std::equal(fonts.begin(), fonts.begin() + common, other.fonts.begin())) {
        // One table begins the other (a report run into this document numbers its fonts on
        // from these): the numbers hold.
        for (qsizetype i = common; i < other.fonts.size(); ++i)
            fonts.append(other.fonts[i]);
        return;
    }
    // The other document numbers its fonts otherwise: its items are renumbered.
    QVector<quint16> to;
    for (const ReportFont &f : other.fonts)
        to.append(fontIndex(f));
    for (qsizetype p = first; p < pages.size(); ++p)
        for (ReportItem &item : pages[p].items)
            if (item.kind == ReportItem::Kind::Text)
                item.font = item.font < to.size() ? to[item.font] : fontIndex(ReportFont());
}

QSizeF ReportPage::sizeMm() const
{
    if (!paper.isEmpty())
        return paper;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? a4.transposed() : a4;
}

void ReportDocument::paintPage(QPainter &painter, int index, double pixelsPerMm) const
{
    if (index >= 0 && index < pageCount())
        paintPage(painter, pages[index], fonts, pixelsPerMm);
}

// Paints pages item by item. What a text's drawing works out (its glyphs, placed from its
// box's top-left corner, and how far it runs) is kept per font and text for the pages after:
// a report prints the same names, dates and amounts page after page. The painter's pen and
// font are set only when an item needs other ones.
class ReportPainter
{
public:
    void paint(QPainter &painter, const ReportPage &page, const QVector<ReportFont> &fonts,
               double pixelsPerMm);

private:
    struct Shape
    {
        QList<QGlyphRun> runs; // at the line's top-left corner
        double advance = 0;
    };
    struct Font
    {
        ReportFont font;
        QFont qfont;        // as the painter's device resolves it
        double lineSpacing; // painting units
        QHash<QString, Shape> shapes;
    };
    Font &fontFor(const ReportFont &font, QPainter &painter);
    const Shape *shapeOf(Font &font, const QString &text, QPainter &painter);
    void drawLine(QPainter &painter, Font &font, const QRectF &box, Qt::Alignment align,
                  const QString &text, bool wrap);
    void usePen(QPainter &painter, double width, Qt::PenJoinStyle join);

    std::vector<std::unique_ptr<Font>> m_fonts;
    QPaintDevice *m_device = nullptr;
    // The pen set last (width in painting units; a negative width: none set by us).
    double m_penWidth = -1;
    Qt::PenJoinStyle m_penJoin = Qt::BevelJoin;
    const Font *m_painterFont = nullptr; // the font set on the painter last
};

ReportPainter::Font &ReportPainter::fontFor(const ReportFont &font, QPainter &painter)
{
    if (painter.device() != m_device) {
        m_fonts.clear(); // fonts resolve per device
        m_device = painter.device();
    }
    for (const auto &f : m_fonts)
        if (f->font == font)
            return *f;
    auto f = std::make_unique<Font>();
    f->font = font;
    f->qfont = QFont(font.toQFont(), painter.device());
    f->lineSpacing = QFontMetricsF(f->qfont).lineSpacing();
    m_fonts.push_back(std::move(f));
    return *m_fonts.back();
}

// A text of one line, laid out as QPainter::drawText(QRectF, flags, text) lays it out, or
// null for one that drawing must lay out itself (line breaks, tabs, a leading space, an
// underline).
const ReportPainter::Shape *ReportPainter::shapeOf(Font &font, const QString &text,
                                                   QPainter &painter)
{
    if (const auto it = font.shapes.constFind(text); it != font.shapes.constEnd())
        return &*it;
    if (font.font.underline || text.isEmpty() || text.front().isSpace() ||
        std::any_of(text.begin(), text.end(), [](QChar c) {
            return c == '\n' || c == '\r' || c == '\t' || c == QChar::LineSeparator;
        }))
        return nullptr;
    constexpr qsizetype Most = 1 << 14; // texts kept per font; past this the table starts anew
    if (font.shapes.size() >= Most)
        font.shapes.clear();
    QTextLayout layout(text, font.qfont, painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    Shape shape;
    if (line.isValid()) {
        shape.runs = layout.glyphRuns();
        shape.advance = line.horizontalAdvance();
    }
    return &*font.shapes.insert(text, std::move(shape));
}

void ReportPainter::drawLine(QPainter &painter, Font &font, const QRectF &box, Qt::Alignment align,
                             const QString &text, bool wrap)
{
    const Shape *shape = wrap ? nullptr : shapeOf(font, text, painter);
    if (!shape) {
        if (m_painterFont != &font) {
            painter.setFont(font.qfont);
            m_painterFont = &font;
        }
        const int flags =
            int(align) | Qt::AlignTop | Qt::TextDontClip | (wrap ? int(Qt::TextWordWrap) : 0);
        painter.drawText(box, flags, text);
        return;
    }
    double x = box.x();
    if (align & Qt::AlignRight)
        x += box.width() - shape->advance;
    else if (align & Qt::AlignHCenter)
        x += (box.width() - shape->advance) / 2;
    for (const QGlyphRun &run : shape->runs)
        painter.drawGlyphRun(QPointF(x, box.y()), run);
}

void ReportPainter::usePen(QPainter &painter, double width, Qt::PenJoinStyle join)
{
    if (width == m_penWidth && join == m_penJoin)
        return;
    painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap, join));
    m_penWidth = width;
    m_penJoin = join;
}

void ReportPainter::paint(QPainter &painter, const ReportPage &page,
                          const QVector<ReportFont> &fonts, double pixelsPerMm)
{
    static const ReportFont standard;
    const double paperWidth = page.sizeMm().width();
    const auto units = [](const QRectF &mm) {
        return QRectF(mm.x() * UnitsPerMm, mm.y() * UnitsPerMm, mm.width() * UnitsPerMm,
                      mm.height() * UnitsPerMm);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(pixelsPerMm / UnitsPerMm, pixelsPerMm / UnitsPerMm);
    // Texts take the colour of whatever black pen is set; lines and boxes set theirs.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    m_penWidth = -1;
    m_painterFont = nullptr;

    // The fonts of this page's table, found as the items name them.
    std::vector<Font *> byIndex(fonts.size() + 1, nullptr);
    for (const ReportItem &item : page.items) {
        switch (item.kind) {
        case ReportItem::Kind::Text: {
            const qsizetype index = item.font < fonts.size() ? item.font : fonts.size();
            Font *&font = byIndex[index];
            if (!font)
                font = &fontFor(index < fonts.size() ? fonts[index] : standard, painter);
            QRectF box = item.rect;
            Qt::Alignment align = item.alignment & Qt::AlignHorizontal_Mask;
            if (box.width() <= 0) {
                box.setWidth(std::max(1.0, paperWidth - box.x()));
                align = Qt::AlignLeft;
            }
            if (!item.wordWrap) {
                drawLine(painter, *font, units(box), align, item.text, false);
                break;
            }
            // A wrapped text comes broken into its lines by the layout (see Report): each is
            // drawn a line's spacing under the last, so that it takes the height measured.
            const QFontMetricsF metrics(font->qfont);
            QRectF line = units(box);
            line.setHeight(font->lineSpacing);
            for (const QString &text : item.text.split('\n')) {
                const bool wide = metrics.horizontalAdvance(text) > line.width() + 1;
                drawLine(painter, *font, line, align, text, wide);
                line.translate(0, font->lineSpacing);
            }
            break;
        }
        case ReportItem::Kind::Line: {
            usePen(painter, item.penWidth * UnitsPerMm, Qt::BevelJoin);
            const QRectF r = units(item.rect);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case ReportItem::Kind::Rectangle:
            usePen(painter, item.penWidth * UnitsPerMm, Qt::MiterJoin);
            painter.drawRect(units(item.rect));
            break;
        case ReportItem::Kind::Picture:
            // A drawing leaves the painter as it found it (paintDrawing).
            if (item.picture.isDrawing())
                paintDrawing(painter, item.picture.drawing(), units(item.rect));
            else if (!item.picture.isNull())
                painter.drawImage(units(item.rect), item.picture.image());
            break;
        }
    }
    painter.restore();
}

void ReportDocument::paintPage(QPainter &painter, const ReportPage &page,
                               const QVector<ReportFont> &fonts, double pixelsPerMm)
{
    ReportPainter().paint(painter, page, fonts, pixelsPerMm);
}

void ReportDocument::print(QPagedPaintDevice &device, int firstPage, int lastPage) const
{
    const int from = firstPage > 0 ? std::min(firstPage, std::max(1, pageCount())) : 1;
    const int to = lastPage > 0 ? std::min(lastPage, pageCount()) : pageCount();

    QPainter painter;
    ReportPainter painted;
    const auto layoutFor = [](const ReportPage &page) {
        if (!page.paper.isEmpty())
            return QPageLayout(QPageSize(page.paper, QPageSize::Millimeter), QPageLayout::Portrait,
                               QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        return QPageLayout(QPageSize(QPageSize::A4), page.orientation, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    };
    if (pageCount() == 0 || to < from) {
        // Nothing to print still gives a valid (blank) page rather than a broken file.
        device.setPageLayout(layoutFor(ReportPage()));
        if (!painter.begin(&device))
            throw Error("The printer or file could not be opened for printing");
        painter.end();
        return;
    }
    for (int i = from; i <= to; ++i) {
        const ReportPage &page = pages[i - 1];
        // The layout is set only when it changes: a printer that is printing refuses any
        // change of it (a PDF takes one for every page).
        if (i == from || page.orientation != pages[i - 2].orientation ||
            page.paper != pages[i - 2].paper)
            device.setPageLayout(layoutFor(page));
        if (i == from) {
            if (!painter.begin(&device))
                throw Error("The printer or file could not be opened for printing");
        } else if (!device.newPage()) {
            painter.end();
            throw Error(QString("Printing stopped at page %1").arg(i));
        }
        painted.paint(painter, page, fonts, device.logicalDpiX() / 25.4);
    }
    if (!painter.end())
        throw Error("Printing failed");
}

namespace {

void writePdfTo(const ReportDocument &doc, QIODevice *out, const QString &title)
{
    ReportPdfWriter writer(out, title);
    for (const ReportPage &page : doc.pages)
        writer.add(page, doc.fonts);
    writer.finish();
}

} // namespace

OutputRules ReportDocument::pdfRules()
{
    OutputRules rules;
    rules.what = "PDF";
    rules.mayReplace = true;
    rules.signature = "%PDF-";
    rules.mayBeStandardOutput = true;
    return rules;
}

OutputRules ReportDocument::csvRules()
{
    OutputRules rules;
    rules.what = "CSV";
    rules.mayReplace = true;
    rules.signature = "\xEF\xBB\xBF";
    rules.mayBeStandardOutput = true;
    return rules;
}

void ReportDocument::writePdf(const QString &path, const QString &title) const
{
    if (path.isEmpty())
        throw Error("No file name given for the PDF");
    OutputFile file(path, pdfRules());
    file.write(pdf(title));
}

QByteArray ReportDocument::pdf(const QString &title) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePdfTo(*this, &buffer, title);
    buffer.close();
    return bytes;
}

QByteArray ReportDocument::csv(char separator) const
{
    return csvOf(tables, headedTables, separator);
}

void ReportDocument::writeCsv(const QString &path, char separator) const
{
    if (path.isEmpty())
        throw Error("No file name given for the CSV");
    OutputFile file(path, csvRules());
    file.write(csv(separator));
}

void ReportDocument::writeXlsx(const QString &path, const QString &sheetName) const
{
    if (path.isEmpty())
        throw Error("No file name given for the XLSX");
    XlsxWriter writer(path, sheetName);
    writeTables(tables, headedTables, writer);
}

QVector<ReportDocument::Text> ReportDocument::texts() const
{
    QVector<Text> out;
    for (int p = 0; p < pageCount(); ++p)
        for (const ReportItem &item : pages[p].items)
            if (item.kind == ReportItem::Kind::Text)
                out.append({p + 1, item.rect, item.text, fontOf(item), item.alignment});
    return out;
}

// --- a PDF page by page ----------------------------------------------------------------------

namespace {

// The paper of a page: A4 in its orientation, or its own (a receipt's roll, A5).
QPageLayout layoutOf(const ReportPage &page)
{
    if (!page.paper.isEmpty())
        return QPageLayout(QPageSize(page.paper, QPageSize::Millimeter), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return QPageLayout(QPageSize(QPageSize::A4), page.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

ReportPdfWriter::ReportPdfWriter(QIODevice *device, const QString &title)
    : m_writer(std::make_unique<QPdfWriter>(device)), m_painter(std::make_unique<QPainter>()),
      m_pages(std::make_unique<ReportPainter>())
{
    m_writer->setResolution(1200);
    m_writer->setCreator("Кадрикс");
    if (!title.isEmpty())
        m_writer->setTitle(title);
}

ReportPdfWriter::~ReportPdfWriter()
{
    if (m_painter->isActive())
        m_painter->end();
}

void ReportPdfWriter::add(const ReportPage &page, const QVector<ReportFont> &fonts)
{
    // A PDF takes a layout for every page; it is set only when it changes, as for a printer.
    if (m_pageCount == 0 || page.orientation != m_orientation || page.paper != m_paper)
        m_writer->setPageLayout(layoutOf(page));
    m_orientation = page.orientation;
    m_paper = page.paper;
    if (m_pageCount == 0) {
        if (!m_painter->begin(m_writer.get()))
            throw Error("The PDF could not be started");
    } else if (!m_writer->newPage()) {
        throw Error(QString("Writing the PDF stopped at page %1").arg(m_pageCount + 1));
    }
    m_pages->paint(*m_painter, page, fonts, m_writer->logicalDpiX() / 25.4);
    ++m_pageCount;
}

void ReportPdfWriter::finish()
{
    if (m_pageCount == 0) {
        // Nothing to print still gives a valid (blank) page rather than a broken file.
        m_writer->setPageLayout(layoutOf(ReportPage()));
        if (!m_painter->begin(m_writer.get()))
            throw Error("The PDF could not be started");
    }
    if (!m_painter->end())
        throw Error("Writing the PDF failed");
}

} // namespace kadrix
