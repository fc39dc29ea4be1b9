/*
 * Shows the program's modal message boxes and turns the button pressed into a result. The public
 * functions differ in icon, buttons and default button, and each ends in show(), which blocks
 * until the operator answers. Questions then map the button to a bool or an Answer, while the
 * other functions drop it.
 */
#include "messages.h"

#include "core/error.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kadrix::Messages {

namespace {

// The least width of a message box: its title beside the title bar's icon and buttons.
int minimumWidth(const QWidget &box)
{
    // Bold text usually runs wider than regular, so the estimate leans towards a box that is too
    // wide rather than a cut title.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Room for the window manager's icon and its three title-bar buttons.
    constexpr int TitleBarButtons = 160;
    return QFontMetrics(titleFont).horizontalAdvance(title()) + TitleBarButtons;
}

// Turns each "\r\n" pair into one "\n"; a lone "\r" stays as it is.
QString normalise(const QString &text)
{
    QString t = text;
    t.replace("\r\n", "\n");
    return t;
}

// Builds the box, waits in exec() and returns the button chosen. The width is forced by a spacer
// of zero height in a new last row across all columns, because QMessageBox computes its own size
// from its layout.
QMessageBox::StandardButton show(QMessageBox::Icon icon, const QString &text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, QWidget *parent,
                                 const QString &details = {})
{
    QMessageBox box(icon, title(), normalise(text), buttons, parent);
    box.setObjectName("MessageBox");
    box.setDefaultButton(defaultButton);
    if (!details.isEmpty())
        box.setInformativeText(normalise(details));
    box.setWindowModality(Qt::ApplicationModal);
    // A short text makes a narrow box whose title the window manager would cut ("Ка…"): the
    // box is kept wide enough for its title beside the title bar's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(
            new QSpacerItem(minimumWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QString title()
{
    return QStringLiteral("Кадрикс");
}

void warning(const QString &text, QWidget *parent)
{
    show(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void error(const QString &text, QWidget *parent)
{
    show(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void information(const QString &text, QWidget *parent)
{
    show(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

bool confirm(const QString &text, QWidget *parent)
{
    // No is the default, so pressing Enter by habit does not confirm. Escape also gives No, and
    // the result is true for Yes alone.
    return show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                parent) == QMessageBox::Yes;
}

bool confirm(const QString &text, const QString &details, QWidget *parent)
{
    return show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                parent, details) == QMessageBox::Yes;
}

Answer ask(const QString &text, QWidget *parent)
{
    // Unlike confirm(), the default here is Yes, so callers should not rely on Enter being
    // harmless.
    switch (show(QMessageBox::Question, text,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                 parent)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Takes in Cancel, which is also what Escape and closing the box return.
    default:
        return Answer::Cancel;
    }
}

void notice(const QString &text, QWidget *parent)
{
    show(QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

void showError(const Error &e, QWidget *parent)
{
    showError(e.message(), parent);
}

void showError(const QString &message, QWidget *parent)
{
    show(QMessageBox::Critical, message, QMessageBox::Ok, QMessageBox::Ok, parent);
}

} // namespace kadrix::Messages
