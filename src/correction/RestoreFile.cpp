/*
 * Names, writes and finishes the restore file. The constructor creates the locked provisional file
 * and puts its header on disk before anything is deleted. Each write() appends one INSERT, its
 * array lines and a chained checksum line to a buffer that is flushed once past kFlushSize. The
 * calls go: constructor, write() per deleted row, prepare() before the commit, then publish() or
 * discard() after it. The destructor removes the provisional file only when neither prepare()
 * succeeded nor publish() or discard() settled it.
 */
#include "correction/RestoreFile.h"

#include "correction/RestoreArrays.h"

#include "platform/Credentials.h"
#include "platform/EngineLockFolder.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/RawRow.h"
#include "platform/db/SqlText.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>

namespace {

// A part of a file name: letters, digits, "_", "." and "-" only, runs of anything else one "_".
QString fileNamePart(QString text, qsizetype longest)
{
    static const QRegularExpression unsafe(QStringLiteral("[^\\w.-]+"));
    // "Loja Centro!" becomes "Loja_Centro_", then "Loja_Centro" once the trailing "_" is chopped.
    // Truncation happens before trimming, so the result may be shorter than longest, and
    // all-unsafe input gives an empty part.
    text.replace(unsafe, QStringLiteral("_"));
    text.truncate(longest);
    while (text.startsWith(u'_') || text.startsWith(u'.'))
        text.remove(0, 1);
    while (text.endsWith(u'_') || text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The database file's name without its extension, and the folder that holds it, as the
// destination names them ("/lojas/centro/LOJA.FB", "servidor:C:\\lojas\\centro\\LOJA.FB"):
// stores often share the file's name and differ by their folder. No folder for a file at a root
// or without one in its name; a server's name ("host/port:") and a drive ("C:") are none.
std::pair<QString, QString> fileAndFolderOf(const QString& destination)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // "servidor:C:\lojas\centro\LOJA.FB" splits into "servidor:C:", "lojas", "centro", "LOJA.FB",
    // giving file "LOJA" and folder "centro". With "servidor:C:\LOJA.FB" the folder "servidor:C:"
    // is cleared by the ':' check, and "LOJA.FB" alone has no folder.
    const QStringList parts = destination.split(separators);
    QString file = parts.last().section(u':', -1);
    if (const qsizetype dot = file.lastIndexOf(u'.'); dot > 0)
        file.truncate(dot);
    QString folder = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    if (folder.contains(u':'))
        folder.clear();
    return {file, folder};
}

}  // namespace

QString restoreFilePath(const QString& folder, const QString& destination, const QDateTime& when)
{
    const auto [file, store] = fileAndFolderOf(destination);
    QString base = fileNamePart(file, 40);
    // An empty base becomes "banco". The folder part is added only when something of it survives
    // fileNamePart.
    if (base.isEmpty())
        base = QStringLiteral("banco");
    if (const QString storeFolder = fileNamePart(store, 24); !storeFolder.isEmpty())
        base += u'_' + storeFolder;
    const QString stem = base + when.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".sql"));
    // Taken also by a dangling symlink, which exists() does not see.
    const auto taken
        = [](const QString& name) { return QFileInfo::exists(name) || QFileInfo(name).isSymLink(); };
    // Both the final name and its provisional twin must be free. If stem.sql is taken the name
    // moves to stem_2.sql, then stem_3.sql, and so on.
    for (int n = 2; taken(path) || taken(path + kPartialSuffix); ++n)
        path = dir.filePath(stem + QStringLiteral("_%1.sql").arg(n));
    return QDir::toNativeSeparators(path);
}

RestoreIdentity restoreIdentity(TIBDatabase& db, const QString& sourceFolder)
{
    const DatabaseIdentity database = databaseIdentity(db);
    RestoreIdentity identity;
    identity.destination = db.DatabaseName;
    identity.server = database.server;
    identity.databaseCreated = database.created;
    identity.databaseFile = database.file;
    identity.sourceFolder = sourceFolder;
    const QString account = currentUserName();
    identity.user
        = account.isEmpty() ? db.UserName : QStringLiteral("%1 (sistema: %2)").arg(db.UserName, account);
    identity.version = QStringLiteral(RECEITAS_VERSION);
    return identity;
}

RestoreFile::RestoreFile(
    const QString& finalPath, QList<TableColumn> columns, const RestoreIdentity& identity)
    : finalPath_(finalPath), columns_(std::move(columns)), hasArrays_(hasArrayColumns(columns_))
{
    QStringList names;
    for (const TableColumn& column : columns_)
        names.append(sqlIdentifier(column.name));
    insertHead_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (")
                      .arg(kPrescriptionTable, names.join(QStringLiteral(", ")));
    // A non-negative result marks a character Windows-1252 cannot hold, the same test append()
    // uses. The bytes are then dropped, so write() routes the head through append(), which reports
    // the character.
    if (SingleByteCodePage::windows1252().encode(insertHead_, insertHeadBytes_) >= 0)
        insertHeadBytes_.clear();
    const QString folder = QFileInfo(finalPath_).absolutePath();
    const QString unfit = preparePrivateFolder(folder);
    if (!unfit.isEmpty())
        throw RestoreFolderError(QStringLiteral("Pasta dos arquivos de restauração %1: %2.")
                                     .arg(dbftext::printablePath(folder), unfit));
    QString reason;
    file_ = createPrivateFile(partialPath(), reason);
    if (!file_.isOpen())
        throw RestoreFolderError(QStringLiteral("Arquivo de restauração %1: %2.")
                                     .arg(dbftext::printablePath(partialPath()), reason));
    // Held until the object goes: a later run settles only provisional files nobody holds.
    file_.tryLock();
    // Flushed once past kFlushSize: room for that and one more row, allocated once.
    buffer_.reserve(2 * kFlushSize);
    append(restoreHeader(identity));
    endStatement();
    // On the disk at once: a folder that cannot take the file is found before anything is deleted.
    try {
        flushBuffer();
    } catch (const Exception& error) {
        // The provisional file is closed and removed, so nothing is left under its name, and the
        // error is rethrown as RestoreFolderError.
        file_.close();
        QFile::remove(partialPath());
        throw RestoreFolderError(error.message());
    }
}

RestoreFile::~RestoreFile()
{
    if (!published_ && !prepared_ && file_.isOpen()) {
        file_.close();
        QFile::remove(partialPath());
    }
}

void RestoreFile::write(const TIBRawRow& row, int first)
{
    if (insertHeadBytes_.isEmpty())
        append(insertHead_);  // throws, naming the character
    const int width = int(columns_.size());
    // Room for the longest line the row can make, made once; a BLOB's only its content tells.
    qsizetype room = insertHeadBytes_.size() + 2 * width + 3;
    for (int i = 0; i < width && room >= 0; ++i) {
        const qsizetype bound = sqlLiteralBound(row.slot(first + i));
        room = bound < 0 ? -1 : room + std::max<qsizetype>(bound, 4);
    }
    // For an unbounded row, appendSqlLiteral grows the buffer value by value. For a bounded row,
    // the buffer grows once by room, values are written through a raw pointer, and the unused tail
    // is cut off after "); ".
    if (room < 0) {
        buffer_ += insertHeadBytes_;
        for (int i = 0; i < width; ++i) {
            if (i)
                buffer_ += ", ";
            appendSqlLiteral(buffer_, row, first + i);
        }
        buffer_ += "); ";
    } else {
        const qsizetype start = buffer_.size();
        buffer_.resize(start + room);
        char* p = buffer_.data() + start;
        std::memcpy(p, insertHeadBytes_.constData(), std::size_t(insertHeadBytes_.size()));
        p += insertHeadBytes_.size();
        for (int i = 0; i < width; ++i) {
            if (i) {
                std::memcpy(p, ", ", 2);
                p += 2;
            }
            p = putSqlLiteral(p, row, first + i);
        }
        std::memcpy(p, "); ", 3);
        buffer_.truncate(p + 3 - buffer_.constData());
    }
    // Array lines come before endStatement, so this statement's checksum covers them too.
    if (hasArrays_)
        appendArrays(row, first);
    endStatement();
    ++rows_;
}

void RestoreFile::appendArrays(const TIBRawRow& row, int first)
{
    QVariantList arrays(columns_.size());
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).kind == ColumnKind::Array)
            arrays[i] = row.array(first + int(i));
    QString lines;
    appendArrayLines(lines, columns_, arrays);
    append(lines);
}

void RestoreFile::append(const QString& text)
{
    // Encoded straight into the buffer.
    const qsizetype start = buffer_.size();
    // One byte per UTF-16 unit is reserved for the single-byte code page. On a bad character the
    // buffer is cut back to start before unstorableText, so no partly encoded text stays.
    buffer_.resize(start + text.size());
    const qsizetype bad = SingleByteCodePage::windows1252().encode(text, buffer_.data() + start);
    if (bad >= 0) {
        buffer_.truncate(start);
        unstorableText(text, bad);
    }
}

void RestoreFile::endStatement()
{
    char digits[kChecksumDigits];
    // Each link comes from the previous link's digits and the bytes added since summed_, so every
    // checksum depends on all statements before it. The header's link starts from an empty chain.
    chainChecksum(QByteArrayView(checksum_, checksumSize_), QByteArrayView(buffer_).sliced(summed_), digits);
    std::memcpy(checksum_, digits, kChecksumDigits);
    checksumSize_ = kChecksumDigits;
    constexpr qsizetype markSize = sizeof kChecksumMark - 1;
    const qsizetype at = buffer_.size();
    buffer_.resize(at + markSize + kChecksumDigits + 1);
    char* p = buffer_.data() + at;
    std::memcpy(p, kChecksumMark, markSize);
    std::memcpy(p + markSize, digits, kChecksumDigits);
    p[markSize + kChecksumDigits] = '\n';
    // summed_ moves past the checksum line, so the next link starts at the next statement's first
    // byte. flushBuffer() resets it to 0 along with the buffer.
    summed_ = buffer_.size();
    if (buffer_.size() >= kFlushSize)
        flushBuffer();
}

void RestoreFile::flushBuffer()
{
    std::error_code error;
    if (!file_.write(buffer_.constData(), std::size_t(buffer_.size()), error))
        fail(systemErrorText(error));
    buffer_.clear();
    summed_ = 0;
}

void RestoreFile::prepare()
{
    // The footer records rows_ and is chained like any statement. prepared_ is set only after the
    // file and its folder are synced, so a throw here still lets the destructor remove the file.
    append(restoreFooter(rows_));
    endStatement();
    flushBuffer();
    std::error_code error;
    if (!file_.sync(error))
        fail(systemErrorText(error));
    if (const QString reason = syncFolder(QFileInfo(finalPath_).absolutePath()); !reason.isEmpty())
        fail(reason);
    prepared_ = true;
}

void RestoreFile::publish()
{
    // An empty reason means the rename succeeded. On failure named_ stays false and the file keeps
    // its provisional name.
    const QString reason = renameWithoutReplacing(partialPath(), finalPath_);
    if (!reason.isEmpty())
        throw Exception(
            QStringLiteral("O arquivo de restauração não pôde receber o nome final %1 (%2); ele "
                           "está completo e guardado em %3.")
                .arg(dbftext::printablePath(finalPath_), reason, dbftext::printablePath(partialPath())));
    // Both flags are set before the folder sync, so hasFinalName() is true even when that sync
    // throws.
    published_ = named_ = true;
    file_.close();
    if (const QString reason = syncFolder(QFileInfo(finalPath_).absolutePath()); !reason.isEmpty())
        throw Exception(
            QStringLiteral("O arquivo de restauração %1 recebeu o nome final, mas a pasta não pôde "
                           "ser gravada no disco (%2).")
                .arg(dbftext::printablePath(finalPath_), reason));
}

void RestoreFile::discard()
{
    file_.close();
    QFile::remove(partialPath());
    published_ = true;  // nothing left to remove
}

void RestoreFile::fail(const QString& what) const
{
    throw Exception(
        QStringLiteral("Arquivo de restauração %1: %2").arg(dbftext::printablePath(partialPath()), what));
}
