#pragma once

// The restore script's format, written and read in this one place: the header that says where a
// file comes from, the statements and their checksum comments, the array lines, the footer, the
// escaping of values shown from a file, and the reader that accepts only that shape. The writer
// (RestoreFile.h) and the replay (RestoreReplay.h) go through it.
//
//   -- Linhas removidas de CAB_RECEITAOFTALMOLOGICA pela correção de receitas.
//   -- Para devolvê-las: corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB
//   -- destino: ...                      (one line per header field, restoreHeaderFields())
//   SET NAMES WIN1252; -- c:0123456789abcdef
//   INSERT INTO CAB_RECEITAOFTALMOLOGICA (...) VALUES (...); -- c:...
//   -- linhas: 2
//   COMMIT; -- c:...
//
// Each checksum is chained over all the bytes before it, so a changed byte is found at its
// statement, and a file cut anywhere lacks the COMMIT's.

#include "platform/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>
#include <vector>

// The provisional file's suffix; a file that still bears it belongs to a run that did not commit.
inline const QString kPartialSuffix = QStringLiteral(".parcial");
// The ending a complete provisional file is given when the database shows its run did not
// commit: kept (its rows may have been restored by hand since), removed only by retention.
inline const QString kNotCommittedSuffix = QStringLiteral(".nao-gravado.sql");

// Where a file comes from, as its header records it (values escaped, escapedText()).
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

// The first line of every restore file.
inline const QString kRestoreFileFirstLine
    = QStringLiteral("-- Linhas removidas de CAB_RECEITAOFTALMOLOGICA pela correção de receitas.");
// The second: how the file is replayed. Only its opening tells a file of this program.
inline constexpr QStringView kUndoLineOpening = u"-- Para devolvê-las: ";
inline constexpr QStringView kUndoCommand = u"corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB";

// One "-- key: value" line of the header. A new field is a member of RestoreIdentity, a row of
// restoreHeaderFields() and the line that fills it (restoreIdentity()); the writer and the
// readers follow the table.
struct RestoreHeaderField {
    QStringView opening;  // "-- destino: "
    QString RestoreIdentity::*value;
    // Written by every version: a header that lacks it is not one this program wrote. A field
    // added later is false, so that older files still read as the program's own.
    bool everyVersion;
};
// In the order the header writes them.
std::span<const RestoreHeaderField> restoreHeaderFields();

// The statements around the rows, as written before their checksum comments.
inline constexpr char kSetNamesStatement[] = "SET NAMES WIN1252; ";
inline constexpr char kCommitStatement[] = "COMMIT; ";
// The footer's line before the COMMIT: how many rows the file holds.
inline constexpr QStringView kRowCountOpening = u"-- linhas: ";
// The checksum comment's opening and its digits; the comment ends its line.
inline constexpr char kChecksumMark[] = "-- c:";
inline constexpr int kChecksumDigits = 16;
// What opens an array's line (RestoreArrays.h).
inline constexpr char kArrayMark[] = "-- array ";

// The header, from its first line to the first statement (its checksum comment not included).
QString restoreHeader(const RestoreIdentity& identity);
// The end of the script: the row count and the COMMIT (its checksum comment not included).
QString restoreFooter(qint64 rows);

// The next link of the checksum chain: the previous digits (none at the start) and the bytes
// after them, as kChecksumDigits lower-case hex digits written at digits.
void chainChecksum(QByteArrayView previous, QByteArrayView bytes, char* digits);
QByteArray chainedChecksum(const QByteArray& previous, QByteArrayView bytes);
// Whether line, the last of a file, is the COMMIT with its checksum: the file was closed.
bool isClosingLine(QByteArrayView line);

// A value or name from a file as the header records it and a message shows it: controls,
// backslashes and characters Windows-1252 lacks escaped, never raw.
QString escapedText(QStringView text);

// A refusal of the file at one of its lines: nothing was restored.
Exception restoreFileLineError(const QString& path, int line, const QString& what);

// One value as the file writes it.
struct ScriptValue {
    enum class Form { Null, String, Number, Date, Time, Timestamp, Boolean, Binary, Array };
    Form form = Form::Null;
    // The string's content (quotes undoubled), the number's digits, TRUE/FALSE, a binary
    // value's hex digits (its pieces joined).
    QString text;
    // An array: each dimension's subscripts (none: a NULL array) and its elements row by row.
    QList<QPair<int, int>> bounds {};
    std::vector<ScriptValue> elements {};
    bool operator==(const ScriptValue&) const = default;
};

struct RestoreScript {
    RestoreIdentity identity;
    // Under its provisional name: whether its run committed is for the database to tell.
    bool provisional = false;
    QStringList columns;
    QList<QList<ScriptValue>> rows;
    QList<int> lines;  // the file line of each row's INSERT
};

// No restore file comes near this size; anything larger is refused before it is read.
inline constexpr qint64 kMaxRestoreFileSize = qint64(1) << 30;

// Reads a restore file. Throws Exception (in Portuguese, naming the file and line) for a file
// that is not a regular file (a FIFO, a device, a symlink), is too large, does not match its
// checksums, lacks its final COMMIT or has anything but the run's own shape.
RestoreScript readRestoreScript(const QString& path);
// The same for a file's bytes, path naming it in messages.
RestoreScript parseRestoreScript(const QByteArray& bytes, const QString& path);

// Only the header of a file (empty identity when it has none), for listings.
RestoreIdentity readRestoreIdentity(const QString& path);
// The identity of a regular file whose header this program wrote (its first line, then the
// lines every version writes, in order, up to the first statement); nothing for any other file.
std::optional<RestoreIdentity> readOwnRestoreHeader(const QString& path);

// Whether the identity a file's header records (file) proves it was made on the very database
// of current (as the run would record it, unescaped): the same server, database file and
// creation time, none of them unrecorded.
bool sameDatabase(const RestoreIdentity& file, const RestoreIdentity& current);
