#pragma once

// The restore file of a correction run: every row the run deletes from
// CAB_RECEITAOFTALMOLOGICA, with all of its columns, as a plain SQL script that isql can run
// ("SET NAMES WIN1252;", one INSERT per row, "COMMIT;"), in Windows-1252. It is written under
// a provisional name and takes its final name only once the run has committed, so a file
// under the final name always stands for rows that really were deleted.

#include "correction/PrescriptionTable.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

// The provisional file's suffix; a file that still bears it belongs to a run that did not commit.
inline const QString kPartialSuffix = QStringLiteral(".parcial");

// The folder restore files go to: settings key "restauracao/pasta", by default
// <user's data folder>/Otica/CorrecaoReceitas/restauracao (~/.local/share/... on Linux); empty
// when the settings turn the file off (restauracao/ativa=false).
QString restoreFolder();
// The final path of a run's restore file in folder: the destination file's base name, the date
// and the time ("LOJA_2026-12-17_04-55-12.sql"), with "_2", "_3" ... when that name is taken.
QString restoreFilePath(const QString& folder, const QString& destination, const QDateTime& when);

class RestoreFile {
public:
    // Creates the folder when needed and the provisional file (finalPath + ".parcial") with its
    // first lines. Throws Exception naming the file when it cannot.
    RestoreFile(const QString& finalPath, QList<TableColumn> columns);
    // Removes the provisional file unless it was published.
    ~RestoreFile();
    RestoreFile(const RestoreFile&) = delete;
    RestoreFile& operator=(const RestoreFile&) = delete;

    const QList<TableColumn>& columns() const { return columns_; }
    // One deleted row, its values in the order of columns().
    void write(const QVariantList& row);
    qint64 rowCount() const { return rows_; }

    // Before the commit: ends the script and forces it to the disk. Throws Exception.
    void prepare();
    // After the commit: gives the file its final name, durably. Throws Exception (the file then
    // stays under its provisional name, complete).
    void publish();
    // Drops the file: a committed run that deleted nothing needs none.
    void discard();

    QString finalPath() const { return finalPath_; }
    QString partialPath() const { return finalPath_ + kPartialSuffix; }

private:
    void append(const QString& text);
    [[noreturn]] void fail(const QString& what) const;

    QString finalPath_;
    QList<TableColumn> columns_;
    QString insertHead_;
    QFile file_;
    QString line_;
    QByteArray buffer_;
    static constexpr qsizetype kFlushSize = 1 << 16;
    qint64 rows_ = 0;
    bool published_ = false;
};
