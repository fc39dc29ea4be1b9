// The documents of the counter: the sales receipt TChek of a receipt of several lines and the
// photo order ticket TKvit, printed by the command line, read back with pdftotext, and their
// barcodes decoded by an independent reader (zbarimg).

#include "app/reportcommand.h"
#include "clients/sale.h"
#include "clients/tnakladnavozvfixture.h"
#include "core/error.h"
#include "core/report/code128.h"
#include "core/report/report.h"
#include "core/sessionstate.h"
#include "core/store/database.h"

#include <QFile>
#include <QProcess>

#include <iostream>
#include <sstream>

using namespace kadrix;
using kadrix::test::appearInOrder;

namespace {

class CounterDocsTest : public test::ReturnWaybillDatabase
{
protected:
    void SetUp() override
    {
        ReturnWaybillDatabase::SetUp();
        if (IsSkipped())
            return;
        Database::exec("INSERT INTO bankrek (Name, Adress, Telefon) VALUES ('Фотоцентр Кадр', "
                       "'ул. Садовая, 1', '123-45-67')");
        Database::exec("INSERT INTO klient (Kodkl, Klname, Predopl, kltype) VALUES (3, "
                       "'Сидорова Ольга', 30, 'S')");
        Database::exec("INSERT INTO bonus (Kbonus, Nbonus, Procent) VALUES (2, '10%', 0.1)");
        const auto card = [](const char *kart, const char *art, int kol, double cena) {
            Database::exec("INSERT INTO sklad (Kart, Art, Edizm, Kol, Cena_pro, Summa) VALUES (?, "
                           "?, 'шт', ?, ?, ?)",
                           {kart, QString::fromUtf8(art), kol, cena, kol * cena});
        };
        card("R10", "Рамка 10x15", 10, 12.5);
        card("AL1", "Альбом на 200 фото", 5, 250);
        card("1/36", "Плёнка 36 кадров", 20, 20);
        SessionState::clear();
        SessionState::current().UserId = 1;
        SessionState::current().Kodfil = 1;
    }
    void TearDown() override
    {
        SessionState::clear();
        ReturnWaybillDatabase::TearDown();
    }

    int run(const QStringList &args, QString *err = nullptr)
    {
        std::ostringstream e, o;
        std::streambuf *oldErr = std::cerr.rdbuf(e.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(o.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        if (err)
            *err = QString::fromStdString(e.str());
        return code;
    }

    // The barcodes zbarimg finds on the PDF's first page, as "CODE-128:text" lines.
    QStringList barcodes(const QString &pdf)
    {
        const QString png = pdf + ".png";
        QProcess render;
        render.start("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, pdf});
        if (!render.waitForFinished(60000) || render.exitCode() != 0)
            return {"pdftoppm failed"};
        QProcess zbar;
        zbar.start("zbarimg", {"-q", "--raw", "-Sdisable", "-Scode128.enable", png});
        zbar.waitForFinished(60000);
        QStringList found;
        for (const QString &line : QString::fromUtf8(zbar.readAllStandardOutput()).split('\n'))
            if (!line.trimmed().isEmpty())
                found << line.trimmed();
        return found;
    }

    static SaleInput line(const char *kart, int kol, double avans = 0)
    {
        SaleInput in;
        in.kodkl = 3;
        in.kart = kart;
        in.kol = kol;
        in.kbonus = 2;
        in.avans = avans;
        in.opened = QTime(11, 25, 0);
        return in;
    }
};

} // namespace

// Three goods in one receipt: the receipt prints from any of its sales, each line with its
// quantity, price, discount and sum, the prepayment used once, the total in words, on the
// roll and on A5.
TEST_F(CounterDocsTest, ReceiptOfThreeLinesFromAnyOfItsSales)
{
    // 2 × 12.50 less 10 % = 22.50; 250.00 less 10 % = 225.00; 3 × 20.00 less 10 % = 54.00.
    const QVector<SaleResult> sold =
        RecordSales({line("R10", 2, 30), line("AL1", 1), line("1/36", 3)});
    ASSERT_EQ(sold.size(), 3);
    const QStringList texts = {
        "Фотоцентр Кадр",          "ТОВАРНЫЙ ЧЕК № " + QString::number(sold[0].ko),
        "16.03.2026 11:25",        "Рамка 10x15",
        "2 × 12,50 2,50 22,50",    "Альбом на 200 фото",
        "1 × 250,00 25,00 225,00", "Плёнка 36 кадров",
        "3 × 20,00 6,00 54,00",    "Итого 301,50",
        "Предоплата 30,00",        "К оплате 271,50",
        AmountInWords(301.5),      "Оператор: admin"};
    for (const SaleResult &s : sold) {
        const QString pdf = filePath(QString("chek%1.pdf").arg(s.ko));
        QString err;
        ASSERT_EQ(run({"TChek", "--database", path(), "--param", QString("ko=%1").arg(s.ko),
                       "--pdf", pdf},
                      &err),
                  0)
            << err.toStdString();
        EXPECT_TRUE(appearInOrder(pdfText(pdf).simplified(), texts)) << "ko " << s.ko;
    }
    // A5: the same lines as a table, numbered.
    Settings::setReceiptPaper(Settings::ReceiptPaper::A5);
    const QString a5 = filePath("chek-a5.pdf");
    ASSERT_EQ(run({"TChek", "--database", path(), "--param", QString("ko=%1").arg(sold[2].ko),
                   "--pdf", a5}),
              0);
    EXPECT_TRUE(appearInOrder(
        pdfText(a5).simplified(),
        {"ТОВАРНЫЙ ЧЕК № " + QString::number(sold[0].ko), "№ Товар Кол. Цена Скидка Сумма",
         "1 Рамка 10x15 2 12,50 2,50 22,50", "2 Альбом на 200 фото 1 250,00 25,00 225,00",
         "3 Плёнка 36 кадров 3 20,00 6,00 54,00", "Итого 301,50", "Предоплата 30,00",
         "К оплате 271,50", "Прописью: " + AmountInWords(301.5)}));
    QProcess info;
    info.start("pdfinfo", {a5});
    info.waitForFinished(60000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("(A5)"));

    // A number no sale has is a failure, not an empty receipt.
    QString err;
    EXPECT_EQ(
        run({"TChek", "--database", path(), "--param", "ko=999", "--pdf", filePath("none.pdf")},
            &err),
        1);
    EXPECT_FALSE(QFile::exists(filePath("none.pdf")));
}

// A sale stored alone, before receipts tied sales together (no Chek), is a receipt of its own.
TEST_F(CounterDocsTest, ASaleOfItsOwnIsItsReceipt)
{
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                   "Summa, Podarok, Kbonus, Avans, Back, Realis) VALUES (3, 'R10', 77, FALSE, "
                   "TRUE, ?, '10:15:00', 12.5, 4, 50, FALSE, 1, 0, FALSE, FALSE)",
                   {today()});
    Database::exec("INSERT INTO prosklad (Kodkl, Kart, Ko, Beznal, Oplata, Data, Time, Cena, Kol, "
                   "Summa, Podarok, Kbonus, Avans, Back, Realis) VALUES (3, 'AL1', 78, FALSE, "
                   "TRUE, ?, '10:20:00', 250, 1, 250, FALSE, 1, 0, FALSE, FALSE)",
                   {today()});
    const QString pdf = filePath("old.pdf");
    ASSERT_EQ(run({"TChek", "--database", path(), "--param", "ko=77", "--pdf", pdf}), 0);
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(appearInOrder(
        text, {"ТОВАРНЫЙ ЧЕК № 77", "4 × 12,50 0,00 50,00", "Итого 50,00", AmountInWords(50)}));
    EXPECT_FALSE(text.contains("Альбом"));
}

// The ticket: two parts, each with the operation number as text and as a barcode that an
// independent reader decodes to that number.
TEST_F(CounterDocsTest, TicketInTwoPartsWithItsNumberAsABarcode)
{
    Database::exec("INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, Data, "
                   "Time, Ko, Kodtarif, Avans, F10x15, F13x18, Realis) VALUES (3, 2, 1, 15, "
                   "FALSE, FALSE, FALSE, ?, '11:05:00', 4071, 3, 5, 36, 2, FALSE)",
                   {today()});
    for (const auto paper : {Settings::ReceiptPaper::Roll80, Settings::ReceiptPaper::A5}) {
        Settings::setReceiptPaper(paper);
        const QString pdf = filePath(QString("kvit%1.pdf").arg(int(paper)));
        QString err;
        ASSERT_EQ(run({"TKvit", "--database", path(), "--param", "ko=4071", "--pdf", pdf}, &err), 0)
            << err.toStdString();
        const QStringList part = {"4071",          "Сидорова Ольга",      "16.03.2026 11:05",
                                  "Плёнок 2",      "10x15: 36, 13x18: 2", "Предоплата 5,00",
                                  "К оплате 15,00"};
        EXPECT_TRUE(appearInOrder(
            pdfText(pdf).simplified(),
            QStringList{"КВИТАНЦИЯ № 4071", "Экземпляр клиента"} + part +
                QStringList{"линия отреза", "КВИТАНЦИЯ № 4071", "Экземпляр для плёнок"} + part));
        const QStringList codes = barcodes(pdf);
        EXPECT_FALSE(codes.isEmpty());
        for (const QString &c : codes)
            EXPECT_EQ(c, "4071");
    }
    QString err;
    EXPECT_EQ(
        run({"TKvit", "--database", path(), "--param", "ko=1", "--pdf", filePath("x.pdf")}, &err),
        1);
    EXPECT_TRUE(err.contains("не найден")) << err.toStdString();
}

// Texts of every kind the encoder writes (code set B, C, and a change between them) are read
// back as they were written.
TEST_F(CounterDocsTest, BarcodesReadBackAsWritten)
{
    const QStringList texts = {"7",          "42",    "123",        "4071", "12345",
                               "1234567890", "A1/36", "KV-0012345", "Фото"};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        if (text == "Фото") { // not ASCII: refused, never drawn wrong
            EXPECT_TRUE(Code128::symbols(text).isEmpty());
            ReportBand band;
            EXPECT_THROW(Code128::addToBand(band, text, 0, 0, 60, 15), Error);
            continue;
        }
        // Each symbol is 11 modules, the stop 13.
        EXPECT_EQ(Code128::width(text), Code128::symbols(text).size() * 11 + 13);
        Report report("Barcode");
        ReportBand &title = report.addBand(BandKind::Title, 30);
        Code128::addToBand(title, text, 10, 5, 120, 18);
        const QString pdf = filePath("code.pdf");
        report.render().writePdf(pdf);
        EXPECT_EQ(barcodes(pdf), QStringList{text});
        QFile::remove(pdf);
    }
}
