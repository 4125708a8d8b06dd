#pragma once

#include "platform/db/IBTransaction.h"

// The safe end of a unit of work: unless commit() ran, the transaction is rolled back when the
// guard goes out of scope, whatever path leaves it. Our flows hold one of these instead of
// relying on a connection's destructor (which, for the toolkit's callers, commits).
class TransactionGuard {
public:
    // Starts the transaction when it is not active. Throws DatabaseError.
    explicit TransactionGuard(TIBTransaction& transaction) : transaction_(transaction)
    {
        if (!transaction_.InTransaction())
            transaction_.StartTransaction();
    }
    // Rolls back quietly when still active and not committed.
    ~TransactionGuard()
    {
        if (ended_ || !transaction_.InTransaction())
            return;
        try {
            transaction_.Rollback();
        } catch (...) {
            // The engine drops an attachment's uncommitted work on its own; nothing more to do.
        }
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // Throws DatabaseError; a failed commit leaves the transaction to the destructor's roll-back.
    void commit()
    {
        transaction_.Commit();
        ended_ = true;
    }
    // Ends the work without keeping it, reporting a failure (the destructor stays quiet).
    void rollback()
    {
        ended_ = true;
        if (transaction_.InTransaction())
            transaction_.Rollback();
    }

private:
    TIBTransaction& transaction_;
    bool ended_ = false;
};
