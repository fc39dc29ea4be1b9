#include "support/teststore.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

// The exit code of a run that could not take place here: CTest counts it as skipped
// (SKIP_RETURN_CODE in tests/CMakeLists.txt), never as passed.
constexpr int SkipReturnCode = 77;

// Every test executable runs its cases inside one QApplication, offscreen.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests meant for the server with no server named: none runs, and the run says so. The
    // listing that CTest's discovery asks for still lists them.
    if (kadrix::test::onServer() && qEnvironmentVariableIsEmpty("KADRIX_TEST_POSTGRES_URL") &&
        !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "skipped: %s\n", kadrix::test::NoTestServer);
        return SkipReturnCode;
    }
    return RUN_ALL_TESTS();
}
