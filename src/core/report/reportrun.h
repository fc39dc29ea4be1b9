#pragma once

#include "core/engine/dataset.h"
#include "core/report/reportexpression.h"

namespace kadrix {

// What every run of a report does around its walk of the rows, whether it lays out pages or
// gives its rows alone.
namespace reportrun {

// Opens a dataset for one run when the caller left it closed, and closes it again. The
// detail query, walked once from its first row to its last, is opened forward-only for the
// run: it then keeps a row or two instead of the whole result.
class OpenForRun
{
public:
    OpenForRun(Dataset *ds, bool detail) : m_ds(ds)
    {
        if (!m_ds || m_ds->isOpen())
            return;
        if (Query *q = qobject_cast<Query *>(m_ds); q && detail && !q->forwardOnly()) {
            q->setForwardOnly(true);
            m_query = q;
        }
        try {
            m_ds->open();
        } catch (...) {
            restore();
            throw;
        }
        m_opened = true;
    }
    ~OpenForRun()
    {
        if (m_opened)
            m_ds->close();
        restore();
    }
    OpenForRun(const OpenForRun &) = delete;
    OpenForRun &operator=(const OpenForRun &) = delete;

private:
    void restore()
    {
        if (m_query)
            m_query->setForwardOnly(false);
    }
    Dataset *m_ds;
    Query *m_query = nullptr; // made forward-only for the run
    bool m_opened = false;
};

// Keeps grids bound to a dataset still while the report walks it.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(Dataset *ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->disableControls();
    }
    ~ControlsDisabled()
    {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    Dataset *m_ds;
};

// Keeps a scope's row of values for the length of a run only: afterwards the expressions
// read their fields again.
class RowRead
{
public:
    explicit RowRead(ReportScope &scope) : m_scope(scope) {}
    ~RowRead() { m_scope.forgetRow(); }
    RowRead(const RowRead &) = delete;
    RowRead &operator=(const RowRead &) = delete;

private:
    ReportScope &m_scope;
};

} // namespace reportrun

} // namespace kadrix
