#include "exchange/dbfbytes.h"
#include "warehouse/warehousefixture.h"

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/dbf/dbftable.h"
#include "core/settings.h"
#include "exchange/exchange.h"
#include "exchange/tinputfile.h"
#include "support/screencontrols.h"
#include "support/storedtext.h"
#include "warehouse/tfminprix.h"

#include <QComboBox>
#include <QListWidget>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class InputFileTest : public WarehouseTest
{
protected:
    void SetUp() override
    {
        WarehouseTest::SetUp();
        // The exchange folder the screen browses, and the folder the processing reads from.
        QDir(m_dir.path()).mkpath("post");
        QDir(m_dir.path()).mkpath("zefo");
        m_post = m_dir.filePath("post");
        m_zefo = m_dir.filePath("zefo");
        Settings::setExchangeFolders(m_post, m_zefo);
        writeFile(
            m_post + "/in0001.dbf",
            dbfBytes(deliveryColumns(),
                     {{"A1", "Альбом", "шт", "2", "100"}, {"N7", "Новинка", "шт", "1", "9.9"}}, 0));
        writeFile(m_post + "/per0001.dbf", dbfBytes(deliveryColumns(), {}));
        writeFile(m_post + "/notes.txt", "x");
    }

    void inInputFile(const std::function<void(TInputFile *)> &fn)
    {
        inWarehouse([&](TfmSklad *sklad) {
            whenModal("TInputFile", [fn](QWidget *w) {
                fn(qobject_cast<TInputFile *>(w));
                w->close();
            });
            click(find<QAction>(sklad, "N8"));
        });
    }

    QStringList files(TInputFile *w)
    {
        QStringList names;
        auto *list = find<QListWidget>(w, "FileListBox1");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

    QTemporaryDir m_dir;
    QString m_post, m_zefo;
};

TEST_F(InputFileTest, ViewsTheChosenFileAsItIsAndMarksItCyrillic)
{
    inInputFile([&](TInputFile *w) {
        EXPECT_EQ(w->windowTitle(), "Импорт файлов");
        EXPECT_EQ(w->folder(), QDir(m_post).absolutePath());
        EXPECT_EQ(files(w), QStringList{"in0001.dbf"});
        // The masks are offered by their names; each name stands for its mask.
        auto *masks = find<QComboBox>(w, "FilterComboBox1");
        ASSERT_EQ(masks->count(), 3);
        const QStringList names = {"Приходная накладная", "Переоценка", "Все файлы"};
        const QStringList patterns = {"in*.*", "per*.*", "*.*"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(masks->itemText(i), names[i]);
            EXPECT_EQ(masks->itemData(i).toString(), patterns[i]);
        }
        masks->setCurrentIndex(1);
        EXPECT_EQ(files(w), QStringList{"per0001.dbf"});
        masks->setCurrentIndex(2);
        EXPECT_EQ(files(w), (QStringList{"in0001.dbf", "notes.txt", "per0001.dbf"}));

        // Nothing chosen: the service's own error, and an empty grid.
        expectMessage("Unknown TableName or LDName", QMessageBox::Critical, QMessageBox::Ok);
        click(find<QPushButton>(w, "Button1"));
        EXPECT_FALSE(w->Table1()->isOpen());

        find<QListWidget>(w, "FileListBox1")->setCurrentRow(0);
        click(find<QPushButton>(w, "Button1"));
        ASSERT_TRUE(w->Table1()->isOpen());
        EXPECT_EQ(w->Table1()->recordCount(), 2);
        EXPECT_EQ(w->Table1()->fieldByName("NAME")->asString(), "Альбом");
        EXPECT_EQ(uchar(readFile(m_post + "/in0001.dbf")[29]), 0xC9);

        // A file that is not a table is refused by name and left alone.
        find<QListWidget>(w, "FileListBox1")->setCurrentRow(1);
        expectMessage(QRegularExpression("notes\\.txt: это не таблица dBase"),
                      QMessageBox::Critical, QMessageBox::Ok);
        click(find<QPushButton>(w, "Button1"));
        EXPECT_EQ(readFile(m_post + "/notes.txt"), "x");
    });
}

TEST_F(InputFileTest, ProcessingReadsInput1CFromItsOwnFolderAndOpensTheInflowScreen)
{
    inInputFile([&](TInputFile *w) {
        // No delivery yet: said, and the inflow screen stays shut.
        expectMessage(QRegularExpression("input1C\\.DBF не найден в папке .*zefo"),
                      QMessageBox::Critical, QMessageBox::Ok);
        click(find<QPushButton>(w, "Button2"));

        writeFile(m_zefo + "/INPUT1C.DBF",
                  dbfBytes(deliveryColumns(), {{"B2", "Батарейка", "шт", "4", "20"},
                                               {"Q5", "Рамка", "шт", "1", "55.5"},
                                               {"C3", "Плёнка", "кат", "6", "45"}}));
        expectMessage("Обработка произведена", QMessageBox::NoIcon, QMessageBox::Ok);
        whenModal("TfmInPrix", [&](QWidget *inflow) {
            auto *form = qobject_cast<WaybillForm *>(inflow);
            EXPECT_EQ(form->TInsklad->recordCount(), 3);
            EXPECT_EQ(form->TInsklad->fieldByName("Kart")->asString(), "B2");
            click(form->BitBtn2);
        });
        click(find<QPushButton>(w, "Button2"));
    });
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM input").toInt(), 3);
    EXPECT_EQ(Database::scalar("SELECT SUM(Kol) FROM insklad WHERE Koper = 1 AND Ko = 999").toInt(),
              11);
}

// Lines the command line staged for the operator (kadrix import --user, which stages them as
// below) wait for them: "Обработка" offers them with their count before importing again;
// taken, they open on the inflow screen and are confirmed there once. Declined, the file is
// imported again in their place.
TEST_F(InputFileTest, LinesStagedByTheCommandLineAreOfferedAndConfirmed)
{
    writeFile(m_zefo + "/input1C.dbf",
              dbfBytes(deliveryColumns(), {{"B2", "Батарейка", "шт", "4", "20"}}));
    const QString staged = m_dir.filePath("staged.dbf");
    writeFile(staged, dbfBytes(deliveryColumns(), {{"A1", "Альбом", "шт", "3", "100"},
                                                   {"N8", "Рамка", "шт", "2", "30"}}));
    auto stageForAdmin = [&] {
        ImportDelivery(staged, {Clock::today(), Clock::time(), 1, 0, StagedFor(1)});
    };
    const QString offer = "Строк поставки, ожидающих прихода: 2.\r\nОткрыть их, не загружая файл "
                          "заново?";
    inInputFile([&](TInputFile *w) {
        stageForAdmin();
        EXPECT_EQ(storedText("SELECT Kart, Userid, Sessionid FROM insklad ORDER BY rowid"),
                  "A11-1,N81-1");
        expectMessage(offer, QMessageBox::Question, QMessageBox::Yes);
        whenModal("TfmInPrix", [&](QWidget *inflow) {
            auto *form = qobject_cast<WaybillForm *>(inflow);
            EXPECT_EQ(form->TInsklad->recordCount(), 2);
            type(form->Edit2, "1С-5");
            expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
            click(form->Button3);
        });
        const int a1 = Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt();
        click(find<QPushButton>(w, "Button2"));
        EXPECT_EQ(Database::scalar("SELECT Kol FROM sklad WHERE Kart = 'A1'").toInt(), a1 + 3);
        EXPECT_EQ(storedText("SELECT Kart, Kol FROM hissklad WHERE Kart = 'N8'"), "N82");

        // Nothing waits now: the file is imported at once.
        expectMessage("Обработка произведена", QMessageBox::NoIcon, QMessageBox::Ok);
        whenModal("TfmInPrix",
                  [&](QWidget *inflow) { click(qobject_cast<WaybillForm *>(inflow)->BitBtn2); });
        click(find<QPushButton>(w, "Button2"));
        EXPECT_EQ(storedText("SELECT Kart FROM insklad"), "B2");

        // Declined, the waiting lines are replaced by the file's.
        stageForAdmin();
        expectMessage(QRegularExpression("ожидающих прихода: 3\\."), QMessageBox::Question,
                      QMessageBox::No);
        expectMessage("Обработка произведена", QMessageBox::NoIcon, QMessageBox::Ok);
        whenModal("TfmInPrix", [&](QWidget *inflow) {
            EXPECT_EQ(qobject_cast<WaybillForm *>(inflow)->TInsklad->recordCount(), 1);
            click(qobject_cast<WaybillForm *>(inflow)->BitBtn2);
        });
        click(find<QPushButton>(w, "Button2"));
    });
    EXPECT_EQ(storedText("SELECT Kart FROM insklad"), "B2");
}

} // namespace

// Other programs drive the screens by these names and captions.
TEST_F(InputFileTest, ControlsCarryTheirNamesAndCaptions)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    QWidget *in = findScreen("TInputFile");
    EXPECT_EQ(in->windowTitle(), "Импорт файлов");
    test::expectControls(in, {{"Label1", "QLabel", "Приём данных от 1С Предприятия"},
                              {"DirectoryListBox1", "QListWidget", nullptr},
                              {"FileListBox1", "QListWidget", nullptr},
                              {"FilterComboBox1", "QComboBox", nullptr},
                              {"Button1", "QPushButton", "Просмотр"},
                              {"DBGrid1", "DBGrid", nullptr},
                              {"Button2", "QPushButton", "Обработка"}});
    QWidget *out = findScreen("TOutputFile");
    EXPECT_EQ(out->windowTitle(), "Экспорт файлов");
    for (const char *query : {"Query1", "Query2", "Query3"})
        EXPECT_NE(out->findChild<Query *>(query), nullptr) << query;
    test::expectControls(out,
                         {{"Label1", "QLabel", "Передача данных  1С Предприятию"},
                          {"Label2", "QLabel", "За период"},
                          {"DTP1", "DatePicker", nullptr},
                          {"DTP2", "DatePicker", nullptr},
                          {"Button1", "QPushButton", "Передать"},
                          {"DBGrid1", "DBGrid", nullptr}},
                         {"С", "По"});
}
