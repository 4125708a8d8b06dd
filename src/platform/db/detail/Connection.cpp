/*
 * Wraps one Firebird attachment and prepares its statements, keeping each returned statement idle
 * for reuse by its source text. checkOut hands out an idle statement of the same text when one
 * exists, and otherwise translates, encodes and prepares a new one with its input and output
 * layouts. checkIn puts a returned statement at the front of a least-recently-used list capped at
 * TIBDatabase::statementCacheCapacity. Every prepared statement is also tracked in live_, so
 * dropStatements can free the handles of statements still checked out before the attachment is
 * detached.
 */
#include "platform/db/detail/Connection.h"

#include "platform/db/IBDatabase.h"

#include <ibase.h>

using namespace Firebird;

namespace ib_detail {

namespace {
    // Counts prepares across every connection of the process, for prepareCount.
    quint64 prepares = 0;

    // A number of the server's answers: little-endian, of the given length.
    qint64 portableInteger(const unsigned char* bytes, int length)
    {
        // Lengths outside 1 to 8 give 0, as no 64-bit value can be read from them.
        if (length <= 0 || length > 8)
            return 0;
        quint64 value = 0;
        for (int i = 0; i < length; ++i)
            value |= quint64(bytes[i]) << (8 * i);
        // Sign-extend from the length's top bit.
        const int unused = 64 - 8 * length;
        // For bytes FE FF at length 2, value is 0xFFFE and unused is 48; shifting left puts bit 15
        // at the top, and the arithmetic right shift gives -2.
        return qint64(value << unused) >> unused;
    }

    int dialectOf(IAttachment* attachment)
    {
        const unsigned char items[] = {isc_info_db_sql_dialect, isc_info_end};
        unsigned char answer[32] = {};
        call([&](ThrowStatusWrapper* status) {
            attachment->getInfo(status, sizeof items, items, sizeof answer, answer);
        });
        // The answer is the item code, a two-byte length, then the value; when it does not start
        // with the asked item, dialect 3 is assumed.
        if (answer[0] != isc_info_db_sql_dialect)
            return 3;
        const short length = short(portableInteger(answer + 1, 2));
        return int(portableInteger(answer + 3, length));
    }
}  // namespace

std::vector<SlotLayout> layoutOf(IMessageMetadata* metadata)
{
    Status status;
    std::vector<SlotLayout> layout(metadata->getCount(&status));
    for (unsigned i = 0; i < layout.size(); ++i) {
        // Clearing the lowest bit drops the type's nullable flag, so nullable and non-nullable
        // columns of one type share a type code.
        layout[i].type = metadata->getType(&status, i) & ~1u;
        layout[i].length = metadata->getLength(&status, i);
        layout[i].scale = metadata->getScale(&status, i);
        layout[i].offset = metadata->getOffset(&status, i);
        layout[i].nullOffset = metadata->getNullOffset(&status, i);
    }
    return layout;
}

Statement::~Statement()
{
    // The handle is freed before the metadata it was described with is released.
    freeHandle();
    for (IMessageMetadata* metadata : {describedInput, input, output})
        if (metadata)
            metadata->release();
}

void Statement::freeHandle() noexcept
{
    // Reported to the connection first, while the handle is still set.
    if (handle && connection)
        connection->statementFreed(this);
    endOrRelease(handle, [](IStatement* statement, ThrowStatusWrapper* status) { statement->free(status); });
}

void giveBack(std::unique_ptr<Statement> statement)
{
    // A null statement or one without a handle is simply destroyed.
    if (statement && statement->handle)
        statement->connection->checkIn(std::move(statement));
}

Connection::Connection(IAttachment* attachment) : attachment_(attachment)
{
    // A throwing constructor runs no destructor, so the attachment is detached here before the
    // error goes on.
    try {
        dialect_ = dialectOf(attachment);
    } catch (...) {
        detach();
        throw;
    }
}

Connection::~Connection() { detach(); }

void Connection::detach() noexcept
{
    // Statements go first, because their handles belong to the attachment.
    dropStatements();
    endOrRelease(
        attachment_, [](IAttachment* attachment, ThrowStatusWrapper* status) { attachment->detach(status); });
}

bool& Connection::statementReuse()
{
    // One switch for the whole process, returned by reference so callers can turn it; while it is
    // off, checkIn drops statements instead of caching them.
    static bool enabled = true;
    return enabled;
}

quint64 Connection::prepareCount() { return prepares; }

std::unique_ptr<Statement> Connection::checkOut(const QString& source, ITransaction* transaction)
{
    if (const auto found = idleBySource_.find(source);
        found != idleBySource_.end() && !found->second.empty()) {
        // The most recently used of that text: its buffers are the warmest.
        const IdleList::iterator entry = found->second.back();
        // The list node, its statement moved out, goes to spareNodes_ so the next checkIn reuses
        // it instead of allocating.
        found->second.pop_back();
        std::unique_ptr<Statement> statement = std::move(*entry);
        spareNodes_.splice(spareNodes_.begin(), idle_, entry);
        return statement;
    }
    // On a miss the text is translated to positional parameters (left as is for a PSQL body) and
    // encoded, which throws for a character outside Windows-1252 before anything is prepared.
    const TranslatedStatement translated = engineStatement(source);
    const QByteArray sql = encodeWin1252(translated.text);
    auto statement = std::make_unique<Statement>();
    statement->connection = this;
    statement->source = source;
    statement->slotNames = translated.slotNames;
    call([&](ThrowStatusWrapper* status) {
        statement->handle = attachment_->prepare(status, transaction, sql.size(), sql.constData(), dialect_,
            IStatement::PREPARE_PREFETCH_METADATA);
        // Recorded as live as soon as it has a handle, so one whose describing throws below is
        // still in live_ until its destructor frees it.
        live_.insert(statement.get());
        ++prepares;
        statement->type = statement->handle->getType(status);
        statement->describedInput = statement->handle->getInputMetadata(status);
        statement->described = layoutOf(statement->describedInput);
        statement->output = statement->handle->getOutputMetadata(status);
        statement->outputLayout = layoutOf(statement->output);
        statement->outputBuffer.resize(statement->output->getMessageLength(status));
        const unsigned columns = statement->output->getCount(status);
        for (unsigned i = 0; i < columns; ++i)
            statement->outputNames.append(decodeWin1252(statement->output->getAlias(status, i)).toUpper());
    });
    return statement;
}

void Connection::checkIn(std::unique_ptr<Statement> statement)
{
    if (!statement || !statement->handle || !statementReuse())
        return;  // the destructor frees the handle
    // The newest goes to the front, so the back of idle_ holds the statement returned longest ago;
    // a kept spare node is spliced in instead of allocating one.
    if (spareNodes_.empty())
        idle_.push_front(std::move(statement));
    else {
        idle_.splice(idle_.begin(), spareNodes_, spareNodes_.begin());
        idle_.front() = std::move(statement);
    }
    // Its per-text list gains an entry at its end, which checkOut takes first.
    idleBySource_[idle_.front()->source].push_back(idle_.begin());
    if (idle_.size() > TIBDatabase::statementCacheCapacity)
        evictLeastRecentlyUsed();
    // checkOut leaves empty per-text lists behind; once there are more than twice the capacity of
    // texts, the empty ones are swept out.
    if (idleBySource_.size() > 2 * TIBDatabase::statementCacheCapacity)
        std::erase_if(idleBySource_, [](const auto& entry) { return entry.second.empty(); });
}

void Connection::evictLeastRecentlyUsed()
{
    // The back of idle_ holds the statement returned longest ago.
    const IdleList::iterator oldest = std::prev(idle_.end());
    const auto sameText = idleBySource_.find((*oldest)->source);
    // Statements of one text enter the cache in the order they leave the list: the oldest is first.
    sameText->second.erase(sameText->second.begin());
    if (sameText->second.empty())
        idleBySource_.erase(sameText);
    idle_.erase(oldest);  // frees the handle
}

void Connection::dropStatements() noexcept
{
    // Clearing the cache destroys the idle statements, each freeing its own handle.
    idleBySource_.clear();
    idle_.clear();
    spareNodes_.clear();
    // The live set is walked through a copy, since each freeHandle calls back into statementFreed
    // on this connection.
    const std::vector<Statement*> held(live_.begin(), live_.end());
    for (Statement* statement : held)
        statement->freeHandle();
    live_.clear();
}

}  // namespace ib_detail
