#include "app/reportcommand.h"

#include "clients/tnakladnavozvfixture.h"
#include "core/store/database.h"

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <sstream>

using namespace kadrix;

namespace {

class ReportCsvCommandTest : public test::ReturnWaybillDatabase
{
protected:
    int run(const QStringList &args, QString *err = nullptr, QString *out = nullptr)
    {
        std::ostringstream e, o;
        std::streambuf *oldErr = std::cerr.rdbuf(e.rdbuf());
        std::streambuf *oldOut = std::cout.rdbuf(o.rdbuf());
        const int code = reportCommand(args);
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        if (err)
            *err = QString::fromStdString(e.str());
        if (out)
            *out = QString::fromStdString(o.str());
        return code;
    }
    static QStringList lines(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte order mark";
        return QString::fromUtf8(bytes.mid(3)).split("\r\n");
    }
};

} // namespace

// The goods report of the return day as PDF and CSV in one run: the CSV lists the seven parts
// one after another, each under its subtitle, the returned sale under "Возврат товара".
TEST_F(ReportCsvCommandTest, CompositeReportWritesItsPartsUnderTheirSubtitles)
{
    addReturnedSale();
    const QString pdf = filePath("goods.pdf"), csv = filePath("goods.csv");
    QString err;
    ASSERT_EQ(run({"QRCompositeReport1", "--database", path(), "--param", "d1=2026-03-16",
                   "--param", "d2=2026-03-16", "--pdf", pdf, "--csv", csv},
                  &err),
              0)
        << err.toStdString();
    const QString header = "Название,К-во,Цена,Аванс,Скидка,Сумма,Дата прод.,Дата опл.,Клиент";
    const QStringList expected = {
        "Продажа товара  оплаченного в тот же день",
        header,
        "",
        "Товар  отданный без оплаты",
        header,
        "",
        "Оплата за ранее забранный товар",
        header,
        "",
        "Возврат товара",
        header,
        "Фотоальбом,2,10,0,Без скидки,20,2026-03-16,2026-03-16,Петров Иван",
        "",
        "Подарки",
        "Назва,К-во,Цена,Аванс,Скидка,Сумма,Дата прод.,Дата опл.,Клиент",
        "",
        "Товар  отданный на реализацию",
        header,
        "",
        "Товар  отданный по безналу",
        header,
        ""};
    EXPECT_EQ(lines(csv), expected);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);

    // The CSV alone, of a single layout: a header row and one row per detail line.
    const QString alone = filePath("returns.csv");
    ASSERT_EQ(run({"TProd4", "--database", path(), "--param", "d1=2026-03-16", "--param",
                   "d2=2026-03-16", "--csv", alone}),
              0);
    EXPECT_EQ(lines(alone), (QStringList{header, expected[11], ""}));
}

TEST_F(ReportCsvCommandTest, HelpListsEveryReportWithItsParametersAndCsvIsChecked)
{
    QString out;
    ASSERT_EQ(run({"--help"}, nullptr, &out), 0);
    for (const char *name : {"QRCompositeReport1", "QRCompositeReport2", "QRCompositeReport3",
                             "TProd1", "TProd7", "TPrint1", "TPrint6", "Trasx_foto", "Tfoto_1000",
                             "Tfotorep", "TProdRep", "TNeoplTovRep", "Tneoplfotorep", "--csv FILE"})
        EXPECT_TRUE(out.contains(name)) << name;
    EXPECT_TRUE(out.contains(QRegularExpression("QRCompositeReport1 [^\\n]*\\n *--param d1=VALUE[^"
                                                "\\n]*\\n *--param d2=VALUE")))
        << out.toStdString();

    QString err;
    EXPECT_EQ(run({"Tneoplfotorep", "--database", path(), "--csv", path()}, &err), 2);
    EXPECT_TRUE(err.contains("refusing to write the CSV over the database")) << err.toStdString();
    EXPECT_EQ(run({"Tneoplfotorep", "--database", path(), "--csv", filePath("x.pdf"), "--pdf",
                   filePath("x.pdf")},
                  &err),
              2);
    EXPECT_EQ(run({"Tneoplfotorep", "--database", path(), "--csv", filePath("no/dir/x.csv")}, &err),
              1);
    EXPECT_TRUE(err.contains("cannot write")) << err.toStdString();
}
