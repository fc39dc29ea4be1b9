#pragma once

#include <QMainWindow>
#include <QVariantHash>
#include <QVector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolButton;

namespace kadrix {

// The main window the user works from after signing in: the menu mmZefo, the quick buttons of
// PaTop, the green PaMiddle and the status bar StZefo in PaBottom. It does no work of its own:
// each command shows another screen modally. A command whose screen is not part of the
// program (Screens) is present and disabled. Opens maximised; closing it (title bar or
// "Вы&ход") closes the sign-in screen, which ends the program.
class TTopForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TTopForm(QWidget *parent = nullptr);
    ~TTopForm() override;

    // Text of status panel 0 ("Status: "), 1 ("User: ") or 2 (the version).
    QString statusPanelText(int panel) const;

public Q_SLOTS:
    void N2Click(); // client workspace (also SpeedButton1, F2)
    void N4Click(); // exit
    // "Сменить пользователя": the screens close as on leaving, the session is emptied and the
    // sign-in screen asks again; its sign-in fills the session afresh and shows this window.
    void NChangeUserClick();
    void N5Click();  // warehouse (also SpeedButton2)
    void N19Click(); // printed-photo report date
    void N23Click(); // summary report
    void N3Click();  // reference books ...
    void N6Click();
    void N7Click();
    void N13Click();
    void N14Click();
    void N15Click();
    void N17Click();
    void N24Click();
    void N18Click(); // list reports: stock list, the day's sales, unpaid goods, unpaid photos
    void N20Click();
    void N21Click();
    void N22Click();
    void N11Click(); // users editor
    void N16Click(); // cash expense viewer
    void About1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormClose();
    QAction *addItem(QMenu *menu, const char *name, const QString &caption);
    QMenu *addSubmenu(const char *name, const QString &caption);
    // Shows the named screen modally; engine errors reach the standard error box.
    void openScreen(const QString &name);
    // The generic reference-book editor on one table, with its heading.
    void openGuide(const QString &heading, const QString &tableFile);
    // Runs a list report's layout (registered by class name) and previews it modally.
    void previewReport(const QString &layout, const QVariantHash &parameters = {});
    void updateCommands();

    struct Command
    {
        QObject *control; // a QAction or a quick button
        QString screen;   // the screen it needs (or the report layout, for a report)
        bool report = false;
    };
    QVector<Command> m_commands;

    QMenuBar *m_menu;
    QFrame *m_paTop;
    QFrame *m_paMiddle;
    QFrame *m_paBottom;
    QToolButton *m_speedButton1;
    QToolButton *m_speedButton2;
    QStatusBar *m_status;
    QLabel *m_panels[3];
};

} // namespace kadrix
