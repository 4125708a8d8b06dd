#pragma once

// The restore file of a correction run: every row the run deletes from
// CAB_RECEITAOFTALMOLOGICA, with all of its columns, as a plain SQL script that isql can run
// ("SET NAMES WIN1252;", one INSERT per row, "COMMIT;"), in Windows-1252, behind a header of
// comments that says where it comes from. Every statement ends with a checksum comment
// ("-- c:" and 16 hex digits) chained over all the bytes before it, so a changed byte is found
// at its statement, and the file is complete only when its COMMIT carries one: a file cut
// anywhere lacks it. It is written under a provisional name, locked while its run lives, and
// takes its final name after the commit; a complete provisional file left by a run that died
// in between is settled from the database (RestoreFolder.h).

#include "correction/PrescriptionTable.h"
#include "platform/SystemFiles.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/Error.h"

class TIBDatabase;
class TIBRawRow;
// The provisional file's suffix; a file that still bears it belongs to a run that did not commit.
inline const QString kPartialSuffix = QStringLiteral(".parcial");
// The ending a complete provisional file is given when the database shows its run did not
// commit: kept (its rows may have been restored by hand since), removed only by retention.
inline const QString kNotCommittedSuffix = QStringLiteral(".nao-gravado.sql");

// The final path of a run's restore file in folder: the destination file's base name, the name
// of the folder that holds it, the date and the time ("LOJA_centro_2026-12-17_04-55-12.sql" for
// /lojas/centro/LOJA.FB), with "_2", "_3" ... when that name is taken. Names are made of
// letters, digits, "_", "." and "-" only. Nothing reads the name back (a file tells where it
// comes from in its header), so files named before the folder was part of it are read as any
// other.
QString restoreFilePath(const QString& folder, const QString& destination, const QDateTime& when);

// The restore file cannot be made: its folder or the file itself cannot be written. Nothing has
// been deleted yet; the run may go on without the file if the operator says so.
class RestoreFolderError : public Exception {
public:
    using Exception::Exception;
};

// Where a file comes from, as its header records it.
struct RestoreIdentity {
    QString destination;  // as the operator gave it
    QString server;  // "(local)" for a file opened in embedded mode
    QString databaseCreated;  // MON$DATABASE.MON$CREATION_DATE: tells the database from others
    // The database file as the engine names it through a server (MON$DATABASE_NAME), the
    // canonical path of an embedded one; with the two above, what tells a file copy apart.
    // Empty in files of older versions.
    QString databaseFile;
    QString sourceFolder;
    QString user;
    QString version;
    qint64 rows = -1;  // from the file's end; -1 when it has none
    bool operator==(const RestoreIdentity&) const = default;
};

// The identity of a run on db from sourceFolder (reads MON$DATABASE).
RestoreIdentity restoreIdentity(TIBDatabase& db, const QString& sourceFolder);
// Whether the identity a file's header records (file) proves it was made on the very database
// of current (as restoreIdentity() gives it): the same server, database file and creation time,
// none of them unrecorded.
bool sameDatabase(const RestoreIdentity& file, const RestoreIdentity& current);

// The first line of every restore file.
inline const QString kRestoreFileFirstLine
    = QStringLiteral("-- Linhas removidas de CAB_RECEITAOFTALMOLOGICA pela correção de receitas.");
// The creation time of db's database, as the header writes it.
QString databaseCreationTime(TIBDatabase& db);

// The checksum comment's opening and its digits.
inline constexpr char kChecksumMark[] = "-- c:";
inline constexpr int kChecksumDigits = 16;
// The next link of the checksum chain: the previous digits and the bytes after them.
QByteArray chainedChecksum(const QByteArray& previous, QByteArrayView bytes);

// A value or name from a file as a message shows it: controls and characters Windows-1252
// lacks escaped, never raw.
QString escapedText(QStringView text);

class RestoreFile {
public:
    // Creates the private folder when needed and the provisional file (finalPath + ".parcial",
    // 0600, never through a symlink, never over a file) with its header. Throws Exception
    // naming the folder or file and the reason when it cannot.
    RestoreFile(const QString& finalPath, QList<TableColumn> columns, const RestoreIdentity& identity = {});
    // Removes the provisional file only when the run never got to its commit (prepare()
    // not done): after that it may be the only undo of committed deletes.
    ~RestoreFile();
    RestoreFile(const RestoreFile&) = delete;
    RestoreFile& operator=(const RestoreFile&) = delete;

    const QList<TableColumn>& columns() const { return columns_; }
    // One deleted row as the engine returned it, its values in the order of columns() from
    // the row's value first on.
    void write(const TIBRawRow& row, int first = 0);
    qint64 rowCount() const { return rows_; }

    // Before the commit: ends the script, forces it and its folder to the disk. Throws Exception.
    void prepare();
    bool prepared() const { return prepared_; }
    // After the commit: gives the file its final name, durably, never replacing anything.
    // Throws Exception (the file then stays under its provisional name, complete).
    void publish();
    // Whether publish() gave the file its final name, even when it then failed.
    bool hasFinalName() const { return named_; }
    // Drops the file: a committed run that deleted nothing needs none.
    void discard();

    QString finalPath() const { return finalPath_; }
    QString partialPath() const { return finalPath_ + kPartialSuffix; }

private:
    // The lines of the row's array columns (RestoreArrays.h).
    void appendArrays(const TIBRawRow& row, int first);
    void append(const QString& text);
    // Ends a statement with the checksum of everything since the previous one.
    void endStatement();
    void flushBuffer();
    [[noreturn]] void fail(const QString& what) const;

    QString finalPath_;
    QList<TableColumn> columns_;
    bool hasArrays_ = false;
    QString insertHead_;
    // insertHead_ in Windows-1252; empty when a name has a character outside it.
    QByteArray insertHeadBytes_;
    os::File file_;
    QByteArray buffer_;
    // Bytes of buffer_ already in the checksum chain.
    qsizetype summed_ = 0;
    // The last link's digits; none before the first statement.
    char checksum_[kChecksumDigits] {};
    qsizetype checksumSize_ = 0;
    static constexpr qsizetype kFlushSize = 1 << 16;
    qint64 rows_ = 0;
    bool prepared_ = false;
    bool published_ = false;
    bool named_ = false;
};
