#include "outputfile.h"

#include "core/error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw Error(QString("Файл %1 не записан: %2.").arg(native(path), why));
}

// The first bytes of the files SQLite keeps: a database, its write-ahead log (either byte
// order) and its rollback journal.
bool isSqliteFile(const QByteArray &head)
{
    return head.startsWith(QByteArray("SQLite format 3\0", 16)) ||
           head.startsWith("\x37\x7f\x06\x82") || head.startsWith("\x37\x7f\x06\x83") ||
           head.startsWith("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7");
}

QByteArray headOf(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(size);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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

enum class Found { Nothing, Regular, Direct };

// The rules for what stands at target (a link already resolved, or named as one); returns
// what is there.
Found examine(const QString &named, const QString &target, const OutputRules &rules,
              struct stat &info)
{
    if (::stat(QFile::encodeName(target).constData(), &info) != 0) {
        if (errno != ENOENT)
            refuse(named, systemError(errno));
        return Found::Nothing; // (a missing folder fails when the file is made)
    }
    if (S_ISDIR(info.st_mode))
        refuse(named, "это папка");
    if (S_ISSOCK(info.st_mode))
        refuse(named, "это сокет (socket), а не файл");
    if (!S_ISREG(info.st_mode)) {
        if (!rules.mayBeDevice)
            refuse(named, "это устройство или канал, а не обычный файл");
        return Found::Direct;
    }
    if (isSqliteFile(headOf(target, 16)))
        refuse(named, "это файл базы данных SQLite, поверх него ничего не пишется");
    if (!rules.mayReplace)
        refuse(named, "такой файл уже есть, поверх него не пишется");
    if (info.st_size > 0 && !headOf(target, rules.signature.size()).startsWith(rules.signature))
        refuse(named,
               QString("это не файл %1 (файл другой программы), он не заменяется").arg(rules.what));
    return Found::Regular;
}

} // namespace

namespace {

// This machine in a temporary file's name: a short digest of its host name, so that writers
// of several machines into one shared folder never take each other's files for their own.
const QString &machineMark()
{
    static const QString mark = QString::fromLatin1(
        QCryptographicHash::hash(QSysInfo::machineHostName().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(8));
    return mark;
}

} // namespace

QString OutputFile::temporaryPrefix(const QString &target)
{
    return "." + QFileInfo(target).fileName() + "-kadrix-" + machineMark() + "-" +
           QString::number(::getpid()) + "-";
}

namespace {

const QString placingSuffix = ".placing";

// What a temporary name tells: the file it is put in place as (beside it), this machine's
// writer's process; empty when it is no temporary file of this machine.
struct Marked
{
    QString target;
    pid_t pid = 0;
};

Marked markedOf(const QString &path)
{
    static const QRegularExpression name(
        "^\\.(.+)-kadrix-([0-9a-f]{8})-(\\d+)-[A-Za-z0-9]{6}(\\.[A-Za-z0-9]+)?$");
    const QFileInfo info(path);
    const QRegularExpressionMatch m = name.match(info.fileName());
    if (!m.hasMatch() || m.captured(2) != machineMark())
        return {};
    return {info.absoluteDir().filePath(m.captured(1)), pid_t(m.captured(3).toLongLong())};
}

bool processGone(pid_t pid)
{
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A writer killed while it put files in place together: those of its record still under
// their temporary names go in place now. Only a file of the same writer, named for a file
// beside it, and only over a plain file that is no database.
void finishPlacing(const QString &note, pid_t writer)
{
    QFile f(note);
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : f.readAll().split('\0')) {
        const QString temporary = QFile::decodeName(line);
        const Marked marked = markedOf(temporary);
        if (line.isEmpty() || marked.target.isEmpty() || marked.pid != writer ||
            temporary.endsWith(placingSuffix) || OutputFile::isCompanionName(marked.target))
            continue;
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(marked.target);
        struct stat info
        {
        };
        if (::lstat(from.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::lstat(to.constData(), &info) == 0 &&
            (!S_ISREG(info.st_mode) || isSqliteFile(headOf(marked.target, 16))))
            continue;
        if (::rename(from.constData(), to.constData()) == 0)
            syncFolder(QFileInfo(marked.target).absolutePath());
    }
}

} // namespace

QString OutputFile::notePlacing(const QStringList &temporaries)
{
    if (temporaries.isEmpty())
        return {};
    const QFileInfo first(temporaries.first());
    QByteArray name = QFile::encodeName(first.absoluteDir().filePath(
        temporaryPrefix(first.absoluteFilePath()) + "XXXXXX" + placingSuffix));
    const int fd = ::mkstemps(name.data(), int(placingSuffix.size()));
    if (fd < 0)
        throw Error(QString("Нельзя писать в папку %1 (%2).")
                        .arg(native(first.absolutePath()), systemError(errno)));
    QByteArray content;
    for (const QString &t : temporaries)
        content += QFile::encodeName(QFileInfo(t).absoluteFilePath()) + '\0';
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size() &&
                    ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        throw Error(
            QString("Не удаётся записать на диск в папку %1.").arg(native(first.absolutePath())));
    }
    syncFolder(first.absolutePath());
    return QFile::decodeName(name);
}

void OutputFile::placed(const QString &note)
{
    if (!note.isEmpty() && ::unlink(QFile::encodeName(note).constData()) == 0)
        syncFolder(QFileInfo(note).absolutePath());
}

QStringList OutputFile::removeLeftovers(const QString &folder)
{
    // First what a writer killed while putting files in place together had still to place.
    const QDir here(folder);
    for (const QString &entry :
         here.entryList({"*" + placingSuffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const Marked marked = markedOf(here.filePath(entry));
        if (!marked.target.isEmpty() && processGone(marked.pid))
            finishPlacing(here.filePath(entry), marked.pid);
    }
    // A file being built, its SQLite companions (a database being copied), a file kept for
    // putting back (".old") and a copy built from another temporary one all carry the mark of
    // the writer that made them, some twice.
    static const QRegularExpression mark("-kadrix-([0-9a-f]{8})-(\\d+)-[A-Za-z0-9]{6}");
    QStringList removed;
    const QDir dir(folder);
    for (const QString &entry :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!entry.startsWith('.'))
            continue;
        bool ours = false, gone = true;
        for (auto it = mark.globalMatch(entry); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ours = true;
            const pid_t pid = pid_t(m.captured(2).toLongLong());
            // Another machine's writer cannot be asked; a process that answers (or may not be
            // asked) is still at work.
            if (m.captured(1) != machineMark() || pid <= 0 || pid == ::getpid() ||
                ::kill(pid, 0) == 0 || errno != ESRCH)
                gone = false;
        }
        if (ours && gone && QFile::remove(dir.filePath(entry)))
            removed << entry;
    }
    return removed;
}

bool OutputFile::isCompanionName(const QString &path)
{
    static const QRegularExpression companion("-(journal|wal|shm|mj[0-9A-Fa-f]{8})$");
    return companion.match(QFileInfo(path).fileName()).hasMatch();
}

QString OutputFile::check(const QString &path, const OutputRules &rules)
{
    if (path.isEmpty())
        throw Error(QString("Не указан файл для записи (%1).").arg(rules.what));
    if (isCompanionName(path))
        refuse(path, "такие имена SQLite даёт своим служебным файлам (-journal, -wal, -shm) и "
                     "удаляет или читает их сама");
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    QString target = path;
    if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        const bool system = QFileInfo(path).absoluteFilePath().startsWith("/dev/");
        if (!system && !rules.throughLink)
            refuse(path, "это символическая ссылка, через неё не пишется");
        const QFileInfo link(path);
        target = link.canonicalFilePath();
        if (target.isEmpty()) // a link to a file yet to be made
            target = QFileInfo(link.symLinkTarget()).absoluteFilePath();
        if (isCompanionName(target))
            refuse(path, "ссылка ведёт к служебному файлу SQLite");
    }
    examine(path, target, rules, info);
    return target;
}

OutputFile::OutputFile(const QString &path, const OutputRules &rules) : m_path(path), m_rules(rules)
{
    if (path == "-" && rules.mayBeStandardOutput) {
        if (!m_direct.open(stdout, QIODevice::WriteOnly))
            throw Error(
                QString("Не удаётся писать в стандартный вывод: %1").arg(m_direct.errorString()));
        return;
    }
    m_target = check(path, rules);
    struct stat info
    {
    };
    const Found found = examine(path, m_target, rules, info);
    if (found == Found::Direct) {
        // Opened as it stands: never created, never cut. The link rule holds at the opening
        // too (no link followed unless allowed), and a regular file put there since the check
        // is not written into.
        const bool link = m_target != path;
        const int fd = ::open(QFile::encodeName(m_target).constData(),
                              O_WRONLY | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
        if (fd < 0)
            refuse(path, systemError(errno));
        struct stat opened
        {
        };
        if (::fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {
            ::close(fd);
            refuse(path, "файл подменён во время записи");
        }
        if (!m_direct.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            refuse(path, m_direct.errorString());
        }
        return;
    }
    m_replacing = found == Found::Regular;
    const QFileInfo target(m_target);
    removeLeftovers(target.absolutePath());
    QByteArray temporary = QFile::encodeName(target.absoluteDir().filePath(
        temporaryPrefix(m_target) + "XXXXXX" + rules.temporarySuffix));
    const int fd =
        ::mkstemps(temporary.data(), int(QFile::encodeName(rules.temporarySuffix).size()));
    if (fd < 0)
        refuse(path, QString("нельзя писать в папку %1 (%2)")
                         .arg(native(target.absolutePath()), systemError(errno)));
    // A replaced file keeps its permissions; a new one gets the owner's alone or the usual
    // ones less the umask, as a file the program created directly would.
    const mode_t mode = rules.ownerOnly ? 0600
                        : m_replacing   ? (info.st_mode & 07777)
                                        : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    ::close(fd);
    m_temporary = QFile::decodeName(temporary);
}

OutputFile::~OutputFile()
{
    removeTemporary();
}

void OutputFile::removeTemporary()
{
    if (m_temporary.isEmpty())
        return;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_temporary + suffix);
    m_temporary.clear();
}

QString OutputFile::shownName() const
{
    return m_path == "-" && m_target.isEmpty() ? QString("standard output") : native(m_path);
}

void OutputFile::write(const QByteArray &bytes)
{
    if (m_direct.isOpen()) {
        if (m_direct.write(bytes) != bytes.size() || !m_direct.flush())
            throw Error(
                QString("Не удаётся записать %1: %2").arg(shownName(), m_direct.errorString()));
        return;
    }
    if (m_temporary.isEmpty())
        throw Error(QString("Файл %1 уже записан.").arg(native(m_path)));
    QFile file(m_temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw Error(QString("Не удаётся записать %1: %2").arg(native(m_path), file.errorString()));
    file.close();
    place();
}

void OutputFile::place()
{
    if (m_direct.isOpen())
        return;
    if (m_temporary.isEmpty())
        throw Error(QString("Файл %1 уже записан.").arg(native(m_path)));
    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_target);
    int rc;
    if (m_replacing) {
        // What stands there now must still be a file that may be replaced (nothing slipped in
        // meanwhile); rename() then replaces the name and never writes through a link.
        struct stat info
        {
        };
        if (::lstat(to.constData(), &info) == 0) {
            if (!S_ISREG(info.st_mode))
                refuse(m_path, "на его месте теперь не обычный файл");
            examine(m_path, m_target, m_rules, info);
        }
        rc = ::rename(from.constData(), to.constData());
    } else {
        // Never over a file, even one that appeared since the check.
        rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::link(from.constData(), to.constData());
            if (rc == 0)
                ::unlink(from.constData());
        }
    }
    if (rc != 0) {
        const int error = errno;
        if (error == EEXIST)
            refuse(m_path, "такой файл появился во время записи, поверх него не пишется");
        refuse(m_path, systemError(error));
    }
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
}

} // namespace kadrix
