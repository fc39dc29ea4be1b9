#include "screenlookup.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace kadrix {

QWidget *findScreenWidget(const QString &name)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (w->objectName() == name && !w->parentWidget())
            return w;
    return nullptr;
}

int execScreenWidget(QWidget *screen)
{
    if (auto *dialog = qobject_cast<QDialog *>(screen))
        return dialog->exec();
    return 0;
}

} // namespace kadrix
