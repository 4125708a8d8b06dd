#pragma once

// The restore file of a correction run: every row the run deletes from
// CAB_RECEITAOFTALMOLOGICA, with all of its columns, as a plain SQL script that isql can run
// ("SET NAMES WIN1252;", one INSERT per row, "COMMIT;"), in Windows-1252. It is written under
// a provisional name and takes its final name only once the run has committed, so a file
// under the final name always stands for rows that really were deleted.

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

class TIBDatabase;

inline const QString kPrescriptionTable = QStringLiteral("CAB_RECEITAOFTALMOLOGICA");
// The provisional file's suffix; a file that still bears it belongs to a run that did not commit.
inline const QString kPartialSuffix = QStringLiteral(".parcial");

// How a column's values are written in the script.
enum class ColumnKind {
    Text,  // CHAR, VARCHAR: a string literal, CHAR padding as stored
    Exact,  // SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL: the digits as the engine prints them
    Float,  // FLOAT, DOUBLE PRECISION: 17 significant digits
    Date,  // DATE 'YYYY-MM-DD'
    Time,  // TIME 'HH:MM:SS.ffff'
    Timestamp,  // TIMESTAMP 'YYYY-MM-DD HH:MM:SS.ffff'
    Boolean,  // TRUE, FALSE
};

struct TableColumn {
    QString name;
    ColumnKind kind;
    bool operator==(const TableColumn&) const = default;
};

// The stored columns of CAB_RECEITAOFTALMOLOGICA in position order (computed columns have no
// stored value and are left out). Throws Exception when the table is missing or holds a column
// the script cannot carry (BLOB, array).
QList<TableColumn> prescriptionColumns(TIBDatabase& db);
// The columns that tell one row from another: the table's primary key, or, without one, the
// five columns the run's delete compares.
QStringList prescriptionKeyColumns(TIBDatabase& db);

// A name as the script writes it: bare when it is a plain upper-case name, quoted otherwise.
QString sqlIdentifier(const QString& name);
// The literal of one value: NULL for a null QVariant; texts, and the engine's printed form of
// exact numbers, dates, times and booleans, are QStrings; floats are doubles.
QString sqlLiteral(ColumnKind kind, const QVariant& value);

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
