#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    QApplication app(argc, argv);
    // Restore files of the window's runs go to a test folder, not the user's data folder.
    QStandardPaths::setTestModeEnabled(true);
    // Settings of this process alone: CTest runs test processes side by side, and one that
    // remembers a folder must not change what another reads.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
