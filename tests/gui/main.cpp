#include "support/ScratchHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // CTest sets the offscreen platform for the runs, but not for listing the tests at build time,
    // and the window should not appear on a developer's screen either.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The login password would otherwise be looked up in the credential store at each "Abrir";
    // the embedded databases of the tests need none.
    qputenv("ISC_PASSWORD", "");
    // Settings and restore files of this process alone: CTest runs test processes side by side,
    // and one that remembers a folder must not change what another reads.
    useScratchHomeForThisProcess();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
