#pragma once

#include "core/outputfile.h"
#include "core/report/reportdrawing.h"
#include "core/report/reporttable.h"

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QSharedData>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPdfWriter;
class QPainter;

namespace kadrix {

class ReportPainter;

// A font as a layout names it. Families are resolved to an installed face of the same
// metrics ("Arial" prints in Liberation Sans), so positions measured in the layout hold.
struct ReportFont
{
    QString family = QStringLiteral("Arial"); // static text: no allocation per item
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // The font to draw with on a painter whose unit is 1/100 mm (see ReportDocument).
    QFont toQFont() const;
    // How wide the text prints in this font, mm (for a field that follows a label).
    double textWidth(const QString &text) const;
    // The installed family printed for a layout's family.
    static QString resolveFamily(const QString &family);
    bool operator==(const ReportFont &) const = default;
};

// A picture on the pages: the items drawn from one element share one copy of it.
// A picture may also be a drawing (reportdrawing.h), painted anew on every page it is printed
// on.
class ReportPicture
{
public:
    ReportPicture() = default;
    explicit ReportPicture(const QImage &image) : d(image.isNull() ? nullptr : new Data(image)) {}
    explicit ReportPicture(ReportDrawing drawing)
        : d(drawing ? new Data(std::move(drawing)) : nullptr)
    {
    }

    bool isNull() const { return !d; }
    QSize size() const { return d ? d->image.size() : QSize(); }
    const QImage &image() const;
    bool isDrawing() const { return d && d->drawing; }
    const ReportDrawing &drawing() const;

private:
    struct Data : QSharedData
    {
        explicit Data(const QImage &i) : image(i) {}
        explicit Data(ReportDrawing f) : drawing(std::move(f)) {}
        QImage image;
        ReportDrawing drawing;
    };
    QExplicitlySharedDataPointer<Data> d;
};

// One thing drawn on a page. Positions are millimetres from the paper's top-left corner.
struct ReportItem
{
    // A long report keeps millions of items: the small members share one word, the font is
    // a number in the document's table and the picture a shared handle.
    enum class Kind : quint8 { Text, Line, Rectangle, Picture };
    Kind kind = Kind::Text;
    bool wordWrap = false;
    quint16 font = 0; // text: index in ReportDocument::fonts (see fontOf)
    Qt::Alignment alignment = Qt::AlignLeft;
    // Text: the box the text is aligned in (width 0: the text runs right from the left edge).
    // Line: from the top-left to the bottom-right corner. Rectangle, picture: the box.
    QRectF rect;
    QString text;
    double penWidth = 0.25; // mm, lines and rectangles
    ReportPicture picture;
};

struct ReportPage
{
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QVector<ReportItem> items;
    QSizeF paper; // mm, when the page is not A4 (a receipt's roll, A5); empty: A4

    QSizeF sizeMm() const; // the paper; A4 in this page's orientation when none is given
};

// What a report engine run produced: pages of drawn items, built once; the preview, the
// printer and the PDF file all paint these same pages.
class ReportDocument
{
public:
    QVector<ReportPage> pages;
    // Rows of the reports' datasets that were printed: 0 for a document whose key found
    // nothing, whose pages show only its empty form.
    int rows = 0;
    QVector<ReportTable> tables; // one per report run into the document
    bool headedTables = false;   // a composite report: the CSV heads each table by subtitle
    // The fonts the text items name by index, each once.
    QVector<ReportFont> fonts;

    int pageCount() const { return int(pages.size()); }
    // Adds the other document's pages, rows and tables after these (its fonts join the table).
    void append(const ReportDocument &other);

    // The index of a font in fonts, added when it is not there yet.
    quint16 fontIndex(const ReportFont &font);
    // The font of a text item; an index past the table (an item made by hand) is the
    // default font.
    const ReportFont &fontOf(const ReportItem &item) const;

    // The tables as CSV (CsvWriter): UTF-8 with a byte order mark, comma-separated (or by
    // the separator given), CRLF line ends, RFC 4180 quoting. Each table is its header row
    // and its rows; with headedTables each is preceded by its subtitle on a line of its own
    // and followed by an empty line.
    QByteArray csv(char separator = ',') const;
    // Writes csv() to a file, whole or not at all, by csvRules() (OutputFile); Error tells
    // why it failed or was refused.
    void writeCsv(const QString &path, char separator = ',') const;
    // Writes the tables as an XLSX workbook (XlsxWriter), whole or not at all; a single
    // report's sheet is named sheetName.
    void writeXlsx(const QString &path, const QString &sheetName) const;

    // Paints one page with the painter's origin at the paper's top-left corner, scaled by
    // pixelsPerMm. The painter's state is restored afterwards.
    void paintPage(QPainter &painter, int page, double pixelsPerMm) const;
    // The same for a page whose text items name their fonts in the table given.
    static void paintPage(QPainter &painter, const ReportPage &page,
                          const QVector<ReportFont> &fonts, double pixelsPerMm);
    // Paints every page on a paged device (a QPrinter in full-page mode, a QPdfWriter), each
    // page in its own orientation. firstPage and lastPage count from 1 (0: all).
    void print(QPagedPaintDevice &device, int firstPage = 0, int lastPage = 0) const;
    // Writes the pages to a PDF file, whole or not at all, by pdfRules() (OutputFile): on
    // failure (a folder that does not exist, no right to write) or refusal the file is left as
    // it was and Error tells why.
    void writePdf(const QString &path, const QString &title = {}) const;
    // A PDF or CSV saved replaces an earlier one (a PDF; a CSV starting with the byte order
    // mark), never another file; a device or FIFO is written into; new files follow the umask.
    static OutputRules pdfRules();
    static OutputRules csvRules();
    // The same PDF as bytes.
    QByteArray pdf(const QString &title = {}) const;

    // The texts drawn, in drawing order (band by band, element by element), for tests and
    // for a reader that wants the content without the pixels.
    struct Text
    {
        int page;    // from 1
        QRectF rect; // mm from the paper's top-left corner
        QString text;
        ReportFont font;
        Qt::Alignment alignment;
    };
    QVector<Text> texts() const;
};

// A PDF written a page at a time, as the pages are laid out (see ReportStream), onto a device
// the caller keeps open: only the page being painted is held in memory.
class ReportPdfWriter
{
public:
    ReportPdfWriter(QIODevice *device, const QString &title = {});
    ~ReportPdfWriter();
    ReportPdfWriter(const ReportPdfWriter &) = delete;
    ReportPdfWriter &operator=(const ReportPdfWriter &) = delete;

    void add(const ReportPage &page, const QVector<ReportFont> &fonts);
    // Ends the file; one of no pages gets a blank page. Raises Error when writing failed.
    void finish();
    int pageCount() const { return m_pageCount; }

private:
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<ReportPainter> m_pages; // what the pages' texts came to, for the next pages
    int m_pageCount = 0;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QSizeF m_paper;
};

} // namespace kadrix
