#pragma once

// The restore file of a correction run: every row the run deletes from
// CAB_RECEITAOFTALMOLOGICA, with all of its columns, as a plain SQL script that isql can run, in
// the format RestoreScript.h sets out. It is written under a provisional name, locked while its
// run lives, and takes its final name after the commit; a complete provisional file left by a
// run that died in between is settled from the database (RestoreFolder.h).

#include "correction/PrescriptionTable.h"
#include "correction/RestoreScript.h"
#include "platform/Error.h"
#include "platform/SystemFiles.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TIBDatabase;
class TIBRawRow;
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

// The identity of a run on db from sourceFolder, as its header records it (asks the catalogue,
// databaseIdentity()).
RestoreIdentity restoreIdentity(TIBDatabase& db, const QString& sourceFolder);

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
