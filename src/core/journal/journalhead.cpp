#include "journalhead.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix::JournalHead {

namespace {

bool hasJournal()
{
    QSqlQuery tables = Database::exec(Database::dialect().listTables());
    while (tables.next())
        if (tables.value(0).toString().compare("journal", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

struct Kept
{
    QString when;
    qint64 row = 0;
    QString hash;
};

} // namespace

Head current()
{
    Head h;
    QSqlQuery q = Database::exec("SELECT Lastrow, Hash FROM journalhead");
    if (q.next() && !q.value(0).isNull()) {
        h.row = q.value(0).toLongLong();
        h.hash = q.value(1).toString();
        return h;
    }
    q = Database::exec("SELECT \"rowid\", Hash FROM journal ORDER BY \"rowid\" DESC LIMIT 1");
    if (q.next()) {
        h.row = q.value(0).toLongLong();
        h.hash = q.value(1).toString();
    }
    return h;
}

QString printed(const Head &head)
{
    return QString("Протокол: строка %1, %2").arg(head.row).arg(head.hash);
}

QString fileIn(const QString &folder, const QString &database)
{
    return QDir(folder).filePath(QFileInfo(database).completeBaseName() + ".journalhead.txt");
}

void keep(const QString &folder, const QString &database)
{
    const Head head = current();
    const QString path = fileIn(folder, database);
    const QByteArray line = QString("%1 %2 %3\n")
                                .arg(Clock::now().toString("yyyy-MM-dd HH:mm:ss"))
                                .arg(head.row)
                                .arg(head.hash)
                                .toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error(
            QString("Не удаётся записать %1: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    const bool ok =
        ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        throw Error(QString("Не удаётся записать %1").arg(QDir::toNativeSeparators(path)));
}

QStringList compare(const QString &folder, const QString &database)
{
    QFile file(fileIn(folder, database));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Kept> kept;
    while (!file.atEnd()) {
        const QStringList parts = QString::fromUtf8(file.readLine()).trimmed().split(' ');
        if (parts.size() != 4)
            continue;
        kept.append({parts[0] + " " + parts[1], parts[2].toLongLong(), parts[3]});
    }
    QStringList findings;
    if (kept.isEmpty())
        return findings;
    const QString name = QFileInfo(file.fileName()).fileName();
    if (!hasJournal())
        return {QString("Протокол: таблицы journal нет, а в %1 записана его строка %2 (%3)")
                    .arg(name)
                    .arg(kept.last().row)
                    .arg(kept.last().when)};
    // From the newest: once a kept row agrees, the chain inside the file vouches for the rows
    // before it.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const Kept &k = kept[i];
        if (k.row == 0)
            break;
        const QVariant hash =
            Database::scalar("SELECT Hash FROM journal WHERE \"rowid\" = ?", {k.row});
        if (hash.isValid() && hash.toString() == k.hash)
            break;
        findings.prepend((hash.isValid()
                              ? QString("Протокол: строка %1 не та, что записана в %2 (%3)")
                              : QString("Протокол: строки %1, записанной в %2 (%3), нет"))
                             .arg(k.row)
                             .arg(name, k.when));
    }
    // One line for a run of them: the oldest and the newest.
    if (findings.size() > 2)
        findings = QStringList{findings.first(),
                               QString("… и ещё %1 записанных строк").arg(findings.size() - 2),
                               findings.last()};
    return findings;
}

} // namespace kadrix::JournalHead
