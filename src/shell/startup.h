#pragma once

#include <QObject>

namespace kadrix {

// The program's start: the database of the settings (asked for and created on the first
// start), the screens created once in their order, the sign-in screen shown. The program ends
// when the sign-in screen closes (its Cancel, or the main window closing it): ended() is
// emitted once, with the exit code.
//
// runGui() is this plus the event loop. Tests use a Startup directly and drive the screens.
class Startup : public QObject
{
    Q_OBJECT
public:
    explicit Startup(QObject *parent = nullptr);
    // Destroys the screens. The database stays open (runGui closes it).
    ~Startup() override;

    // Returns false when the program ends at once: the first-start dialog was cancelled (exit
    // code 0), or the database could not be opened or a screen not created (the error was
    // shown; exit code 1).
    bool start();

    bool hasEnded() const { return m_ended; }
    int exitCode() const { return m_exitCode; }

Q_SIGNALS:
    void ended(int exitCode);

private:
    void end(int exitCode);

    bool m_ended = false;
    int m_exitCode = 0;
};

// The GUI program: creates the QApplication when there is none, runs start-up and the event
// loop, and returns the exit code. The database path comes from Settings.
int runGui();

} // namespace kadrix
