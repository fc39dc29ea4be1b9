// Signing in on a server store (see support/serverdatabase.h: skipped without a server).

#include "core/clock.h"
#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "shell/tformlogin.h"
#include "support/serverdatabase.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace kadrix;

namespace {

class ServerSignInTest : public test::ServerDatabase
{
protected:
    void TearDown() override
    {
        SessionState::clear();
        Clock::set({});
        test::ServerDatabase::TearDown();
    }
};

TEST_F(ServerSignInTest, TheAdministratorOfANewServerStoreSignsIn)
{
    Database::create(m_url, "admin", "secret");
    Database::close();
    Settings::setDatabasePath(m_url); // --database postgresql://...
    Clock::set(QDateTime(QDate(2026, 3, 15), QTime(10, 0, 0)));

    TFormLogin login;
    EXPECT_EQ(login.signIn("admin", "wrong"), TFormLogin::Outcome::NoMatch);
    EXPECT_FALSE(SessionState::current().signedIn);
    ASSERT_EQ(login.signIn("ADMIN", "secret"), TFormLogin::Outcome::Accepted);
    EXPECT_TRUE(SessionState::current().signedIn);
    EXPECT_EQ(SessionState::current().UserId, 1);
    EXPECT_TRUE(Database::dialect().isServer());
    // The day's stamp is on the server, read by another connection.
    QSqlQuery q = admin("SELECT lastdate, dopusk FROM users WHERE userid = 1");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2026, 3, 15));
    EXPECT_TRUE(q.value(1).toBool());

    // Access withdrawn by the administrator: refused, and the flag stays false.
    admin("UPDATE users SET dopusk = false WHERE userid = 1");
    EXPECT_EQ(login.signIn("admin", "secret"), TFormLogin::Outcome::Refused);
}

} // namespace
