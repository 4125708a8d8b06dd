#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>

// The one exception type the system raises. Its message is what the operator is shown;
// errors of the destination server carry the server's own text.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A run stopped because its operator asked (requestCancellation, Signals.h): nothing went wrong
// and nothing changed, so the front end reports it as information, not as a failure.
class StopRequested : public Exception {
public:
    using Exception::Exception;
};

// Raised by the destination database layer. Errors of the server keep its codes beside its
// text, so that callers tell kinds of failure apart without reading the (English) wording;
// errors of the layer itself carry 0 for both.
class DatabaseError : public Exception {
public:
    explicit DatabaseError(QString message, qint64 gdsCode = 0, int sqlCode = 0, QList<qint64> gdsCodes = {});

    // The first error code of the server's status (e.g. 335544665, unique key violation).
    qint64 gdsCode() const noexcept { return gdsCode_; }
    // The SQLCODE the server's status amounts to (e.g. -803), 0 when none.
    int sqlCode() const noexcept { return sqlCode_; }
    // Every error code of the status, outermost first (a conflict reports the lock wait's end
    // first and the update conflict after it).
    const QList<qint64>& gdsCodes() const noexcept { return gdsCodes_; }
    bool hasGdsCode(qint64 code) const noexcept { return gdsCodes_.contains(code); }

private:
    qint64 gdsCode_;
    int sqlCode_;
    QList<qint64> gdsCodes_;
};

// A text holds a character the destination's character set (Windows-1252) cannot store. No row
// stored there can equal such a text, so a comparison with it matches nothing; a write of it
// fails.
class UnstorableTextError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// What went wrong with the source tables, for callers that branch on it (exit statuses,
// tests) instead of reading the Portuguese text.
enum class SourceErrorKind {
    MissingFolder,  // the source folder does not exist or is not a folder
    MissingTable,  // a table (or a field the statement names) is not there
    DamagedTable,  // the file is there but its header or records do not hold together
    UnsupportedFormat,  // a file kind or statement the reader does not handle
    ReadError,  // the system refused to open or read a file
    ChangedTable,  // a file was written, cut, replaced or removed after its reading began
};

// Raised by the source table reader (dBase files).
class SourceError : public Exception {
public:
    explicit SourceError(QString message, SourceErrorKind kind = SourceErrorKind::ReadError)
        : Exception(std::move(message)), kind_(kind)
    {
    }
    SourceErrorKind kind() const noexcept { return kind_; }

private:
    SourceErrorKind kind_;
};

// The message of any error that reaches a handler: ours, or the run-time's.
QString errorMessage(const std::exception& error);
