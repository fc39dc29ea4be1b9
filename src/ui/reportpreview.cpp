#include "reportpreview.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "core/report/report.h"
#include "core/report/reportxlsx.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kadrix {

namespace {

constexpr double FitWidth = 0;
constexpr double FitPage = -1;

// The folder the operator last saved a PDF in, for the next save of this run.
QString &lastPdfFolder()
{
    static QString folder = QDir::homePath();
    return folder;
}

QString fileNameFor(const QString &caption, const char *suffix = ".pdf")
{
    QString name = caption.trimmed();
    static const QString forbidden = "\\/:*?\"<>|";
    for (QChar &c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            c = '_';
    return (name.isEmpty() ? QString("report") : name) + suffix;
}

} // namespace

ReportPreview::ReportPreview(const ReportDocument &document, const QString &caption,
                             QWidget *parent)
    : QDialog(parent), m_own(document), m_document(m_own), m_caption(caption)
{
    setUp();
}

ReportPreview::ReportPreview(const ReportDocument &document, const ReportEntry &entry,
                             const QVariantHash &values, QWidget *parent)
    : ReportPreview(document, entry.caption, parent)
{
    m_lines = [entry, values](ReportTableSink &sink) {
        ReportRegistry::writeRows(entry, values, QString(), sink);
    };
}

ReportPreview::ReportPreview(std::unique_ptr<ReportPager> pager, const QString &caption,
                             QWidget *parent)
    : QDialog(parent), m_pager(std::move(pager)), m_document(m_pager->document()),
      m_caption(caption)
{
    layOut(1);
    setUp();
}

void ReportPreview::layOut(int page) const
{
    if (m_pager && !m_pager->done())
        m_pager->layOut(page > 0 ? page + LookAhead : 0);
}

void ReportPreview::writeLines(ReportTableSink &sink) const
{
    if (m_lines) {
        m_lines(sink);
        return;
    }
    layOut(0); // the whole document
    for (const ReportTable &table : m_document.tables)
        writeTable(table, m_document.headedTables, sink);
}

const ReportDocument &ReportPreview::document() const
{
    layOut(0);
    return m_document;
}

void ReportPreview::lastPage()
{
    layOut(0);
    setCurrentPage(m_document.pageCount());
}

void ReportPreview::setUp()
{
    setObjectName("ReportPreview");
    setWindowTitle(m_caption);
    setModal(true);
    setSizeGripEnabled(true);

    const auto toolButton = [this](const char *name, QStyle::StandardPixmap icon,
                                   const QString &tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_first = toolButton("firstPageButton", QStyle::SP_MediaSkipBackward, "Первая страница");
    m_prior = toolButton("priorPageButton", QStyle::SP_MediaSeekBackward, "Предыдущая страница");
    m_next = toolButton("nextPageButton", QStyle::SP_MediaSeekForward, "Следующая страница");
    m_last = toolButton("lastPageButton", QStyle::SP_MediaSkipForward, "Последняя страница");

    m_pageSpin = new QSpinBox(this);
    m_pageSpin->setObjectName("pageSpin");
    m_pageSpin->setRange(1, std::max(1, m_document.pageCount()));
    m_pageSpin->setToolTip("Номер страницы");
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName("pageCountLabel");

    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName("zoomBox");
    m_zoomBox->setToolTip("Масштаб");
    for (int percent : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QString("%1%").arg(percent), percent / 100.0);
    m_zoomBox->addItem("По ширине", FitWidth);
    m_zoomBox->addItem("Страница целиком", FitPage);

    m_print = new QPushButton("Печать...", this);
    m_print->setObjectName("printButton");
    m_print->setIcon(QIcon::fromTheme("document-print"));
    m_print->setShortcut(QKeySequence::Print);
    m_pdf = new QPushButton("Сохранить PDF...", this);
    m_pdf->setObjectName("pdfButton");
    m_pdf->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_csv = new QPushButton("Сохранить CSV...", this);
    m_csv->setObjectName("csvButton");
    m_csv->setToolTip("Строки отчёта в файл для электронной таблицы");
    m_xlsx = new QPushButton("Сохранить Excel...", this);
    m_xlsx->setObjectName("xlsxButton");
    m_xlsx->setToolTip("Строки отчёта в книгу Excel (XLSX): числа, суммы и даты как значения");
    m_close = new QPushButton("Закрыть", this);
    m_close->setObjectName("closeButton");
    m_close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QPushButton *b : {m_print, m_pdf, m_csv, m_xlsx, m_close})
        b->setAutoDefault(false);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    bar->addWidget(m_first);
    bar->addWidget(m_prior);
    bar->addWidget(m_pageSpin);
    bar->addWidget(m_pageCount);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(m_zoomBox);
    bar->addStretch();
    bar->addWidget(m_print);
    bar->addWidget(m_pdf);
    bar->addWidget(m_csv);
    bar->addWidget(m_xlsx);
    bar->addWidget(m_close);

    m_view = new QLabel;
    m_view->setObjectName("pageView");
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMargin(12);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("pageScroll");
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, &ReportPreview::firstPage);
    connect(m_prior, &QToolButton::clicked, this, &ReportPreview::priorPage);
    connect(m_next, &QToolButton::clicked, this, &ReportPreview::nextPage);
    connect(m_last, &QToolButton::clicked, this, &ReportPreview::lastPage);
    connect(m_pageSpin, &QSpinBox::valueChanged, this, &ReportPreview::setCurrentPage);
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(m_zoomBox->itemData(index).toDouble()); });
    connect(m_print, &QPushButton::clicked, this, &ReportPreview::print);
    connect(m_pdf, &QPushButton::clicked, this, &ReportPreview::saveAsPdf);
    connect(m_csv, &QPushButton::clicked, this, &ReportPreview::saveAsCsv);
    connect(m_xlsx, &QPushButton::clicked, this, &ReportPreview::saveAsXlsx);
    connect(m_close, &QPushButton::clicked, this, &ReportPreview::accept);

    // A page at its real size, as tall as the screen allows.
    const QSizeF paper =
        m_document.pageCount() > 0 ? m_document.pages[0].sizeMm() : ReportPage().sizeMm();
    const double pxPerMm = logicalDpiX() / 25.4;
    QSize wanted(int(paper.width() * pxPerMm) + 70, int(paper.height() * pxPerMm) + 90);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableSize() * 0.92);
    resize(wanted);

    m_zoomBox->setCurrentIndex(m_zoomBox->findData(1.0));
    updateControls();
    showPage();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::preview(const ReportDocument &document, const QString &caption, QWidget *parent)
{
    ReportPreview window(document, caption, parent);
    window.exec();
}

void ReportPreview::preview(const ReportDocument &document, const ReportEntry &entry,
                            const QVariantHash &values, QWidget *parent)
{
    ReportPreview window(document, entry, values, parent);
    window.exec();
}

void ReportPreview::preview(Report &report, const QString &caption, QWidget *parent)
{
    ReportPreview window(std::make_unique<ReportPager>(report), caption, parent);
    window.exec();
}

void ReportPreview::preview(CompositeReport &report, const QString &caption, QWidget *parent)
{
    ReportPreview window(std::make_unique<ReportPager>(report), caption, parent);
    window.exec();
}

void ReportPreview::setCurrentPage(int page)
{
    layOut(page);
    page = std::clamp(page, 1, std::max(1, m_document.pageCount()));
    if (page == m_page) {
        updateControls();
        return;
    }
    m_page = page;
    updateControls();
    showPage();
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom)
{
    m_zoom = zoom;
    const int index = m_zoomBox->findData(zoom);
    if (index >= 0)
        m_zoomBox->setCurrentIndex(index);
    showPage();
}

double ReportPreview::pixelsPerMm() const
{
    const QSizeF paper =
        m_document.pageCount() > 0 ? m_document.pages[m_page - 1].sizeMm() : ReportPage().sizeMm();
    const QSize room = m_scroll->viewport()->size() - QSize(26, 26); // less the margins
    if (m_zoom == FitWidth)
        return std::max(1.0, room.width() / paper.width());
    if (m_zoom == FitPage)
        return std::max(1.0,
                        std::min(room.width() / paper.width(), room.height() / paper.height()));
    return logicalDpiX() / 25.4 * m_zoom;
}

void ReportPreview::showPage()
{
    if (m_document.pageCount() == 0) {
        m_view->setText("Нет страниц");
        return;
    }
    const ReportPage &page = m_document.pages[m_page - 1];
    const double ratio = devicePixelRatioF();
    const double pxPerMm = pixelsPerMm() * ratio;
    const QSizeF paper = page.sizeMm();
    QImage image(int(std::ceil(paper.width() * pxPerMm)), int(std::ceil(paper.height() * pxPerMm)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        m_document.paintPage(painter, m_page - 1, pxPerMm);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    m_view->setPixmap(pixmap);
}

void ReportPreview::updateControls()
{
    const int count = m_document.pageCount();
    const QSignalBlocker block(m_pageSpin);
    m_pageSpin->setValue(m_page);
    // While pages are still to be laid out, the count says so ("из 11+").
    const bool more = m_pager && !m_pager->done();
    m_pageSpin->setRange(1, std::max(1, more ? count + 1 : count));
    m_pageCount->setText(QString(more ? "из %1+" : "из %1").arg(count));
    m_first->setEnabled(m_page > 1);
    m_prior->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < count || more);
    m_last->setEnabled(m_page < count || more);
}

void ReportPreview::print()
{
    layOut(0); // the whole document
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    // A receipt goes out on its own paper (a roll, A5); the rest on A4.
    const QSizeF paper = m_document.pageCount() > 0 ? m_document.pages[0].paper : QSizeF();
    printer.setPageSize(paper.isEmpty() ? QPageSize(QPageSize::A4)
                                        : QPageSize(paper, QPageSize::Millimeter));
    printer.setDocName(m_caption);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("printDialog");
    dialog.setWindowTitle("Печать");
    dialog.setMinMax(1, std::max(1, m_document.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0, to = 0;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        from = printer.fromPage();
        to = printer.toPage();
        break;
    case QPrinter::CurrentPage:
        from = to = m_page;
        break;
    default:
        break;
    }
    guarded([&] { m_document.print(printer, from, to); }, this);
}

void ReportPreview::saveAsPdf()
{
    QFileDialog dialog(this, "Сохранить как PDF", lastPdfFolder(), "Файлы PDF (*.pdf)");
    dialog.setObjectName("pdfFileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("pdf");
    dialog.selectFile(fileNameFor(m_caption));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // A report still being laid out is written page by page as the command line writes it,
    // and then laid out again as far as it is shown.
    const bool saved = guarded(
        [&] {
            if (m_pager)
                m_pager->writePdf(path, m_caption);
            else
                m_document.writePdf(path, m_caption);
        },
        this);
    if (m_pager && !m_pager->done()) {
        guarded([&] { layOut(m_page); }, this);
        if (m_page > std::max(1, m_document.pageCount())) {
            m_page = std::max(1, m_document.pageCount());
            showPage();
        }
        updateControls();
    }
    if (saved)
        lastPdfFolder() = QFileInfo(path).absolutePath();
}

void ReportPreview::saveAsCsv()
{
    QFileDialog dialog(this, "Сохранить как CSV", lastPdfFolder(), "Файлы CSV (*.csv)");
    dialog.setObjectName("csvFileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("csv");
    dialog.selectFile(fileNameFor(m_caption, ".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const bool saved = guarded(
        [&] {
            OutputFile out(path, ReportDocument::csvRules());
            CsvWriter csv(&out.device(), CsvWriter::configuredSeparator());
            writeLines(csv);
            csv.finish();
            out.finish();
        },
        this);
    if (saved)
        lastPdfFolder() = QFileInfo(path).absolutePath();
}

void ReportPreview::saveAsXlsx()
{
    QFileDialog dialog(this, "Сохранить как книгу Excel", lastPdfFolder(), "Книги Excel (*.xlsx)");
    dialog.setObjectName("xlsxFileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("xlsx");
    dialog.selectFile(fileNameFor(m_caption, ".xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const bool saved = guarded(
        [&] {
            XlsxWriter xlsx(path, m_caption);
            writeLines(xlsx);
            xlsx.finish();
        },
        this);
    if (saved)
        lastPdfFolder() = QFileInfo(path).absolutePath();
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_zoom <= 0)
        showPage();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        nextPage();
        return;
    case Qt::Key_PageUp:
        priorPage();
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            firstPage();
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            lastPage();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kadrix
