#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kadrix {

// What a file the program writes for someone (a PDF, a CSV, a backup, the daily copy, an
// export) may meet at its name, the same for every one of them:
// - a file of SQLite (a database, its log, journal or shared memory) is never written over,
//   and a name SQLite gives its own companion files ("-journal", "-wal", "-shm", "-mj…") is
//   refused: SQLite would take such a file for its own, delete it or roll it into the
//   database beside it;
// - a symbolic link is not followed unless the writer says the link itself was named as the
//   target (an export's template); the system's own links under /dev (/dev/stdout) are;
// - an existing regular file is replaced only where the command allows it, and only when it
//   is of the writer's own kind (starts with its signature, or is empty): never another
//   program's file;
// - a device or a FIFO is written into as it stands, never replaced; a socket or a folder
//   is refused;
// - "-" (when the writer allows it) is standard output.
struct OutputRules
{
    QString what;             // the kind of file, in messages: "PDF", "CSV"
    bool mayReplace = false;  // an existing file of the kind may be replaced
    QByteArray signature;     // what a file of the kind starts with
    bool throughLink = false; // a symbolic link named as the target is written through
    bool ownerOnly = false;   // 0600 whatever the umask (else 0666 less the umask)
    bool mayBeStandardOutput = false;
    bool mayBeDevice = true; // a device or FIFO is written into
    QString temporarySuffix; // how the temporary file's name ends (".dbf" for shapelib)
};

// One file being written under the rules. The constructor checks the name and makes the
// temporary file beside the target (so a target that cannot be written is refused before any
// work), or opens a device, FIFO or standard output at once (a reader at the far end of a
// FIFO takes a second opening for the end of the data). write() or place() finishes it; until
// then the destructor removes the temporary file with its SQLite companions, and the target
// is as it was. Every refusal and failure raises Error in plain words naming the file.
class OutputFile
{
public:
    OutputFile(const QString &path, const OutputRules &rules);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the name alone and returns the path to write (a link named with throughLink
    // resolved to its target); raises Error when the rules refuse it.
    static QString check(const QString &path, const OutputRules &rules);
    // Refuses a name SQLite gives its companion files; the other rules are check()'s.
    static bool isCompanionName(const QString &path);

    // The start of the name of a temporary file written beside target: hidden, and marked
    // with this machine and process, ".<name>-kadrix-<host>-<pid>-" (six random characters
    // follow). Every writer of the program names its temporary files so.
    static QString temporaryPrefix(const QString &target);
    // Removes from the folder the temporary files a writer of the program left when it was
    // killed (kill -9, a power cut): those marked with this machine whose process is gone,
    // with the SQLite companions of a database being built. Files of a process still at work,
    // and of another machine writing into a shared folder, are left alone. Returns the names
    // removed. Every OutputFile does this in its target's folder before it makes its own.
    static QStringList removeLeftovers(const QString &folder);
    // Files put in place together are one unit: notePlacing() records their complete
    // temporary files beside the first before any is put in place, placed() removes the
    // record once all are. A writer killed in between leaves the record, and removeLeftovers()
    // then puts the rest of them in place, so that none stays behind the others.
    static QString notePlacing(const QStringList &temporaries);
    static void placed(const QString &note);

    bool isDirect() const { return m_direct.isOpen(); } // a device, FIFO or standard output
    QString shownName() const;                          // "standard output" or the path
    const QString &target() const { return m_target; }  // the file written (a link resolved)

    // Writes the whole content: into a device/FIFO/standard output as it goes, else into the
    // temporary file, synced and then put in place.
    void write(const QByteArray &bytes);

    // For a writer that fills a file by its name (SQLite's online backup): the temporary file
    // to build in (empty for a direct target), then place() to put it at the target.
    const QString &temporaryPath() const { return m_temporary; }
    void place();

private:
    void removeTemporary();

    QString m_path;   // as named
    QString m_target; // where the file goes
    OutputRules m_rules;
    QString m_temporary;
    QFile m_direct;
    bool m_replacing = false; // an existing file of the kind stood there when checked
};

} // namespace kadrix
