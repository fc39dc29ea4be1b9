#pragma once

#include "core/engine/dataset.h"

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace kadrix {

// The record navigator: buttons for first, previous, next, last, insert, delete, edit, post,
// cancel and refresh on one dataset, each with its hint, enabled as the dataset's state and
// cursor allow. The buttons take no focus, so an edit keeps it; before moving or posting, the
// navigator has the dataset's controls write back what was typed. Delete asks the standard
// question "Удалить запись?" first (unless confirmDelete is off). An engine error is shown in
// the standard error box and leaves the dataset as it was.
class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button {
        First = 0x001,
        Prior = 0x002,
        Next = 0x004,
        Last = 0x008,
        Insert = 0x010,
        Delete = 0x020,
        Edit = 0x040,
        Post = 0x080,
        Cancel = 0x100,
        Refresh = 0x200,
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    static constexpr Buttons AllButtons = Buttons::fromInt(0x3ff);

    explicit DBNavigator(QWidget *parent = nullptr);
    ~DBNavigator() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }

    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return m_visible; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    bool confirmDelete() const { return m_confirmDelete; }

    // The button's tool button (object names "nbFirst", "nbPrior", ... "nbRefresh").
    QToolButton *button(Button which) const;
    static QString hint(Button which);

    // Runs a button's action as a click does; false when it was refused or failed.
    bool btnClick(Button which);

    // Called before a button's action; returning false stops it.
    std::function<bool(Button)> beforeAction;

Q_SIGNALS:
    void clicked(kadrix::DBNavigator::Button which); // after the action was carried out

private:
    void updateButtons();

    QPointer<Dataset> m_dataset;
    QToolButton *m_buttons[10] = {};
    Buttons m_visible = AllButtons;
    bool m_confirmDelete = true;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBNavigator::Buttons)

} // namespace kadrix
