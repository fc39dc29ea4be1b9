#pragma once

#include "core/report/reportdocument.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace kadrix {

class Dataset;
class ReportExpression;

// The banded report engine: a layout over one dataset (its query), printed as
//   title          once, at the top of the first page
//   column header  under the title, and again at the top of every page the detail goes on to
//   detail         once per row of the dataset
//   summary        once, after the last detail
// and, when the report has a group key (setGroupKey), a group footer after each run of detail
// rows with the same key value (the rows come ordered by it), before the summary.
// on A4 paper (portrait or landscape) with 10 mm margins, one column. A band that no longer
// fits on the page starts the next one. A band is as high as the layout says, or higher when a
// wrapped text in it needs more lines (see ReportElement::wrap). A dataset with no rows still
// prints title, header and summary. Positions and sizes are millimetres from the band's top-left
// corner; the bands are as wide as the printable area.

enum class BandKind { Title, ColumnHeader, Detail, Summary, GroupFooter };

// Data the engine itself supplies.
enum class SystemData {
    ReportTitle,  // the text set with Report::setTitle()
    Date,         // the date the report was run, short date format
    Time,         // the time it was run, hh:mm:ss
    DetailNumber, // the running number of the detail row: 1, 2, ...
    GroupKey,     // in a group footer: the group's key value, as a field prints it
};

// Sides of a band's frame.
enum BandFrame {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

// One element of a band. The setters return the element so a layout can write
// band.addLabel("Всего", 2, 2).bold(); the reference is valid until the next add on that band.
class ReportElement
{
public:
    enum class Kind { Label, Field, Expression, SystemData, Line, Rectangle, Picture };

    Kind kind() const { return m_kind; }
    const QRectF &rect() const { return m_rect; }
    const QString &text() const { return m_text; } // label text, or the expression's text
    SystemData systemData() const { return m_system; }
    const ReportFont &font() const { return m_font; }
    Qt::Alignment alignment() const { return m_alignment; }
    const QString &mask() const { return m_mask; }
    bool wordWrap() const { return m_wrap; }
    bool shrinksToFit() const { return m_shrink; }
    // A vertical line that runs the whole height of its band, however tall it grows.
    bool spansBand() const { return m_spansBand; }
    double pen() const { return m_pen; }
    const QImage &picture() const { return m_picture; }
    const ReportExpression *expression() const { return m_expression.get(); }

    ReportElement &bold(bool on = true);
    ReportElement &italic(bool on = true);
    ReportElement &underline(bool on = true);
    ReportElement &size(double pointSize);
    ReportElement &family(const QString &family);
    ReportElement &font(const ReportFont &font);
    ReportElement &align(Qt::Alignment alignment); // horizontal: left, centre, right
    ReportElement &alignRight() { return align(Qt::AlignRight); }
    ReportElement &alignCenter() { return align(Qt::AlignHCenter); }
    // Texts never run out of their box (its width; a text of width 0 up to the next element
    // on its line, or the band's right edge): a longer one is cut with "…". With wrap() it is
    // broken into lines within the width instead: an element of height 0 then takes as many
    // lines as the text needs and its band grows to hold them (the elements under it and the
    // band's ruling move down with it); one of a given height keeps the lines that fit, the
    // last cut with "…". With shrinkToFit() a long text is printed smaller, down to 4 pt,
    // before it is cut; a number too wide for its box is always printed smaller (down to half
    // its size) rather than cut.
    ReportElement &wrap(bool on = true);
    ReportElement &shrinkToFit(bool on = true);
    ReportElement &setMask(const QString &mask); // number mask such as "###0.00"
    ReportElement &penWidth(double mm);
    // A value that is Null (a sum over no rows) prints, and goes to the CSV, as 0.
    ReportElement &nullAsZero(bool on = true);
    // The name of the element's column in the CSV of the detail lines. By default a detail
    // element takes the name of the column header label standing over it, else of the
    // detail label to its left on its line, else its own expression.
    ReportElement &csvColumn(const QString &name);
    // A value of money: two decimals in a spreadsheet. By default a field, or an expression
    // of fields, of the money columns (cena…, summa…, sumstr, avans…, dolg…) or any element
    // whose mask gives two decimals.
    ReportElement &money(bool on = true);
    bool isMoney() const { return m_money; }
    // Printed as money as people read it (MoneyDisplayText: 1 234 567,50); the CSV cell stays
    // what the mask gives, so machine readers see the same file.
    ReportElement &printMoney(bool on = true);
    bool printsMoney() const { return m_printMoney; }
    bool isNullAsZero() const { return m_nullAsZero; }
    const QString &csvColumnName() const { return m_csvColumn; }

private:
    friend class ReportBand;
    friend class Report;
    friend class ReportRun;
    Kind m_kind = Kind::Label;
    QRectF m_rect;
    QString m_text;
    SystemData m_system = SystemData::ReportTitle;
    ReportFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_wrap = false;
    bool m_shrink = false;
    bool m_spansBand = false;
    QString m_mask;
    double m_pen = 0.25;
    bool m_nullAsZero = false;
    bool m_money = false;
    bool m_printMoney = false;
    QString m_csvColumn;
    QImage m_picture;
    std::shared_ptr<ReportExpression> m_expression; // fields and expressions
};

class ReportBand
{
public:
    BandKind kind() const { return m_kind; }
    double height() const { return m_height; }
    int frame() const { return m_frame; }
    void setFrame(int sides) { m_frame = sides; }
    // A detail band whose lines are rows of their own (a statement of several lines under
    // the same columns): each line of the band becomes one CSV row, its labels cells of it.
    // By default the whole band is one CSV row and its labels are not data.
    void setCsvLines(bool on) { m_csvLines = on; }
    bool csvLines() const { return m_csvLines; }
    const QVector<ReportElement> &elements() const { return m_elements; }

    // Texts. A width of 0 lets the text run to the right as far as it is long; a height of 0
    // is one line of the element's font.
    ReportElement &addLabel(const QString &text, double x, double y, double width = 0,
                            double height = 0);
    // A field of a dataset, written "QNakl.art" (or "art" for the main dataset). Raises Error
    // when the text is not a field reference.
    ReportElement &addField(const QString &field, double x, double y, double width = 0,
                            double height = 0);
    // An expression (see ReportExpression): "SUM(QNakl.summa)", "QNakl.kol * QNakl.cena".
    // Raises Error for a syntax error.
    ReportElement &addExpression(const QString &expression, double x, double y, double width = 0,
                                 double height = 0);
    ReportElement &addSystemData(SystemData data, double x, double y, double width = 0,
                                 double height = 0);

    // Ruling. A vertical line with height < 0 runs the whole height of the band.
    ReportElement &addVerticalLine(double x, double y = 0, double height = -1);
    ReportElement &addHorizontalLine(double x, double y, double width);
    ReportElement &addRectangle(double x, double y, double width, double height);
    ReportElement &addPicture(const QImage &picture, double x, double y, double width,
                              double height);

private:
    friend class Report;
    friend class ReportRun;
    ReportElement &addText(ReportElement::Kind kind, const QString &text, double x, double y,
                           double width, double height);
    ReportElement &add(ReportElement element);
    BandKind m_kind = BandKind::Detail;
    double m_height = 0;
    int m_frame = FrameNone;
    bool m_csvLines = false;
    ReportFont m_font;
    QVector<ReportElement> m_elements;
};

class Report
{
public:
    static constexpr double MarginMm = 10;

    explicit Report(const QString &name = {});
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    const QString &name() const { return m_name; }

    // The dataset whose rows the detail band prints, under the name expressions use for it.
    // The report does not own it. Further datasets may be named for expressions to read
    // (their current row).
    void setDataset(Dataset *dataset, const QString &name);
    void addDataset(const QString &name, Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }
    // The heading of this report's detail lines when the CSV of a composite report lists
    // them (the part's subtitle); by default the report's name.
    void setSubtitle(const QString &subtitle) { m_subtitle = subtitle; }
    const QString &subtitle() const { return m_subtitle; }

    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    QSizeF printableSize() const; // the page less its margins, mm

    // Paper other than A4 (mm), with its margin on every side: a receipt printer's roll is
    // given a height of 0, and each page is then as long as what is printed on it.
    void setPaper(const QSizeF &paperMm, double marginMm);
    double margin() const { return m_margin; }

    // The font bands start their elements with; set it before adding bands.
    void setBaseFont(const ReportFont &font) { m_font = font; }
    const ReportFont &baseFont() const { return m_font; }

    // Detail rows in groups: an expression (a field, "Query1.data") whose value the rows come
    // ordered by. After the last row of each group the group footer band is printed; a SUM(...)
    // there totals the group's rows, a SystemData::GroupKey prints the group's value (the
    // footer's fields would read the next group's first row). Empty: no groups, the footer is
    // not printed. Raises Error at the run for an expression that does not parse or bind.
    void setGroupKey(const QString &expression) { m_groupKey = expression; }
    const QString &groupKey() const { return m_groupKey; }

    // Adds the band of that kind (a report has at most one of each); raises Error for a
    // second one. The band lives as long as the report.
    ReportBand &addBand(BandKind kind, double heightMm, int frame = FrameNone);
    ReportBand *band(BandKind kind);

    // Runs the report: walks the dataset from its first row and lays the bands out on
    // pages, and records the detail lines as a table (ReportDocument::tables) from the same
    // values the pages print. A dataset that is closed is opened for the run and closed again
    // (a query then forward-only, see Query).
    // Errors of the datasets and of expressions (an unknown field) raise Error; nothing is produced
    // then.
    ReportDocument render();
    // As render(), adding the pages to an existing document (composite reports).
    // Inside a ReportRowsOnly scope both lay out nothing: the rows go to its sink (tabulate).
    void renderInto(ReportDocument &document);
    // Runs the report for its detail lines alone: walks the dataset as render() does and
    // hands each line to the sink as its row is read, the same cells render() puts in its
    // table, without laying out any page. headed: the report is a part of a composite one.
    // Returns the rows walked. Errors as render(); the sink has then had part of the lines.
    int tabulate(ReportTableSink &sink, bool headed = false);

private:
    friend class ReportRun;
    QString m_name;
    Dataset *m_dataset = nullptr;
    QString m_datasetName;
    QList<QPair<QString, Dataset *>> m_extra;
    QString m_title;
    QString m_subtitle;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QSizeF m_paper; // empty: A4 in the orientation
    double m_margin = MarginMm;
    ReportFont m_font;
    QString m_groupKey;
    std::unique_ptr<ReportBand> m_bands[5]; // by BandKind
};

class CompositeReport;
class ReportRun;

// A report (or a composite one) laid out as far as its pages are asked for: a preview lays out
// the pages it shows, not the whole document first. The datasets stay open (and their grids
// still) until the last page is laid out or the pager goes; the pages laid out stay in the
// document. Errors of the run raise Error from layOut().
class ReportPager
{
public:
    explicit ReportPager(Report &report);
    explicit ReportPager(CompositeReport &report);
    ~ReportPager();
    ReportPager(const ReportPager &) = delete;
    ReportPager &operator=(const ReportPager &) = delete;

    // Lays out until page `pages` (from 1) is complete, or to the end (0: to the end). Returns
    // whether the document is complete.
    bool layOut(int pages = 0);
    bool done() const { return m_done; }
    // The pages laid out so far, and the rows and tables of the reports finished.
    const ReportDocument &document() const { return m_document; }
    ReportDocument &document() { return m_document; }

    // Writes the whole report to a PDF file page by page, whole or not at all
    // (ReportDocument::pdfRules): the pages laid out so far, then each of the rest as it is laid
    // out, as `kadrix report --pdf` writes them, none of the rest kept. Unless the document was
    // complete, it is then empty and laid out again from its first page as pages are asked for
    // (also when writing failed). Every page prints the moment the pager was made as the
    // report's date and time. Raises Error as layOut() and OutputFile do.
    void writePdf(const QString &path, const QString &title = {});

private:
    void startAgain();

    QList<Report *> m_reports;
    QDateTime m_now; // the report's date and time on every page
    qsizetype m_next = 0;
    ReportDocument m_document;
    std::unique_ptr<ReportRun> m_run; // lays out into m_document
    bool m_done = false;
};

// While one is alive, the reports rendered on its thread hand each page to it as soon as the
// page is laid out, and keep none: a long report printed to a PDF costs what a page costs. The
// documents they return have their rows, and their tables when keepTables, but no pages.
// Streams nest: the innermost takes the pages.
class ReportStream
{
public:
    // Gets each page with the font table its text items name their fonts in.
    using Sink = std::function<void(const ReportPage &page, const QVector<ReportFont> &fonts)>;
    explicit ReportStream(Sink sink, bool keepTables = false);
    ~ReportStream();
    ReportStream(const ReportStream &) = delete;
    ReportStream &operator=(const ReportStream &) = delete;

    static ReportStream *current(); // the innermost on this thread, or null
    void take(const ReportPage &page, const QVector<ReportFont> &fonts);
    bool keepTables() const { return m_keepTables; }
    int pageCount() const { return m_pages; }

private:
    Sink m_sink;
    bool m_keepTables;
    int m_pages = 0;
    ReportStream *m_outer;
};

// Several reports printed one after another as one document, each from a new page and on
// its own dataset (opened by the caller beforehand, or for the run as by Report::render).
// Its CSV heads each part's table with the part's subtitle.
class CompositeReport
{
public:
    void add(Report *report) { m_reports.append(report); }
    void clear() { m_reports.clear(); }
    const QList<Report *> &reports() const { return m_reports; }
    ReportDocument render();

private:
    QList<Report *> m_reports;
};

} // namespace kadrix
