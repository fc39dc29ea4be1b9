#include "reportxlsx.h"

#include "core/error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace kadrix {

namespace {

constexpr int MostWidth = 60; // characters: a long name wraps in the office suite rather

// A sheet's name as Excel takes it: no []:*?/\, at most 31 letters, none empty, each once.
QString validSheetName(QString name, QSet<QString> &taken)
{
    static const QString forbidden = "[]:*?/\\";
    for (QChar &c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            c = ' ';
    name = name.simplified();
    while (name.startsWith('\''))
        name.remove(0, 1);
    while (name.endsWith('\''))
        name.chop(1);
    if (name.isEmpty())
        name = "Лист";
    QString unique = name.left(31).trimmed();
    for (int n = 2; taken.contains(unique.toLower()); ++n) {
        const QString suffix = QString(" (%1)").arg(n);
        unique = name.left(31 - suffix.size()).trimmed() + suffix;
    }
    taken.insert(unique.toLower());
    return unique;
}

} // namespace

struct XlsxWriter::Impl
{
    OutputFile out;
    QString sheetName;
    std::unique_ptr<QTemporaryFile> spool; // for a device or standard output
    QString file;                          // the workbook being written
    lxw_workbook *book = nullptr;
    lxw_format *header = nullptr, *integer = nullptr, *money = nullptr, *number = nullptr,
               *date = nullptr, *time = nullptr;
    QSet<QString> taken;

    lxw_worksheet *sheet = nullptr;
    QString subtitle;
    QStringList columns;
    QVector<int> widths;
    lxw_row_t next = 0; // the sheet's next row
    int continued = 0;  // further sheets of one table

    Impl(const QString &path, const QString &name) : out(path, xlsxRules()), sheetName(name) {}

    [[noreturn]] void fail(lxw_error error) const
    {
        throw Error(QString("Не удаётся записать XLSX %1: %2")
                        .arg(out.shownName(), QString::fromUtf8(lxw_strerror(error))));
    }
    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    void open()
    {
        if (out.isDirect()) {
            spool = std::make_unique<QTemporaryFile>(QDir::temp().filePath("kadrix-XXXXXX.xlsx"));
            if (!spool->open())
                throw Error(QString("Не удаётся записать XLSX %1: %2")
                                .arg(out.shownName(), spool->errorString()));
            file = spool->fileName();
        } else {
            file = out.temporaryPath();
        }
        const QByteArray tmp = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char *>(tmp.constData());
        options.use_zip64 = LXW_TRUE;
        book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!book)
            throw Error(QString("Не удаётся начать XLSX %1").arg(out.shownName()));
        const auto format = [&](const char *numbers) {
            lxw_format *f = workbook_add_format(book);
            if (numbers)
                format_set_num_format(f, numbers);
            return f;
        };
        header = format(nullptr);
        format_set_bold(header);
        integer = format("0");
        money = format("#,##0.00");
        number = format("General");
        date = format("dd.mm.yyyy");
        time = format("hh:mm:ss");
    }

    void startSheet()
    {
        const QString name =
            continued == 0 ? subtitle : QString("%1 (%2)").arg(subtitle).arg(continued + 1);
        const QByteArray utf8 = validSheetName(name, taken).toUtf8();
        sheet = workbook_add_worksheet(book, utf8.constData());
        if (!sheet)
            throw Error(QString("Не удаётся добавить лист в XLSX %1").arg(out.shownName()));
        widths = QVector<int>(columns.size(), 6);
        for (int c = 0; c < columns.size(); ++c) {
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].toUtf8().constData(),
                                         header));
            widths[c] = std::max(widths[c], int(columns[c].size()) + 2);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        next = 1;
    }

    void endSheet()
    {
        if (!sheet)
            return;
        for (int c = 0; c < widths.size(); ++c)
            check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                       std::min(widths[c], MostWidth), nullptr));
        sheet = nullptr;
    }

    void cell(int c, const QString &text, ReportCellType type)
    {
        const lxw_row_t r = next;
        const lxw_col_t col = lxw_col_t(c);
        int width = int(text.size());
        bool written = false;
        switch (type) {
        case ReportCellType::Integer:
        case ReportCellType::Money:
        case ReportCellType::Number: {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok)
                break;
            lxw_format *f = type == ReportCellType::Integer  ? integer
                            : type == ReportCellType::Number ? number
                                                             : money;
            check(worksheet_write_number(sheet, r, col, v, f));
            width += f == money ? 4 : 1; // the decimals and the groups' spaces
            written = true;
            break;
        }
        case ReportCellType::Date: {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid() || d.year() < 1900)
                break;
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            check(worksheet_write_datetime(sheet, r, col, &dt, date));
            width = 11;
            written = true;
            break;
        }
        case ReportCellType::Time: {
            const QTime t = QTime::fromString(text, Qt::ISODate);
            if (!t.isValid())
                break;
            lxw_datetime dt{0, 0, 0, t.hour(), t.minute(), double(t.second())};
            check(worksheet_write_datetime(sheet, r, col, &dt, time));
            written = true;
            break;
        }
        default:
            break;
        }
        if (!written)
            check(worksheet_write_string(sheet, r, col, text.toUtf8().constData(), nullptr));
        if (c < widths.size())
            widths[c] = std::max(widths[c], width + 1);
    }
};

XlsxWriter::XlsxWriter(const QString &path, const QString &sheetName)
    : d(std::make_unique<Impl>(path, sheetName))
{
    d->open();
}

XlsxWriter::~XlsxWriter()
{
    if (d->book)
        lxw_workbook_free(d->book);
}

OutputRules XlsxWriter::xlsxRules()
{
    OutputRules rules;
    rules.what = "XLSX";
    rules.mayReplace = true;
    rules.signature = "PK\x03\x04";
    rules.mayBeStandardOutput = true;
    return rules;
}

void XlsxWriter::beginTable(const QString &subtitle, const QStringList &columns, bool headed)
{
    d->endSheet();
    d->subtitle = headed || d->sheetName.isEmpty() ? subtitle : d->sheetName;
    d->columns = columns;
    d->continued = 0;
    d->startSheet();
}

void XlsxWriter::row(const QStringList &cells, const QVector<ReportCellType> &types)
{
    if (d->next >= LXW_ROW_MAX) {
        d->endSheet();
        ++d->continued;
        d->startSheet();
    }
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty())
            d->cell(c, cells[c], types.value(c, ReportCellType::Text));
    ++d->next;
}

void XlsxWriter::endTable()
{
    d->endSheet();
}

void XlsxWriter::finish()
{
    d->endSheet();
    if (d->taken.isEmpty()) {
        // A workbook needs a sheet: an empty one under the name given.
        d->subtitle = d->sheetName;
        d->columns.clear();
        d->startSheet();
        d->endSheet();
    }
    lxw_workbook *book = std::exchange(d->book, nullptr);
    d->check(workbook_close(book));
    if (d->spool) {
        QFile spooled(d->file);
        if (!spooled.open(QIODevice::ReadOnly))
            throw Error(QString("Не удаётся записать XLSX %1: %2")
                            .arg(d->out.shownName(), spooled.errorString()));
        d->out.write(spooled.readAll());
        return;
    }
    // The workbook is on disk before it takes the target's name.
    const int fd = ::open(QFile::encodeName(d->file).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw Error(QString("Не удаётся записать XLSX %1").arg(d->out.shownName()));
    d->out.place();
}

} // namespace kadrix
