#include "core/error.h"
#include "core/store/serveraddress.h"
#include "core/settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

TEST(ServerAddressTest, ReadsTheUrlForms)
{
    struct Case
    {
        const char *url;
        const char *host;
        int port;
        const char *name;
        const char *user;
    };
    const Case cases[] = {
        {"postgresql://db.shop.lan/foto?user=kassa", "db.shop.lan", 0, "foto", "kassa"},
        {"postgresql://127.0.0.1:5433/foto?user=kassa", "127.0.0.1", 5433, "foto", "kassa"},
        {"postgresql://db/foto", "db", 0, "foto", ""},
        {"  postgresql://[::1]:6000/foto?user=kassa  ", "::1", 6000, "foto", "kassa"},
        {"postgresql://db/%D1%84%D0%BE%D1%82%D0%BE?user=%D0%BA%D0%B0%D1%81%D1%81%D0%B0", "db", 0,
         "фото", "касса"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const ServerAddress a = ServerAddress::parse(c.url);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.name, QString::fromUtf8(c.name));
        EXPECT_EQ(a.user, QString::fromUtf8(c.user));
        // Written back, it is read the same.
        const ServerAddress again = ServerAddress::parse(a.toString());
        EXPECT_EQ(again.host, a.host);
        EXPECT_EQ(again.port, a.port);
        EXPECT_EQ(again.name, a.name);
        EXPECT_EQ(again.user, a.user);
    }
}

TEST(ServerAddressTest, RefusesWhatIsNoServerAddressAndAnyPassword)
{
    const char *bad[] = {
        "mysql://db/foto",                   // another server
        "postgresql:///foto?user=kassa",     // no host
        "postgresql://db?user=kassa",        // no database
        "postgresql://db/",                  // no database
        "postgresql://db/foto/more",         // a path, not a name
        "postgresql://db:99999/foto",        // port out of range
        "postgresql://db:/foto",             // empty port
        "postgresql://db:x/foto",            // port not a number
        "postgresql://kassa:secret@db/foto", // a password
        "postgresql://db/foto?user=kassa&password=secret",
        "postgresql://db/foto?sslmode=disable", // an unknown parameter
        "postgresql://db/foto?user=",           // an empty user
    };
    for (const char *url : bad) {
        SCOPED_TRACE(url);
        try {
            ServerAddress::parse(url);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("postgresql://СЕРВЕР[:ПОРТ]/БАЗА?user="))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains("secret")) << e.message().toStdString();
        }
    }
    try {
        ServerAddress::parse("postgresql://kassa:secret@db/foto");
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(".pgpass")) << e.message().toStdString();
    }
}

TEST(ServerAddressTest, TellsAServerFromAFile)
{
    EXPECT_TRUE(ServerAddress::isUrl("postgresql://db/foto"));
    EXPECT_TRUE(ServerAddress::isUrl("mysql://db/foto")); // then refused by parse()
    EXPECT_FALSE(ServerAddress::isUrl("/var/lib/kadrix/foto.sqlite"));
    EXPECT_FALSE(ServerAddress::isUrl("foto.sqlite"));
    EXPECT_FALSE(ServerAddress::isUrl("C:/kadrix/foto.sqlite"));
    EXPECT_FALSE(ServerAddress::isUrl("./postgresql:/foto"));
}

// [database] url= chooses a server, path= a file; --database (a run's override) either form.
TEST(ServerAddressTest, SettingsChooseTheStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("kadrix.ini");
    Settings::resetOverrides();
    Settings::useFile(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("database/path", dir.filePath("foto.sqlite"));
        s.sync();
    }
    EXPECT_EQ(Settings::databasePath(), dir.filePath("foto.sqlite"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("database/url", "postgresql://db/foto?user=kassa");
        s.sync();
    }
    EXPECT_EQ(Settings::databasePath(), "postgresql://db/foto?user=kassa");
    Settings::setDatabasePath("/tmp/other.sqlite");
    EXPECT_EQ(Settings::databasePath(), "/tmp/other.sqlite");
    Settings::setDatabasePath("postgresql://db2/foto");
    EXPECT_EQ(Settings::databasePath(), "postgresql://db2/foto");
    Settings::resetOverrides();
    // Persisted, the other form is removed: the one written is the one used.
    Settings::setDatabasePath(dir.filePath("shop.sqlite"), true);
    Settings::resetOverrides();
    EXPECT_EQ(Settings::databasePath(), dir.filePath("shop.sqlite"));
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).contains("database/url"));
    Settings::setDatabasePath("postgresql://db3/foto", true);
    Settings::resetOverrides();
    EXPECT_EQ(Settings::databasePath(), "postgresql://db3/foto");
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).contains("database/path"));
    Settings::useFile({});
    Settings::resetOverrides();
}

} // namespace
