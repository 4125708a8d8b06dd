#pragma once

// Internal to the database layer: one attachment and what TIBDatabase, TIBTransaction and
// TIBQuery share through it. Nothing outside platform/db includes this.

#include "platform/db/RawRow.h"
#include "platform/db/SqlText.h"
#include "platform/db/detail/FirebirdClient.h"

#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ib_detail {

class Connection;

std::vector<SlotLayout> layoutOf(Firebird::IMessageMetadata* metadata);

// One prepared statement with its message buffers. Owned either by the query running it or by
// its connection's cache of idle statements, never by both.
struct Statement {
    Connection* connection = nullptr;  // valid while handle is set
    Firebird::IStatement* handle = nullptr;
    QString source;  // the query's text, with ":NAME" markers
    unsigned type = 0;
    QStringList slotNames;
    Firebird::IMessageMetadata* describedInput = nullptr;
    std::vector<SlotLayout> described;
    Firebird::IMessageMetadata* input = nullptr;  // described input with texts as VARYING
    std::vector<SlotLayout> inputLayout;
    std::vector<unsigned> textCapacity;  // bytes per slot of `input` (0: not a text)
    std::vector<unsigned char> inputBuffer;
    Firebird::IMessageMetadata* output = nullptr;
    std::vector<SlotLayout> outputLayout;
    std::vector<unsigned char> outputBuffer;
    QStringList outputNames;

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();
    void freeHandle() noexcept;
};

// Hands a statement back to the connection that prepared it, to be reused; one whose
// connection has closed (its handle freed) is destroyed.
void giveBack(std::unique_ptr<Statement> statement);

// An attachment with its dialect and its prepared statements. Idle statements wait in a cache
// bounded to TIBDatabase::statementCacheCapacity, the least recently used going first, so that
// texts which change with every call cannot grow memory and the server's statements without
// limit. A statement a query holds is out of the cache: eviction never frees it under the query.
// Destroying the connection frees every statement handle (those held by queries included, which
// prepare again on their next use) and detaches.
class Connection {
public:
    explicit Connection(Firebird::IAttachment* attachment);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Firebird::IAttachment* attachment() const { return attachment_; }
    int dialect() const { return dialect_; }

    // A prepared statement for the query text: an idle one when there is one, else a new prepare.
    std::unique_ptr<Statement> checkOut(const QString& source, Firebird::ITransaction* transaction);
    // Back to the cache when reuse is on; freed otherwise.
    void checkIn(std::unique_ptr<Statement> statement);
    std::size_t idleStatementCount() const { return idle_.size(); }

    // A statement whose handle has been freed is no longer the connection's to free.
    void statementFreed(Statement* statement) { live_.erase(statement); }

    // Process-wide: statement reuse on or off, and how many prepares there have been.
    static bool& statementReuse();
    static quint64 prepareCount();

private:
    void dropStatements() noexcept;
    void detach() noexcept;
    void evictLeastRecentlyUsed();

    using IdleList = std::list<std::unique_ptr<Statement>>;  // most recently used first
    Firebird::IAttachment* attachment_;
    int dialect_ = 3;
    // Checking out and in again, once per execution, allocates nothing: list nodes wait in
    // spareNodes_ and a text's entry stays (empty) while its statement is out.
    IdleList idle_;
    IdleList spareNodes_;
    std::unordered_map<QString, std::vector<IdleList::iterator>> idleBySource_;  // oldest first
    std::unordered_set<Statement*> live_;  // every statement with a handle, idle or held
};

}  // namespace ib_detail
