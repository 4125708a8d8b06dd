#pragma once

#include <QByteArray>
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

// Raised by the destination database layer.
class DatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Raised by the source table reader (dBase files).
class SourceError : public Exception {
public:
    using Exception::Exception;
};

// The message of any error that reaches a handler: ours, or the run-time's.
QString errorMessage(const std::exception& error);
