#include "platform/db/IBQuery.h"

#include "platform/SingleByteCodePage.h"
#include "platform/db/detail/Connection.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/detail/ParamValues.h"

#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstring>
#include <ibase.h>

using namespace Firebird;
using namespace ib_detail;

namespace {

enum class TransactionControl { None, Commit, CommitRetaining, Rollback, RollbackRetaining };

TransactionControl transactionControlOf(const QString& text)
{
    // These statements are a few words long; a longer text needs no pattern match, which keeps
    // the check off the cost of every execution.
    if (text.size() > 64)
        return TransactionControl::None;
    static const QRegularExpression control(
        QStringLiteral("^\\s*(COMMIT|ROLLBACK)(\\s+WORK)?(\\s+RETAIN(\\s+SNAPSHOT)?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = control.match(text);
    if (!match.hasMatch())
        return TransactionControl::None;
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

unsigned baseType(unsigned type) { return type & ~1u; }

bool isTextType(unsigned type) { return baseType(type) == SQL_TEXT || baseType(type) == SQL_VARYING; }

QVariant readColumn(const SlotLayout& slot, const unsigned char* buffer, IUtil* util)
{
    if (*reinterpret_cast<const short*>(buffer + slot.nullOffset))
        return QVariant();
    const unsigned char* data = buffer + slot.offset;
    const int scale = slot.scale;
    auto scaled = [scale](qint64 raw) -> QVariant {
        if (scale == 0)
            return QVariant(raw);
        return QVariant(double(raw) * std::pow(10.0, scale));
    };
    switch (slot.type) {
    case SQL_TEXT:
        return decodeWin1252(QByteArray(reinterpret_cast<const char*>(data), slot.length));
    case SQL_VARYING: {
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
    default:
        throw DatabaseError(
            QStringLiteral("Uma coluna tem um tipo de dado que este programa não lê (%1)").arg(slot.type));
    }
}

}  // namespace

TIBQuery::TIBQuery() = default;

TIBQuery::TIBQuery(TIBDatabase* database) { SetDatabase(database); }

TIBQuery::~TIBQuery()
{
    closeCursor();
    releaseStatement();
    if (transaction_)
        transaction_->removeUser(this);
}

void TIBQuery::SetDatabase(TIBDatabase* database)
{
    database_ = database;
    SetTransaction(database ? database->DefaultTransaction() : nullptr);
}

void TIBQuery::SetTransaction(TIBTransaction* transaction)
{
    if (transaction_ == transaction)
        return;
    closeCursor();
    if (transaction_)
        transaction_->removeUser(this);
    transaction_ = transaction;
    if (transaction_)
        transaction_->addUser(this);
}

TIBParam& TIBQuery::ParamByName(const QString& name)
{
    for (auto& param : params_)
        if (param.first.compare(name, Qt::CaseInsensitive) == 0)
            return param.second;
    params_.push_back({name.toUpper(), TIBParam()});
    return params_.back().second;
}

QString TIBQuery::PreparedText() const { return engineStatement(SQL.join(QLatin1Char('\n'))).text; }

TIBTransaction& TIBQuery::activeTransaction()
{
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
    giveBack(std::move(statement_));
    slotParamsFor_ = nullptr;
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
    statement_ = connection.checkOut(source, transaction_->handle());
    slotParamsFor_ = nullptr;
    preparedSource_ = source;
}

unsigned char* TIBQuery::readyToRun(const QString& source)
{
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
    rowsAffected_ = 0;
    return true;
}

QVariant TIBParam::Value() const
{
    switch (kind_) {
    case Kind::Null:
        return QVariant();
    case Kind::Integer:
        return QVariant(integer_);
    case Kind::Double:
        return QVariant(double_);
    case Kind::Text:
        return QVariant(text_);
    case Kind::Date:
        return QVariant(date_);
    case Kind::DateTime:
        return QVariant(dateTime_);
    }
    return QVariant();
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
    if (slotParamsFor_ == &st && slotParamsCount_ == params_.size())
        return;
    slotParams_.assign(std::size_t(st.slotNames.size()), -1);
    for (qsizetype i = 0; i < st.slotNames.size(); ++i)
        for (std::size_t j = 0; j < params_.size(); ++j)
            if (params_[j].first == st.slotNames.at(i)) {
                slotParams_[std::size_t(i)] = int(j);
                break;
            }
    slotParamsFor_ = &st;
    slotParamsCount_ = params_.size();
}

unsigned char* TIBQuery::bindParameters()
{
    Statement& st = *statement_;
    IUtil* u = util();
    const unsigned count = unsigned(st.described.size());
    if (unsigned(st.slotNames.size()) != count)
        throw DatabaseError(QStringLiteral("A instrução tem %1 parâmetros, mas %2 têm nome")
                                .arg(count)
                                .arg(st.slotNames.size()));
    resolveSlotParameters();

    // Texts of values that are not texts but meet a text slot; made only when there are such.
    std::vector<QString> converted;
    auto textFor = [&](unsigned i, const TIBParam& param) -> QStringView {
        if (param.kind() == TIBParam::Kind::Text)
            return param.text();
        if (converted.empty())
            converted.resize(count);
        if (converted[i].isNull())
            converted[i] = textOf(param.Value());
        return converted[i];
    };

    bool rebuild = st.input == nullptr;
    if (st.textCapacity.size() != count)
        st.textCapacity.assign(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        if (slotParams_[i] < 0)
            throw DatabaseError(QStringLiteral("O parâmetro %1 não tem valor").arg(st.slotNames.at(int(i))));
        const TIBParam& param = params_[std::size_t(slotParams_[i])].second;
        // Windows-1252 writes one byte per UTF-16 unit: the length in units is the length in bytes.
        if (isTextType(st.described[i].type) && !param.IsNull()
            && unsigned(textFor(i, param).size()) > st.textCapacity[i])
            rebuild = true;
    }

    if (rebuild)
        call([&](ThrowStatusWrapper* status) {
            IMetadataBuilder* builder = st.describedInput->getBuilder(status);
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = st.described[i].type;
                if (isTextType(type)) {
                    const TIBParam& param = params_[std::size_t(slotParams_[i])].second;
                    const unsigned needed = param.IsNull() ? 0u : unsigned(textFor(i, param).size());
                    const unsigned capacity
                        = std::max({st.textCapacity[i], needed, st.described[i].length, 1u});
                    st.textCapacity[i] = capacity;
                    builder->setType(status, i, SQL_VARYING | 1);
                    builder->setLength(status, i, capacity);
                } else {
                    builder->setType(status, i, type | 1);
                }
            }
            IMessageMetadata* built = builder->getMetadata(status);
            builder->release();
            if (st.input)
                st.input->release();
            st.input = built;
            st.inputLayout = layoutOf(built);
            st.inputBuffer.assign(st.input->getMessageLength(status), 0);
        });

    unsigned char* data = st.inputBuffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const TIBParam& param = params_[std::size_t(slotParams_[i])].second;
        const SlotLayout& layout = st.inputLayout[i];
        auto* nullFlag = reinterpret_cast<short*>(data + layout.nullOffset);
        unsigned char* slot = data + layout.offset;
        *nullFlag = param.IsNull() ? -1 : 0;
        if (param.IsNull())
            continue;
        const TIBParam::Kind kind = param.kind();
        const int scale = layout.scale;
        auto integer = [&] {
            return kind == TIBParam::Kind::Integer && scale == 0 ? param.integer()
                                                                 : scaledIntegerOf(param.Value(), scale);
        };
        switch (layout.type) {
        case SQL_VARYING: {
            // Encoded straight into the message.
            const QStringView text = textFor(i, param);
            const qsizetype bad
                = SingleByteCodePage::windows1252().encode(text, reinterpret_cast<char*>(slot + 2));
            if (bad >= 0)
                unstorableText(text.toString(), bad);
            *reinterpret_cast<unsigned short*>(slot) = static_cast<unsigned short>(text.size());
            break;
        }
        case SQL_SHORT: {
            const qint64 v = integer();
            if (v < INT16_MIN || v > INT16_MAX)
                conversionError(QStringLiteral("inteiro curto"), param.Value());
            *reinterpret_cast<qint16*>(slot) = qint16(v);
            break;
        }
        case SQL_LONG: {
            const qint64 v = integer();
            if (v < INT32_MIN || v > INT32_MAX)
                conversionError(QStringLiteral("inteiro"), param.Value());
            *reinterpret_cast<qint32*>(slot) = qint32(v);
            break;
        }
        case SQL_INT64:
            *reinterpret_cast<qint64*>(slot) = integer();
            break;
        case SQL_FLOAT:
            *reinterpret_cast<float*>(slot) = float(numberOf(param.Value()));
            break;
        case SQL_DOUBLE:
            *reinterpret_cast<double*>(slot) = numberOf(param.Value());
            break;
        case SQL_BOOLEAN:
            *slot = param.Value().toBool() ? 1 : 0;
            break;
        case SQL_TYPE_DATE: {
            const QDate d = kind == TIBParam::Kind::Date ? param.date() : dateOf(param.Value());
            if (!d.isValid())
                conversionError(QStringLiteral("data"), param.Value());
            int year = 0, month = 0, day = 0;
            d.getDate(&year, &month, &day);  // one calendar conversion, not three
            *reinterpret_cast<ISC_DATE*>(slot)
                = u->encodeDate(unsigned(year), unsigned(month), unsigned(day));
            break;
        }
        case SQL_TYPE_TIME: {
            const QVariant value = param.Value();
            const QTime t = value.typeId() == QMetaType::QTime
                ? value.toTime()
                : QTime::fromString(value.toString().trimmed(), Qt::ISODate);
            if (!t.isValid())
                conversionError(QStringLiteral("hora"), value);
            *reinterpret_cast<ISC_TIME*>(slot) = u->encodeTime(
                unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = dateTimeOf(param.Value());
            auto* stamp = reinterpret_cast<ISC_TIMESTAMP*>(slot);
            stamp->timestamp_date = u->encodeDate(
                unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
            stamp->timestamp_time = u->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
            break;
        }
        default:
            throw DatabaseError(
                QStringLiteral("O parâmetro %1 tem um tipo de dado que este programa não grava (%2)")
                    .arg(st.slotNames.at(int(i)))
                    .arg(layout.type));
        }
    }
    return data;
}

void TIBQuery::ExecSQL()
{
    closeCursor();
    const QString& text = source();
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
        ITransaction* after = st.handle->execute(
            status, transaction.handle(), st.input, buffer, st.output, st.outputBuffer.data());
        if (!after)
            transaction.endedByEngine();
        // Asking is a round trip of its own through a server: only statements that change rows.
        rowsAffected_ = changesRows(st.type) ? int(st.handle->getAffectedRecords(status)) : 0;
    });
    // EXECUTE PROCEDURE, DML with RETURNING, or a singleton select (a block's one row).
    if (!st.outputLayout.empty()) {
        fieldNames_ = st.outputNames;
        readRow();
    }
    // Reuse off (comparisons): the next execution prepares again, as a query made per call would.
    if (!Connection::statementReuse())
        releaseStatement();
}

void TIBQuery::Open()
{
    closeCursor();
    unsigned char* buffer = readyToRun(source());
    TIBTransaction& transaction = *transaction_;
    Statement& st = *statement_;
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
    if (!cursor_ || eof_)
        return;
    Statement& st = *statement_;
    const int fetched = call(
        [&](ThrowStatusWrapper* status) { return cursor_->fetchNext(status, st.outputBuffer.data()); });
    if (fetched == IStatus::RESULT_NO_DATA) {
        eof_ = true;
        row_.clear();
        return;
    }
    readRow();
}

void TIBQuery::readRow()
{
    Statement& st = *statement_;
    row_.clear();
    for (const SlotLayout& slot : st.outputLayout)
        row_.append(readColumn(slot, st.outputBuffer.data(), util()));
}

void TIBQuery::Close() { closeCursor(); }

void TIBQuery::closeCursor() noexcept
{
    endOrRelease(cursor_, [](IResultSet* cursor, ThrowStatusWrapper* status) { cursor->close(status); });
    eof_ = true;
    row_.clear();
}

void TIBQuery::transactionDestroyed() noexcept
{
    closeCursor();
    releaseStatement();
    transaction_ = nullptr;
    database_ = nullptr;
}

TIBField TIBQuery::FieldByName(const QString& name) const
{
    const qsizetype index = fieldNames_.indexOf(name.toUpper());
    if (index < 0)
        throw DatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    if (row_.isEmpty())
        throw DatabaseError(QStringLiteral("Nenhum registro atual"));
    return TIBField(fieldNames_.at(index), row_.at(index));
}

QStringList TIBQuery::FieldNames() const { return fieldNames_; }

const QVariant& TIBQuery::FieldValue(int index) const
{
    if (row_.isEmpty())
        throw DatabaseError(QStringLiteral("Nenhum registro atual"));
    if (index < 0 || index >= row_.size())
        throw DatabaseError(QStringLiteral("Campo %1 não encontrado").arg(index));
    return row_.at(index);
}
