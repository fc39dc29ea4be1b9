// Two processes of the engine on one database file, as two workstations (or a workstation and
// a command-line exchange) would have it open.

#include "core/store/database.h"
#include "core/shopcheck.h"
#include "support/tempdatabase.h"

#include <QProcess>

using namespace kadrix;

namespace {

class ProcessesTest : public test::TempDatabase
{
};

// One process of the store client (tests/core/storeclient.cpp).
class Client
{
public:
    explicit Client(const QString &path)
    {
        m_process.setProgram(QStringLiteral(STORECLIENT));
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted(10000));
        EXPECT_EQ(ask("open " + path), "ok");
    }
    ~Client()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    void send(const QString &command) { m_process.write((command + '\n').toUtf8()); }
    bool answered() { return m_process.canReadLine() || m_process.waitForReadyRead(0); }
    QString ask(const QString &command)
    {
        send(command);
        return answer();
    }
    QString answer()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000))
                return "no answer";
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

TEST_F(ProcessesTest, AnOrderAddedInOneIsListedByTheOtherAndASecondEditIsRefused)
{
    Database::close(); // the two clients are the only writers
    Client first(path()), second(path());
    ASSERT_EQ(second.ask("refresh"), "count 0");

    ASSERT_EQ(first.ask("add 101 7"), "ok");
    ASSERT_EQ(first.ask("add 102 8"), "ok");
    EXPECT_EQ(second.ask("refresh"), "count 2");
    EXPECT_EQ(second.ask("list"), "101,102");

    // The same order edited in both: the first to post wins, the second is told and keeps
    // nothing of its edit.
    ASSERT_EQ(first.ask("edit 101 5"), "ok");
    ASSERT_EQ(second.ask("edit 101 7"), "ok");
    EXPECT_EQ(first.ask("post"), "ok");
    const QString refusal = second.ask("post");
    EXPECT_TRUE(refusal.startsWith("refused Запись изменена другим пользователем"))
        << refusal.toStdString();
    EXPECT_EQ(second.ask("get 101"), "5");
    EXPECT_EQ(first.ask("get 101"), "5");

    Database::open(path());
    EXPECT_EQ(Database::scalar("SELECT Cena FROM hisfoto WHERE Ko = 101").toDouble(), 5.0);
    EXPECT_EQ(Database::scalar("SELECT COUNT(*) FROM hisfoto").toInt(), 2);
}

// The shop's check reads one moment: while another process appends to the journal, operation
// after operation, every run finds the chain, its head and the day totals in step.
TEST_F(ProcessesTest, TheShopCheckIsQuietWhileAnotherProcessWrites)
{
    Client writer(path());
    writer.send("journal 150");
    int runs = 0;
    while (!writer.answered()) {
        const QStringList findings = CheckShopRules();
        EXPECT_EQ(findings, QStringList()) << findings.join('\n').toStdString();
        if (!findings.isEmpty())
            break;
        ++runs;
    }
    EXPECT_EQ(writer.answer(), "ok");
    EXPECT_GT(runs, 0);
    EXPECT_EQ(CheckShopRules(), QStringList());
}

} // namespace
