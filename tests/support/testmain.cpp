#include "support/teststore.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Tests meant for the server with no server named: all skipped, before any fixture runs.
class NoServer : public ::testing::Environment
{
public:
    void SetUp() override { GTEST_SKIP() << kadrix::test::NoTestServer; }
};

} // namespace

// Every test executable runs its cases inside one QApplication, offscreen.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (kadrix::test::onServer() && qEnvironmentVariableIsEmpty("KADRIX_TEST_POSTGRES_URL"))
        ::testing::AddGlobalTestEnvironment(new NoServer);
    return RUN_ALL_TESTS();
}
