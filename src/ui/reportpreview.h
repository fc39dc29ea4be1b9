#pragma once

#include "core/report/report.h"
#include "core/report/reportdocument.h"
#include "core/report/reportregistry.h"

#include <functional>
#include <memory>

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace kadrix {

// The report preview window: the pages of a document at a readable zoom, page by page, with
// page navigation, zoom, printing through the printer dialog and saving as PDF, as CSV (the
// detail lines, by the configured separator) or as an Excel workbook of the same lines. A
// preview of a registered layout (the entry and its parameters given) saves the CSV and the
// workbook as `kadrix report NAME --csv/--xlsx` does: the layout is run again for its lines
// alone (ReportRegistry::writeRows), written as its rows are read, without laying out a page;
// otherwise they are the document's tables (the pages not laid out yet laid out first). It is
// modal: the static preview() functions return when the operator closes it.
//
// Controls by object name: firstPageButton, priorPageButton, pageSpin, pageCountLabel,
// nextPageButton, lastPageButton, zoomBox, printButton, pdfButton, csvButton, xlsxButton,
// closeButton, pageView. The print dialog is "printDialog", the file dialog of "save as PDF"
// is "pdfFileDialog", that of "save as CSV" "csvFileDialog", that of the workbook
// "xlsxFileDialog".
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(const ReportDocument &document, const QString &caption,
                  QWidget *parent = nullptr);
    // The document of a registered layout run with these values (as entry.render made it),
    // captioned by the entry: its lines are saved from the rows, as said above.
    ReportPreview(const ReportDocument &document, const ReportEntry &entry,
                  const QVariantHash &values, QWidget *parent = nullptr);
    // Shows a report as far as its pages are laid out, laying out more as the operator turns
    // to them; printing and saving CSV or a workbook lay out the rest first, saving a PDF
    // writes the rest page by page as it is laid out (ReportPager::writePdf).
    ReportPreview(std::unique_ptr<ReportPager> pager, const QString &caption,
                  QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Shows the document modally; returns when the window is closed.
    static void preview(const ReportDocument &document, const QString &caption,
                        QWidget *parent = nullptr);
    // As the constructor of the document of a registered layout.
    static void preview(const ReportDocument &document, const ReportEntry &entry,
                        const QVariantHash &values, QWidget *parent = nullptr);
    // Runs the report (its dataset as the caller left it) and previews it, laying out the
    // pages it shows (ReportPager). Errors of the first pages raise Error before any window
    // opens; later ones reach the standard error box when the operator turns to them.
    static void preview(Report &report, const QString &caption, QWidget *parent = nullptr);
    static void preview(CompositeReport &report, const QString &caption, QWidget *parent = nullptr);

    // The whole document (the pages not laid out yet are laid out first).
    const ReportDocument &document() const;
    // Pages laid out ahead of the one shown.
    static constexpr int LookAhead = 10;
    int currentPage() const { return m_page; } // from 1
    void setCurrentPage(int page);
    // Zoom as a factor of the paper's real size (1.0 = 100 %); 0 fits the page's width.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

public Q_SLOTS:
    void firstPage() { setCurrentPage(1); }
    void priorPage() { setCurrentPage(m_page - 1); }
    void nextPage() { setCurrentPage(m_page + 1); }
    void lastPage();
    void print();      // printer dialog, then prints the chosen pages
    void saveAsPdf();  // file dialog, then writes the PDF
    void saveAsCsv();  // file dialog, then writes the CSV
    void saveAsXlsx(); // file dialog, then writes the workbook

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPage();
    void updateControls();
    double pixelsPerMm() const;
    void setUp();
    // Lays out the pages up to `page` and LookAhead more (all: 0).
    void layOut(int page) const;
    // Hands the detail lines to the sink (not finished): from the rows when the layout is
    // known, else the document's tables.
    void writeLines(ReportTableSink &sink) const;

    std::unique_ptr<ReportPager> m_pager; // null: a document given whole
    ReportDocument m_own;
    ReportDocument &m_document; // m_own or the pager's

    QString m_caption;
    // Runs the layout again for its lines alone; empty: the document's tables are saved.
    std::function<void(ReportTableSink &)> m_lines;
    int m_page = 1;
    double m_zoom = 1.0;

    QToolButton *m_first = nullptr;
    QToolButton *m_prior = nullptr;
    QSpinBox *m_pageSpin = nullptr;
    QLabel *m_pageCount = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_pdf = nullptr;
    QPushButton *m_csv = nullptr;
    QPushButton *m_xlsx = nullptr;
    QPushButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_view = nullptr;
};

} // namespace kadrix
