#pragma once

// Files the program must refuse as its database, made by other tools (the stock sqlite3 tool
// and Python's sqlite3 module), and a look at a folder to show that a refusal changed nothing
// in it.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace kadrix::test {

struct RefusedKind
{
    const char *what;
    const char *message; // what the refusal says
};

// Another program's database in WAL mode, closed; the same still open in a running sqlite3;
// the same with its log but without the shared memory (copied away from the program); a
// database of a newer version of this program; a folder; a file of text.
inline const RefusedKind RefusedKinds[] = {
    {"another program's WAL database", "не является базой данных Кадрикс"},
    {"another program's WAL database at work", "не является базой данных Кадрикс"},
    {"another program's database with its log alone", "не является базой данных Кадрикс"},
    {"a newer version's database", "более новой версией программы"},
    {"a folder", "это папка"},
    {"a file of text", "не является базой данных Кадрикс"},
};

// Makes refused files; a program kept at work on one ends with the maker.
class RefusedFileMaker
{
public:
    ~RefusedFileMaker() { stopHolder(); }

    // Makes the kind at path (nothing may be there); ours is a database of this program, copied
    // for the newer version.
    void make(const RefusedKind &kind, const QString &path, const QString &ours)
    {
        stopHolder();
        const QString what = kind.what;
        // (Its tables in the file, its latest row still in the log only.)
        const QByteArray sql = "PRAGMA journal_mode=WAL; CREATE TABLE photos (id INTEGER PRIMARY "
                               "KEY, name TEXT); INSERT INTO photos (name) VALUES ('a'); PRAGMA "
                               "wal_checkpoint; INSERT INTO photos (name) VALUES ('b');";
        if (what == "another program's WAL database") {
            run("sqlite3", {"-batch", path, QString::fromLatin1(sql)});
        } else if (what == "another program's WAL database at work") {
            m_holder = std::make_unique<QProcess>();
            m_holder->start(tool("sqlite3"), {"-batch", path});
            m_holder->write(sql + "\n.print ready\n");
            while (!m_holder->readAllStandardOutput().contains("ready") &&
                   m_holder->waitForReadyRead(10000)) {
            }
            EXPECT_TRUE(QFileInfo::exists(path + "-wal") && QFileInfo::exists(path + "-shm"));
        } else if (what == "another program's database with its log alone") {
            run("python3", {"-c",
                            "import sqlite3, shutil, sys\n"
                            "src, dst = sys.argv[1] + '.src', sys.argv[1]\n"
                            "c = sqlite3.connect(src)\n"
                            "c.executescript(sys.argv[2])\n"
                            "shutil.copy(src, dst); shutil.copy(src + '-wal', dst + '-wal')\n"
                            "c.close()\n"
                            "import os; os.remove(src)\n",
                            path, QString::fromLatin1(sql)});
            EXPECT_TRUE(QFileInfo::exists(path + "-wal") && !QFileInfo::exists(path + "-shm"));
        } else if (what == "a newer version's database") {
            ASSERT_TRUE(QFile::copy(ours, path));
            run("sqlite3", {"-batch", path, "PRAGMA user_version=99"});
        } else if (what == "a folder") {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the shop's notes, not a database\n");
        }
    }

    void stopHolder()
    {
        if (!m_holder)
            return;
        m_holder->closeWriteChannel();
        m_holder->waitForFinished(10000);
        m_holder.reset();
    }

    static QString tool(const char *name)
    {
        const QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            ADD_FAILURE() << name << " is missing (scripts/install-deps)";
        return found;
    }

    static void run(const char *name, const QStringList &args)
    {
        QProcess p;
        p.start(tool(name), args);
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

private:
    std::unique_ptr<QProcess> m_holder;
};

// Every name in the folder (folders too, hidden ones too) with a digest of its bytes.
inline QMap<QString, QByteArray> folderState(const QString &folder)
{
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(dir.filePath(name));
        state[name] = f.open(QIODevice::ReadOnly)
                          ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                          : QByteArray("(folder)");
    }
    return state;
}

} // namespace kadrix::test
