#pragma once

// Screen tests: the real program, in-process and offscreen, driven the way an operator drives it.
//
// Each test gets a fresh database in a temporary folder (created with a known administrator;
// with KADRIX_TEST_STORE=server a fresh database on the test server, see teststore.h),
// a fixed clock, the ru_RU locale, and the screens created by start-up as the program creates
// them, with the sign-in screen TFormLogin shown. Controls are found by objectName (the
// names the screens give them), typed into and clicked with QTest.
//
//     #include "support/harness.h"
//
//     class PaymentTest : public kadrix::test::ScreenTest
//     {
//     protected:
//         void seed() override // rows the screens should find when they are created
//         {
//             Database::exec("INSERT INTO klient (Kodkl, Klname) VALUES (1, ?)", {"Иванов"});
//         }
//     };
//
//     TEST_F(PaymentTest, PaysTheOrder)
//     {
//         ASSERT_TRUE(signIn(AdminName, AdminPassword)); // through TFormLogin
//         auto *top = findScreen("TTopForm");
//         // Modal screens and message boxes are answered by handlers queued BEFORE the action
//         // that opens them. A handler must close its screen.
//         whenModal("TfmKlient", [&](QWidget *klient) {
//             expectMessage("Вы уверены?", QMessageBox::Question, QMessageBox::Yes);
//             click(find<QPushButton>(klient, "Button3"));
//             click(find<QPushButton>(klient, "BitBtn1"));
//         });
//         click(find<QAction>(top, "N2")); // returns when TfmKlient has closed
//         EXPECT_EQ(Database::scalar("SELECT Oplata FROM hisfoto").toInt(), 1);
//     }
//
// Message boxes and modal windows:
// - expectMessage() and whenModal() queue what is expected, in the order it will appear. The
//   harness watches for the active modal window while the program waits in one; it checks a
//   message box's text (exactly, "\r\n" and "\n" alike) and icon and presses the given button,
//   or runs the handler queued for that modal window's objectName. An expectation given details
//   checks the box's informative text too.
// - What a handler queues goes before anything queued after it outside, so nested screens and
//   their boxes can be described inside the handler that causes them.
// - A box or modal window nobody expected fails the test and is dismissed (Escape button or
//   reject), so a test never hangs. An expectation still waiting when the test ends fails it;
//   expectAllShown() checks that at any point.
//
// Finding and acting: find<T>(parent, name), findScreen<T>(name) and the acting helpers throw
// HarnessError when a control is missing, of another type, hidden or disabled; GoogleTest
// reports it as the test's failure (inside a handler the harness reports it and dismisses the
// window).
//
// The settings are those of a workstation without a receipt printer: receipts and tickets are
// not offered after an operation (Settings::setOfferPrinting(true) in a test that wants it).
//
// Other helpers: addUser() adds a users.DB row (with a real verifier); override startMoment()
// for another starting day, and move time during a test with Clock::set(); override
// startsProgram() to return false to drive start-up yourself with startUp() (the first-start
// dialog is the modal window "FirstStartDialog"). A report preview is the modal window
// "ReportPreview".
//
// TearDown destroys the screens, closes and removes the database, and returns the clock,
// the settings and the session to their defaults.

#include "core/store/database.h"
#include "shell/startup.h"
#include "support/teststore.h"

#include <QDateTime>
#include <QMessageBox>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

class QAction;

namespace kadrix::test {

class HarnessError : public std::runtime_error
{
public:
    explicit HarnessError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class ModalAnswerer;

class ScreenTest : public ::testing::Test
{
protected:
    static const QString AdminName;     // "admin", UserId 1, type "A", branch 1
    static const QString AdminPassword; // "secret"

    ScreenTest();
    ~ScreenTest() override;
    void SetUp() override;
    void TearDown() override;

    // The moment the clock is fixed at before start-up (default 2026-03-15 10:00:00).
    virtual QDateTime startMoment() const;
    // Called with the fresh database open, before the screens are created: add rows here.
    virtual void seed() {}
    // On the server: what the test's database is made with besides its name (a collation),
    // see ScratchServerDatabase::create. A server that refuses it skips the test.
    virtual QString serverDatabaseWith() const { return {}; }
    // When false, SetUp stops before start-up (tests of start-up itself call startUp()).
    virtual bool startsProgram() const { return true; }

    // Runs start-up as the program does (without the event loop); false when it ended at once.
    bool startUp();
    Startup &startup() { return *m_startup; }
    QString databasePath() const;
    QString folder() const { return m_dir.path(); }

    // A row of users.DB. Dopusk and Lastdate may be Null (an invalid QVariant).
    static void addUser(int userId, const QString &name, const QString &password,
                        const QString &userType = "U", const QVariant &dopusk = true,
                        const QVariant &lastdate = QVariant(), int kodfil = 1,
                        const QString &fio = QString());

    // Types name and password into TFormLogin and clicks OK. True when the main window is
    // shown afterwards. Messages the attempt shows must be expected beforehand.
    bool signIn(const QString &name, const QString &password);

    // --- finding -------------------------------------------------------------------------
    template <typename T = QWidget> T *findScreen(const QString &name)
    {
        QObject *screen = screenByName(name);
        T *typed = qobject_cast<T *>(screen);
        if (!typed)
            throw HarnessError(QString("screen %1 is not of the expected type").arg(name));
        return typed;
    }
    template <typename T = QWidget> T *find(QObject *parent, const QString &name)
    {
        if (!parent)
            throw HarnessError(QString("no parent to find %1 in").arg(name));
        T *child = parent->findChild<T *>(name);
        if (!child)
            throw HarnessError(
                QString("%1 has no %2 of the expected type").arg(parent->objectName(), name));
        return child;
    }

    // --- acting --------------------------------------------------------------------------
    // Focuses the widget, clears it (line edits; others get Ctrl+A, Delete) and types text.
    void type(QWidget *widget, const QString &text, bool clearFirst = true);
    // A mouse click on a visible, enabled widget (buttons at their centre).
    void click(QWidget *widget);
    // Triggers a menu item as the operator would: it and every menu above it must be enabled.
    void click(QAction *action);
    void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // --- modal windows -------------------------------------------------------------------
    void expectMessage(const QString &text, QMessageBox::Icon icon,
                       QMessageBox::StandardButton button = QMessageBox::Ok);
    // The same, checking also the box's informative text (what the question is about).
    void expectMessage(const QString &text, const QString &details, QMessageBox::Icon icon,
                       QMessageBox::StandardButton button = QMessageBox::Ok);
    void expectMessage(const QRegularExpression &text, QMessageBox::Icon icon,
                       QMessageBox::StandardButton button = QMessageBox::Ok);
    void whenModal(const QString &objectName, std::function<void(QWidget *)> handler);
    // Fails the test for every expectation not yet met, and forgets them.
    void expectAllShown();

    // Lets queued events run (shows, layouts) without waiting for anything.
    static void processEvents();

private:
    QObject *screenByName(const QString &name);

    QTemporaryDir m_dir;
    ScratchServerDatabase m_server; // the database when the tests run on the server
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<ModalAnswerer> m_answerer;
};

} // namespace kadrix::test
