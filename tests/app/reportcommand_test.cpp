#include "app/reportcommand.h"

#include "clients/tnakladnavozvfixture.h"
#include "core/store/database.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>

using namespace kadrix;
using kadrix::test::appearInOrder;

namespace {

struct Outcome
{
    int code;
    QString err;
};

class ReportCommandTest : public test::ReturnWaybillDatabase
{
protected:
    Outcome run(const QStringList &args)
    {
        std::ostringstream err, out;
        std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        return {code, QString::fromStdString(err.str())};
    }

    // The supplier, a client's unpaid photo order 50 and unpaid sale 60, with their invoices.
    void addInvoices()
    {
        Database::exec("INSERT INTO bankrek (Name, Adress, Telefon, Account, Bankname, Mfo, Zkpo) "
                       "VALUES ('ООО Фотоцентр', 'ул. Садовая, 1', '123-45-67', '2600123', "
                       "'ПриватБанк', '305299', '12345678')");
        Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (8, 'Сидоров', 'S')");
        Database::exec("INSERT INTO hisfoto (Kodkl, Kodtarif, Ko, Cena, Oplata, Data, Kolfilm) "
                       "VALUES (8, 3, 50, 150.5, FALSE, ?, 1)",
                       {today()});
        Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro) "
                       "VALUES ('R10', 'Рамка 10x15', 'шт', 4, 12.5)");
        Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Cena, Kol, Summa, Oplata, Data) "
                       "VALUES (8, 'R10', 60, 12.5, 3, 37.5, FALSE, ?)",
                       {today()});
        Database::exec("INSERT INTO account (Ko, Nacc, Sumstr) VALUES (50, '15', 'фото прописью')");
        Database::exec(
            "INSERT INTO account (Ko, Nacc, Sumstr) VALUES (60, '16', 'товар прописью')");
    }
};

} // namespace

// Every layout is printed by its class name to a PDF that holds its texts in reading order.
TEST_F(ReportCommandTest, PrintsLayoutsByName)
{
    addReturnedSale();
    addInvoices();
    const QString supplier = "Поставщик ООО Фотоцентр";
    const QString table = "№ Наименование Ед. изм. Количество Цена Сумма";
    const QList<std::tuple<QString, QString, QStringList>> cases = {
        {"TNakladnaVozv",
         "kod=42",
         {"НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № 7", "От кого Петров Иван", "1 Фотоальбом шт 2 10 20",
          "Всего 20", "Прописью " + AmountInWords(20)}},
        {"TAccount",
         "oper=50",
         {"СЧЕТ № 15", supplier, "Адрес ул. Садовая, 1", "Телефон 123-45-67",
          "р/с 2600123 в ПриватБанк", "МФО 305299 Код ОКПО 12345678", "Плательщик Сидоров", table,
          "1 шт. 150,5", "Всего 150,5", "Прописью фото прописью", "Директор", "Глав. бухгалтер",
          "Напечатано программой Кадрикс"}},
        {"TfmAcc_pro",
         "kk=60",
         {"СЧЕТ № 16", supplier, "Плательщик Сидоров", table, "1 Рамка 10x15 шт 3 12,50 37,50",
          "Всего 37,50", "Прописью товар прописью"}},
    };
    for (const auto &[name, param, texts] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString pdf = filePath(name + ".pdf");
        const Outcome r = run({name, "--database", path(), "--param", param, "--pdf", pdf});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(appearInOrder(pdfText(pdf).simplified(), texts));
    }
}

TEST_F(ReportCommandTest, TitleAndConfiguredDatabase)
{
    addReturnedSale();
    const QString pdf = filePath("titled.pdf");
    // No --database: the configured one.
    const Outcome r =
        run({"TNakladnaVozv", "--param", "kod=42", "--title", "ВОЗВРАТ № ", "--pdf", pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("ВОЗВРАТ № 7"));
    EXPECT_FALSE(text.contains("НАКЛАДНА"));
}

TEST_F(ReportCommandTest, RefusesBadInvocationsWithAMessage)
{
    addReturnedSale();
    const QString pdf = filePath("out.pdf");
    const QString db = path();
    const QList<std::tuple<QStringList, int, QString>> cases = {
        {{}, 2, "needs a layout name"},
        {{"TNoSuch", "--param", "kod=1", "--pdf", pdf}, 2, "unknown layout 'TNoSuch'"},
        {{"TNakladnaVozv", "--pdf", pdf}, 2, "needs --param kod=VALUE"},
        {{"TNakladnaVozv", "--param", "kod", "--pdf", pdf}, 2, "malformed parameter 'kod'"},
        {{"TNakladnaVozv", "--param", "=42", "--pdf", pdf}, 2, "malformed parameter"},
        {{"TNakladnaVozv", "--param", "kod=sorok", "--pdf", pdf}, 2, "'sorok' is not an integer"},
        {{"TNakladnaVozv", "--param", "kod=1", "--param", "kod=2", "--pdf", pdf}, 2, "twice"},
        {{"TNakladnaVozv", "--param", "oper=1", "--pdf", pdf}, 2, "has no parameter 'oper'"},
        {{"TNakladnaVozv", "--param", "kod=42"}, 2, "needs --pdf FILE"},
        {{"TNakladnaVozv", "--param", "kod=42", "--pdf"}, 2, "--pdf needs a value"},
        {{"TNakladnaVozv", "--frobnicate", "--param", "kod=42", "--pdf", pdf},
         2,
         "unknown option --frobnicate"},
        {{"TNakladnaVozv", "--param", "kod=42", "--pdf", filePath("missing/dir/out.pdf")},
         1,
         "cannot write"},
        {{"TNakladnaVozv", "--database", filePath("nowhere.sqlite"), "--param", "kod=42", "--pdf",
          pdf},
         1,
         "database not found"},
    };
    for (const auto &[args, code, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, code);
        EXPECT_TRUE(r.err.startsWith("kadrix: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(message)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    // The database the caller had open is still open.
    EXPECT_TRUE(Database::isOpen());
}

// A mistyped --pdf must not destroy data: neither the database nor a file that is not a PDF
// is overwritten; an earlier PDF is replaced.
TEST_F(ReportCommandTest, NeverWritesOverTheDatabaseOrOtherFiles)
{
    KADRIX_FILE_ONLY(); // the database file among the targets refused
    addReturnedSale();
    const QString notes = filePath("notes.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QByteArray database = [&] {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const QString &target : {path(), notes}) {
        SCOPED_TRACE(target.toStdString());
        const Outcome r = run({"TNakladnaVozv", "--param", "kod=42", "--pdf", target});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("refusing")) << r.err.toStdString();
    }
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    QFile db(path());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), database);

    const QString pdf = filePath("again.pdf");
    ASSERT_EQ(run({"TNakladnaVozv", "--param", "kod=42", "--pdf", pdf}).code, 0);
    EXPECT_EQ(run({"TNakladnaVozv", "--param", "kod=42", "--pdf", pdf}).code, 0);
}

// A target that is not a regular file is never replaced: a FIFO (or a device) gets the PDF
// written into it, a socket is refused; --pdf - writes the PDF to standard output.
TEST_F(ReportCommandTest, WritesIntoAPipeOrStandardOutputAndNeverReplacesOtherFiles)
{
    addReturnedSale();
    const QString fifo = filePath("waybill.fifo");
    const QByteArray fifoName = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
    // A reader that is there before the writer, with room for the whole PDF.
    const int reader = ::open(fifoName.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 1 << 20);
    const Outcome written = run({"TNakladnaVozv", "--param", "kod=42", "--pdf", fifo});
    QByteArray received;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(reader);
    EXPECT_EQ(written.code, 0) << written.err.toStdString();
    EXPECT_TRUE(received.startsWith("%PDF-")) << received.left(20).toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(fifoName.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced by a file";

    // A character device like /dev/null (made here when the test may make one).
    const QString device = filePath("null");
    const QByteArray deviceName = QFile::encodeName(device);
    if (::mknod(deviceName.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Outcome r = run({"TNakladnaVozv", "--param", "kod=42", "--pdf", device});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(::lstat(deviceName.constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced by a file";
    }

    const QString socketPath = filePath("s");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const Outcome refused = run({"TNakladnaVozv", "--param", "kod=42", "--pdf", socketPath});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("socket")) << refused.err.toStdString();
    ASSERT_EQ(::lstat(socketName.constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode)) << "the socket was replaced by a file";
    ::close(sock);

    // Standard output carries only the PDF; the note goes to the error stream.
    QProcess kadrix;
    kadrix.setWorkingDirectory(filePath("."));
    kadrix.start(KADRIX_EXECUTABLE, {"report", "TNakladnaVozv", "--database", path(), "--param",
                                     "kod=42", "--pdf", "-"});
    ASSERT_TRUE(kadrix.waitForFinished(60000));
    EXPECT_EQ(kadrix.exitCode(), 0) << kadrix.readAllStandardError().toStdString();
    const QByteArray out = kadrix.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("%PDF-")) << out.left(40).toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(kadrix.readAllStandardError().contains("standard output"));
    // The CSV the same way, with the PDF beside it in a file.
    kadrix.start(KADRIX_EXECUTABLE, {"report", "TNakladnaVozv", "--database", path(), "--param",
                                     "kod=42", "--csv", "-", "--pdf", filePath("beside.pdf")});
    ASSERT_TRUE(kadrix.waitForFinished(60000));
    EXPECT_EQ(kadrix.exitCode(), 0) << kadrix.readAllStandardError().toStdString();
    const QString csv = QString::fromUtf8(kadrix.readAllStandardOutput());
    EXPECT_TRUE(csv.contains("Фотоальбом")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("Wrote"));
    EXPECT_TRUE(QFileInfo::exists(filePath("beside.pdf")));
    EXPECT_FALSE(QFileInfo::exists(filePath("-")));
}

// A document whose key finds no row writes nothing and fails; it is not an empty form.
TEST_F(ReportCommandTest, ADocumentForAKeyThatFindsNoRowFails)
{
    addReturnedSale();
    const QList<QPair<QString, QString>> cases = {{"TNakladnaVozv", "kod=999999"},
                                                  {"TAccount", "oper=999999"},
                                                  {"TfmAcc_pro", "kk=999999"},
                                                  {"TNakladna", "nn=NOSUCH"},
                                                  {"TCenniki", "nn=NOSUCH"}};
    for (const auto &[name, param] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString pdf = filePath(name + ".pdf");
        const Outcome r = run({name, "--database", path(), "--param", param, "--pdf", pdf});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("kadrix: report " + name + ": " + param + " finds no "))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    // A list over a day with no rows still prints its headers.
    const QString list = filePath("stock.pdf");
    const Outcome r =
        run({"TfmOstDate", "--database", path(), "--param", "d1=2000-01-01", "--pdf", list});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(list));
}
