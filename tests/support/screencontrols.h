#pragma once

// The controls a screen shows by name, for the tests that hold a screen to them: other programs
// and the operator's scripts find the controls by these names and captions.

#include "support/harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace kadrix::test {

struct NamedControl
{
    const char *name;
    const char *kind;    // class name without the namespace: "DBEdit", "QPushButton", ...
    const char *caption; // the button's or label's text; nullptr: a control without one
};

// Each control is found by name under the screen, is of its kind and carries its caption; every
// text in labels is shown by some label of the screen.
inline void expectControls(QWidget *screen, std::initializer_list<NamedControl> controls,
                           std::initializer_list<const char *> labels = {})
{
    for (const NamedControl &c : controls) {
        SCOPED_TRACE(c.name);
        auto *w = screen->findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(QString(w->metaObject()->className()).remove("kadrix::"), c.kind);
        if (!c.caption)
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            EXPECT_EQ(b->text(), c.caption);
        else if (auto *l = qobject_cast<QLabel *>(w))
            EXPECT_EQ(l->text(), c.caption);
        else
            ADD_FAILURE() << "no caption to compare";
    }
    QSet<QString> shown;
    for (QLabel *l : screen->findChildren<QLabel *>())
        shown.insert(l->text());
    for (const char *text : labels)
        EXPECT_TRUE(shown.contains(text)) << "no label " << text;
}

} // namespace kadrix::test
