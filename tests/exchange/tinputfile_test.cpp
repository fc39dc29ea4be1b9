#include "exchange/dbfbytes.h"
#include "warehouse/warehousefixture.h"

#include "core/dataset.h"
#include "core/dbftable.h"
#include "core/settings.h"
#include "exchange/tinputfile.h"
#include "support/screencontrols.h"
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
