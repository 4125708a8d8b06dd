/*
 * Drives one engine transaction handle through start, commit and roll-back on the connection of
 * its database, and keeps the statement objects working in it as users. Commit and Rollback first
 * ask every user to close its cursor, while the retaining variants leave cursors open. The
 * destructor rolls back whatever is still active and then tells each user the transaction is gone,
 * so that none keeps a pointer to it.
 */
#include "platform/db/IBTransaction.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/detail/Connection.h"

#include <ibase.h>

using namespace Firebird;
using namespace ib_detail;

TIBTransaction::TIBTransaction(TIBDatabase* database) : database_(database) { }

TIBTransaction::~TIBTransaction()
{
    // The roll-back runs before users are told of the destruction, so their cursors are already
    // closed through closeCursors when transactionDestroyed reaches them.
    if (handle_)
        quietly([&] { Rollback(); });
    // The loop walks a copy: a user that answers by calling removeUser would otherwise change
    // users_ under the loop.
    for (TransactionUser* user : QList(users_))
        user->transactionDestroyed();
}

void TIBTransaction::StartTransaction()
{
    if (handle_)
        throw DatabaseError(QStringLiteral("A transação já está ativa"));
    IAttachment* attachment = database_->connection().attachment();
    // handle_ is set only when startTransaction returns; if any step throws, the object stays
    // inactive. The parameter block asks for a snapshot (concurrency), read-write transaction that
    // waits on locks for lockTimeoutSeconds.
    handle_ = call([&](ThrowStatusWrapper* status) {
        XpbBuilder tpb = newXpbBuilder(IXpbBuilder::TPB, status);
        tpb->insertTag(status, isc_tpb_concurrency);
        tpb->insertTag(status, isc_tpb_write);
        tpb->insertTag(status, isc_tpb_wait);
        tpb->insertInt(status, isc_tpb_lock_timeout, lockTimeoutSeconds);
        return attachment->startTransaction(status, tpb->getBufferLength(status), tpb->getBuffer(status));
    });
}

void TIBTransaction::Commit()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("A transação não está ativa"));
    // Cursors are closed before the commit is sent, because the engine's cursors cannot outlive
    // the transaction.
    closeCursors();
    // A failed commit raises with the transaction still active: the caller can roll back.
    call([&](ThrowStatusWrapper* status) { handle_->commit(status); });
    handle_ = nullptr;  // a successful commit releases the interface
}

void TIBTransaction::Rollback()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("A transação não está ativa"));
    closeCursors();
    try {
        call([&](ThrowStatusWrapper* status) { handle_->rollback(status); });
        handle_ = nullptr;
    } catch (...) {
        // Even a failed roll-back releases the interface and clears handle_, so InTransaction
        // turns false and the destructor will not try again; the error still reaches the caller.
        handle_->release();
        handle_ = nullptr;
        throw;
    }
}

void TIBTransaction::CommitRetaining()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("A transação não está ativa"));
    // No closeCursors here: a retaining commit keeps the transaction and its cursors usable.
    call([&](ThrowStatusWrapper* status) { handle_->commitRetaining(status); });
}

void TIBTransaction::RollbackRetaining()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("A transação não está ativa"));
    call([&](ThrowStatusWrapper* status) { handle_->rollbackRetaining(status); });
}

void TIBTransaction::addUser(TransactionUser* user)
{
    // A user added twice is kept once, so it gets one closeCursor call per commit or roll-back.
    if (!users_.contains(user))
        users_.append(user);
}

void TIBTransaction::removeUser(TransactionUser* user) { users_.removeAll(user); }

void TIBTransaction::closeCursors() noexcept
{
    for (TransactionUser* user : users_)
        user->closeCursor();
}
