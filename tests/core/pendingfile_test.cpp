#include "core/store/database.h"
#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

// A new database is built beside its path and appears there only when complete: a failed
// build leaves nothing, and a file that appeared at the path meanwhile is never replaced.
TEST(PendingFileTest, ANewDatabaseAppearsOnlyWhenCompleteAndNeverOverAnotherFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("foto.sqlite");
    const QDir folder(dir.path());

    EXPECT_THROW(Database::create(path, "admin", "pw",
                                  [&] {
                                      EXPECT_FALSE(QFile::exists(path)) << "visible while built";
                                      EXPECT_FALSE(folder.isEmpty()) << "built in the same folder";
                                      throw Error("the fill failed");
                                  }),
                 Error);
    EXPECT_FALSE(Database::isOpen());
    EXPECT_TRUE(folder.isEmpty()) << folder.entryList().join(' ').toStdString();

    try {
        Database::create(path, "admin", "pw", [&] {
            QFile other(path); // another program's file, made while the database is built
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("someone else's");
        });
        ADD_FAILURE() << "created over another file";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("уже существует")) << e.message().toStdString();
    }
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "someone else's");
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{"foto.sqlite"});

    const QString second = dir.filePath("second.sqlite");
    Database::create(second, "admin", "pw");
    EXPECT_TRUE(Database::isOpen());
    EXPECT_EQ(QDir::cleanPath(Database::path()), QDir::cleanPath(second));
    Database::close();
}
