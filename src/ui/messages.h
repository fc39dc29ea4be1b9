#pragma once

#include <QString>

class QWidget;

namespace kadrix {

class Error;

// The program's message boxes. Each is modal, captioned with the program's title, and
// returns when the operator answers. Texts may hold "\r\n" line breaks as the screens write
// them.
namespace Messages {

QString title(); // "Кадрикс"

void warning(const QString &text, QWidget *parent = nullptr);     // warning icon, OK
void error(const QString &text, QWidget *parent = nullptr);       // error icon, OK
void information(const QString &text, QWidget *parent = nullptr); // information icon, OK
bool confirm(const QString &text, QWidget *parent = nullptr);     // question icon, Yes/No
// The same question with what it is about under it (the box's informative text): the sale, the
// amount, the goods the answer acts on.
bool confirm(const QString &text, const QString &details, QWidget *parent);
// A question with Yes, No and Cancel (question icon); Escape and the title bar answer Cancel.
enum class Answer { Yes, No, Cancel };
Answer ask(const QString &text, QWidget *parent = nullptr);
void notice(const QString &text, QWidget *parent = nullptr); // no icon, OK

// The application's standard error box for an engine error.
void showError(const Error &error, QWidget *parent = nullptr);
void showError(const QString &message, QWidget *parent = nullptr);

} // namespace Messages

// Runs fn and shows any engine error in the standard error box; returns false on error.
template <typename Fn> bool guarded(Fn &&fn, QWidget *parent = nullptr);

} // namespace kadrix

#include "core/error.h"

namespace kadrix {
template <typename Fn> bool guarded(Fn &&fn, QWidget *parent)
{
    try {
        fn();
        return true;
    } catch (const Error &e) {
        Messages::showError(e, parent);
    } catch (const std::exception &e) {
        Messages::showError(QString::fromLocal8Bit(e.what()), parent);
    }
    return false;
}
} // namespace kadrix
