// The options both front ends start a run from: the settings file's page of unmarked tables.

#include "correction/RunSetup.h"

#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/dbf/CodePage.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RunSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    static void set(const QString& key, const QVariant& value)
    {
        QSettings settings(
            QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
    }

    QTemporaryDir settingsDir;
};

TEST_F(RunSetupTest, TheSettingChoosesThePageOfUnmarkedTables)
{
    const struct {
        QVariant setting;
        QByteArray page;
    } cases[] = {
        {QVariant(), QByteArray()},
        {QStringLiteral("auto"), QByteArray()},
        {QStringLiteral("850"), QByteArray(kUnmarkedTableCodePage)},
        {QStringLiteral(" 1252 "), QByteArray(kWindowsCodePage)},
    };
    for (const auto& c : cases) {
        set(QString::fromLatin1(kUnmarkedCodePageKey), c.setting);
        EXPECT_EQ(correctionOptionsFromSettings().unmarkedCodePage, c.page)
            << c.setting.toString().toStdString();
    }

    set(QString::fromLatin1(kUnmarkedCodePageKey), QStringLiteral("437"));
    try {
        correctionOptionsFromSettings();
        ADD_FAILURE() << "a page that is none of the accepted values";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("origem/pagina_codigo: 437")))
            << error.message().toStdString();
    }
}

}  // namespace
