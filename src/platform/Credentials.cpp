/*
 * Assembles the destination login from the settings, the environment and the system's credential
 * store, and writes a password to that store under one service name.
 */
#include "platform/Credentials.h"

#include <QSettings>

namespace {

constexpr char kService[] = "correcao-receitas";

}  // namespace

Credentials loadCredentials()
{
    Credentials credentials;
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    credentials.user = settings.value(QLatin1String(kUserNameKey), QStringLiteral("SYSDBA")).toString();
    // An empty ISC_USER counts as unset, so the name from the settings stays.
    if (const QString user = qEnvironmentVariable("ISC_USER"); !user.isEmpty())
        credentials.user = user;
    // A set ISC_PASSWORD wins even when empty, and then the store is not read. The store is looked
    // up under the final user name.
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        credentials.password = qEnvironmentVariable("ISC_PASSWORD");
    else if (const auto stored = os::readStoredSecret(kService, credentials.user.toStdString()))
        credentials.password = QString::fromStdString(*stored);
    return credentials;
}

bool storePassword(const QString& user, const QString& password)
{
    return os::storeSecret(kService, user.toStdString(),
        QStringLiteral("Correção de Receitas: %1").arg(user).toStdString(), password.toStdString());
}
