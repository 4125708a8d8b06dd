#include "platform/Credentials.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString kService = QStringLiteral("correcao-receitas");
// A store that is locked or has no service behind it must not hold up the program for long.
constexpr int kStoreTimeoutMs = 5000;

QStringList storeAttributes(const QString& user)
{
    return {QStringLiteral("service"), kService, QStringLiteral("user"), user};
}

QString passwordFromStore(const QString& user)
{
    QProcess lookup;
    lookup.start(
        QStringLiteral("secret-tool"), QStringList {QStringLiteral("lookup")} + storeAttributes(user));
    if (!lookup.waitForStarted(kStoreTimeoutMs))
        return {};
    lookup.closeWriteChannel();
    if (!lookup.waitForFinished(kStoreTimeoutMs)) {
        lookup.kill();
        lookup.waitForFinished();
        return {};
    }
    if (lookup.exitStatus() != QProcess::NormalExit || lookup.exitCode() != 0)
        return {};
    QByteArray secret = lookup.readAllStandardOutput();
    // secret-tool ends the secret with a newline when it writes to a terminal; some versions always do.
    if (secret.endsWith('\n'))
        secret.chop(1);
    return QString::fromUtf8(secret);
}

}  // namespace

Credentials loadCredentials()
{
    Credentials credentials;
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    credentials.user = settings.value(QStringLiteral("login/user_name"), QStringLiteral("SYSDBA")).toString();
    if (const QString user = qEnvironmentVariable("ISC_USER"); !user.isEmpty())
        credentials.user = user;
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        credentials.password = qEnvironmentVariable("ISC_PASSWORD");
    else
        credentials.password = passwordFromStore(credentials.user);
    return credentials;
}

bool storePassword(const QString& user, const QString& password)
{
    QProcess store;
    store.start(QStringLiteral("secret-tool"),
        QStringList {QStringLiteral("store"), QStringLiteral("--label=Correção de Receitas: %1").arg(user)}
            + storeAttributes(user));
    if (!store.waitForStarted(kStoreTimeoutMs))
        return false;
    store.write(password.toUtf8());
    store.closeWriteChannel();
    if (!store.waitForFinished(kStoreTimeoutMs)) {
        store.kill();
        store.waitForFinished();
        return false;
    }
    return store.exitStatus() == QProcess::NormalExit && store.exitCode() == 0;
}

CredentialStoreAccess credentialStoreAccess()
{
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        return CredentialStoreAccess::ToolMissing;
    // secret-tool finds the store through the session bus; without one it cannot start a bus of
    // its own unless there is a display to start it for.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return CredentialStoreAccess::NoSessionBus;
    return CredentialStoreAccess::Likely;
}
