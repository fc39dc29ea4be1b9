#include "reportxlsx.h"

#include "core/error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// A plain number's text ("-12.5", "3e-2") as its value, as QString::toDouble reads it, without
// making a byte copy of it first.
bool numberOf(QStringView text, double &value)
{
    char digits[64];
    const qsizetype n = text.size();
    bool plain = n > 0 && n < qsizetype(sizeof digits);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        plain = c < 128;
        digits[i] = char(c);
    }
    if (plain) {
        const auto [end, error] = std::from_chars(digits, digits + n, value);
        if (error == std::errc() && end == digits + n)
            return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// One call of the sink, handed to the thread that writes the workbook.
struct Step
{
    enum class Kind : quint8 { Begin, Row, End };
    Kind kind = Kind::Row;
    bool headed = false;
    QString subtitle;
    QStringList cells; // a row's cells; Begin: the columns
    QVector<ReportCellType> types;
};
using Batch = std::vector<Step>;

// The steps, from the thread that reads the rows to the one that writes them, in batches. A
// fixed number of batches go round: the reading thread fills one, hands it over and takes an
// emptied one back, waiting when the writing is that far behind, so that the memory held is
// that of a few thousand rows. The batches written are emptied by the reading thread, which
// made their texts: memory goes back to the thread that took it. The writer's first error
// stops the writing; it is raised to the reading thread at its next batch, or at close().
class StepPipe
{
public:
    static constexpr size_t BatchSteps = 256;
    static constexpr int Batches = 16;

    explicit StepPipe(std::function<void(const Step &)> write)
        : m_write(std::move(write)), m_free(Batches - 1)
    {
        m_pending.reserve(BatchSteps);
        m_thread = std::thread([this] { run(); });
    }
    ~StepPipe()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_abandoned = true;
        }
        m_toWriter.notify_one();
        m_thread.join();
    }

    void put(Step &&step)
    {
        m_pending.push_back(std::move(step));
        if (m_pending.size() >= BatchSteps)
            send();
    }

    // Waits for every step to be written; raises the writer's error.
    void close()
    {
        if (!m_pending.empty())
            send();
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_toWriter.notify_one();
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void send()
    {
        std::unique_lock lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        m_queue.push_back(std::move(m_pending));
        if (m_writerWaits)
            m_toWriter.notify_one();
        m_readerWaits = true;
        m_toReader.wait(lock, [&] { return !m_free.empty() || m_error; });
        m_readerWaits = false;
        if (m_error)
            std::rethrow_exception(m_error);
        m_pending = std::move(m_free.front());
        m_free.pop_front();
        lock.unlock();
        m_pending.clear();
        m_pending.reserve(BatchSteps);
    }

    void run()
    {
        Batch batch;
        bool written = false;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (written) {
                    m_free.push_back(std::move(batch));
                    if (m_readerWaits)
                        m_toReader.notify_one();
                }
                m_writerWaits = true;
                m_toWriter.wait(lock, [&] { return !m_queue.empty() || m_closed || m_abandoned; });
                m_writerWaits = false;
                if (m_abandoned || m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                for (const Step &step : batch)
                    m_write(step);
                written = true;
            } catch (...) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_error = std::current_exception();
                }
                m_toReader.notify_one();
                return;
            }
        }
    }

    std::function<void(const Step &)> m_write;
    Batch m_pending; // the reading thread's
    std::mutex m_mutex;
    std::condition_variable m_toWriter, m_toReader;
    std::deque<Batch> m_queue; // to be written
    std::deque<Batch> m_free;  // written, or not used yet
    bool m_closed = false, m_abandoned = false;
    bool m_readerWaits = false, m_writerWaits = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace

struct XlsxWriter::Impl
{
    OutputFile out;
    QString sheetName;
    std::unique_ptr<QTemporaryFile> spool; // for a device or standard output
    QString file;                          // the workbook being written
    lxw_workbook *book = nullptr;
    // Integers and other numbers show in the sheet's default (General) format: whole numbers
    // without decimals, the others with as many as they have.
    lxw_format *header = nullptr, *money = nullptr, *date = nullptr, *time = nullptr;
    QSet<QString> taken;

    // From here on the writing thread's while the pipe is open.
    lxw_worksheet *sheet = nullptr;
    QString subtitle;
    QStringList columns;
    QVector<int> widths;
    lxw_row_t next = 0; // the sheet's next row
    int continued = 0;  // further sheets of one table
    // Each column's last text and what it was written as: a column repeats its values (a
    // tariff's name, a count of 0), which are then not read again.
    struct Last
    {
        QString text;
        double number = 0;
        QByteArray utf8;
        bool isNumber = false;
    };
    QVector<Last> last;
    QStringEncoder toUtf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};

    std::unique_ptr<StepPipe> pipe; // the rows to the writing thread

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
        money = format("#,##0.00");
        date = format("dd.mm.yyyy");
        time = format("hh:mm:ss");
        pipe = std::make_unique<StepPipe>([this](const Step &step) { write(step); });
    }

    void write(const Step &step)
    {
        switch (step.kind) {
        case Step::Kind::Begin:
            endSheet();
            subtitle = step.headed || sheetName.isEmpty() ? step.subtitle : sheetName;
            columns = step.cells;
            continued = 0;
            startSheet();
            break;
        case Step::Kind::Row:
            if (next >= LXW_ROW_MAX) {
                endSheet();
                ++continued;
                startSheet();
            }
            for (int c = 0; c < step.cells.size(); ++c)
                if (!step.cells[c].isEmpty())
                    cell(c, step.cells[c], step.types.value(c, ReportCellType::Text));
            ++next;
            break;
        case Step::Kind::End:
            endSheet();
            break;
        }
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
        last = QVector<Last>(columns.size());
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

    // The cell's text as a number (a column's last one again without reading it).
    bool number(int c, const QString &text, double &v)
    {
        if (c >= last.size())
            return numberOf(text, v);
        Last &l = last[c];
        if (!l.isNumber || text != l.text) {
            if (!numberOf(text, l.number))
                return false;
            l.text = text;
            l.isNumber = true;
            l.utf8.clear();
        }
        v = l.number;
        return true;
    }

    // The cell's text in UTF-8, ended by a zero.
    const char *utf8(int c, const QString &text)
    {
        static thread_local QByteArray scratch;
        Last *l = c < last.size() ? &last[c] : nullptr;
        if (l && !l->isNumber && !l->utf8.isNull() && text == l->text)
            return l->utf8.constData();
        QByteArray &bytes = l ? l->utf8 : scratch;
        bytes.resize(toUtf8.requiredSpace(text.size()) + 1);
        char *end = toUtf8.appendToBuffer(bytes.data(), text);
        *end = '\0';
        bytes.truncate(end - bytes.constData());
        if (l) {
            l->text = text;
            l->isNumber = false;
        }
        return bytes.constData();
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
            double v = 0;
            if (!number(c, text, v))
                break;
            const bool isMoney = type == ReportCellType::Money;
            check(worksheet_write_number(sheet, r, col, v, isMoney ? money : nullptr));
            width += isMoney ? 4 : 1; // the decimals and the groups' spaces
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
            check(worksheet_write_string(sheet, r, col, utf8(c, text), nullptr));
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
    d->pipe.reset(); // the writing thread ends before its workbook goes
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
    d->pipe->put({Step::Kind::Begin, headed, subtitle, columns, {}});
}

void XlsxWriter::row(const QStringList &cells, const QVector<ReportCellType> &types)
{
    d->pipe->put({Step::Kind::Row, false, {}, cells, types});
}

void XlsxWriter::endTable()
{
    d->pipe->put({Step::Kind::End, false, {}, {}, {}});
}

void XlsxWriter::finish()
{
    if (!d->pipe)
        throw Error(QString("Не удаётся записать XLSX %1").arg(d->out.shownName()));
    const std::unique_ptr<StepPipe> pipe = std::move(d->pipe);
    pipe->close();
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
