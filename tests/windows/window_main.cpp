#include <QApplication>
#include <gtest/gtest.h>

// Windows' own platform plugin on wine's display, in a prefix and home of the test's own
// (tests/windows/wine.sh).
int main(int argc, char** argv)
{
    // The login password would otherwise be looked up in the Credential Manager.
    qputenv("ISC_PASSWORD", "");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
