#include "clients/tnakladnavozv.h"
#include "clients/tnakladnavozvfixture.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "ui/reportpreview.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

using namespace kadrix;
using kadrix::test::appearInOrder;

namespace {

struct Printed
{
    QString text;
    bool bold = false;
    bool italic = false;
    double size = 10;
    bool operator==(const Printed &) const = default;
};

void PrintTo(const Printed &p, std::ostream *os)
{
    *os << '"' << p.text.toStdString() << '"' << (p.bold ? " bold" : "")
        << (p.italic ? " italic" : "") << " " << p.size << "pt";
}

class TNakladnaVozvTest : public test::ReturnWaybillDatabase
{
protected:
    // Runs the waybill for a sale as the goods return does: parameter, open, run, close.
    QVector<Printed> printed(int kod, int *pages = nullptr)
    {
        TNakladnaVozv waybill;
        waybill.QNakl->setParam("kod", kod);
        waybill.QNakl->open();
        const ReportDocument doc = waybill.render();
        waybill.QNakl->close();
        if (pages)
            *pages = doc.pageCount();
        QVector<Printed> out;
        for (const auto &t : doc.texts())
            out.append({t.text, t.font.bold, t.font.italic, t.font.pointSize});
        return out;
    }

    static QVector<Printed> header()
    {
        return {{"№", true},    {"Название", true}, {"Ед. изм.", true},
                {"К-во", true}, {"Цена", true},     {"Сумма", true}};
    }
    static QVector<Printed> signatures()
    {
        return {{QString(94, '_')},
                {"Сдал_____________________"},
                {"Принял_______________________"},
                {"______________________________________"},
                {"Напечатано программой Кадрикс", false, false, 8}};
    }
};

} // namespace

// The edge case of the return: 2 items at 10.00 for 20.00, waybill 7 of today. Everything
// the waybill prints, in print order, with its font.
TEST_F(TNakladnaVozvTest, PrintsTheReturnedSale)
{
    addReturnedSale();
    int pages = 0;
    QVector<Printed> expected = {
        {"НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № ", true},
        {"7", true},
        {"От кого"},
        {"Петров Иван", true},
        {"От"},
        {shortDateText(today()), true},
    };
    expected += header();
    expected += {{"1"}, {"Фотоальбом"}, {"шт"}, {"2"}, {"10"}, {"20"}};
    expected += {{"Всего", true}, {"20"}, {"Прописью", true}, {AmountInWords(20), true, true}};
    expected += signatures();
    EXPECT_EQ(printed(42, &pages), expected);
    EXPECT_EQ(pages, 1);
}

// "Прописью" prints the words stored with the waybill at return time, not words for the
// printed total.
TEST_F(TNakladnaVozvTest, PrintsTheStoredWords)
{
    addReturnedSale(42, 7, "слова, записанные при возврате");
    const QVector<Printed> out = printed(42);
    const auto words =
        std::find_if(out.begin(), out.end(), [](const Printed &p) { return p.text == "Прописью"; });
    ASSERT_NE(words, out.end());
    ASSERT_NE(words + 1, out.end());
    EXPECT_EQ((words + 1)->text, "слова, записанные при возврате");
}

// The query is an inner join: a waybill whose sale, client, card or waybill row is missing
// has no row, and the document still prints every fixed text with its data fields empty.
TEST_F(TNakladnaVozvTest, WithoutRowPrintsFixedTexts)
{
    const QList<QPair<const char *, const char *>> cases = {
        {"no waybill for that operation", nullptr},
        {"client deleted", "DELETE FROM klient"},
        {"goods card deleted", "DELETE FROM sklad"},
        {"waybill row deleted", "DELETE FROM naklvozv"},
    };
    for (const auto &[what, sql] : cases) {
        SCOPED_TRACE(what);
        Database::exec("DELETE FROM prosklad");
        Database::exec("DELETE FROM klient");
        Database::exec("DELETE FROM sklad");
        Database::exec("DELETE FROM naklvozv");
        addReturnedSale();
        if (sql)
            Database::exec(sql);
        int pages = 0;
        QVector<Printed> expected = {
            {"НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № ", true}, {"От кого"}, {"От"}};
        expected += header();
        expected += {{"Всего", true}, {"0"}, {"Прописью", true}};
        expected += signatures();
        EXPECT_EQ(printed(sql ? 42 : 43, &pages), expected);
        EXPECT_EQ(pages, 1);
    }
}

// The PDF a person prints holds the waybill's texts in reading order.
TEST_F(TNakladnaVozvTest, PdfReadsBackInOrder)
{
    addReturnedSale();
    TNakladnaVozv waybill;
    waybill.QNakl->setParam("kod", 42);
    waybill.QNakl->open();
    const QString pdf = filePath("waybill.pdf");
    waybill.render().writePdf(pdf);
    waybill.QNakl->close();

    EXPECT_TRUE(appearInOrder(
        pdfText(pdf).simplified(),
        {"НАКЛАДНА НА ПОВЕРНЕННЯ ТОВАРУ № 7", "От кого Петров Иван", "От " + shortDateText(today()),
         "№ Название Ед. изм. К-во Цена Сумма", "1 Фотоальбом шт 2 10 20", "Всего 20",
         "Прописью " + AmountInWords(20), "Сдал", "Принял", "Напечатано программой Кадрикс"}));
}

// The goods return waits in preview() until the operator closes the window.
TEST_F(TNakladnaVozvTest, PreviewIsModalAndReturnsWhenClosed)
{
    addReturnedSale();
    TNakladnaVozv waybill;
    EXPECT_EQ(waybill.objectName(), "TNakladnaVozv");
    waybill.QNakl->setParam("kod", 42);
    waybill.QNakl->open();
    QString caption, pages;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        modal = true;
        caption = w->windowTitle();
        if (auto *label = w->findChild<QLabel *>("pageCountLabel"))
            pages = label->text();
        w->close();
    });
    waybill.preview();
    waybill.QNakl->close();
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "Накладная возврата");
    EXPECT_EQ(pages, "из 1");
}
