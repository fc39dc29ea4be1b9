#pragma once

#include <QString>

namespace kadrix {

// A file built under a temporary name in its target's folder and put in place whole, so that
// a build cut short (an error, Ctrl-C, kill -9, a power cut) never leaves a file at the target
// that looks complete.
//
// The constructor reserves a new empty file "<target>.building-XXXXXX" beside the target.
// place() renames it to the target, refusing when the target exists by then (it is never
// replaced). Until placed, the destructor removes the temporary file with its SQLite
// companions (-wal, -shm, -journal), and so does an interrupt or termination signal (SIGINT,
// SIGTERM, SIGHUP) that arrives meanwhile; the process then ends by that signal as it would
// have. Only kill -9 can leave the temporary file behind; the target is untouched then too.
// Raises Error (in the operator's words) when the temporary file cannot be made or placed.
// One pending file at a time per process.
class PendingFile
{
public:
    explicit PendingFile(const QString &target);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    const QString &path() const { return m_path; } // the temporary file to build in
    const QString &target() const { return m_target; }
    void place();

private:
    void removeTemporary();

    QString m_target;
    QString m_path;
    bool m_placed = false;
};

} // namespace kadrix
