/*
 * Tests loadCredentials and storePassword with QSettings pointed at a temporary folder and a shell
 * script named secret-tool placed first on PATH. The script appends each call's arguments to an
 * args file. On lookup it prints a secret file, or exits 1 if there is none; on store it writes
 * its standard input to that file. This lets the tests see both what was asked and what was handed
 * over. ISC_USER and ISC_PASSWORD are unset for each test, and ScopedEnv objects hold PATH and
 * these variables for their lifetime.
 */
#include "platform/Credentials.h"

#include "testing/ScopedState.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stand-in for libsecret's secret-tool at the front of PATH: "lookup" prints what the store
// file holds (or fails when there is none), "store" writes its standard input there; every call
// leaves its arguments in a log.
class FakeSecretTool {
public:
    // dir is declared before path_, so the folder already exists when its path is read to prepend
    // it to PATH.
    FakeSecretTool()
        : path_("PATH", (dir.path() + QStringLiteral(":") + qEnvironmentVariable("PATH")).toLocal8Bit())
    {
        QFile script(QDir(dir.path()).filePath(QStringLiteral("secret-tool")));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$@\" >> '%1/args'\n"
                                    "case \"$1\" in\n"
                                    "  lookup) [ -f '%1/secret' ] && cat '%1/secret' || exit 1 ;;\n"
                                    "  store) cat > '%1/secret' ;;\n"
                                    "esac\n")
                         .arg(dir.path())
                         .toUtf8());
        script.close();
        // Read, write and execute for the owner only, so the shell can run the script when
        // secret-tool is looked up on PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Returns an empty string when the file does not exist, as args does before any call.
    QString read(const char* name) const
    {
        QFile file(QDir(dir.path()).filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void setSecret(const QByteArray& bytes) const
    {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("secret")));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    QTemporaryDir dir;

private:
    ScopedEnv path_;
};

class CredentialsTest : public ::testing::Test {
protected:
    // The user scope of both formats points to the temporary folder, so the tests never touch the
    // real settings.
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void setUserNameSetting(const QString& user)
    {
        QSettings settings(
            QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
        settings.setValue(QStringLiteral("login/user_name"), user);
    }

    QTemporaryDir settingsDir;
    // std::nullopt unsets the variable, so only the settings and the script decide the result.
    ScopedEnv noUser {"ISC_USER", std::nullopt};
    ScopedEnv noPassword {"ISC_PASSWORD", std::nullopt};
};

// The precedence order: SYSDBA when nothing is set, then the user_name setting, then ISC_USER over
// both.
TEST_F(CredentialsTest, UserNameComesFromTheSettingsWithSysdbaAsDefaultAndIscUserOverriding)
{
    ScopedEnv password("ISC_PASSWORD", "x");
    EXPECT_EQ(loadCredentials().user, QStringLiteral("SYSDBA"));
    setUserNameSetting(QStringLiteral("OTICA"));
    EXPECT_EQ(loadCredentials().user, QStringLiteral("OTICA"));
    ScopedEnv user("ISC_USER", "GERENTE");
    EXPECT_EQ(loadCredentials().user, QStringLiteral("GERENTE"));
}

// While ISC_PASSWORD is set, the empty args log shows the script never ran. Once it is unset,
// lookup is called with the user name taken from the settings.
TEST_F(CredentialsTest, PasswordComesFromIscPasswordBeforeTheStore)
{
    FakeSecretTool store;
    store.setSecret("do-cofre");
    {
        ScopedEnv password("ISC_PASSWORD", "do-ambiente");
        EXPECT_EQ(loadCredentials().password, QStringLiteral("do-ambiente"));
        EXPECT_TRUE(store.read("args").isEmpty()) << "the store is not asked";
    }
    setUserNameSetting(QStringLiteral("OTICA"));
    EXPECT_EQ(loadCredentials().password, QStringLiteral("do-cofre"));
    EXPECT_EQ(store.read("args"), QStringLiteral("lookup service correcao-receitas user OTICA\n"));
}

// A PATH with no secret-tool and a lookup that exits 1 both end in an empty password rather than
// an error. The non-empty log shows that the second case did call the script.
TEST_F(CredentialsTest, AMissingOrEmptyStoreGivesNoPassword)
{
    {
        ScopedEnv emptyPath("PATH", QByteArray("/nonexistent"));
        EXPECT_EQ(loadCredentials(), (Credentials {QStringLiteral("SYSDBA"), QString()}));
    }
    FakeSecretTool store;  // it has no secret: lookup fails
    EXPECT_TRUE(loadCredentials().password.isEmpty());
    EXPECT_FALSE(store.read("args").isEmpty());
}

// The password reaches the script only on standard input. The secret file holds it exactly, euro
// sign and spaces included, while the logged arguments hold only the label, service and user.
// Without the tool on PATH, storePassword returns false.
TEST_F(CredentialsTest, StorePasswordHandsThePasswordOverOnStandardInputOnly)
{
    FakeSecretTool store;
    EXPECT_TRUE(storePassword(QStringLiteral("OTICA"), QStringLiteral("s3gr€do com espaço")));
    EXPECT_EQ(store.read("secret"), QStringLiteral("s3gr€do com espaço"));
    const QString args = store.read("args");
    EXPECT_TRUE(args.startsWith(QStringLiteral("store --label="))) << args.toStdString();
    EXPECT_TRUE(args.endsWith(QStringLiteral(" service correcao-receitas user OTICA\n")))
        << args.toStdString();
    EXPECT_FALSE(args.contains(QStringLiteral("s3gr"))) << "never on the command line";

    setUserNameSetting(QStringLiteral("OTICA"));
    EXPECT_EQ(loadCredentials().password, QStringLiteral("s3gr€do com espaço")) << "what is stored is found";

    ScopedEnv emptyPath("PATH", QByteArray("/nonexistent"));
    EXPECT_FALSE(storePassword(QStringLiteral("OTICA"), QStringLiteral("x")));
}

}  // namespace
