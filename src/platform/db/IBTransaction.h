#pragma once

#include <QList>

class TIBDatabase;

namespace Firebird {
class ITransaction;
}

namespace ib_detail {
// What a transaction asks of the statement objects working in it: to close their cursors before
// it ends, and to let go of it when it is destroyed first.
class TransactionUser {
public:
    virtual void closeCursor() noexcept = 0;
    virtual void transactionDestroyed() noexcept = 0;

protected:
    ~TransactionUser() = default;
};
}  // namespace ib_detail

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

    // For the layer's statement objects (the client type is opaque above the layer).
    Firebird::ITransaction* handle() const { return handle_; }
    // The engine ended the transaction itself (a statement did) and released the handle.
    void endedByEngine() { handle_ = nullptr; }
    void addUser(ib_detail::TransactionUser* user);
    void removeUser(ib_detail::TransactionUser* user);

private:
    void closeCursors() noexcept;

    TIBDatabase* database_;
    Firebird::ITransaction* handle_ = nullptr;
    QList<ib_detail::TransactionUser*> users_;
};
