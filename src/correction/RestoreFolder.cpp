/*
 * Finds restore files in a folder by the form of their names, and then each public function
 * filters them further before it acts. Retention removes a file only when it is old enough, is one
 * of this user's plain files, has a header this program wrote and, if provisional, is held by no
 * live run. Settling reads the current database's identity once. For each provisional file of that
 * database it then removes the file, renames it to ".sql", renames it to the not-committed ending,
 * or leaves it as it is. The listing keeps regular files only and sorts them by modification time.
 */
#include "correction/RestoreFolder.h"

#include "correction/RestoreReplay.h"
#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/PrivateFiles.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The names of the folder that have a restore file's form, with their states.
QList<QPair<QString, RestoreFileState>> restoreNamesIn(const QString& folder)
{
    QList<QPair<QString, RestoreFileState>> names;
    // An empty setting returns nothing instead of listing the current directory, which is what
    // QDir takes an empty path to mean.
    if (folder.isEmpty())
        return names;
    // Hidden and system entries are included so that no restore-named file is missed, and sorting
    // by name gives later steps a fixed order.
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const RestoreFileState state = restoreFileState(name);
        if (state != RestoreFileState::None)
            names.append({QDir(folder).filePath(name), state});
    }
    return names;
}

// A file this user may remove or rename as its own: regular, the user's, no other name.
bool ownPlainFile(const FileStatus& status)
{
    // A single link means that removing or renaming this name cannot leave the same content under
    // another name.
    return status.kind == FileStatus::Kind::Regular && status.ownedByUser && status.links == 1;
}

// Any entry counts as taken, even a folder or a dangling link, so a settled name is never chosen
// over something already there.
bool nameTaken(const QString& path) { return fileStatus(path).kind != FileStatus::Kind::Missing; }

// Whether the last line of the file closes it: its COMMIT with a checksum.
bool endsClosed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the last 64 bytes are read, so the closing line must fit in them; a 10-byte file is
    // read whole.
    const qint64 tail = std::min<qint64>(file.size(), 64);
    file.seek(file.size() - tail);
    const QByteArray end = file.read(tail);
    // The search starts before the final newline. If no earlier newline is found, lastIndexOf
    // gives -1, the +1 makes it 0, and the whole tail is taken as the line.
    const qsizetype lineStart = end.lastIndexOf('\n', end.size() - 2) + 1;
    // Requiring the final newline keeps a write that stopped in the middle of the closing line
    // from counting as closed.
    return end.endsWith('\n') && isClosingLine(end.mid(lineStart));
}

// A free name beside a provisional file with the given ending: its own stem, or with "_2", ...
QString settledName(const QString& provisional, const QString& ending)
{
    // Removes the partial suffix and the four characters before it to get the run's stem.
    const QString stem = provisional.chopped(kPartialSuffix.size() + 4);  // ".sql.parcial"
    QString name = stem + ending;
    // If stem.sql and stem_2.sql exist, the loop stops at stem_3.sql.
    for (int n = 2; nameTaken(name); ++n)
        name = stem + QStringLiteral("_%1").arg(n) + ending;
    return name;
}

// Gives a provisional file a settled name; the line says what was done.
QString giveSettledName(
    const QString& path, const QString& ending, const QString& done, const QString& failed)
{
    const QString target = settledName(path, ending);
    const QString reason = renameWithoutReplacing(path, target);
    // When the rename fails, the file keeps its provisional name and the line says why.
    if (!reason.isEmpty())
        return failed.arg(dbftext::printablePath(path), reason);
    syncFolder(QFileInfo(target).absolutePath());
    return done.arg(dbftext::printablePath(path), dbftext::printablePath(target));
}

QString settleOne(const QString& path, const RestoreIdentity& current, TIBDatabase& db)
{
    // Returns an empty line so that nothing is reported for a file this user cannot treat as its
    // own.
    if (!ownPlainFile(fileStatus(path)))
        return {};
    const std::optional<RestoreIdentity> header = readOwnRestoreHeader(path);
    // Another database's file, a copy's or one of a version that did not record the database's
    // file: only a run on the very database that wrote it can tell what became of its run.
    if (!header || !sameDatabase(*header, current) || fileLockedByOther(path))
        return {};
    const QString shown = dbftext::printablePath(path);
    if (!endsClosed(path)) {
        QFile::remove(path);
        return QStringLiteral(
            "Arquivo de restauração provisório %1 removido: a correção dele foi interrompida "
            "antes de gravar (nada foi removido do banco).")
            .arg(shown);
    }
    // A read or check failure (a checksum mismatch, some but not all rows present, an engine
    // refusal) keeps the file and reports the reason.
    try {
        const RestoreScript script = readRestoreScript(path);
        // The check runs as a simulation in db's current transaction, so no row is inserted here.
        const RestoreOutcome outcome = checkRestoreScript(script, path, db);
        // Kept, not removed: its rows may be in place because someone restored them from it.
        if (outcome.runNotCommitted)
            return giveSettledName(path, kNotCommittedSuffix,
                QStringLiteral("Arquivo de restauração provisório %1 guardado como %2: ") + kNadaARestaurar
                    + QStringLiteral(" (as linhas dele estão todas no banco). A retenção o remove com "
                                     "os demais."),
                QStringLiteral("O arquivo de restauração provisório %1, de uma correção não gravada, foi "
                               "mantido com esse nome (%2)."));
        // Reaching this line means the check found none of the file's rows in the table, so the
        // run committed and the file takes the final ".sql" name.
        return giveSettledName(path, QStringLiteral(".sql"),
            QStringLiteral("Arquivo de restauração de uma correção gravada mas interrompida antes do fim "
                           "(%1): guardado como %2."),
            QStringLiteral("O arquivo de restauração %1, de uma correção gravada, não pôde receber o nome "
                           "final (%2); ele continua válido com esse nome."));
    } catch (const std::exception& error) {
        return QStringLiteral("O arquivo de restauração provisório %1 foi mantido: %2")
            .arg(shown, errorMessage(error));
    }
}

}  // namespace

// Classifies a name by its pattern only and looks at no file.
RestoreFileState restoreFileState(const QString& fileName)
{
    // Exactly what restoreFilePath() makes: its base keeps only [\w.-] (ASCII), case and all.
    static const QRegularExpression form(
        QStringLiteral("^[\\w.-]+_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(?:_\\d+)*(\\.sql|\\.sql\\."
                       "parcial|\\.nao-gravado\\.sql)$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return RestoreFileState::None;
    // The not-committed ending also ends in ".sql", so it is tested explicitly, and Final is what
    // remains.
    const QStringView ending = match.capturedView(1);
    return ending == kNotCommittedSuffix  ? RestoreFileState::NotCommitted
        : ending.endsWith(kPartialSuffix) ? RestoreFileState::Provisional
                                          : RestoreFileState::Final;
}

int removeExpiredRestoreFiles(const QString& folder, int days, const QDateTime& now)
{
    // Days outside the range remove nothing, which also keeps addDays away from extreme values.
    if (days <= 0 || days > kMaxRestoreRetentionDays)
        return 0;
    const QDateTime limit = now.addDays(-days);
    int removed = 0;
    for (const auto& [path, state] : restoreNamesIn(folder)) {
        const FileStatus status = fileStatus(path);
        // The age test is strict: with now on day 10 and days = 7, a file modified exactly at the
        // limit is kept.
        if (!ownPlainFile(status) || !(status.modified < limit))
            continue;
        if (state == RestoreFileState::Provisional && fileLockedByOther(path))
            continue;
        // The header is read last because it is the only test that opens the file.
        if (readOwnRestoreHeader(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

QStringList settleProvisionalFiles(const QString& folder, TIBDatabase& db)
{
    QStringList done;
    std::optional<RestoreIdentity> current;
    for (const auto& [path, state] : restoreNamesIn(folder)) {
        if (state != RestoreFileState::Provisional)
            continue;
        // The identity is read lazily, only when a provisional file is present, and is then reused
        // for every file.
        if (!current)
            current = restoreIdentity(db, {});
        const QString line = settleOne(path, *current, db);
        if (!line.isEmpty())
            done.append(line);
    }
    return done;
}

QList<RestoreFileEntry> restoreFiles(const QString& folder)
{
    QList<RestoreFileEntry> entries;
    for (const auto& [path, state] : restoreNamesIn(folder)) {
        const FileStatus status = fileStatus(path);
        // Only regular files are listed; unlike removal, the listing needs neither ownership nor a
        // single link.
        if (status.kind == FileStatus::Kind::Regular)
            entries.append({path, readRestoreIdentity(path), status.modified, state});
    }
    // A stable sort keeps the name order for files with the same modification time.
    std::stable_sort(entries.begin(), entries.end(),
        [](const RestoreFileEntry& a, const RestoreFileEntry& b) { return a.written < b.written; });
    return entries;
}

QString describeRestoreFile(const RestoreFileEntry& entry)
{
    const QString store = entry.identity.destination.isEmpty() ? QStringLiteral("(loja desconhecida)")
                                                               : escapedText(entry.identity.destination);
    // A count of -1 (no row-count line, or a non-number in it) is shown as "?".
    const QString rows
        = entry.identity.rows >= 0 ? QString::number(entry.identity.rows) : QStringLiteral("?");
    const QString state = entry.state == RestoreFileState::Provisional ? QStringLiteral("  (provisório)")
        : entry.state == RestoreFileState::NotCommitted ? QStringLiteral("  (correção não gravada)")
                                                        : QString();
    return QStringLiteral("%1  %2  %3 linhas  %4%5")
        .arg(entry.written.toString(QStringLiteral("dd/MM/yyyy HH:mm")), store, rows,
            dbftext::printablePath(QFileInfo(entry.path).absoluteFilePath()), state);
}
