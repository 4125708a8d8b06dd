#pragma once

// The destination database layer: a connection, its default transaction and statement
// objects over the Firebird client library. Nothing above this layer sees client-library
// types; every failure is a DatabaseError carrying the server's own text and codes.

#include "platform/Error.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBTransaction.h"
#include "platform/db/SqlText.h"

#include <QString>
#include <cstddef>
#include <memory>

namespace ib_detail {
class Connection;  // attachment, dialect and the prepared-statement cache (Connection.h)
}

// A connection to a destination database. DatabaseName is a plain file path (embedded mode,
// no server), "host:path" or "host/port:path" (a Firebird server).
// Texts travel in Windows-1252, as the retail system's own programs store them.
class TIBDatabase {
public:
    // Idle prepared statements a connection keeps for reuse, at most.
    static constexpr std::size_t statementCacheCapacity = 256;

    TIBDatabase();
    // Commits an active default transaction (its default action) and detaches; never throws.
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    QString DatabaseName;
    QString UserName;
    QString Password;

    // Attaches. Throws DatabaseError with the server's message; stays closed then.
    void Open();
    // Commits an active default transaction, then detaches. Throws when the commit fails
    // (the transaction is rolled back and the connection closed all the same).
    void Close();
    bool Connected() const;
    // Whether the open connection reaches its database through a server (every statement a
    // round trip) rather than the embedded engine.
    bool throughServer() const { return connection_ && throughServer_; }

    // The connection test: false at once when closed; otherwise asks the server for a piece
    // of database information, and when that fails closes the connection and returns false.
    bool TestConnected();

    TIBTransaction* DefaultTransaction() const { return defaultTransaction_.get(); }
    // SQL dialect read from the database at Open.
    int SQLDialect() const;

    // Creates a new, empty database file (without synchronous writes: it is a scratch, demo
    // or test database) and leaves this connection attached to it.
    // defaultCharset: "NONE", "WIN1252", "UTF8" ...
    void CreateDatabase(const QString& defaultCharset = QStringLiteral("NONE"), int pageSize = 8192);

    // Reusing a prepared statement when the same text runs again (on by default; turned off
    // only for comparisons).
    static bool statementReuseEnabled();
    static void setStatementReuseEnabled(bool enabled);
    // How many statements this process has prepared so far (all connections).
    static quint64 prepareCount();
    // Prepared statements waiting in this connection's cache (0 when closed); statements held
    // by query objects are not counted.
    std::size_t cachedStatementCount() const;

    // The layer's own way to the attachment for transactions and queries; the type is known
    // only inside platform/db. Throws DatabaseError when closed.
    ib_detail::Connection& connection() const;

private:
    void attach(bool create, const QString& defaultCharset, int pageSize);
    // Rolls back what is left of the default transaction and detaches, asking nothing more.
    void dropConnection() noexcept;

    std::unique_ptr<ib_detail::Connection> connection_;
    std::unique_ptr<TIBTransaction> defaultTransaction_;
    bool throughServer_ = false;
};

// A destination name as the operator reads it back from anywhere: a file's absolute path, or a
// server's name unchanged (its path is the server's own).
QString absoluteDatabaseName(const QString& name);
