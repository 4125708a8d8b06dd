/*
 * Gathers a run's options from the settings file that both front ends share, and opens or checks
 * what a run needs beforehand. correctionOptionsFromSettings opens that file once and hands it to
 * three readers: the restore folder, the retention in days and the page of unmarked tables. Only
 * the last two throw on an unaccepted value. restoreFolder reads the folder alone through the same
 * reader. openDestination and checkSourceTables take nothing from those options.
 */
#include "correction/RunSetup.h"

#include "correction/OrphanPrescriptions.h"
#include "correction/RestoreFile.h"
#include "correction/RestoreFolder.h"
#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/db/IBDatabase.h"
#include "platform/dbf/CodePage.h"
#include "platform/dbf/DbfText.h"
#include "platform/dbf/TQuery.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

// An empty result asks for the page to be chosen per table. For example, " Auto " trims and
// lowercases to "auto" and gives empty, "850" gives kUnmarkedTableCodePage, and "437" gives
// nothing.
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

namespace {

QString restoreFolderIn(const QSettings& settings)
{
    // A missing key counts as active; only an explicit false yields the empty folder that turns
    // restore files off.
    if (!settings.value(QLatin1String(kRestoreActiveKey), true).toBool())
        return {};
    // Named as the system writes paths: the technician reads and types them (Qt's '/' are '\\' on
    // Windows).
    const QString configured = settings.value(QLatin1String(kRestoreFolderKey)).toString();
    if (!configured.isEmpty())
        return QDir::toNativeSeparators(configured);
    // The same folder for the window and the batch program, named as their settings file is: on
    // Windows, Qt's generic data folder is %LOCALAPPDATA%.
    return QDir::toNativeSeparators(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("%1/%2/restauracao")
                          .arg(QString::fromLatin1(kSettingsOrganization),
                              QString::fromLatin1(kSettingsApplication))));
}

int retentionDaysIn(const QSettings& settings)
{
    const QString key = QString::fromLatin1(kRestoreRetentionKey);
    const QVariant value = settings.value(key);
    // An absent key falls back to the default, while a present but empty one fails the pattern
    // below and is refused.
    if (!value.isValid())
        return kDefaultRestoreRetentionDays;
    // "1, 2" comes back as a list.
    const bool list = value.typeId() == QMetaType::QStringList;
    // A list is joined only so the message can show it as typed; the !list test below refuses it
    // whatever it holds.
    const QString text = list ? value.toStringList().join(QStringLiteral(", ")) : value.toString();
    // Digits only: no sign, no point, no exponent, no base; too many of them never reach toInt.
    static const QRegularExpression wholeNumber(QStringLiteral("^0*([0-9]{1,5})$"));
    // The match runs on the trimmed text. For example, " 007 " captures "7" and gives 7 days,
    // while "123456" has six digits and fails before any toInt.
    const QRegularExpressionMatch match = wholeNumber.match(text.trimmed());
    if (!list && match.hasMatch()) {
        const int days = match.captured(1).toInt();
        // Five digits can still exceed kMaxRestoreRetentionDays, so the bound is checked after the
        // pattern.
        if (days <= kMaxRestoreRetentionDays)
            return days;
    }
    // The value goes through escapedText so that control characters from the file are never shown
    // raw.
    throw Exception(QStringLiteral("Valor inválido na configuração %1: \"%2\", no arquivo %3. Use um "
                                   "número inteiro de dias de 0 a %4 (0 guarda os arquivos de "
                                   "restauração para sempre).")
                        .arg(key, escapedText(text), dbftext::printablePath(settings.fileName()))
                        .arg(kMaxRestoreRetentionDays));
}

QByteArray unmarkedCodePageIn(const QSettings& settings)
{
    // A missing key reads as an empty string, which unmarkedCodePageFrom takes as "auto".
    const QString page = settings.value(QLatin1String(kUnmarkedCodePageKey)).toString();
    const std::optional<QByteArray> unmarked = unmarkedCodePageFrom(page);
    if (!unmarked)
        throw Exception(
            QStringLiteral("Página de código inválida na configuração %1: %2 (use 850, 1252 ou auto).")
                .arg(QString::fromLatin1(kUnmarkedCodePageKey), page));
    return *unmarked;
}

}  // namespace

CorrectionOptions correctionOptionsFromSettings()
{
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    CorrectionOptions options;
    options.restoreFolder = restoreFolderIn(settings);
    options.restoreRetentionDays = retentionDaysIn(settings);
    options.unmarkedCodePage = unmarkedCodePageIn(settings);
    return options;
}

QString restoreFolder()
{
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    return restoreFolderIn(settings);
}

void openDestination(TIBDatabase& db, const QString& path)
{
    const Credentials login = loadCredentials();
    db.DatabaseName = path;
    db.UserName = login.user;
    db.Password = login.password;
    db.Open();
}

void checkSourceTables(const QString& folder)
{
    TQuery query;
    query.DatabaseName = folder;
    // The orphan-prescription statement is set only so that checkTables knows which tables to
    // open.
    query.SQL.append(QString::fromLatin1(kOrphanPrescriptionsStatement));
    query.checkTables();
}
