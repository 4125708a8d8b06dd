// The options both front ends start a run from: the settings file's page of unmarked tables.

#include "correction/RestoreFolder.h"
#include "correction/RunSetup.h"

#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/dbf/CodePage.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture that points user-scope native settings at a scratch folder for each test and empties the
// program's settings before and after, so each case reads only the keys it wrote itself.
class RunSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is set before clear() so that, where native settings are a file, clearing
        // empties the scratch file and not the user's real one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        clear();
    }
    void TearDown() override
    {
        // Clearing runs before the standard path is put back, so it empties the scratch location
        // and not the standard one.
        clear();
        // Restoring the standard config location keeps later tests in the same process from
        // writing into a folder that QTemporaryDir deletes when the fixture is destroyed.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    // On Windows the settings are the registry, which no scratch folder holds: each test starts
    // and ends with none.
    static void clear()
    {
        QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication))
            .clear();
    }
    // An invalid QVariant removes the key, which is how a case stands for "setting absent"; any
    // other value is stored as given, a string list included.
    static void set(const QString& key, const QVariant& value)
    {
        QSettings settings(
            QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
    }

    // A member, so the folder outlives SetUp and is deleted only after TearDown has restored the
    // path.
    QTemporaryDir settingsDir;
};

TEST_F(RunSetupTest, TheSettingChoosesThePageOfUnmarkedTables)
{
    // An absent setting and "auto" both expect an empty page; " 1252 " expects the Windows page,
    // so surrounding spaces are trimmed before the value is matched.
    const struct {
        QVariant setting;
        QByteArray page;
    } cases[] = {
        {QVariant(), QByteArray()},
        {QStringLiteral("auto"), QByteArray()},
        {QStringLiteral("850"), QByteArray(kUnmarkedTableCodePage)},
        {QStringLiteral(" 1252 "), QByteArray(kWindowsCodePage)},
    };
    // Each case stores its value and reads the options again, so the test relies on every call
    // reading the settings anew.
    for (const auto& c : cases) {
        set(QString::fromLatin1(kUnmarkedCodePageKey), c.setting);
        EXPECT_EQ(correctionOptionsFromSettings().unmarkedCodePage, c.page)
            << c.setting.toString().toStdString();
    }

    set(QString::fromLatin1(kUnmarkedCodePageKey), QStringLiteral("437"));
    // A value outside the accepted set must throw rather than fall back to automatic, and the
    // message names both the key and the value.
    try {
        correctionOptionsFromSettings();
        ADD_FAILURE() << "a page that is none of the accepted values";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("origem/pagina_codigo: 437")))
            << error.message().toStdString();
    }
}

// Days of retention: a whole number from 0 to 36500, anything else stops the run before it
// opens anything, naming the key, the settings file and the range.
TEST_F(RunSetupTest, RetentionDaysAreAWholeNumberInRangeOrTheRunStops)
{
    const QString key = QStringLiteral("restauracao/dias");
    // The accepted cases pin the default of 90 for an absent key, both inclusive bounds, and " 030
    // " read as 30, so spaces and leading zeros are allowed.
    const struct {
        QVariant setting;
        int days;
    } accepted[] = {
        {QVariant(), 90},
        {QStringLiteral("0"), 0},
        {QStringLiteral("30"), 30},
        {QStringLiteral(" 030 "), 30},
        {QStringLiteral("36500"), 36500},
    };
    for (const auto& c : accepted) {
        set(key, c.setting);
        EXPECT_EQ(correctionOptionsFromSettings().restoreRetentionDays, c.days)
            << c.setting.toString().toStdString();
    }
    // Refused: empty, trailing text, fractions, hex, exponents, either sign, one past the bound,
    // values at or near the 32-bit limit and beyond the 64-bit one, so overflow cannot wrap into
    // range, and a list.
    const QVariant refused[]
        = {QStringLiteral("abc"), QString(), QStringLiteral("30 dias"), QStringLiteral("1.5"),
            QStringLiteral("0x10"), QStringLiteral("1e2"), QStringLiteral("-1"), QStringLiteral("+5"),
            QStringLiteral("36501"), QStringLiteral("2147483646"), QStringLiteral("2147483647"),
            QStringLiteral("99999999999999999999"), QStringList {QStringLiteral("1"), QStringLiteral("2")}};
    for (const QVariant& value : refused) {
        set(key, value);
        const QString shown = value.toString();
        try {
            correctionOptionsFromSettings();
            ADD_FAILURE() << "accepted: " << shown.toStdString();
        } catch (const Exception& error) {
            const QString message = error.message();
            // The expected file name comes from a QSettings built with the same organization and
            // application, so it matches the scratch path set in SetUp.
            EXPECT_TRUE(message.contains(key)
                && message.contains(QSettings(
                    QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication))
                                        .fileName())
                && message.contains(QStringLiteral("de 0 a 36500")))
                << message.toStdString();
        }
    }
}

}  // namespace
