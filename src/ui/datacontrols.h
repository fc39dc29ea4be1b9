#pragma once

#include <QString>

class QWidget;

namespace kadrix {

class Dataset;
class Error;

// What every data-aware control offers its dataset: writing back what the operator typed but
// the control has not yet stored in the field (an open grid cell, an edit that still has the
// focus). The engine posts only what is in its fields, so whoever posts on the operator's
// behalf (the navigator, an OK button) first asks the controls to write back.
class DataControl
{
public:
    DataControl() = default;
    DataControl(const DataControl &) = delete;
    DataControl &operator=(const DataControl &) = delete;
    virtual ~DataControl();

    // Writes the pending text into the field. Returns false when the field refused it; the
    // control has then shown the engine's message and keeps the text for correction.
    virtual bool updateRecord() = 0;

protected:
    // Controls tell which dataset they are bound to (nullptr: none).
    void bindDataControl(Dataset *dataset);

private:
    Dataset *m_bound = nullptr;
};

namespace DataControls {

// Asks every control bound to the dataset to write back; false when one of them refused.
bool updateRecord(Dataset *dataset);

// Posts the dataset's pending edit or insert after the controls wrote back. Returns false
// (with the engine's message shown over parent) when a control or the engine refused; the
// row then stays in edit. Does nothing and returns true in browse state.
bool post(Dataset *dataset, QWidget *parent);

// Stores the row being edited as the operator's own post does, leaving a new row nobody typed
// into out instead of storing it blank (the dataset is then back in browse). Raises the
// engine's Error as post() does. Nothing in browse state.
void postTyped(Dataset &dataset);

// True when the dataset holds typing that is not stored yet: a row in edit or insert with a
// changed value, counting what the controls still hold (they write it back first; a text a
// field refused counts as typed). A row opened for editing but not changed holds none.
bool hasTyping(Dataset *dataset);

} // namespace DataControls

} // namespace kadrix
