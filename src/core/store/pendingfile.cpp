#include "pendingfile.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

namespace {

// What a signal handler removes: plain byte strings, set before the handlers are installed.
constexpr int Companions = 4; // the file, -wal, -shm, -journal
constexpr int MaxPath = 4096;
char g_remove[Companions][MaxPath];
volatile sig_atomic_t g_armed = 0;

const int Signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

void onSignal(int signal)
{
    if (g_armed) {
        for (auto &path : g_remove)
            if (path[0])
                ::unlink(path);
    }
    // End the way the signal would have ended the process.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void arm(const QString &path)
{
    const char *suffixes[Companions] = {"", "-wal", "-shm", "-journal"};
    const QByteArray base = QFile::encodeName(path);
    for (int i = 0; i < Companions; ++i) {
        const QByteArray name = base + suffixes[i];
        if (name.size() >= MaxPath) {
            g_remove[i][0] = 0;
            continue;
        }
        std::memcpy(g_remove[i], name.constData(), size_t(name.size()) + 1);
    }
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &action, &g_previous[i]);
    g_armed = 1;
}

void disarm()
{
    g_armed = 0;
    for (int i = 0; i < 3; ++i)
        sigaction(Signals[i], &g_previous[i], nullptr);
    for (auto &path : g_remove)
        path[0] = 0;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

PendingFile::PendingFile(const QString &target) : m_target(QFileInfo(target).absoluteFilePath())
{
    QByteArray name = QFile::encodeName(m_target + ".building-XXXXXX");
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw Error(QString("Не удалось создать временный файл рядом с %1: %2")
                        .arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
    // mkstemp makes the file for its owner alone, and so it stays whatever the umask: the
    // database holds password verifiers and clients' phone numbers (SQLite gives its log and
    // shared-memory file the same permissions).
    ::fchmod(fd, 0600);
    ::close(fd);
    m_path = QFile::decodeName(name);
    arm(m_path);
}

PendingFile::~PendingFile()
{
    if (!m_placed)
        removeTemporary();
    disarm();
}

void PendingFile::removeTemporary()
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + suffix);
}

void PendingFile::place()
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    // Never over an existing file, even one that appeared while this one was being built.
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link fails the same way.
        rc = ::link(from.constData(), to.constData());
        if (rc == 0)
            ::unlink(from.constData());
    }
    if (rc != 0) {
        const int error = errno;
        if (error == EEXIST)
            throw Error(QString("Файл уже существует, база данных не создана: %1").arg(m_target));
        throw Error(QString("Не удалось поставить на место файл %1: %2")
                        .arg(m_target, QString::fromLocal8Bit(std::strerror(error))));
    }
    m_placed = true;
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(m_path + suffix);
    disarm();
    syncFolder(QFileInfo(m_target).absolutePath());
}

} // namespace kadrix
