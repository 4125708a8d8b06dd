#include "correction/RestoreFolder.h"

#include "correction/RestoreReplay.h"
#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/FileSync.h"
#include "platform/PrivateFiles.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QFileInfoList filesOf(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryInfoList(
        {pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
}

// Whether the last line of the file closes it: its COMMIT with a checksum.
bool endsClosed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tail = std::min<qint64>(file.size(), 64);
    file.seek(file.size() - tail);
    const QByteArray end = file.read(tail);
    const qsizetype lineStart = end.lastIndexOf('\n', end.size() - 2) + 1;
    return end.endsWith('\n') && end.mid(lineStart).startsWith(QByteArray("COMMIT; ") + kChecksumMark);
}

// The final name of a provisional file: its own without the suffix, or a free one beside it.
QString publishedName(const QString& provisional)
{
    const QString base = provisional.chopped(kPartialSuffix.size());
    QString name = base;
    for (int n = 2; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++n)
        name = base.chopped(4) + QStringLiteral("_%1.sql").arg(n);
    return name;
}

QString settleOne(const QString& path, const QString& created, TIBDatabase& db)
{
    const QString shown = dbftext::printablePath(path);
    if (readRestoreIdentity(path).databaseCreated != created || fileLockedByOther(path))
        return {};
    if (!endsClosed(path)) {
        QFile::remove(path);
        return QStringLiteral(
            "Arquivo de restauração provisório %1 removido: a correção dele foi interrompida "
            "antes de gravar (nada foi removido do banco).")
            .arg(shown);
    }
    try {
        const RestoreScript script = readRestoreScript(path);
        const RestoreOutcome outcome = checkRestoreScript(script, path, db);
        if (outcome.runNotCommitted) {
            QFile::remove(path);
            return QStringLiteral("Arquivo de restauração provisório %1 removido: %2.")
                .arg(shown, kNadaARestaurar);
        }
        const QString target = publishedName(path);
        const QString reason = renameWithoutReplacing(path, target);
        if (!reason.isEmpty())
            return QStringLiteral(
                "O arquivo de restauração %1, de uma correção gravada, não pôde receber o nome "
                "final (%2); ele continua válido com esse nome.")
                .arg(shown, reason);
        syncFolder(QFileInfo(target).absolutePath());
        return QStringLiteral("Arquivo de restauração de uma correção gravada mas interrompida antes do fim: "
                              "guardado como %1.")
            .arg(dbftext::printablePath(target));
    } catch (const std::exception& error) {
        return QStringLiteral("O arquivo de restauração provisório %1 foi mantido: %2")
            .arg(shown, errorMessage(error));
    }
}

}  // namespace

int restoreRetentionDays()
{
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    bool ok = false;
    const int days = settings.value(QStringLiteral("restauracao/dias"), 90).toInt(&ok);
    return ok ? days : 90;
}

int removeExpiredRestoreFiles(const QString& folder, int days, const QDateTime& now)
{
    if (days <= 0 || folder.isEmpty())
        return 0;
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    for (const QFileInfo& file : filesOf(folder, QStringLiteral("*.sql")))
        if (!file.isSymLink() && file.lastModified() < limit && QFile::remove(file.absoluteFilePath()))
            ++removed;
    return removed;
}

QStringList settleProvisionalFiles(const QString& folder, TIBDatabase& db)
{
    QStringList done;
    const QFileInfoList leftovers = filesOf(folder, QLatin1Char('*') + kPartialSuffix);
    if (leftovers.isEmpty())
        return done;
    const QString created = databaseCreationTime(db);
    for (const QFileInfo& file : leftovers) {
        if (file.isSymLink())
            continue;
        const QString line = settleOne(file.absoluteFilePath(), created, db);
        if (!line.isEmpty())
            done.append(line);
    }
    return done;
}

QList<RestoreFileEntry> restoreFiles(const QString& folder)
{
    QList<RestoreFileEntry> entries;
    for (const QFileInfo& file : filesOf(folder, QStringLiteral("*.sql*"))) {
        const bool provisional = file.fileName().endsWith(kPartialSuffix);
        if (file.isSymLink() || (!provisional && !file.fileName().endsWith(QLatin1String(".sql"))))
            continue;
        entries.append({file.absoluteFilePath(), readRestoreIdentity(file.absoluteFilePath()),
            file.lastModified(), provisional});
    }
    return entries;
}

QString describeRestoreFile(const RestoreFileEntry& entry)
{
    const QString store = entry.identity.destination.isEmpty() ? QStringLiteral("(loja desconhecida)")
                                                               : escapedText(entry.identity.destination);
    const QString rows
        = entry.identity.rows >= 0 ? QString::number(entry.identity.rows) : QStringLiteral("?");
    return QStringLiteral("%1  %2  %3 linhas  %4%5")
        .arg(entry.written.toString(QStringLiteral("dd/MM/yyyy HH:mm")), store, rows,
            dbftext::printablePath(QFileInfo(entry.path).absoluteFilePath()),
            entry.provisional ? QStringLiteral("  (provisório)") : QString());
}
