#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;

namespace kadrix {

class Dataset;
class DBGrid;

// Keeps what the operator typed on a screen from being lost by a slip of the hand.
//
// The screen names the datasets its controls edit. When it is about to close by Escape or by
// its title bar while one of them holds typing not yet stored (DataControls::hasTyping), the
// screen asks "Сохранить изменения?": Yes stores the rows (a new row nobody typed into is left
// out), No lets the screen drop them as it does, Cancel keeps the screen open with the typing.
// A row nobody touched closes without a question. The screen's own Cancel button keeps its
// meaning and asks nothing: it is the operator's word.
//
// Escape pressed anywhere in the screen (a grid's cell editor too, which would otherwise drop
// the row) goes through the same question while there is typing to lose; without typing it
// does what it did.
class UnsavedEdits : public QObject
{
    Q_OBJECT
public:
    // The guard belongs to the screen; the datasets must outlive it or be QObjects it can
    // follow (they are held by QPointer).
    UnsavedEdits(QDialog *screen, QList<Dataset *> datasets);
    ~UnsavedEdits() override;

    // Instead of posting each dataset, Yes runs this (false: a refusal was shown, the screen
    // stays). For screens whose "save" is more than the datasets' post.
    std::function<bool()> save;
    // Instead of asking the datasets, tells whether there is typing to lose. For screens that
    // start their new rows with values of their own (a date, a zero), which are no typing.
    std::function<bool()> typing;

    bool hasTyping() const;
    // For the screen's reject(): true when the screen may close (nothing typed, the typing
    // stored, or the operator chose to drop it), false when it stays.
    bool mayClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool saveAll();

    QDialog *m_screen;
    QList<QPointer<Dataset>> m_datasets;
    bool m_asking = false;
};

// A new row of the grid (Insert, the navigator's "+", Down past the last row) starts in the
// grid's first column, whichever column the operator used last, so typing fills the row from
// its first field.
void startNewRowsInFirstColumn(DBGrid *grid);

} // namespace kadrix
