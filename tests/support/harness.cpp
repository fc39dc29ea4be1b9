#include "support/harness.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/password.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "shell/dailybackup.h"
#include "shell/screens.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace kadrix::test {

const QString ScreenTest::AdminName = QStringLiteral("admin");
const QString ScreenTest::AdminPassword = QStringLiteral("secret");

namespace {

constexpr int PollInterval = 5; // ms between looks at the active modal window

QString normalised(const QString &text)
{
    QString t = text;
    t.replace("\r\n", "\n");
    return t;
}

const char *iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::NoIcon:
        return "no icon";
    case QMessageBox::Information:
        return "information";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Critical:
        return "error";
    case QMessageBox::Question:
        return "question";
    }
    return "?";
}

std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

// Answers modal windows from timers that fire inside the modal event loops the program runs.
// Each look schedules the next one first, so a box opened while a handler runs is answered
// too.
class ModalAnswerer : public QObject
{
public:
    struct Expectation
    {
        enum class Kind { Message, Modal };
        Kind kind = Kind::Message;
        QString text;
        QRegularExpression pattern;
        bool usePattern = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton button = QMessageBox::Ok;
        QString objectName;
        std::function<void(QWidget *)> handler;
        std::optional<QString> details; // the box's informative text, when checked

        QString describe() const
        {
            if (kind == Kind::Modal)
                return QString("modal window %1").arg(objectName);
            return QString("message box \"%1\" (%2)")
                .arg(usePattern ? pattern.pattern() : text, iconName(icon));
        }
    };

    void start()
    {
        m_running = true;
        schedule();
    }
    void stop() { m_running = false; }

    void add(Expectation e)
    {
        if (m_insertAt.empty()) {
            m_queue.push_back(std::move(e));
            return;
        }
        // Inside a handler: after what that handler queued so far, before everything else.
        const size_t pos = m_insertAt.back();
        m_queue.insert(m_queue.begin() + std::ptrdiff_t(pos), std::move(e));
        for (size_t &p : m_insertAt)
            if (p >= pos)
                ++p;
    }

    void failRemaining()
    {
        for (const Expectation &e : m_queue)
            ADD_FAILURE() << "Expected " << str(e.describe()) << " was never shown";
        m_queue.clear();
    }

private:
    void schedule()
    {
        if (m_running)
            QTimer::singleShot(PollInterval, this, [this] { look(); });
    }

    Expectation takeFront()
    {
        Expectation e = std::move(m_queue.front());
        m_queue.pop_front();
        for (size_t &p : m_insertAt)
            if (p > 0)
                --p;
        return e;
    }

    void look()
    {
        if (!m_running)
            return;
        schedule();
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        for (const QPointer<QWidget> &busy : m_handling)
            if (busy == w)
                return;
        if (auto *box = qobject_cast<QMessageBox *>(w))
            answerBox(box);
        else
            answerModal(w);
    }

    void answerBox(QMessageBox *box)
    {
        const QString shown = normalised(box->text());
        if (m_queue.empty() || m_queue.front().kind != Expectation::Kind::Message) {
            ADD_FAILURE() << "Unexpected message box \"" << str(shown) << "\" ("
                          << iconName(box->icon()) << ")"
                          << (m_queue.empty() ? std::string()
                                              : "; expected " + str(m_queue.front().describe()));
            dismiss(box);
            return;
        }
        const Expectation e = takeFront();
        if (!e.usePattern)
            EXPECT_EQ(str(shown), str(normalised(e.text))) << "text of a message box";
        else
            EXPECT_TRUE(e.pattern.match(shown).hasMatch())
                << "message box \"" << str(shown) << "\" does not match "
                << str(e.pattern.pattern());
        EXPECT_STREQ(iconName(box->icon()), iconName(e.icon))
            << "icon of the message box \"" << str(shown) << "\"";
        if (e.details)
            EXPECT_EQ(str(normalised(box->informativeText())), str(normalised(*e.details)))
                << "details of the message box \"" << str(shown) << "\"";
        if (QAbstractButton *b = box->button(e.button)) {
            b->click();
        } else {
            ADD_FAILURE() << "Message box \"" << str(shown) << "\" has no button " << int(e.button);
            dismiss(box);
        }
    }

    void answerModal(QWidget *w)
    {
        if (m_queue.empty() || m_queue.front().kind != Expectation::Kind::Modal ||
            m_queue.front().objectName != w->objectName()) {
            const bool leftOpen =
                std::find(m_handled.begin(), m_handled.end(), w) != m_handled.end();
            ADD_FAILURE() << "Unexpected modal window " << str(w->objectName()) << " \""
                          << str(w->windowTitle()) << "\""
                          << (leftOpen
                                  ? " (still open after its handler ran: a handler must close it)"
                                  : "")
                          << (m_queue.empty() ? std::string()
                                              : "; expected " + str(m_queue.front().describe()));
            dismiss(w);
            return;
        }
        Expectation e = takeFront();
        QPointer<QWidget> guard(w);
        m_handling.push_back(guard);
        m_insertAt.push_back(0);
        // Focus follows the active window: let the window become active first, or a busy
        // machine runs the handler before the screen has the keyboard.
        w->activateWindow();
        QTest::qWaitForWindowActive(w, 2000);
        try {
            e.handler(w);
        } catch (const std::exception &ex) {
            ADD_FAILURE() << "In the handler of " << str(e.objectName) << ": " << ex.what();
            if (guard && guard->isVisible())
                dismiss(guard);
        }
        m_insertAt.pop_back();
        m_handling.pop_back();
        m_handled.push_back(guard);
    }

    static void dismiss(QWidget *w)
    {
        QPointer<QWidget> guard(w);
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *esc = box->escapeButton())
                esc->click();
            else
                box->done(QMessageBox::Cancel);
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
        // A window that refuses to go (its reject or close is ignored) is hidden, which ends
        // the modal loop it runs in: the test fails instead of hanging.
        if (guard && guard->isVisible())
            guard->hide();
    }

    bool m_running = false;
    std::deque<Expectation> m_queue;
    std::vector<size_t> m_insertAt;            // insertion points of the running handlers
    std::vector<QPointer<QWidget>> m_handling; // modal windows whose handler is running
    std::vector<QPointer<QWidget>> m_handled;  // ... and those whose handler has run
};

ScreenTest::ScreenTest() = default;
ScreenTest::~ScreenTest() = default;

QDateTime ScreenTest::startMoment() const
{
    return QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0));
}

QString ScreenTest::databasePath() const
{
    if (onServer())
        return m_server.url();
    return m_dir.filePath("foto.sqlite");
}

void ScreenTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    if (onServer() && !m_server.create(serverDatabaseWith()))
        GTEST_SKIP() << (m_server.refusal().isEmpty()
                             ? QString(NoTestServer)
                             : "the server makes no database " + serverDatabaseWith() + ": " +
                                   m_server.refusal())
                            .toStdString();
    Settings::resetOverrides();
    Settings::useFile(m_dir.filePath("kadrix.ini"));
    Settings::setDatabasePath(databasePath());
    Settings::setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The workstation has no receipt printer: nothing offers to print after an operation
    // (the tests of the counter's documents switch it on).
    Settings::setOfferPrinting(false);
    const QString exchange = m_dir.filePath("exchange");
    QDir().mkpath(exchange);
    Settings::setExchangeFolders(exchange, exchange);
    Clock::set(startMoment());
    SessionState::clear();
    QApplication::setQuitOnLastWindowClosed(false);

    m_answerer = std::make_unique<ModalAnswerer>();
    m_answerer->start();

    if (!startsProgram())
        return;
    try {
        Database::create(databasePath(), AdminName, AdminPassword);
        seed();
    } catch (const Error &e) {
        FAIL() << "Preparing the database: " << str(e.message());
    }
    Database::close(); // start-up opens it as the program does
    ASSERT_TRUE(startUp()) << "start-up ended at once";
}

void ScreenTest::TearDown()
{
    waitForDailyBackup();
    if (m_answerer)
        m_answerer->failRemaining();
    // Still answering while the screens go, so a box raised on the way out fails the test
    // instead of waiting for a click that never comes.
    m_startup.reset();
    Screens::destroyAll();
    if (m_answerer)
        m_answerer->stop();
    Database::close();
    m_server.drop();
    SessionState::clear();
    Clock::set(QDateTime());
    Settings::resetOverrides();
    Settings::useFile(QString());
    m_answerer.reset();
}

bool ScreenTest::startUp()
{
    m_startup = std::make_unique<Startup>();
    const bool started = m_startup->start();
    processEvents();
    return started;
}

void ScreenTest::addUser(int userId, const QString &name, const QString &password,
                         const QString &userType, const QVariant &dopusk, const QVariant &lastdate,
                         int kodfil, const QString &fio)
{
    Database::exec("INSERT INTO users (UserId, UserName, Passw, UserType, Kodfil, Fio, Dopusk, "
                   "Lastdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   {userId, name, Password::hash(password), userType, kodfil,
                    fio.isEmpty() ? name : fio, dopusk, lastdate});
}

QObject *ScreenTest::screenByName(const QString &name)
{
    QWidget *screen = Screens::find(name);
    if (!screen)
        throw HarnessError(QString("there is no screen %1").arg(name));
    return screen;
}

bool ScreenTest::signIn(const QString &name, const QString &password)
{
    QWidget *login = findScreen("TFormLogin");
    type(find<QLineEdit>(login, "LoginName"), name);
    type(find<QLineEdit>(login, "LoginPass"), password);
    click(find<QAbstractButton>(login, "BitBtn1"));
    // The day's copy runs beside the work: a test goes on once it is done, with its journal
    // row written and its messages shown.
    waitForDailyBackup();
    processEvents();
    QWidget *top = Screens::find("TTopForm");
    return top && top->isVisible();
}

void ScreenTest::type(QWidget *widget, const QString &text, bool clearFirst)
{
    if (!widget)
        throw HarnessError("type: no widget");
    if (!widget->isVisible() || !widget->isEnabled())
        throw HarnessError(QString("type: %1 is hidden or disabled").arg(widget->objectName()));
    widget->setFocus(Qt::OtherFocusReason);
    if (clearFirst) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->clear();
        } else {
            QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(widget, Qt::Key_Delete);
        }
    }
    // QTest::keyClicks passes only Latin-1; other letters go as text of an unknown key.
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void ScreenTest::click(QWidget *widget)
{
    if (!widget)
        throw HarnessError("click: no widget");
    if (!widget->isVisible())
        throw HarnessError(QString("click: %1 is not visible").arg(widget->objectName()));
    if (!widget->isEnabled())
        throw HarnessError(QString("click: %1 is disabled").arg(widget->objectName()));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void ScreenTest::click(QAction *action)
{
    if (!action)
        throw HarnessError("click: no menu item");
    if (!action->isEnabled() || !action->isVisible())
        throw HarnessError(QString("click: menu item %1 is disabled").arg(action->objectName()));
    // The window whose menu bar (or tool bar, or widget) holds the item must be on screen.
    const auto checkWindow = [action](QAction *a) {
        for (QObject *o : a->associatedObjects()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !qobject_cast<QMenu *>(w) && !w->window()->isVisible())
                throw HarnessError(QString("click: menu item %1 is in the hidden window %2")
                                       .arg(action->objectName(), w->window()->objectName()));
        }
    };
    checkWindow(action);
    // Every menu the item sits in must be reachable too.
    for (QObject *owner : action->associatedObjects()) {
        for (auto *menu = qobject_cast<QMenu *>(owner); menu;) {
            QAction *above = menu->menuAction();
            checkWindow(above);
            if (!above->isEnabled())
                throw HarnessError(QString("click: menu %1 holding %2 is disabled")
                                       .arg(above->objectName(), action->objectName()));
            QMenu *next = nullptr;
            for (QObject *o : above->associatedObjects())
                if ((next = qobject_cast<QMenu *>(o)))
                    break;
            menu = next;
        }
    }
    action->trigger();
}

void ScreenTest::pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!widget)
        throw HarnessError("pressKey: no widget");
    if (!widget->isVisible() || !widget->isEnabled())
        throw HarnessError(QString("pressKey: %1 is hidden or disabled").arg(widget->objectName()));
    QTest::keyClick(widget, key, modifiers);
}

void ScreenTest::expectMessage(const QString &text, QMessageBox::Icon icon,
                               QMessageBox::StandardButton button)
{
    ModalAnswerer::Expectation e;
    e.kind = ModalAnswerer::Expectation::Kind::Message;
    e.text = text;
    e.icon = icon;
    e.button = button;
    m_answerer->add(std::move(e));
}

void ScreenTest::expectMessage(const QString &text, const QString &details, QMessageBox::Icon icon,
                               QMessageBox::StandardButton button)
{
    ModalAnswerer::Expectation e;
    e.kind = ModalAnswerer::Expectation::Kind::Message;
    e.text = text;
    e.details = details;
    e.icon = icon;
    e.button = button;
    m_answerer->add(std::move(e));
}

void ScreenTest::expectMessage(const QRegularExpression &text, QMessageBox::Icon icon,
                               QMessageBox::StandardButton button)
{
    ModalAnswerer::Expectation e;
    e.kind = ModalAnswerer::Expectation::Kind::Message;
    e.pattern = text;
    e.usePattern = true;
    e.icon = icon;
    e.button = button;
    m_answerer->add(std::move(e));
}

void ScreenTest::whenModal(const QString &objectName, std::function<void(QWidget *)> handler)
{
    ModalAnswerer::Expectation e;
    e.kind = ModalAnswerer::Expectation::Kind::Modal;
    e.objectName = objectName;
    e.handler = std::move(handler);
    m_answerer->add(std::move(e));
}

void ScreenTest::expectAllShown()
{
    m_answerer->failRemaining();
}

void ScreenTest::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace kadrix::test
