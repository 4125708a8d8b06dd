#include "correction/RunSetup.h"

#include "correction/RestoreFile.h"
#include "correction/RestoreFolder.h"
#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/CodePage.h"

#include <QSettings>

std::optional<QByteArray> unmarkedCodePageFrom(const QString& value)
{
    const QString page = value.trimmed().toLower();
    if (page.isEmpty() || page == QLatin1String("auto"))
        return QByteArray();
    if (page == QLatin1String("850"))
        return kUnmarkedTableCodePage;
    if (page == QLatin1String("1252"))
        return kWindowsCodePage;
    return std::nullopt;
}

CorrectionOptions correctionOptionsFromSettings()
{
    CorrectionOptions options;
    options.restoreFolder = restoreFolder();
    options.restoreRetentionDays = restoreRetentionDays();
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    const QString page = settings.value(QString::fromLatin1(kUnmarkedCodePageKey)).toString();
    const std::optional<QByteArray> unmarked = unmarkedCodePageFrom(page);
    if (!unmarked)
        throw Exception(
            QStringLiteral("Página de código inválida na configuração %1: %2 (use 850, 1252 ou auto).")
                .arg(QString::fromLatin1(kUnmarkedCodePageKey), page));
    options.unmarkedCodePage = *unmarked;
    return options;
}

void openDestination(TIBDatabase& db, const QString& path)
{
    const Credentials login = loadCredentials();
    db.DatabaseName = path;
    db.UserName = login.user;
    db.Password = login.password;
    db.Open();
}
