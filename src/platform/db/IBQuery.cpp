/*
 * Runs SQL text through the Firebird OO API for a query bound to a database and a transaction.
 * source joins the SQL lines, and runTransactionControl hands COMMIT and ROLLBACK texts to the
 * transaction object. readyToRun starts the transaction, prepares or keeps a statement checked out
 * from the connection, and binds the parameters into the statement's input buffer. ExecSQL
 * executes once and reads any single output row; Open opens a cursor and Next fetches rows, each
 * decoded by readColumn into row_, or left in the output buffer when raw rows are on. BLOBs and
 * arrays travel by ID and are read or created through the attachment and the transaction handle.
 */
#include "platform/db/IBQuery.h"

#include "platform/SingleByteCodePage.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/detail/ArraySlices.h"
#include "platform/db/detail/Connection.h"
#include "platform/db/detail/ParamValues.h"

#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <limits>

using namespace Firebird;
using namespace ib_detail;

namespace {

// The ways a statement text can end or retain a transaction; None means the text goes to the
// engine as it is.
enum class TransactionControl { None, Commit, CommitRetaining, Rollback, RollbackRetaining };

TransactionControl transactionControlOf(const QString& text)
{
    // These statements are a few words long; a longer text needs no pattern match, which keeps
    // the check off the cost of every execution.
    if (text.size() > 64)
        return TransactionControl::None;
    // Compiled once. The pattern allows optional WORK and RETAIN [SNAPSHOT], a trailing semicolon
    // and surrounding blanks. For example, "commit work retain;" gives CommitRetaining, while
    // "COMMIT; SELECT 1" fails the anchors and gives None.
    static const QRegularExpression control(
        QStringLiteral("^\\s*(COMMIT|ROLLBACK)(\\s+WORK)?(\\s+RETAIN(\\s+SNAPSHOT)?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = control.match(text);
    if (!match.hasMatch())
        return TransactionControl::None;
    // Group 3 is the whole RETAIN part, empty when the text has none.
    const bool retain = !match.captured(3).isEmpty();
    if (match.captured(1).compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
        return retain ? TransactionControl::CommitRetaining : TransactionControl::Commit;
    return retain ? TransactionControl::RollbackRetaining : TransactionControl::Rollback;
}

// Inserts, updates, deletes, and DML with RETURNING (described as a procedure call).
bool changesRows(unsigned statementType)
{
    return statementType == isc_info_sql_stmt_insert || statementType == isc_info_sql_stmt_update
        || statementType == isc_info_sql_stmt_delete || statementType == isc_info_sql_stmt_exec_procedure;
}

// An info answer's integers are little-endian, of the length written before them.
qint64 infoInteger(const unsigned char* bytes, unsigned length)
{
    // On a little-endian host the 2- and 4-byte cases are plain loads. Elsewhere, and for other
    // lengths, the value is assembled byte by byte.
    if constexpr (std::endian::native == std::endian::little) {
        // The lengths every answer after each delete holds, each read as one load.
        if (length == 2) {
            quint16 value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        if (length == 4) {
            quint32 value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
    }
    quint64 value = 0;
    // At most 8 bytes fit the result. Example: bytes 0x10 0x27 with length 2 give 10000.
    for (unsigned i = 0; i < length && i < 8; ++i)
        value |= quint64(bytes[i]) << (8 * i);
    return qint64(value);
}

// The rows the last execution inserted, updated or deleted: the three counts of the statement's
// info answer for that one item, added up. getAffectedRecords costs about half as much again
// (4,000 instructions a call embedded, against 2,650), paid once per record by a run.
qint64 affectedRows(IStatement* statement, ThrowStatusWrapper* status)
{
    // A one-item request, so the answer should start with that same item.
    static const unsigned char items[] = {isc_info_sql_records, isc_info_end};
    unsigned char answer[64];
    statement->getInfo(status, sizeof items, items, sizeof answer, answer);
    // Any other first byte gives 0 rows rather than an error.
    if (answer[0] != isc_info_sql_records)
        return 0;
    // Then the length of the group, and in it, each count: its item, its length, its value.
    const unsigned end = std::min<unsigned>(sizeof answer, 3 + unsigned(infoInteger(answer + 1, 2)));
    qint64 rows = 0;
    // Each entry needs at least its item byte and a 2-byte length. The loop stops at isc_info_end,
    // or when an entry's value would run past end. Example: at 3, an insert count of length 4
    // holding 5 adds 5 and moves at to 10.
    for (unsigned at = 3; at + 3 <= end && answer[at] != isc_info_end;) {
        const unsigned item = answer[at];
        const auto length = unsigned(infoInteger(answer + at + 1, 2));
        if (at + 3 + length > end)
            break;
        // Other count items, such as reads, are stepped over by their length without being added.
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count
            || item == isc_info_req_delete_count)
            rows += infoInteger(answer + at + 3, length);
        at += 3 + length;
    }
    return rows;
}

// The low bit of an SQL type marks it nullable; clearing it gives the base type, so SQL_VARYING |
// 1 compares as SQL_VARYING.
unsigned baseType(unsigned type) { return type & ~1u; }

bool isTextType(unsigned type) { return baseType(type) == SQL_TEXT || baseType(type) == SQL_VARYING; }

// A BLOB travels apart from its row, in segments of at most 64 KB.
constexpr unsigned kBlobSegment = 32 * 1024;

QByteArray readBlob(IAttachment* attachment, ITransaction* transaction, const ISC_QUAD& id)
{
    return call([&](ThrowStatusWrapper* status) {
        // The ID is copied because openBlob takes it through a non-const pointer.
        ISC_QUAD blobId = id;
        IBlob* blob = attachment->openBlob(status, transaction, &blobId, 0, nullptr);
        QByteArray bytes;
        try {
            char segment[kBlobSegment];
            for (;;) {
                unsigned length = 0;
                // RESULT_SEGMENT means the buffer held only part of a segment. Both it and
                // RESULT_OK append what arrived, and any other result ends the loop.
                const int result = blob->getSegment(status, kBlobSegment, segment, &length);
                if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                    break;
                bytes.append(segment, length);
            }
            blob->close(status);
        } catch (...) {
            // On any exception the blob interface is released instead of being closed, and the
            // error goes on to the caller.
            blob->release();
            throw;
        }
        return bytes;
    });
}

ISC_QUAD writeBlob(IAttachment* attachment, ITransaction* transaction, QByteArrayView bytes)
{
    // Zero-initialised; createBlob fills in the new BLOB's ID, which the caller stores in the
    // parameter's slot.
    ISC_QUAD id {};
    call([&](ThrowStatusWrapper* status) {
        IBlob* blob = attachment->createBlob(status, transaction, &id, 0, nullptr);
        try {
            // Written in chunks of kBlobSegment bytes: 70000 bytes go as 32768, 32768 and 4464.
            // Empty input writes no segment and yields an empty BLOB.
            for (qsizetype at = 0; at < bytes.size(); at += kBlobSegment) {
                const auto length = unsigned(std::min<qsizetype>(kBlobSegment, bytes.size() - at));
                blob->putSegment(status, length, bytes.data() + at);
            }
            blob->close(status);
        } catch (...) {
            blob->release();
            throw;
        }
    });
    return id;
}

// Where a row's BLOBs are read from and a statement's BLOB parameters are created.
struct BlobContext {
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
};

// Decodes one column from the output buffer at its slot's offsets. Scaled integers become doubles,
// and a BLOB's contents are fetched at once.
QVariant readColumn(
    const SlotLayout& slot, const unsigned char* buffer, IUtil* util, const BlobContext& blobs)
{
    // The null indicator is a short at nullOffset; any nonzero value means NULL.
    if (*reinterpret_cast<const short*>(buffer + slot.nullOffset))
        return QVariant();
    const unsigned char* data = buffer + slot.offset;
    const int scale = slot.scale;
    // A NUMERIC or DECIMAL scale is negative: raw 12345 with scale -2 gives 123.45 as a double,
    // while scale 0 keeps the qint64.
    auto scaled = [scale](qint64 raw) -> QVariant {
        if (scale == 0)
            return QVariant(raw);
        return QVariant(double(raw) * std::pow(10.0, scale));
    };
    switch (slot.type) {
    case SQL_TEXT:
        // CHAR is read at its full declared length, trailing padding included.
        return decodeWin1252(QByteArray(reinterpret_cast<const char*>(data), slot.length));
    case SQL_VARYING: {
        // A VARYING value starts with a 2-byte length, followed by that many bytes.
        const auto length = *reinterpret_cast<const unsigned short*>(data);
        return decodeWin1252(QByteArray(reinterpret_cast<const char*>(data + 2), length));
    }
    case SQL_SHORT:
        return scaled(*reinterpret_cast<const qint16*>(data));
    case SQL_LONG:
        return scaled(*reinterpret_cast<const qint32*>(data));
    case SQL_INT64:
        return scaled(*reinterpret_cast<const qint64*>(data));
    case SQL_FLOAT:
        return QVariant(double(*reinterpret_cast<const float*>(data)));
    case SQL_DOUBLE:
        return QVariant(*reinterpret_cast<const double*>(data));
    case SQL_BOOLEAN:
        return QVariant(*data != 0);
    case SQL_TYPE_DATE: {
        unsigned y, m, d;
        util->decodeDate(*reinterpret_cast<const ISC_DATE*>(data), &y, &m, &d);
        return QVariant(QDate(int(y), int(m), int(d)));
    }
    case SQL_TYPE_TIME: {
        unsigned h, mi, s, f;
        util->decodeTime(*reinterpret_cast<const ISC_TIME*>(data), &h, &mi, &s, &f);
        // The engine's time fraction is in tenths of a millisecond, so dividing by 10 gives
        // milliseconds: fraction 12345 becomes 1234 ms.
        return QVariant(QTime(int(h), int(mi), int(s), int(f / 10)));
    }
    case SQL_TIMESTAMP: {
        const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(data);
        unsigned y, m, d, h, mi, s, f;
        util->decodeDate(stamp->timestamp_date, &y, &m, &d);
        util->decodeTime(stamp->timestamp_time, &h, &mi, &s, &f);
        return QVariant(
            QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(f / 10))));
    }
    case SQL_BLOB:
        // Read in full as bytes; TIBField::AsString decodes them as Windows-1252 when text is
        // asked for.
        return QVariant(
            readBlob(blobs.attachment, blobs.transaction, *reinterpret_cast<const ISC_QUAD*>(data)));
    case SQL_ARRAY:
        return QVariant();  // read by TIBQuery::readArrayColumn
    default:
        // An unknown column type fails the whole row instead of being read as NULL.
        throw DatabaseError(
            QStringLiteral("Uma coluna tem um tipo de dado que este programa não lê (%1)").arg(slot.type));
    }
}

// Binding parameters, in phases: every slot named and given a value; an input message whose
// text slots hold the texts; the values written into it.

void requireNamedSlots(const Statement& st)
{
    // Every described input slot needs a name to match against params_; a mismatch in counts
    // throws before anything is bound.
    if (st.slotNames.size() != qsizetype(st.described.size()))
        throw DatabaseError(QStringLiteral("A instrução tem %1 parâmetros, mas %2 têm nome")
                                .arg(st.described.size())
                                .arg(st.slotNames.size()));
}

// values holds one pointer per slot, null where no parameter of that name was set. The first such
// slot is reported by its name.
void requireValues(const Statement& st, const std::vector<const TIBParam*>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i])
            throw DatabaseError(
                QStringLiteral("O parâmetro %1 não tem valor").arg(st.slotNames.at(qsizetype(i))));
}

// The text each parameter sends to a text slot. Values that are not texts are converted once,
// and the room for them is made only when there are such.
class SlotTexts {
public:
    explicit SlotTexts(std::size_t count) : count_(count) { }
    QStringView of(std::size_t slot, const TIBParam& param)
    {
        return param.kind() == TIBParam::Kind::Text ? param.text() : converted(slot, param);
    }

private:
    QStringView converted(std::size_t slot, const TIBParam& param)
    {
        // Room for every slot is allocated only when the first non-text value arrives, so a bind
        // with only text parameters allocates nothing here.
        if (converted_.empty())
            converted_.resize(count_);
        // A null entry means the slot has not been converted yet. A stored result is reused when
        // textBytes and writeInputMessage ask for the same slot.
        if (converted_[slot].isNull())
            converted_[slot] = textOf(param.Value());
        return converted_[slot];
    }

    std::size_t count_;
    std::vector<QString> converted_;
};

// Windows-1252 writes one byte per UTF-16 unit: the length in units is the length in bytes.
unsigned textBytes(std::size_t slot, const TIBParam& param, SlotTexts& texts)
{
    // NULL needs no room, so it never raises a slot's capacity.
    return param.IsNull() ? 0u : unsigned(texts.of(slot, param).size());
}

// The described input with every text slot a VARYING as long as its text, its described
// length and any earlier text, so that the message is rebuilt only when a text outgrows it.
void buildInputMessage(Statement& st, const std::vector<const TIBParam*>& values, SlotTexts& texts)
{
    // Capacities are reset only when the slot count changes, so across executions of one statement
    // they grow and never shrink.
    if (st.textCapacity.size() != values.size())
        st.textCapacity.assign(values.size(), 0);
    call([&](ThrowStatusWrapper* status) {
        IMetadataBuilder* builder = st.describedInput->getBuilder(status);
        for (unsigned i = 0; i < unsigned(values.size()); ++i) {
            const unsigned type = st.described[i].type;
            if (!isTextType(type)) {
                // A non-text slot keeps its described type, made nullable by the low bit so that
                // NULL can be sent.
                builder->setType(status, i, type | 1);
                continue;
            }
            // Example: described length 10, earlier capacity 40 and current text 55 give 55. The
            // 1u floor keeps a slot from being zero bytes long.
            const unsigned capacity
                = std::max({st.textCapacity[i], textBytes(i, *values[i], texts), st.described[i].length, 1u});
            st.textCapacity[i] = capacity;
            // CHAR slots are sent as VARYING too, so a single text layout and writeText serve
            // both.
            builder->setType(status, i, SQL_VARYING | 1);
            builder->setLength(status, i, capacity);
        }
        IMessageMetadata* built = builder->getMetadata(status);
        // The builder is released once its metadata exists; the previous input metadata is
        // released before it is replaced.
        builder->release();
        if (st.input)
            st.input->release();
        st.input = built;
        st.inputLayout = layoutOf(built);
        // The buffer is resized to the new message length and zeroed, so every value must be
        // written into it again afterwards.
        st.inputBuffer.assign(st.input->getMessageLength(status), 0);
    });
}

template <typename Integer>
void writeInteger(unsigned char* slot, qint64 value, const TIBParam& param, const char* what)
{
    // Range checked against the target width: 40000 for a qint16 slot goes to conversionError,
    // while 30000 is stored.
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        conversionError(QString::fromUtf8(what), param.Value());
    *reinterpret_cast<Integer*>(slot) = Integer(value);
}

// The engine counts days from 1858-11-17, Julian day 2400001; within its years (1 to 9999) the
// day number is the Julian one moved, with no calendar work.
constexpr qint64 kEngineDayZero = 2400001;
constexpr qint64 kFirstEngineDay = 1721426;  // 0001-01-01
constexpr qint64 kLastEngineDay = 5373484;  // 9999-12-31

void writeDate(unsigned char* slot, const TIBParam& param, IUtil* u)
{
    // A Date parameter's own date is used directly; other kinds go through dateOf on the variant.
    const QDate d = param.kind() == TIBParam::Kind::Date ? param.date() : dateOf(param.Value());
    if (!d.isValid())
        conversionError(QStringLiteral("data"), param.Value());
    const qint64 julianDay = d.toJulianDay();
    // Inside the engine's years the day number is a subtraction: 2000-01-01, Julian day 2451545,
    // is stored as 51544.
    if (julianDay >= kFirstEngineDay && julianDay <= kLastEngineDay) {
        *reinterpret_cast<ISC_DATE*>(slot) = ISC_DATE(julianDay - kEngineDayZero);
        return;
    }
    // Dates outside that range go to the engine's own encoder.
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);  // one calendar conversion, not three
    *reinterpret_cast<ISC_DATE*>(slot) = u->encodeDate(unsigned(year), unsigned(month), unsigned(day));
}

void writeTime(unsigned char* slot, const TIBParam& param, IUtil* u)
{
    const QVariant value = param.Value();
    // A QTime is used as it is; anything else is parsed as ISO text, such as "13:45:30".
    const QTime t = value.typeId() == QMetaType::QTime
        ? value.toTime()
        : QTime::fromString(value.toString().trimmed(), Qt::ISODate);
    if (!t.isValid())
        conversionError(QStringLiteral("hora"), value);
    *reinterpret_cast<ISC_TIME*>(slot) = u->encodeTime(
        unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
}

void writeTimestamp(unsigned char* slot, const TIBParam& param, IUtil* u)
{
    // Both parts go through the engine's encoders. Milliseconds times 10 give the engine's
    // fraction, so 250 ms is stored as 2500.
    const QDateTime dt = dateTimeOf(param.Value());
    auto* stamp = reinterpret_cast<ISC_TIMESTAMP*>(slot);
    stamp->timestamp_date
        = u->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
    stamp->timestamp_time = u->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
        unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
}

// Encoded straight into the message.
void writeText(
    unsigned char* slot, QStringView text, const SingleByteCodePage& page = SingleByteCodePage::windows1252())
{
    // encode writes after the 2-byte length prefix. A non-negative result is the position of a
    // character that the code page cannot store, and it is passed to unstorableText.
    const qsizetype bad = page.encode(text, reinterpret_cast<char*>(slot + 2));
    if (bad >= 0)
        unstorableText(text.toString(), bad);
    *reinterpret_cast<unsigned short*>(slot) = static_cast<unsigned short>(text.size());
}

// One value into its slot of the input message, converted to the slot's type.
void writeValue(unsigned char* slot, const SlotLayout& layout, const TIBParam& param, QStringView text,
    const QString& name, const BlobContext& blobs)
{
    // An Integer parameter for an unscaled slot passes straight through. Otherwise the value and
    // the slot's scale go to scaledIntegerOf.
    const auto integer = [&] {
        return param.kind() == TIBParam::Kind::Integer && layout.scale == 0
            ? param.integer()
            : scaledIntegerOf(param.Value(), layout.scale);
    };
    switch (layout.type) {
    case SQL_VARYING:
        return writeText(slot, text);
    case SQL_SHORT:
        return writeInteger<qint16>(slot, integer(), param, "inteiro curto");
    case SQL_LONG:
        return writeInteger<qint32>(slot, integer(), param, "inteiro");
    case SQL_INT64:
        *reinterpret_cast<qint64*>(slot) = integer();
        return;
    case SQL_FLOAT:
        *reinterpret_cast<float*>(slot) = float(numberOf(param.Value()));
        return;
    case SQL_DOUBLE:
        *reinterpret_cast<double*>(slot) = numberOf(param.Value());
        return;
    case SQL_BOOLEAN:
        *slot = param.Value().toBool() ? 1 : 0;
        return;
    case SQL_TYPE_DATE:
        return writeDate(slot, param, util());
    case SQL_TYPE_TIME:
        return writeTime(slot, param, util());
    case SQL_TIMESTAMP:
        return writeTimestamp(slot, param, util());
    case SQL_ARRAY:
        return;  // its ID is written by TIBQuery::writeArrayParameters
    case SQL_BLOB:
        *reinterpret_cast<ISC_QUAD*>(slot) = writeBlob(blobs.attachment, blobs.transaction,
            param.kind() == TIBParam::Kind::Bytes ? param.bytes() : encodeWin1252(textOf(param.Value())));
        return;
    default:
        throw DatabaseError(
            QStringLiteral("O parâmetro %1 tem um tipo de dado que este programa não grava (%2)")
                .arg(name)
                .arg(layout.type));
    }
}

// Every value into its slot, straight at its offset. False, with the message half written, when
// a text is longer than its slot: the message must be made again with room for it. BLOBs are
// created last, once every text has fitted, so that none is created twice.
bool writeInputMessage(
    Statement& st, const std::vector<const TIBParam*>& values, SlotTexts& texts, const BlobContext& blobs)
{
    unsigned char* data = st.inputBuffer.data();
    const SingleByteCodePage& windows1252 = SingleByteCodePage::windows1252();
    // Set when a non-NULL BLOB slot is seen, so the second pass runs only then.
    bool blobSlots = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TIBParam& param = *values[i];
        const SlotLayout& layout = st.inputLayout[i];
        // The null flag is written for every slot on every run, because the buffer still holds the
        // previous record's values.
        auto* nullFlag = reinterpret_cast<short*>(data + layout.nullOffset);
        if (param.IsNull()) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        if (layout.type == SQL_VARYING) {
            const QStringView text = texts.of(i, param);
            // The write stops at a text longer than its slot. bindParameters then rebuilds the
            // message with more room and writes all the slots again.
            if (unsigned(text.size()) > st.textCapacity[i])
                return false;
            writeText(data + layout.offset, text, windows1252);
        } else if (layout.type == SQL_LONG && layout.scale == 0 && param.kind() == TIBParam::Kind::Integer) {
            // The common forms of a key, without the general conversion.
            writeInteger<qint32>(data + layout.offset, param.integer(), param, "inteiro");
        } else if (layout.type == SQL_TYPE_DATE) {
            // A DATE slot goes to writeDate directly, skipping the dispatch in writeValue.
            writeDate(data + layout.offset, param, util());
        } else if (layout.type == SQL_BLOB) {
            blobSlots = true;
        } else {
            writeValue(data + layout.offset, layout, param, {}, st.slotNames.at(qsizetype(i)), blobs);
        }
    }
    // The second pass creates the BLOBs only after every text has fitted, so a rebuild of the
    // message never creates the same BLOB twice.
    for (std::size_t i = 0; blobSlots && i < values.size(); ++i)
        if (st.inputLayout[i].type == SQL_BLOB && !values[i]->IsNull())
            writeValue(data + st.inputLayout[i].offset, st.inputLayout[i], *values[i], {},
                st.slotNames.at(qsizetype(i)), blobs);
    return true;
}

}  // namespace

TIBQuery::TIBQuery() = default;

TIBQuery::TIBQuery(TIBDatabase* database) { SetDatabase(database); }

TIBQuery::~TIBQuery()
{
    // The cursor is closed before its statement is given back, and only then does the transaction
    // stop tracking this query.
    closeCursor();
    releaseStatement();
    if (transaction_)
        transaction_->removeUser(this);
}

void TIBQuery::SetDatabase(TIBDatabase* database)
{
    database_ = database;
    // A database brings its default transaction; a null database clears both.
    SetTransaction(database ? database->DefaultTransaction() : nullptr);
}

void TIBQuery::SetTransaction(TIBTransaction* transaction)
{
    // The same transaction keeps the open cursor.
    if (transaction_ == transaction)
        return;
    // The cursor runs under the old transaction, so it is closed before switching.
    closeCursor();
    if (transaction_)
        transaction_->removeUser(this);
    transaction_ = transaction;
    if (transaction_)
        transaction_->addUser(this);
}

TIBParam& TIBQuery::ParamByName(const QString& name)
{
    // Names are matched case-insensitively, and an unknown name adds a parameter, stored
    // upper-cased, so ParamByName never fails. Adding one changes params_.size(), which makes
    // bindParameters resolve the slot pointers again.
    for (auto& param : params_)
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return param.second;
    params_.push_back({name.toUpper(), TIBParam()});
    return params_.back().second;
}

// The text as engineStatement rewrites it, joined from SQL each time rather than taken from the
// cached source().
QString TIBQuery::preparedText() const { return engineStatement(SQL.join(QLatin1Char('\n'))).text; }

TIBTransaction& TIBQuery::activeTransaction()
{
    // Checked in this order so that the message names the first thing missing. A transaction that
    // has not started yet is started here.
    if (!database_ || !transaction_)
        throw DatabaseError(QStringLiteral("Banco de dados não atribuído"));
    if (!database_->Connected())
        throw DatabaseError(QStringLiteral("Banco de dados não conectado"));
    if (!transaction_->InTransaction())
        transaction_->StartTransaction();
    return *transaction_;
}

void TIBQuery::releaseStatement() noexcept
{
    // The slot and array lookups are keyed on the Statement's address, so they are cleared
    // together with it.
    giveBack(std::move(statement_));
    slotParamsFor_ = nullptr;
    arraySlotsFor_ = nullptr;
    preparedSource_.clear();
}

void TIBQuery::prepare(const QString& source)
{
    Connection& connection = database_->connection();
    // A statement whose handle is set belongs to a connection still open.
    if (statement_ && statement_->handle && statement_->connection == &connection
        && preparedSource_ == source)
        return;
    releaseStatement();
    // A statement for this text and transaction handle is checked out of the connection. The
    // caches keyed on the old statement are reset.
    statement_ = connection.checkOut(source, transaction_->handle());
    slotParamsFor_ = nullptr;
    arraySlotsFor_ = nullptr;
    preparedSource_ = source;
}

unsigned char* TIBQuery::readyToRun(const QString& source)
{
    // The order matters: the transaction must be active before prepare uses its handle, and the
    // statement must exist before its parameters are bound.
    activeTransaction();
    prepare(source);
    return bindParameters();
}

bool TIBQuery::runTransactionControl(const QString& text)
{
    const TransactionControl control = transactionControlOf(text);
    if (control == TransactionControl::None)
        return false;
    if (!transaction_)
        throw DatabaseError(QStringLiteral("Transação não atribuída"));
    // Carried out on the transaction object itself: sent as a statement, the engine would end
    // the transaction behind the object's back and release its handle.
    switch (control) {
    case TransactionControl::Commit:
        transaction_->Commit();
        break;
    case TransactionControl::CommitRetaining:
        transaction_->CommitRetaining();
        break;
    case TransactionControl::Rollback:
        transaction_->Rollback();
        break;
    case TransactionControl::RollbackRetaining:
        transaction_->RollbackRetaining();
        break;
    case TransactionControl::None:
        break;
    }
    // A commit or a rollback changes no rows.
    rowsAffected_ = 0;
    return true;
}

const QString& TIBQuery::source()
{
    // QList compares equal at once when both share their data, as they do while SQL is unchanged.
    if (joinedLines_ != SQL || (joinedSource_.isEmpty() && !SQL.isEmpty())) {
        joinedLines_ = SQL;
        joinedSource_ = SQL.join(QLatin1Char('\n'));
    }
    return joinedSource_;
}

void TIBQuery::resolveSlotParameters()
{
    const Statement& st = *statement_;
    // Cached per statement address and parameter count: a new statement or a newly added parameter
    // runs the lookup again.
    if (slotParamsFor_ == &st && slotParamsCount_ == params_.size())
        return;
    requireNamedSlots(st);
    // One pointer per slot, null until a parameter of the same name is found. Names are compared
    // exactly here, against the upper-cased names ParamByName stores.
    slotParams_.assign(std::size_t(st.slotNames.size()), nullptr);
    for (qsizetype i = 0; i < st.slotNames.size(); ++i)
        for (const auto& [name, param] : params_)
            if (name == st.slotNames.at(i)) {
                slotParams_[std::size_t(i)] = &param;
                break;
            }
    // Parameters are never taken away: once every slot has one, it keeps it.
    requireValues(st, slotParams_);
    slotParamsFor_ = &st;
    slotParamsCount_ = params_.size();
}

unsigned char* TIBQuery::bindParameters()
{
    Statement& st = *statement_;
    // Checked here: a statement run once per record finds both done at every call but the first.
    if (slotParamsFor_ != &st || slotParamsCount_ != params_.size())
        resolveSlotParameters();
    // A fresh SlotTexts on every bind, so non-text values are converted again on each execution.
    SlotTexts texts(st.described.size());
    const BlobContext blobs {st.connection->attachment(), transaction_->handle()};
    // On the first bind, or when a text outgrew its slot, the metadata is rebuilt for the current
    // texts. The second write then fits, because the capacities were just raised to those texts.
    if (!st.input || !writeInputMessage(st, slotParams_, texts, blobs)) {
        buildInputMessage(st, slotParams_, texts);
        writeInputMessage(st, slotParams_, texts, blobs);
    }
    // Array IDs are written on the first bind for a statement, and on every later bind while it
    // has array parameters, since each write creates new arrays.
    if (arraySlotsFor_ != &st || !arrayParameters_.empty())
        writeArrayParameters();
    return st.inputBuffer.data();
}

void TIBQuery::ExecSQL()
{
    closeCursor();
    // When reuse is off, a statement kept alive for its raw row is released before this new
    // execution.
    if (rawRowCurrent_ && !Connection::statementReuse())
        releaseStatement();
    rawRowCurrent_ = false;
    const QString& text = source();
    // COMMIT and ROLLBACK texts never reach the engine as statements.
    if (runTransactionControl(text))
        return;
    unsigned char* buffer = readyToRun(text);
    TIBTransaction& transaction = *transaction_;
    Statement& st = *statement_;
    if (st.type == isc_info_sql_stmt_commit || st.type == isc_info_sql_stmt_rollback) {
        // A transaction-control form the text check did not know: keep the object in step.
        runTransactionControl(
            st.type == isc_info_sql_stmt_commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return;
    }
    call([&](ThrowStatusWrapper* status) {
        // execute returns the transaction to carry on with; null means the statement ended it, and
        // the transaction object is told so.
        ITransaction* after = st.handle->execute(
            status, transaction.handle(), st.input, buffer, st.output, st.outputBuffer.data());
        if (!after)
            transaction.endedByEngine();
        // Asking is a round trip of its own through a server: only statements that change rows,
        // and not when a raw row answers it.
        const bool rowAnswers = rawRows_ && !st.outputLayout.empty();
        // The 64-bit count from affectedRows is narrowed to int; other statement types report 0.
        rowsAffected_ = changesRows(st.type) && !rowAnswers ? int(affectedRows(st.handle, status)) : 0;
    });
    // EXECUTE PROCEDURE, DML with RETURNING, or a singleton select (a block's one row).
    if (!st.outputLayout.empty()) {
        // The names are set before readRow, so FieldByName works on the single returned row.
        fieldNames_ = st.outputNames;
        readRow();
    }
    // Reuse off (comparisons): the next execution prepares again, as a query made per call would;
    // a raw row lives in the statement, which then stays until that execution.
    if (!Connection::statementReuse() && !rawRowCurrent_)
        releaseStatement();
}

void TIBQuery::Prepare()
{
    activeTransaction();
    prepare(source());
}

void TIBQuery::Open()
{
    closeCursor();
    unsigned char* buffer = readyToRun(source());
    TIBTransaction& transaction = *transaction_;
    Statement& st = *statement_;
    // No cursor flags. The first row is fetched at once, so Eof is already true for an empty
    // result when Open returns.
    cursor_ = call([&](ThrowStatusWrapper* status) {
        return st.handle->openCursor(status, transaction.handle(), st.input, buffer, st.output, 0);
    });
    fieldNames_ = st.outputNames;
    eof_ = false;
    Next();
}

bool TIBQuery::Active() const { return cursor_ != nullptr; }

bool TIBQuery::Eof() const { return eof_; }

void TIBQuery::Next()
{
    // Before Open, after Close, or past the last row, Next does nothing.
    if (!cursor_ || eof_)
        return;
    Statement& st = *statement_;
    const int fetched = call(
        [&](ThrowStatusWrapper* status) { return cursor_->fetchNext(status, st.outputBuffer.data()); });
    // The end of data clears the row, so FieldByName and fieldValue then throw that there is no
    // current record.
    if (fetched == IStatus::RESULT_NO_DATA) {
        eof_ = true;
        row_.clear();
        rawRowCurrent_ = false;
        return;
    }
    readRow();
}

void TIBQuery::readRow()
{
    Statement& st = *statement_;
    row_.clear();
    // In raw mode the row stays in the output buffer for rawRow, and row_ stays empty, so
    // FieldByName and fieldValue throw.
    if (rawRows_) {
        rawRowCurrent_ = true;
        return;
    }
    const BlobContext blobs {st.connection->attachment(), transaction_->handle()};
    for (const SlotLayout& slot : st.outputLayout)
        row_.append(readColumn(slot, st.outputBuffer.data(), util(), blobs));
    // readColumn returns NULL for array columns; they are filled in here by their IDs.
    findArraySlots();
    for (const unsigned column : arrayColumns_)
        row_[column] = readArrayColumn(column);
}

// Arrays travel by ID, like BLOBs, and their elements as one slice described from the catalogue.

void TIBQuery::findArraySlots()
{
    const Statement& st = *statement_;
    // The positions are computed once per statement; releaseStatement and prepare reset
    // arraySlotsFor_.
    if (arraySlotsFor_ == &st)
        return;
    arrayParameters_.clear();
    arrayColumns_.clear();
    for (unsigned i = 0; i < unsigned(st.described.size()); ++i)
        if (st.described[i].type == SQL_ARRAY)
            arrayParameters_.push_back(i);
    for (unsigned i = 0; i < unsigned(st.outputLayout.size()); ++i)
        if (st.outputLayout[i].type == SQL_ARRAY)
            arrayColumns_.push_back(i);
    arraySlotsFor_ = &st;
}

ib_detail::ArrayShapes& TIBQuery::arrayShapes() const
{
    // Created on first use, so a query that never touches an array never allocates the shape
    // cache.
    if (!arrayShapes_)
        arrayShapes_ = std::make_unique<ArrayShapes>();
    return *arrayShapes_;
}

QVariant TIBQuery::readArrayColumn(unsigned index) const
{
    Statement& st = *statement_;
    const SlotLayout& slot = st.outputLayout[index];
    // A NULL array comes back as an invalid QVariant before any catalogue lookup.
    if (*reinterpret_cast<const short*>(st.outputBuffer.data() + slot.nullOffset))
        return QVariant();
    // The column's relation and field names are the keys for the shape lookup in the catalogue.
    const auto [relation, field] = call([&](ThrowStatusWrapper* status) {
        return std::pair(st.output->getRelation(status, index), st.output->getField(status, index));
    });
    const ArrayShape& shape = arrayShapes().of(*database_, *transaction_, relation, field);
    const auto* id = reinterpret_cast<const ISC_QUAD*>(st.outputBuffer.data() + slot.offset);
    return QVariant::fromValue(readArray(st.connection->attachment(), transaction_->handle(), shape, *id));
}

void TIBQuery::writeArrayParameters()
{
    findArraySlots();
    Statement& st = *statement_;
    for (const unsigned i : arrayParameters_) {
        const SlotLayout& slot = st.inputLayout[i];
        // A NULL array parameter keeps the null flag that writeInputMessage set, and its ID slot
        // is left as it is.
        if (slotParams_[i]->IsNull())
            continue;
        const TIBParam& param = *slotParams_[i];
        // Only an Array value can fill an array slot; text or numbers are refused by name.
        if (param.kind() != TIBParam::Kind::Array)
            throw DatabaseError(QStringLiteral("O parâmetro %1 é um array e recebeu outro tipo de valor")
                                    .arg(st.slotNames.at(i)));
        const auto [relation, field] = call([&](ThrowStatusWrapper* status) {
            return std::pair(
                st.describedInput->getRelation(status, i), st.describedInput->getField(status, i));
        });
        const ArrayShape& shape = arrayShapes().of(*database_, *transaction_, relation, field);
        *reinterpret_cast<ISC_QUAD*>(st.inputBuffer.data() + slot.offset)
            = writeArray(st.connection->attachment(), transaction_->handle(), shape, param.array());
    }
}

void TIBQuery::Close() { closeCursor(); }

void TIBQuery::closeCursor() noexcept
{
    endOrRelease(cursor_, [](IResultSet* cursor, ThrowStatusWrapper* status) { cursor->close(status); });
    // After a close the query counts as at the end with no row, so Eof is true and field reads
    // throw until the next Open.
    eof_ = true;
    row_.clear();
    rawRowCurrent_ = false;
}

void TIBQuery::transactionDestroyed() noexcept
{
    // Called when the transaction is destroyed. Everything tied to its handles is dropped and both
    // pointers are cleared, so the next execution fails in activeTransaction.
    closeCursor();
    releaseStatement();
    transaction_ = nullptr;
    database_ = nullptr;
}

TIBField TIBQuery::FieldByName(const QString& name) const
{
    // The name is upper-cased before lookup, so "nome" finds NOME. An unknown name is reported
    // even when there is no current row.
    const qsizetype index = fieldNames_.indexOf(name.toUpper());
    if (index < 0)
        throw DatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    if (row_.isEmpty())
        throw DatabaseError(QStringLiteral("Nenhum registro atual"));
    return TIBField(fieldNames_.at(index), row_.at(index));
}

QStringList TIBQuery::fieldNames() const { return fieldNames_; }

const QVariant& TIBQuery::fieldValue(int index) const
{
    if (row_.isEmpty())
        throw DatabaseError(QStringLiteral("Nenhum registro atual"));
    if (index < 0 || index >= row_.size())
        throw DatabaseError(QStringLiteral("Campo %1 não encontrado").arg(index));
    return row_.at(index);
}

TIBRawRow TIBQuery::rawRow() const
{
    // Valid only while a row fetched in raw mode is current; closing, reaching the end, or a new
    // ExecSQL clears this flag.
    if (!rawRowCurrent_ || !statement_)
        throw DatabaseError(QStringLiteral("Nenhum registro atual"));
    const Statement& st = *statement_;
    // The row reads straight from the statement's output buffer, so the next fetch changes what it
    // shows.
    return TIBRawRow(*this, st.outputBuffer.data(), st.outputLayout.data(), int(st.outputLayout.size()));
}

qint64 TIBRawRow::integer(int index) const
{
    const unsigned char* p = at(index);
    // The raw stored integer, with no scale applied: a scale -2 value of 123.45 reads as 12345.
    switch (slots_[index].type) {
    case SQL_SHORT:
        return *reinterpret_cast<const qint16*>(p);
    case SQL_LONG:
        return *reinterpret_cast<const qint32*>(p);
    case SQL_INT64:
        return *reinterpret_cast<const qint64*>(p);
    default:
        throw DatabaseError(QStringLiteral("O campo %1 não é um inteiro").arg(index));
    }
}

QByteArrayView TIBRawRow::text(int index) const
{
    const unsigned char* p = at(index);
    switch (slots_[index].type) {
    case SQL_TEXT:
        // The bytes as stored, in Windows-1252 and not decoded; a CHAR comes back at its full
        // padded length.
        return {reinterpret_cast<const char*>(p), qsizetype(slots_[index].length)};
    case SQL_VARYING:
        return {reinterpret_cast<const char*>(p + 2), qsizetype(*reinterpret_cast<const unsigned short*>(p))};
    default:
        throw DatabaseError(QStringLiteral("O campo %1 não é um texto").arg(index));
    }
}

qint32 TIBRawRow::date(int index) const
{
    if (slots_[index].type != SQL_TYPE_DATE)
        throw DatabaseError(QStringLiteral("O campo %1 não é uma data").arg(index));
    // The engine's day number, counted as writeDate counts it, so 2000-01-01 reads as 51544.
    return *reinterpret_cast<const ISC_DATE*>(at(index));
}

QVariant TIBRawRow::array(int index) const { return query_->readArrayColumn(unsigned(index)); }

QByteArray TIBRawRow::blob(int index) const
{
    // Read through the current statement's connection and the query's transaction, so this works
    // only while both are still set.
    return readBlob(query_->statement_->connection->attachment(), query_->transaction_->handle(),
        *reinterpret_cast<const ISC_QUAD*>(at(index)));
}
