#pragma once

// The destination database layer: a connection, its default transaction and statement
// objects over the Firebird client library. Nothing above this layer sees client-library
// types; every failure is a DatabaseError carrying the server's own text.

#include "platform/Error.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <memory>

class TIBTransaction;
class TIBQuery;

namespace ib_detail {
struct Connection;   // attachment, dialect and the prepared-statement cache
struct Statement;    // one prepared statement
}

// A connection to a destination database. DatabaseName is a plain file path (embedded mode,
// no server), "host:path" or "host/port:path" (a Firebird server).
// Texts travel in Windows-1252, as the retail system's own programs store them.
class TIBDatabase {
public:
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
    // (the connection is closed all the same).
    void Close();
    bool Connected() const;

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

    // Reusing a prepared statement when the same text runs again (on by default; the
    // environment variable RECEITAS_STATEMENT_REUSE=0 turns it off for comparisons).
    static bool statementReuseEnabled();
    static void setStatementReuseEnabled(bool enabled);
    // How many statements this process has prepared so far (all connections).
    static quint64 prepareCount();

private:
    friend class TIBTransaction;
    friend class TIBQuery;
    void attach(bool create, const QString& defaultCharset, int pageSize);
    ib_detail::Connection& connection() const;

    std::unique_ptr<ib_detail::Connection> connection_;
    std::unique_ptr<TIBTransaction> defaultTransaction_;
};

// A transaction on one connection. Parameters: the server's default isolation (snapshot),
// read-write, waiting on a locked row for at most lockTimeoutSeconds, so that a conflict
// ends as an error instead of freezing the program.
class TIBTransaction {
public:
    static constexpr int lockTimeoutSeconds = 10;

    explicit TIBTransaction(TIBDatabase* database);
    // Rolls back an active transaction quietly.
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    TIBDatabase* DefaultDatabase() const { return database_; }
    bool InTransaction() const { return handle_ != nullptr; }
    // Each throws DatabaseError: start when active or on a closed connection, commit and
    // roll-back when inactive, and whatever the server refuses. A failed commit leaves the
    // transaction active, so that it can still be rolled back; after a failed roll-back it is
    // no longer active in this object.
    void StartTransaction();
    void Commit();
    void Rollback();
    // End the work but keep the transaction (and its open cursors) going.
    void CommitRetaining();
    void RollbackRetaining();

private:
    friend class TIBQuery;
    friend class TIBDatabase;
    void* handle() const { return handle_; }   // the client library's ITransaction
    void forget();                              // the engine has released the handle itself
    void registerQuery(TIBQuery* query);
    void unregisterQuery(TIBQuery* query);
    void closeCursors();
    void releaseQuietly();

    TIBDatabase* database_;
    void* handle_ = nullptr;
    QList<TIBQuery*> queries_;
};

// A value read from a result row.
class TIBField {
public:
    TIBField(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) {}
    const QString& FieldName() const { return name_; }
    bool IsNull() const { return value_.isNull(); }
    // Text of the value: numbers in plain digits with "." decimals, dates as yyyy-MM-dd; "" for NULL.
    QString AsString() const;
    // Throws DatabaseError when the value is not a whole number in range; 0 for NULL.
    qint32 AsInteger() const;
    qint64 AsInt64() const;
    double AsDouble() const;
    // Invalid QDate for NULL.
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    const QVariant& Value() const { return value_; }

private:
    QString name_;
    QVariant value_;
};

// A named parameter (":NAME" in the statement text).
class TIBParam {
public:
    void SetAsInteger(qint64 value) { value_ = QVariant(value); }
    void SetAsString(const QString& value) { value_ = QVariant(value); }
    void SetAsDouble(double value) { value_ = QVariant(value); }
    void SetAsDate(const QDate& value) { value_ = QVariant(value); }
    void SetAsDateTime(const QDateTime& value) { value_ = QVariant(value); }
    void Clear() { value_ = QVariant(); }   // NULL
    const QVariant& Value() const { return value_; }

private:
    QVariant value_;
};

// A statement object. Bound to a connection it takes the connection's default transaction;
// executing or opening while that transaction is inactive starts it, and it then stays open
// until an explicit commit or roll-back.
class TIBQuery {
public:
    TIBQuery();
    explicit TIBQuery(TIBDatabase* database);
    ~TIBQuery();
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    void SetDatabase(TIBDatabase* database);
    TIBDatabase* Database() const { return database_; }
    void SetTransaction(TIBTransaction* transaction);
    TIBTransaction* Transaction() const { return transaction_; }

    // The statement text, as lines. Named parameters are written ":NAME" (case-insensitive).
    // "COMMIT" and "ROLLBACK" (with WORK or RETAIN) act on the query's transaction object.
    QStringList SQL;

    // The parameter of that name; created on first use. Values stay set across executions.
    TIBParam& ParamByName(const QString& name);

    // Runs a statement that returns no rows. Throws DatabaseError.
    void ExecSQL();
    // Opens a cursor on a select and moves to its first row. Throws DatabaseError.
    void Open();
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    // A field of the current row by output name, ignoring case. Throws DatabaseError when
    // there is no such column or no current row.
    TIBField FieldByName(const QString& name) const;
    QStringList FieldNames() const;
    // Rows changed by the last ExecSQL (insert, update, delete).
    int RowsAffected() const { return rowsAffected_; }
    // The statement text as the engine receives it (":NAME" turned into "?").
    QString PreparedText() const;

private:
    friend class TIBTransaction;
    void prepare(const QString& source);
    // Starts the transaction when it is inactive, prepares the text (or takes the statement
    // already prepared for it) and binds the parameters; returns the input buffer.
    unsigned char* readyToRun(const QString& source);
    void releaseStatement();
    void closeCursorQuietly();
    TIBTransaction& activeTransaction();
    bool runTransactionControl(const QString& text);
    // Fills the statement's input message from the parameters; returns its buffer.
    unsigned char* bindParameters();
    void readRow();

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    QList<QPair<QString, TIBParam>> params_;
    std::unique_ptr<ib_detail::Statement> statement_;
    QString preparedSource_;
    void* cursor_ = nullptr;   // IResultSet
    bool eof_ = true;
    QStringList fieldNames_;
    QVariantList row_;
    int rowsAffected_ = 0;
};

// Turns ":NAME" markers into "?", leaving string literals (also q'{...}'), quoted identifiers
// and comments alone. Returns the engine's text and the upper-cased name of each slot in order.
struct TranslatedStatement {
    QString text;
    QStringList slotNames;
};
TranslatedStatement translateNamedParameters(const QString& sql);
// True for PSQL bodies (EXECUTE BLOCK, CREATE/ALTER/RECREATE PROCEDURE|TRIGGER|FUNCTION|PACKAGE),
// where ":name" is a local variable and must not be translated.
bool isPsqlStatement(const QString& sql);

// Writes a text as an SQL string literal, every inner quote doubled.
QString quotedSqlString(const QString& text);

// QString <-> Windows-1252. encode throws DatabaseError naming the first character outside it.
QByteArray encodeWin1252(const QString& text);
QString decodeWin1252(const QByteArray& bytes);
