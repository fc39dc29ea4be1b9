#include "warehouse/warehousefixture.h"

#include "core/clock.h"
#include "core/dbf/dbffile.h"
#include "core/settings.h"
#include "exchange/exchange.h"
#include "exchange/toutputfile.h"
#include "ui/datepicker.h"

using namespace kadrix;
using namespace kadrix::test;

namespace {

class OutputFileTest : public WarehouseTest
{
protected:
    void seedMore() override
    {
        Database::exec("INSERT INTO klient (Kodkl, Klname) VALUES (5, ?)", {"Сидорова"});
        Database::exec(
            "INSERT INTO hisfoto (Kodkl, Kolfilm, Kbonus, Cena, Free, Beznal, Oplata, "
            "Data, Ko, Kodtarif, Avans, Pasp, Kolkadr, F9x13, F10x15, F13x18, F15x22, "
            "Realis) VALUES (5, 1, 1, 50, FALSE, FALSE, TRUE, ?, 3, 3, 0, 0, 36, 36, 0, 0, 0, "
            "FALSE)",
            {QDate(2026, 3, 2)});
        Database::exec("INSERT INTO hissklad (Ko, Kart, Koper, Kol, Cena, Data, Kfil) VALUES "
                       "(4, 'A1', 2, 1, 100, ?, 3)",
                       {QDate(2026, 3, 2)});
    }
    void SetUp() override
    {
        WarehouseTest::SetUp();
        Settings::setExchangeFolders(m_dir.path(), m_dir.path());
    }

    void inOutputFile(const std::function<void(TOutputFile *)> &fn)
    {
        inWarehouse([&](TfmSklad *sklad) {
            whenModal("TOutputFile", [fn](QWidget *w) {
                fn(qobject_cast<TOutputFile *>(w));
                w->close();
            });
            click(find<QAction>(sklad, "N9"));
        });
    }
    QTemporaryDir m_dir;
};

TEST_F(OutputFileTest, ExportsAfterTheQuestionsAndShowsTheOrders)
{
    inOutputFile([&](TOutputFile *w) {
        EXPECT_EQ(w->windowTitle(), "Экспорт файлов");
        auto *dtp1 = find<DatePicker>(w, "DTP1");
        auto *dtp2 = find<DatePicker>(w, "DTP2");
        EXPECT_EQ(dtp1->date(), Clock::today());
        EXPECT_EQ(dtp2->date(), Clock::today());
        dtp1->setDate(QDate(2026, 3, 1));

        // No: nothing is written. The question names the period and the folder.
        expectMessage("Вы уверены?",
                      QString("Выгрузка операций с 01.03.2026 по 15.03.2026 в папку %1")
                          .arg(QDir::toNativeSeparators(m_dir.path())),
                      QMessageBox::Question, QMessageBox::No);
        click(find<QPushButton>(w, "Button1"));
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());

        // The templates are missing: named, and made on Yes.
        expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
        expectMessage(QRegularExpression("Не найдены файлы шаблонов.*tovar1c\\.DBF.*foto1c\\.dbf",
                                         QRegularExpression::DotMatchesEverythingOption),
                      QMessageBox::Question, QMessageBox::Yes);
        expectMessage("Данные переданы успешно!", QMessageBox::NoIcon, QMessageBox::Ok);
        click(find<QPushButton>(w, "Button1"));
        ASSERT_TRUE(w->Query3()->isOpen());
        EXPECT_EQ(w->Query3()->recordCount(), 1);
        EXPECT_EQ(w->Query3()->fieldByName("klname")->asString(), "Сидорова");
    });
    EXPECT_EQ(DbfFile(ExportGoodsFile(m_dir.path())).rowCount(), 1);
    EXPECT_EQ(DbfFile(ExportPhotoFile(m_dir.path())).rowCount(), 1);
}

} // namespace
