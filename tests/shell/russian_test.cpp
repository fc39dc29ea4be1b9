#include "clients/workspacefixture.h"

#include "core/settings.h"
#include "ui/operatorkeys.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

class RussianTest : public WorkspaceTest
{
};

// Qt's own buttons and dialogs speak the program's language once the program has started.
TEST_F(RussianTest, QtsOwnTextsAreRussian)
{
    QMessageBox box(QMessageBox::Question, "Кадрикс", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Отмена");
}

// A workstation without regional settings (C or POSIX) shows dates and numbers as a Russian
// one does; a locale set in the settings still decides.
TEST_F(RussianTest, NoRegionalSettingsMeansTheRussianLocale)
{
    if (QLocale::system().language() != QLocale::C)
        GTEST_SKIP() << "the test machine has regional settings: "
                     << QLocale::system().name().toStdString();
    // Only what the harness set for the run, without the locale.
    Settings::resetOverrides();
    Settings::setDatabasePath(databasePath());
    Settings::setExchangeFolders(QDir(folder()).filePath("exchange"),
                                 QDir(folder()).filePath("exchange"));
    EXPECT_EQ(Settings::locale().language(), QLocale::Russian);
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    inWorkspace([&](TfmKlient *w) {
        auto *photos = find<DBGrid>(w, "DBGrid2");
        w->TFoto()->first();
        EXPECT_EQ(photos->cellText(0, columnOf(photos, "Data")), "14.03.2026");
        EXPECT_EQ(photos->cellText(0, columnOf(photos, "Cena")), "50,00");
        click(find<QPushButton>(w, "BBCanc"));
    });
    Settings::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Settings::locale().language(), QLocale::English);
}

} // namespace
