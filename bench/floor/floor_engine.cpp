// floor_engine: the run's work done at the least, on Firebird's own interface and plain system
// calls (no layer of ours, no Qt), as a process of its own so that it is measured exactly as
// corrigir-receitas is (start, engine start, attach ... detach, exit).
//   floor_engine delete ORIGEM DESTINO
//       one prepared five-condition DELETE per orphan, one transaction.
//   floor_engine delete-affected|delete-info|delete-returning-key ORIGEM DESTINO
//       the same, learning each delete's rows as the run's statistics need them: getAffectedRecords,
//       the statement's info call for isc_info_sql_records alone, or RETURNING NUMRECEITA (at most
//       one row: NUMRECEITA is the primary key). Prints the rows deleted.
//   floor_engine restore ORIGEM DESTINO FOLDER
//       one prepared DELETE ... RETURNING <every column> per orphan; each returned row written
//       from the message buffer as its INSERT line; COMMIT; line and fsync before the commit,
//       rename and folder fsync after.
//   floor_engine packed|packed-returning ORIGEM DESTINO [FOLDER]
//       an EXECUTE BLOCK that takes the keys of a few hundred orphans packed into one text
//       parameter and walks it (SUBSTRING, CAST); with RETURNING it suspends each deleted row.
//   floor_engine typed|typed-returning ORIGEM DESTINO KEYS [FOLDER]
//       an EXECUTE BLOCK of KEYS deletes, each with its five parameters typed like the columns.
//   floor_engine onepass ORIGEM DESTINO
//       for a table without an index the delete can use: one read of every row's RDB$DB_KEY and
//       five key columns, matched in memory against the orphans (a hash of their keys), then one
//       prepared DELETE ... WHERE RDB$DB_KEY = ? per matching row, in the orphans' order.
//   floor_engine count DESTINO
//       the rows of CAB_RECEITAOFTALMOLOGICA (for checking, not a floor).
// DESTINO: a path (embedded) or host/port:path. User SYSDBA, password from ISC_PASSWORD
// (masterkey when unset). Prints the rows it returned (the returning floors) or 0.

#include "RowScript.h"
#include "SourceKeys.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <firebird/Interface.h>
#include <ibase.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Firebird;
using floor_source::OrphanKey;

namespace {

// This column order is the order of every key throughout: V0 to V4 in the packed block, P0_k to
// P4_k in the typed block, and the five parameters putKey fills.
const char* const kKeyColumns[] = {"NUMRECEITA", "CODCLIENTE", "CODMEDICO", "DATARECEITA", "TRATAMENTO"};
const char* const kTable = "CAB_RECEITAOFTALMOLOGICA";

// Packed key: number (11), client (8), doctor (8), date YYYY-MM-DD (10), treatment length (2),
// treatment (60, blank-filled).
constexpr unsigned kPackedWidth = 11 + 8 + 8 + 10 + 2 + 60;
// The declared size of the packed block's text parameter K.
constexpr unsigned kPackedBytes = 32000;
// Keys per packed execution: 32000 / 99 = 323, filling 31977 of K's 32000 bytes.
constexpr unsigned kPackedKeys = kPackedBytes / kPackedWidth;

// One status wrapper is shared by every call, so any failing call throws FbException through it;
// transaction is the single transaction every statement of a run uses.
struct Session {
    ThrowStatusWrapper& status;
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
};

// Every attach logs in as SYSDBA with the character set WIN1252, so texts travel as the same
// one-byte codes read from the source tables.
IAttachment* attach(ThrowStatusWrapper& status, const char* database)
{
    IMaster* master = fb_get_master_interface();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    const char* password = std::getenv("ISC_PASSWORD");
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_password, password ? password : "masterkey");
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    IAttachment* attachment = master->getDispatcher()->attachDatabase(
        &status, database, dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    return attachment;
}

// The stored columns of the table, in position order.
std::vector<std::string> tableColumns(Session& s)
{
    // Columns that have a computed expression are left out, so the list holds only stored values;
    // each name comes back as a VARCHAR and is read as its two-byte length followed by its bytes.
    IStatement* statement = s.attachment->prepare(&s.status, s.transaction, 0,
        "SELECT CAST(TRIM(RF.RDB$FIELD_NAME) AS VARCHAR(63)) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = 'CAB_RECEITAOFTALMOLOGICA' AND F.RDB$COMPUTED_BLR IS NULL "
        "ORDER BY RF.RDB$FIELD_POSITION",
        3, 0);
    IMessageMetadata* output = statement->getOutputMetadata(&s.status);
    std::vector<unsigned char> row(output->getMessageLength(&s.status));
    const unsigned offset = output->getOffset(&s.status, 0);
    IResultSet* cursor = statement->openCursor(&s.status, s.transaction, nullptr, nullptr, output, 0);
    std::vector<std::string> names;
    while (cursor->fetchNext(&s.status, row.data()) == IStatus::RESULT_OK)
        names.emplace_back(reinterpret_cast<const char*>(row.data() + offset + 2),
            *reinterpret_cast<unsigned short*>(row.data() + offset));
    cursor->close(&s.status);
    output->release();
    statement->free(&s.status);
    return names;
}

// e.g. five "?" give "NUMRECEITA = ? AND CODCLIENTE = ? AND CODMEDICO = ? AND DATARECEITA = ? AND
// TRATAMENTO = ?".
std::string conditions(const char* const values[5])
{
    std::string text;
    for (int c = 0; c < 5; ++c)
        text.append(c ? " AND " : "").append(kKeyColumns[c]).append(" = ").append(values[c]);
    return text;
}

// Keeps the order tableColumns returned, which is the order the formatter and nullCheck rely on
// for output columns.
std::string returningList(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i ? ", " : "").append(floor_script::identifier(names[i]));
    return text;
}

// The block's RETURNS and the INTO of its deletes.
void returningParts(const std::vector<std::string>& names, std::string& returns, std::string& into)
{
    // For columns A and B, returns gets "O0 TYPE OF COLUMN CAB_RECEITAOFTALMOLOGICA.A, O1 TYPE OF
    // COLUMN CAB_RECEITAOFTALMOLOGICA.B" (names through identifier) and into gets ":O0, :O1", so
    // output i is column i.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string out = "O";
        out += std::to_string(i);
        returns.append(i ? ", " : "")
            .append(out)
            .append(" TYPE OF COLUMN ")
            .append(kTable)
            .append(".")
            .append(floor_script::identifier(names[i]));
        into.append(i ? ", :" : ":").append(out);
    }
}

// K carries the packed keys of one batch and C how many there are; with returned, the block also
// declares one output per column and suspends only after a delete that removed a row.
std::string packedBlock(const std::vector<std::string>* returned)
{
    std::string returns, into;
    if (returned)
        returningParts(*returned, returns, into);
    std::string text = "EXECUTE BLOCK (K VARCHAR(" + std::to_string(kPackedBytes)
        + ") CHARACTER SET NONE = ?, C INTEGER = ?)";
    if (returned)
        text.append(" RETURNS (").append(returns).append(")");
    text.append(" AS DECLARE I INTEGER = 0; DECLARE P INTEGER;");
    const char* const variables[] = {"V0", "V1", "V2", "V3", "V4"};
    for (int c = 0; c < 5; ++c)
        text.append(" DECLARE ")
            .append(variables[c])
            .append(" TYPE OF COLUMN ")
            .append(kTable)
            .append(".")
            .append(kKeyColumns[c])
            .append(";");
    const char* const values[] = {":V0", ":V1", ":V2", ":V3", ":V4"};
    // SUBSTRING counts from 1, hence P = I * 99 + 1; offsets 11, 19, 27, 37 and 39 are the ones
    // packKey writes, and the treatment is cut to the length given by its two digits at 37, so the
    // blank fill is never compared.
    text.append(" BEGIN WHILE (I < C) DO BEGIN P = I * ")
        .append(std::to_string(kPackedWidth))
        .append(" + 1;"
                " V0 = CAST(SUBSTRING(K FROM P FOR 11) AS INTEGER);"
                " V1 = SUBSTRING(K FROM P + 11 FOR 8);"
                " V2 = SUBSTRING(K FROM P + 19 FOR 8);"
                " V3 = CAST(SUBSTRING(K FROM P + 27 FOR 10) AS DATE);"
                " V4 = SUBSTRING(K FROM P + 39 FOR CAST(SUBSTRING(K FROM P + 37 FOR 2) AS INTEGER));"
                " DELETE FROM ")
        .append(kTable)
        .append(" WHERE ")
        .append(conditions(values));
    if (returned)
        text.append(" RETURNING ")
            .append(returningList(*returned))
            .append(" INTO ")
            .append(into)
            .append("; IF (ROW_COUNT > 0) THEN SUSPEND");
    text.append("; I = I + 1; END END");
    return text;
}

// Parameters are declared key by key, five per key, so parameter 5 * k + c is column c of key k,
// the slot putKey fills; e.g. keys = 2 declares P0_0 to P4_0, then P0_1 to P4_1, and writes two
// DELETE statements.
std::string typedBlock(int keys, const std::vector<std::string>* returned)
{
    std::string returns, into, declarations, body;
    if (returned)
        returningParts(*returned, returns, into);
    for (int k = 0; k < keys; ++k) {
        std::string names[5];
        const char* values[5];
        for (int c = 0; c < 5; ++c) {
            names[c] = ":P" + std::to_string(c) + "_" + std::to_string(k);
            values[c] = names[c].c_str();
            // append(names[c], 1) drops the leading colon: the declaration names P0_0 while the
            // DELETE uses :P0_0.
            declarations.append(declarations.empty() ? "" : ", ")
                .append(names[c], 1)
                .append(" TYPE OF COLUMN ")
                .append(kTable)
                .append(".")
                .append(kKeyColumns[c])
                .append(" = ?");
        }
        body.append("DELETE FROM ").append(kTable).append(" WHERE ").append(conditions(values));
        if (returned)
            body.append(" RETURNING ")
                .append(returningList(*returned))
                .append(" INTO ")
                .append(into)
                .append("; IF (ROW_COUNT > 0) THEN SUSPEND");
        body.append(";\n");
    }
    std::string text = "EXECUTE BLOCK (" + declarations + ")";
    if (returned)
        text.append(" RETURNS (").append(returns).append(")");
    return text.append(" AS BEGIN\n").append(body).append("END");
}

// Where a statement's five-parameter groups lie in its input message.
struct InputSlots {
    // One entry per input parameter: five for a plain delete, 5 * keys for a typed block, two (K
    // and C) for a packed block.
    std::vector<unsigned> offset, nullOffset;
    InputSlots(ThrowStatusWrapper& status, IMessageMetadata* input)
    {
        for (unsigned i = 0, n = input->getCount(&status); i < n; ++i) {
            offset.push_back(input->getOffset(&status, i));
            nullOffset.push_back(input->getNullOffset(&status, i));
        }
    }
};

// VARCHAR layout in a message: a two-byte length, then the bytes, so at needs room for length + 2
// bytes.
void putVarying(unsigned char* at, const char* text, unsigned length)
{
    *reinterpret_cast<unsigned short*>(at) = static_cast<unsigned short>(length);
    std::memcpy(at + 2, text, length);
}

// One key at slots [5 * slot, 5 * slot + 5), or NULLs for none.
void putKey(IUtil* util, unsigned char* data, const InputSlots& in, unsigned slot, const OrphanKey* key)
{
    // Unused slots of a last, shorter batch are all NULL; a comparison with NULL is never true, so
    // those deletes remove nothing.
    for (unsigned c = 0; c < 5; ++c)
        *reinterpret_cast<short*>(data + in.nullOffset[5 * slot + c]) = key ? 0 : -1;
    if (!key)
        return;
    const unsigned* at = &in.offset[5 * slot];
    *reinterpret_cast<ISC_LONG*>(data + at[0]) = key->number;
    putVarying(data + at[1], key->client, 8);
    putVarying(data + at[2], key->doctor, 8);
    *reinterpret_cast<ISC_DATE*>(data + at[3]) = util->encodeDate(key->year, key->month, key->day);
    putVarying(data + at[4], key->treatment, key->treatmentLength);
}

// Writes exactly kPackedWidth bytes: the number right-aligned in 11 characters (42 becomes nine
// blanks then 42), the fixed fields, the treatment length as two digits (7 becomes 07), and the
// treatment blank-filled to 60.
void packKey(const OrphanKey& key, char* out)
{
    char number[16];
    std::snprintf(number, sizeof number, "%11d", key.number);
    std::memcpy(out, number, 11);
    std::memcpy(out + 11, key.client, 8);
    std::memcpy(out + 19, key.doctor, 8);
    std::memcpy(out + 27, key.date, 10);
    out[37] = char('0' + key.treatmentLength / 10);
    out[38] = char('0' + key.treatmentLength % 10);
    std::memcpy(out + 39, key.treatment, key.treatmentLength);
    std::memset(out + 39 + key.treatmentLength, ' ', 60 - key.treatmentLength);
}

struct Shape {
    enum Kind { Plain, Packed, Typed } kind;
    bool returning;
    // Keys bound per execute: 1 for plain deletes, kPackedKeys for packed blocks, the KEYS
    // argument for typed ones.
    int keysPerExecution;
    // Plain deletes only: how the rows each delete removed are learned (the run's statistics).
    enum Count { NoCount, Affected, Info, ReturningKey } count = NoCount;
};

// The rows a plain delete removed, asked through the statement's info call for the one item.
long long deletedByInfo(ThrowStatusWrapper& status, IStatement* statement)
{
    static const unsigned char items[] = {isc_info_sql_records, isc_info_end};
    unsigned char answer[64];
    statement->getInfo(&status, sizeof items, items, sizeof answer, answer);
    // isc_info_sql_records, length (2), then items of: code, length (2), count (length bytes).
    long long deleted = 0;
    // Lengths and counts are little-endian; each item is skipped by its own length, so the other
    // request counts are read and dropped and only the delete count is kept, with at most 8 of its
    // bytes read.
    for (unsigned at = 3; at < sizeof answer && answer[at] != isc_info_end;) {
        const unsigned code = answer[at];
        const unsigned length = unsigned(answer[at + 1]) | unsigned(answer[at + 2]) << 8;
        unsigned long long value = 0;
        for (unsigned b = 0; b < length && b < 8; ++b)
            value |= static_cast<unsigned long long>(answer[at + 3 + b]) << (8 * b);
        if (code == isc_info_req_delete_count)
            deleted = static_cast<long long>(value);
        at += 3 + length;
    }
    return deleted;
}

// Executes the statement over every key; returning rows go to script. Returns the rows returned.
long long deleteAll(Session& s, IStatement* statement, const Shape& shape, const std::vector<OrphanKey>& keys,
    floor_script::ScriptFile* script, const floor_script::RowFormatter* formatter, unsigned nullCheck)
{
    IUtil* util = fb_get_master_interface()->getUtilInterface();
    IMessageMetadata* input = statement->getInputMetadata(&s.status);
    IMessageMetadata* output = statement->getOutputMetadata(&s.status);
    std::vector<unsigned char> buffer(input->getMessageLength(&s.status), 0);
    std::vector<unsigned char> row(output->getMessageLength(&s.status), 0);
    const InputSlots in(s.status, input);
    unsigned char* data = buffer.data();
    // The null flag checked after a singleton execute: output column 0 (NUMRECEITA) for
    // ReturningKey, the nullCheck column for restore; unused by the other shapes.
    const unsigned nullAt = shape.returning || shape.count == Shape::ReturningKey
        ? output->getNullOffset(&s.status, shape.returning ? nullCheck : 0)
        : 0;
    long long returned = 0;
    // Keys are taken step at a time and the last batch may be shorter; e.g. 1000 keys packed give
    // batches of 323, 323, 323 and 31.
    const std::size_t step = std::size_t(shape.keysPerExecution);
    for (std::size_t first = 0; first < keys.size(); first += step) {
        const std::size_t count = std::min(step, keys.size() - first);
        if (shape.kind == Shape::Packed) {
            *reinterpret_cast<unsigned short*>(data + in.offset[0])
                = static_cast<unsigned short>(count * kPackedWidth);
            for (std::size_t k = 0; k < count; ++k)
                packKey(keys[first + k], reinterpret_cast<char*>(data + in.offset[0] + 2 + k * kPackedWidth));
            *reinterpret_cast<short*>(data + in.nullOffset[0]) = 0;
            *reinterpret_cast<ISC_LONG*>(data + in.offset[1]) = ISC_LONG(count);
            *reinterpret_cast<short*>(data + in.nullOffset[1]) = 0;
        } else {
            // Every slot is rewritten each batch, so keys of an earlier batch never linger in the
            // buffer.
            for (std::size_t k = 0; k < step; ++k)
                putKey(util, data, in, unsigned(k), k < count ? &keys[first + k] : nullptr);
        }
        // Tested first because ReturningKey shapes are not returning yet still need an output
        // buffer; a NULL NUMRECEITA counts as no row.
        if (shape.count == Shape::ReturningKey) {
            statement->execute(&s.status, s.transaction, input, data, output, row.data());
            returned += *reinterpret_cast<short*>(row.data() + nullAt) ? 0 : 1;
        } else if (!shape.returning) {
            statement->execute(&s.status, s.transaction, input, data, nullptr, nullptr);
            if (shape.count == Shape::Affected)
                returned += static_cast<long long>(statement->getAffectedRecords(&s.status));
            else if (shape.count == Shape::Info)
                returned += deletedByInfo(s.status, statement);
        } else if (shape.kind == Shape::Plain) {
            statement->execute(&s.status, s.transaction, input, data, output, row.data());
            if (!*reinterpret_cast<short*>(row.data() + nullAt)) {  // NULL key: no row
                formatter->append(row.data(), script->buffer());
                script->flushIfFull();
                ++returned;
            }
        } else {
            // A block with SUSPEND can yield many rows per execute, so its rows are read through a
            // cursor until it is exhausted.
            IResultSet* cursor = statement->openCursor(&s.status, s.transaction, input, data, output, 0);
            while (cursor->fetchNext(&s.status, row.data()) == IStatus::RESULT_OK) {
                formatter->append(row.data(), script->buffer());
                script->flushIfFull();
                ++returned;
            }
            cursor->close(&s.status);
        }
    }
    input->release();
    output->release();
    return returned;
}

// main never sets ReturningKey on a returning shape, so at most one RETURNING clause is added.
std::string statementText(const Shape& shape, const std::vector<std::string>* returned)
{
    if (shape.kind == Shape::Packed)
        return packedBlock(returned);
    if (shape.kind == Shape::Typed)
        return typedBlock(shape.keysPerExecution, returned);
    const char* const values[] = {"?", "?", "?", "?", "?"};
    std::string text = std::string("DELETE FROM ") + kTable + " WHERE " + conditions(values);
    if (shape.count == Shape::ReturningKey)
        text.append(" RETURNING NUMRECEITA");
    if (returned)
        text.append(" RETURNING ").append(returningList(*returned));
    return text;
}

long long runFloor(ThrowStatusWrapper& status, const Shape& shape, const std::string& origem,
    const char* destino, const std::string& folder)
{
    // The orphans are read before the attach, so a source error throws before the database is
    // touched.
    const std::vector<OrphanKey> keys = floor_source::readOrphans(origem);
    Session s {status};
    s.attachment = attach(status, destino);
    s.transaction = s.attachment->startTransaction(&status, 0, nullptr);
    std::vector<std::string> names;
    std::unique_ptr<floor_script::ScriptFile> script;
    if (shape.returning) {
        names = tableColumns(s);
        // The script is named piso_<pid>_<seconds>.sql inside folder.
        script = std::make_unique<floor_script::ScriptFile>(
            folder, "piso_" + std::to_string(getpid()) + "_" + std::to_string(std::time(nullptr)) + ".sql");
    }
    IStatement* statement = s.attachment->prepare(
        &status, s.transaction, 0, statementText(shape, shape.returning ? &names : nullptr).c_str(), 3, 0);
    std::unique_ptr<floor_script::RowFormatter> formatter;
    unsigned nullCheck = 0;
    if (shape.returning) {
        IMessageMetadata* output = statement->getOutputMetadata(&status);
        formatter = std::make_unique<floor_script::RowFormatter>(status, output, 0, names);
        output->release();
        // nullCheck is NUMRECEITA's position in names, which is also its output column because the
        // RETURNING list follows names; it stays 0 when no column has that name.
        for (unsigned i = 0; i < names.size(); ++i)
            if (names[i] == "NUMRECEITA")
                nullCheck = i;  // a compared column: never NULL in a deleted row
    }
    const long long returned = deleteAll(s, statement, shape, keys, script.get(), formatter.get(), nullCheck);
    statement->free(&status);
    // The script is prepared before the commit and published only after the detach, so the deletes
    // are committed only once script->prepare has returned.
    if (script)
        script->prepare();
    s.transaction->commit(&status);
    s.attachment->detach(&status);
    if (script)
        script->publish();
    return returned;
}

// FNV-1a over the compared values, texts without their trailing blanks (the engine compares
// them padded).
struct KeyHash {
    // addText hashes the trimmed size before the bytes, so "AB" and "AB  " hash alike and the
    // split between fields is part of the hash.
    std::uint64_t value = 0xcbf29ce484222325ULL;
    void add(const void* bytes, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 0x100000001b3ULL;
    }
    void addText(const char* text, std::size_t size)
    {
        while (size > 0 && text[size - 1] == ' ')
            --size;
        add(&size, sizeof size);
        add(text, size);
    }
};

std::size_t trimmedSize(const char* text, std::size_t size)
{
    while (size > 0 && text[size - 1] == ' ')
        --size;
    return size;
}

// Equal up to trailing blanks, as the engine compares padded texts: "AB" equals "AB  ".
bool sameText(const char* a, std::size_t aSize, const char* b, std::size_t bSize)
{
    aSize = trimmedSize(a, aSize), bSize = trimmedSize(b, bSize);
    return aSize == bSize && std::memcmp(a, b, aSize) == 0;
}

long long runOnePass(ThrowStatusWrapper& status, const std::string& origem, const char* destino)
{
    const std::vector<OrphanKey> keys = floor_source::readOrphans(origem);
    IUtil* util = fb_get_master_interface()->getUtilInterface();
    std::vector<ISC_DATE> days(keys.size());
    // The orphans of each hash, the first in the run's order first.
    std::unordered_map<std::uint64_t, std::int32_t> first;
    std::vector<std::int32_t> next(keys.size(), -1);
    // Walking backwards makes each orphan whose hash was already seen the new head, so every chain
    // lists orphans in ascending order; e.g. orphans 2 and 5 sharing a hash give first = 2,
    // next[2] = 5 and next[5] = -1.
    for (std::size_t i = keys.size(); i-- > 0;) {
        const OrphanKey& k = keys[i];
        // The date in the engine's own encoding, so it compares directly with the scanned
        // DATARECEITA.
        days[i] = util->encodeDate(k.year, k.month, k.day);
        KeyHash h;
        h.add(&k.number, sizeof k.number);
        h.add(&days[i], sizeof days[i]);
        h.addText(k.client, 8);
        h.addText(k.doctor, 8);
        h.addText(k.treatment, k.treatmentLength);
        auto [at, added] = first.try_emplace(h.value, std::int32_t(i));
        if (!added) {
            next[i] = at->second;
            at->second = std::int32_t(i);
        }
    }
    IAttachment* attachment = attach(status, destino);
    ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
    // Output column 0 is the DB key and columns 1 to 5 the key columns in kKeyColumns order, the
    // indexes used by at, nullAt, isNull and text.
    IStatement* scan = attachment->prepare(&status, transaction, 0,
        "SELECT RDB$DB_KEY, NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO "
        "FROM CAB_RECEITAOFTALMOLOGICA",
        3, 0);
    IMessageMetadata* output = scan->getOutputMetadata(&status);
    std::vector<unsigned char> row(output->getMessageLength(&status));
    unsigned at[6], nullAt[6];
    for (unsigned c = 0; c < 6; ++c)
        at[c] = output->getOffset(&status, c), nullAt[c] = output->getNullOffset(&status, c);
    const auto isNull
        = [&](unsigned c) { return *reinterpret_cast<const short*>(row.data() + nullAt[c]) != 0; };
    const auto text = [&](unsigned c) {
        return std::pair {reinterpret_cast<const char*>(row.data() + at[c] + 2),
            std::size_t(*reinterpret_cast<const unsigned short*>(row.data() + at[c]))};
    };
    // (orphan, row key) of every match; a row goes to the first orphan that matches it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> matches;
    IResultSet* cursor = scan->openCursor(&status, transaction, nullptr, nullptr, output, 0);
    while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
        // A row with any NULL key column cannot equal an orphan, since no orphan field is NULL.
        if (isNull(1) || isNull(2) || isNull(3) || isNull(4) || isNull(5))
            continue;
        const ISC_LONG number = *reinterpret_cast<const ISC_LONG*>(row.data() + at[1]);
        const ISC_DATE day = *reinterpret_cast<const ISC_DATE*>(row.data() + at[4]);
        const auto [client, clientSize] = text(2);
        const auto [doctor, doctorSize] = text(3);
        const auto [treatment, treatmentSize] = text(5);
        KeyHash h;
        h.add(&number, sizeof number);
        h.add(&day, sizeof day);
        h.addText(client, clientSize);
        h.addText(doctor, doctorSize);
        h.addText(treatment, treatmentSize);
        // Distinct keys can share a hash, so each orphan of the chain is still compared field by
        // field.
        const auto found = first.find(h.value);
        if (found == first.end())
            continue;
        for (std::int32_t i = found->second; i >= 0; i = next[std::size_t(i)]) {
            const OrphanKey& k = keys[std::size_t(i)];
            if (k.number == number && days[std::size_t(i)] == day && sameText(k.client, 8, client, clientSize)
                && sameText(k.doctor, 8, doctor, doctorSize)
                && sameText(k.treatment, k.treatmentLength, treatment, treatmentSize)) {
                std::uint64_t rowKey;
                // The DB key is kept as its eight raw bytes and sent back unchanged as the
                // delete's parameter.
                std::memcpy(&rowKey, row.data() + at[0], sizeof rowKey);
                matches.push_back({std::uint32_t(i), rowKey});
                // Only the lowest matching orphan takes the row; an identical orphan later in the
                // chain gets nothing from it.
                break;
            }
        }
    }
    cursor->close(&status);
    output->release();
    scan->free(&status);
    // Sorting by orphan index makes the deletes follow the orphans' order, and stable_sort keeps
    // the scan order among rows of one orphan.
    std::stable_sort(
        matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    IStatement* remove = attachment->prepare(
        &status, transaction, 0, "DELETE FROM CAB_RECEITAOFTALMOLOGICA WHERE RDB$DB_KEY = ?", 3, 0);
    IMessageMetadata* input = remove->getInputMetadata(&status);
    std::vector<unsigned char> buffer(input->getMessageLength(&status), 0);
    const unsigned keyAt = input->getOffset(&status, 0);
    *reinterpret_cast<short*>(buffer.data() + input->getNullOffset(&status, 0)) = 0;
    for (const auto& match : matches) {
        std::memcpy(buffer.data() + keyAt, &match.second, sizeof match.second);
        remove->execute(&status, transaction, input, buffer.data(), nullptr, nullptr);
    }
    input->release();
    remove->free(&status);
    transaction->commit(&status);
    attachment->detach(&status);
    // One row targeted per match.
    return static_cast<long long>(matches.size());
}

long long countRows(ThrowStatusWrapper& status, const char* destino)
{
    IAttachment* attachment = attach(status, destino);
    ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
    // The cast to BIGINT lets the value be read as ISC_INT64; COUNT yields one row, which is why
    // the fetch result goes unchecked.
    IStatement* statement = attachment->prepare(
        &status, transaction, 0, "SELECT CAST(COUNT(*) AS BIGINT) FROM CAB_RECEITAOFTALMOLOGICA", 3, 0);
    IMessageMetadata* output = statement->getOutputMetadata(&status);
    std::vector<unsigned char> row(output->getMessageLength(&status));
    const unsigned offset = output->getOffset(&status, 0);
    IResultSet* cursor = statement->openCursor(&status, transaction, nullptr, nullptr, output, 0);
    cursor->fetchNext(&status, row.data());
    const long long count = *reinterpret_cast<ISC_INT64*>(row.data() + offset);
    cursor->close(&status);
    output->release();
    statement->free(&status);
    transaction->commit(&status);
    attachment->detach(&status);
    return count;
}

int usage()
{
    std::fprintf(stderr,
        "usage: floor_engine delete|delete-affected|delete-info|delete-returning-key|packed ORIGEM DESTINO\n"
        "       floor_engine restore|packed-returning ORIGEM DESTINO FOLDER\n"
        "       floor_engine typed KEYS ORIGEM DESTINO | typed-returning KEYS ORIGEM DESTINO FOLDER\n"
        "       floor_engine onepass ORIGEM DESTINO\n"
        "       floor_engine count DESTINO\n");
    // Exit status 2 marks a usage error, 1 a failure.
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string kind = argv[1];
    IStatus* rawStatus = fb_get_master_interface()->getStatus();
    ThrowStatusWrapper status(rawStatus);
    int exitCode = 0;
    try {
        if (kind == "count") {
            std::printf("%lld\n", countRows(status, argv[2]));
        } else if (kind == "onepass") {
            if (argc < 4)
                return usage();
            std::printf("%lld\n", runOnePass(status, argv[2], argv[3]));
        } else {
            // Default: one plain delete per key with no counting; the branches below override it.
            Shape shape {Shape::Plain, false, 1};
            int next = 2;
            if (kind == "restore")
                shape = {Shape::Plain, true, 1};
            else if (kind == "packed" || kind == "packed-returning")
                shape = {Shape::Packed, kind == "packed-returning", int(kPackedKeys)};
            else if (kind == "typed" || kind == "typed-returning")
                shape = {Shape::Typed, kind == "typed-returning", std::atoi(argv[next++])};
            else if (kind == "delete-affected")
                shape.count = Shape::Affected;
            else if (kind == "delete-info")
                shape.count = Shape::Info;
            else if (kind == "delete-returning-key")
                shape.count = Shape::ReturningKey;
            else if (kind != "delete")
                return usage();
            // Needs ORIGEM and DESTINO at next and next + 1, plus FOLDER after them for returning
            // shapes.
            if (argc < next + 2 + (shape.returning ? 1 : 0) || shape.keysPerExecution < 1)
                return usage();
            const std::string folder = shape.returning ? argv[next + 2] : "";
            std::printf("%lld\n", runFloor(status, shape, argv[next], argv[next + 1], folder));
        }
    } catch (const FbException& error) {
        char text[1024];
        // FbException carries the engine's status vector, which is turned into text here.
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, error.getStatus());
        std::fprintf(stderr, "floor_engine %s: %s\n", kind.c_str(), text);
        exitCode = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "floor_engine %s: %s\n", kind.c_str(), error.what());
        exitCode = 1;
    }
    rawStatus->dispose();
    return exitCode;
}
