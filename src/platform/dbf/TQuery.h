#pragma once

#include "platform/FileKind.h"
#include "platform/dbf/CodePage.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>

class DbfTable;

// One column of the query's current record. It points into the query's copy of the record, so
// it keeps its value after Next; it must not outlive the query's Close.
class TField {
public:
    const QString& FieldName() const;
    // Texts as the table stores them with the trailing blanks removed, numbers in their plain
    // form ("12" for a stored 12.00); "" for NULL and for the columns of the right-hand table
    // of an orphan.
    QString AsString() const;
    // The first maxLength characters of AsString() (all of it when shorter), written over target,
    // which keeps its room from one call to the next unless it is shared. Decodes no more of a
    // text than it keeps.
    void readString(QString& target, qsizetype maxLength) const;
    // The first width characters of AsString() right-aligned in width characters, as many fill
    // characters in front as they are short of it (a code padded with zeros), written over target
    // as readString writes.
    void readRightAligned(QString& target, qsizetype width, char16_t fill) const;
    // AsString() as a number when it is a plain whole number of at most nine digits, with a '-'
    // in front or not; nullopt for any other value (AsString() then tells what it is).
    std::optional<qint32> asPlainInteger() const;
    // An empty or NULL date reads as day zero of the date scale, 30 December 1899.
    QDate AsDateTime() const;
    bool IsNull() const { return table_ == nullptr; }

private:
    friend class TQuery;
    const QString* name_ = nullptr;  // the query's
    const DbfTable* table_ = nullptr;  // null when the value is NULL
    int index_ = -1;
    const char* record_ = nullptr;
};

// The table files a query read, each as it was before Open opened it. A copy that outlives the
// query, for a caller that acts on the rows and must know, at the end, that they still stand.
class TableFiles {
public:
    // Throws SourceError (ChangedTable) naming the first file that was written (whatever its
    // modification time says), cut, replaced or removed since then.
    void checkUnchanged() const;

private:
    friend class TQuery;
    struct File {
        QString path;
        FileChangeIdentity identity;
    };
    QList<File> files_;
};

// The source query over a folder of dBase tables; DatabaseName is the folder. Open reads the
// tables named by the statement in SQL and then yields its rows in file order.
//
// Two statement shapes are understood (case and spacing are free, a final ";" is allowed):
//   SELECT * FROM <T>
//   SELECT * FROM <L> LEFT [OUTER] JOIN <R> ON <R>.<k> = <L>.<j> WHERE <R>.<k> IS NULL
// (the ON sides in either order). The second yields the rows of L whose column j matches the
// column k of no row of R, with the columns of L followed by those of R (all NULL). It runs as
// a hash anti-join: the keys of R are loaded into a set, then L is read once, and the records
// it yields are kept; memory grows with the keys of R and with the rows yielded.
//
// Open reads and checks every record of both tables before it returns, so a damaged table
// fails there, before the first row is used. The rows are then the copies Open checked and
// chose: the files are closed and not read again, so a table rewritten after Open cannot put
// an unchecked record in their place; one written while Open reads it fails Open (ChangedTable),
// and files() tells one written later. Deleted records are not rows.
//
// How keys compare:
// - two character columns: texts without their trailing blanks ("12" = "12  ", " 12" <> "12"),
//   case-sensitive;
// - two numeric columns (N, F, I, B, Y): by value ("12" = "12.0");
// - a character column with a numeric one: by value, the characters read as a decimal number
//   with blanks around it allowed; characters that are no number match nothing;
// - D, L and T columns with their own type only;
// - blank values (blank characters or numbers, empty dates, NULL) are equal to each other,
//   as a dBase engine sees a blank character field as the empty text: a row of L with a blank
//   key is yielded only when R has no row with a blank key.
// Any other pairing fails Open.
class TQuery {
public:
    TQuery();
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    QString DatabaseName;
    QStringList SQL;
    // The code page of tables without a code page mark; empty: chosen from each table's
    // contents (see DbfReadOptions).
    QByteArray unmarkedCodePage = {};

    // Throws SourceError: unsupported statement, missing folder, table or column, damaged table.
    // A query that fails to open is closed.
    void Open();
    // Opens the statement's tables as Open() does (the folder, each table's file, its header and
    // size) and closes them again, reading no record: throws the SourceError Open() would throw
    // for a missing folder or table, a damaged header or a cut file.
    void checkTables() const;
    void Close();
    bool Active() const;
    // For each table the last Open read, its code page.
    QList<TableCodePage> codePages() const;
    // The files the last Open read; empty when closed.
    TableFiles files() const;

    // The number of rows; known as soon as Open returns. 0 when closed.
    int RecordCount() const;
    // True past the last row, and at once when there are none.
    bool Eof() const;
    void Next();

    // name may be qualified with its table ("FTCLI01.COD_CLI"); an unqualified name that both
    // tables have is the left table's. Throws SourceError when there is no such column or the
    // query is closed.
    TField FieldByName(const QString& name) const;
    // The position of a column, found as FieldByName finds it (and failing as it does), for
    // reading it by Fields from record to record without looking its name up each time.
    int fieldIndex(const QString& name) const;
    // The column at a position fieldIndex gave, in the current record.
    TField Fields(int index) const;
    // Fields(indexes[i]) into fields[i] for each position: the current record found once.
    void Fields(std::span<const int> indexes, std::span<TField> fields) const;
    // The columns in order; a right-table column whose name the left table also has is qualified.
    QStringList fieldNames() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
