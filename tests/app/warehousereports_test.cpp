#include "app/reportcommand.h"

#include "warehouse/waybilldocsfixture.h"

#include <iostream>
#include <sstream>

using namespace kadrix;
using kadrix::test::appearInOrder;

namespace {

class WarehouseReportsTest : public test::WaybillDocsDatabase
{
protected:
    struct Outcome
    {
        int code;
        QString err;
    };
    static Outcome run(const QStringList &args)
    {
        std::ostringstream err, out;
        std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        return {code, QString::fromStdString(err.str())};
    }
};

} // namespace

// The warehouse layouts are listed with their parameters and printed by class name; the
// stock at a date gives one row per code with the stock at the end of the day.
TEST_F(WarehouseReportsTest, PrintsTheWarehouseLayoutsByName)
{
    const QString usage = reportUsage();
    for (const char *text :
         {"TNakladna", "TCenniki", "TSkladOst", "TfmOstDate", "--param nn=", "--param d1="})
        EXPECT_TRUE(usage.contains(text)) << text;

    addWaybills(); // A1 10, B2 5, C3 7 now; movements from 10 to 14 March
    const QList<std::tuple<QString, QString, QStringList>> cases = {
        {"TNakladna",
         "nn=16",
         {"НАКЛАДНАЯ № 16", "Поставщик Поставщик Альфа", "1 Альбом шт 1 95 95", "Всего 95",
          "Прописью " + AmountInWords(145)}},
        {"TCenniki", "nn=16", {"ЦЕННИКИ ПО НАКЛАДНОЙ № 16", "Альбом", "A1 95,00 руб."}},
        {"TSkladOst", "", {"Остатки по складу на", "1 A1 Альбом шт 10 100,00 1000,00", "Всего 22"}},
        // At the end of the 11th: the receipt of the 10th is in, the rest is not yet.
        {"TfmOstDate",
         "d1=2026-03-11",
         {"Остатки по складу на конец дня " + shortDateText(QDate(2026, 3, 11)),
          "№ Код Наименование Остаток", "1 A1 Альбом 9", "2 B2 Батарейка 5", "3 C3 Плёнка 10",
          "4 Z9 -1", "Всего 23"}},
    };
    for (const auto &[name, param, texts] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString pdf = filePath(name + ".pdf");
        QStringList args = {name, "--database", path(), "--pdf", pdf};
        if (!param.isEmpty())
            args << "--param" << param;
        const Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(appearInOrder(pdfText(pdf).simplified(), texts));
    }
}

// A date the stock-at-date report cannot read is refused with a message.
TEST_F(WarehouseReportsTest, RefusesABadDate)
{
    const Outcome r = run({"TfmOstDate", "--database", path(), "--param", "d1=31.02.2026", "--pdf",
                           filePath("x.pdf")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("d1")) << r.err.toStdString();
}
