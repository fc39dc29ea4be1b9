// Every screen reached from the main window, at the two screen sizes the shop's workstations
// have: nothing it shows is cut off (window titles, labels, buttons, grid titles and cells),
// and a window fits on the screen. A screenshot of each is left in screenshots/<size>/ of the
// test's working folder for a person to look at.
#include "clients/workspacefixture.h"

#include "ui/dbgrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

using namespace kadrix;
using namespace kadrix::test;

namespace {

constexpr int CellPadding = 4; // the grid's, on either side of a text

// What of the window is cut off, one description per text.
QStringList clippedTexts(QWidget *window, const QSize &screen)
{
    QStringList found;
    const QFontMetrics titleMetrics(window->font());
    // The title bar holds the title beside the window's buttons and icon.
    if (titleMetrics.horizontalAdvance(window->windowTitle()) + 140 > window->width())
        found << QString("window title \"%1\"").arg(window->windowTitle());
    if (window->width() > screen.width() || window->height() > screen.height())
        found << QString("window %1x%2 larger than the screen")
                     .arg(window->width())
                     .arg(window->height());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->wordWrap() && !label->text().isEmpty() &&
                label->width() < label->sizeHint().width())
                found << QString("label \"%1\"").arg(label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                found << QString("button \"%1\"").arg(button->text());
        } else if (auto *grid = qobject_cast<DBGrid *>(w)) {
            const QFontMetrics fm(grid->font());
            for (int c = 0; c < grid->columnCount(); ++c) {
                const DBGridColumn *column = grid->column(c);
                if (!column->visible())
                    continue;
                const int room = column->width() - 2 * CellPadding;
                if (fm.horizontalAdvance(column->title()) > room)
                    found << QString("%1 title \"%2\"").arg(grid->objectName(), column->title());
                const int rows = std::min(grid->rowCount(), 20);
                for (int r = 0; r < rows; ++r) {
                    const QString text = grid->cellText(r, c);
                    if (fm.horizontalAdvance(text) > room) {
                        found << QString("%1 cell \"%2\" of \"%3\"")
                                     .arg(grid->objectName(), text, column->title());
                        break;
                    }
                }
            }
        }
    }
    return found;
}

class ScreenLayoutTest : public WorkspaceTest, public ::testing::WithParamInterface<QSize>
{
protected:
    void seed() override
    {
        WorkspaceTest::seed();
        // The longest texts the lists show: dates, money, names of the full field width.
        Database::exec("UPDATE sklad SET Data = '2026-12-28', Summa = 123456.78");
        Database::exec("UPDATE klient SET Telephone = '+380 (44) 123-45-67' WHERE Kodkl = 1");
    }
    // Looks at the modal window as it is shown, then closes it.
    // inside runs in the window before it closes (to look at the screens it opens).
    void look(const QString &screen, const std::function<void()> &open,
              const std::function<void(QWidget *)> &inside = {})
    {
        whenModal(screen, [&, screen, inside](QWidget *w) {
            const QSize size = GetParam();
            if (w->windowState() & Qt::WindowMaximized)
                w->setGeometry(0, 0, size.width(), size.height());
            processEvents();
            const QStringList clipped = clippedTexts(w, size);
            EXPECT_TRUE(clipped.isEmpty())
                << screen.toStdString() << ": " << clipped.join("; ").toStdString();
            const QString folder =
                QString("screenshots/%1x%2").arg(size.width()).arg(size.height());
            QDir().mkpath(folder);
            w->grab().save(QString("%1/%2.png").arg(folder, screen));
            if (inside)
                inside(w);
            QMetaObject::invokeMethod(w, "reject");
        });
        open();
        expectAllShown();
    }
    QAction *command(const char *name) { return find<QAction>(findScreen("TTopForm"), name); }
};

TEST_P(ScreenLayoutTest, NothingIsCutOff)
{
    ASSERT_TRUE(signIn(AdminName, AdminPassword));
    look(
        "TfmKlient", [&] { click(command("N2")); },
        [&](QWidget *klient) {
            look("TfmNKlient", [&] { click(find<QAction>(klient, "NNewKlient")); });
            look("Tfmtk", [&] { click(find<QPushButton>(klient, "Button7")); });
            look("TfmDolg", [&] { click(find<QPushButton>(klient, "BitBtn1")); });
            look("TfmzakFoto", [&] { click(find<QPushButton>(klient, "Button3")); });
            look("TfmBrak", [&] { click(find<QAction>(klient, "NBrak")); });
            look("TfmShowKass", [&] { click(find<QAction>(klient, "NShowKass")); });
            look("TfmRasxKass", [&] { click(find<QAction>(klient, "NRasxKass")); });
            look("TfmProdaza", [&] { click(find<QPushButton>(klient, "Button5")); });
        });
    look(
        "TfmSklad", [&] { click(command("N5")); },
        [&](QWidget *sklad) {
            look("Tfmnprix", [&] { click(find<QAction>(sklad, "N1")); });
            look("TfmNaklPrix", [&] { click(find<QAction>(sklad, "N2")); });
            look("TfmNaklRasx", [&] { click(find<QAction>(sklad, "N3")); });
            look("TfmdokPrix", [&] { click(find<QAction>(sklad, "N5")); });
            look("TInputFile", [&] { click(find<QAction>(sklad, "N8")); });
            look("TOutputFile", [&] { click(find<QAction>(sklad, "N9")); });
        });
    look("TUsersForm", [&] { click(command("N11")); });
    look("TfmJournal", [&] { click(command("N12")); });
    look("Tfmrasxk", [&] { click(command("N16")); });
    look("TfmDate", [&] { click(command("N19")); });
    look("TfmSvodRep", [&] { click(command("N23")); });
    // The main window, maximised on the workstation's screen.
    QWidget *top = findScreen("TTopForm");
    top->setGeometry(0, 0, GetParam().width(), GetParam().height());
    processEvents();
    const QStringList clipped = clippedTexts(top, GetParam());
    EXPECT_TRUE(clipped.isEmpty()) << "TTopForm: " << clipped.join("; ").toStdString();
    for (const char *book : {"N3", "N6", "N7", "N13", "N14", "N15", "N17", "N24"}) {
        SCOPED_TRACE(book);
        look("TfmGuide", [&] { click(command(book)); });
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenLayoutTest, ::testing::Values(QSize(1024, 768), QSize(1920, 1080)),
    [](const ::testing::TestParamInfo<QSize> &info) {
        return QString("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
    });

} // namespace
