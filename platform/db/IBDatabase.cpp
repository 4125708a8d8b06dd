#include "platform/db/FirebirdClient.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <ibase.h>

using namespace Firebird;

namespace ib_detail {

IMaster* master()
{
    static IMaster* instance = fb_get_master_interface();
    return instance;
}

IUtil* util()
{
    static IUtil* instance = master()->getUtilInterface();
    return instance;
}

namespace {
quint64 prepares = 0;

IProvider* provider()
{
    static IProvider* instance = master()->getDispatcher();
    return instance;
}

QString decodeServerText(const QByteArray& bytes)
{
    // File names in the message are in the process locale (UTF-8); names and values of the
    // database arrive in the connection's character set.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? decodeWin1252(bytes) : text;
}
}  // namespace

void raise(const FbException& error)
{
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, error.getStatus());
    throw DatabaseError(decodeServerText(QByteArray(buffer)));
}

std::vector<SlotLayout> layoutOf(IMessageMetadata* metadata)
{
    Status status;
    std::vector<SlotLayout> layout(metadata->getCount(&status));
    for (unsigned i = 0; i < layout.size(); ++i) {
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
    freeHandleQuietly();
    if (describedInput)
        describedInput->release();
    if (input)
        input->release();
    if (output)
        output->release();
}

void Statement::freeHandleQuietly()
{
    if (!handle)
        return;
    if (connection)
        connection->live.erase(this);
    try {
        Status status;
        handle->free(&status);
    } catch (...) {
        handle->release();
    }
    handle = nullptr;
}

std::unique_ptr<Statement> Connection::checkOut(const QString& text, const QStringList& slotNames,
                                                ITransaction* transaction)
{
    auto found = idle.find(text);
    if (found != idle.end() && !found->second.empty()) {
        std::unique_ptr<Statement> statement = std::move(found->second.back());
        found->second.pop_back();
        return statement;
    }
    auto statement = std::make_unique<Statement>();
    statement->connection = this;
    statement->key = text;
    statement->slotNames = slotNames;
    const QByteArray sql = encodeWin1252(text);
    try {
        Status status;
        statement->handle = attachment->prepare(&status, transaction, sql.size(), sql.constData(), dialect,
                                                IStatement::PREPARE_PREFETCH_METADATA);
        live.insert(statement.get());
        ++prepares;
        statement->type = statement->handle->getType(&status);
        statement->describedInput = statement->handle->getInputMetadata(&status);
        statement->described = layoutOf(statement->describedInput);
        statement->output = statement->handle->getOutputMetadata(&status);
        statement->outputLayout = layoutOf(statement->output);
        statement->outputBuffer.resize(statement->output->getMessageLength(&status));
        const unsigned columns = statement->output->getCount(&status);
        for (unsigned i = 0; i < columns; ++i)
            statement->outputNames.append(decodeWin1252(statement->output->getAlias(&status, i)).toUpper());
    } catch (const FbException& error) {
        raise(error);
    }
    return statement;
}

const TranslatedStatement& Connection::translated(const QString& source)
{
    auto found = translations.find(source);
    if (found == translations.end()) {
        TranslatedStatement translation;
        if (isPsqlStatement(source))
            translation.text = source;
        else
            translation = translateNamedParameters(source);
        found = translations.emplace(source, std::move(translation)).first;
    }
    return found->second;
}

void Connection::checkIn(std::unique_ptr<Statement> statement)
{
    if (!statement || !statement->handle)
        return;
    if (!TIBDatabase::statementReuseEnabled())
        return;   // the destructor frees the handle
    idle[statement->key].push_back(std::move(statement));
}

void Connection::dropStatements()
{
    idle.clear();
    translations.clear();
    const std::set<Statement*> held = live;
    for (Statement* statement : held)
        statement->freeHandleQuietly();
}

}  // namespace ib_detail

using namespace ib_detail;

namespace {

bool isRemote(const QString& name)
{
    // "host:path" or "host/port:path"; a plain path (embedded mode) has no host part.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon > 0 && !name.startsWith(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
}

QByteArray connectionString(const QString& name)
{
    if (isRemote(name))
        return name.toUtf8();
    return QFileInfo(name).absoluteFilePath().toLocal8Bit();
}

}  // namespace

TIBDatabase::TIBDatabase()
    : UserName(QStringLiteral("SYSDBA")), defaultTransaction_(std::make_unique<TIBTransaction>(this))
{
}

TIBDatabase::~TIBDatabase()
{
    quietly([&] { Close(); });
    if (connection_) {
        // Close failed half-way: let go of what is left without asking the server again.
        defaultTransaction_->releaseQuietly();
        connection_->dropStatements();
        quietly([&] {
            Status status;
            connection_->attachment->detach(&status);
        });
        connection_.reset();
    }
    defaultTransaction_.reset();
}

namespace {
bool& statementReuse()
{
    static bool enabled = qgetenv("RECEITAS_STATEMENT_REUSE") != "0";
    return enabled;
}
}  // namespace

bool TIBDatabase::statementReuseEnabled() { return statementReuse(); }

void TIBDatabase::setStatementReuseEnabled(bool enabled) { statementReuse() = enabled; }

quint64 TIBDatabase::prepareCount() { return prepares; }

bool TIBDatabase::Connected() const { return connection_ != nullptr; }

int TIBDatabase::SQLDialect() const { return connection_ ? connection_->dialect : 3; }

Connection& TIBDatabase::connection() const
{
    if (!connection_)
        throw DatabaseError(QStringLiteral("Database not connected"));
    return *connection_;
}

void TIBDatabase::Open()
{
    if (connection_)
        return;
    attach(false, {}, 0);
}

void TIBDatabase::CreateDatabase(const QString& defaultCharset, int pageSize)
{
    if (connection_)
        throw DatabaseError(QStringLiteral("Database already connected"));
    attach(true, defaultCharset, pageSize);
}

void TIBDatabase::attach(bool create, const QString& defaultCharset, int pageSize)
{
    if (DatabaseName.isEmpty())
        throw DatabaseError(QStringLiteral("Database name is missing"));
    const QByteArray target = connectionString(DatabaseName);
    IXpbBuilder* dpb = nullptr;
    IAttachment* attachment = nullptr;
    try {
        Status status;
        dpb = util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, UserName.toUtf8().constData());
        if (!Password.isEmpty())
            dpb->insertString(&status, isc_dpb_password, Password.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        if (create) {
            dpb->insertInt(&status, isc_dpb_page_size, pageSize);
            dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
            dpb->insertString(&status, isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
            // New files are scratch, demo or test databases: no synchronous writes.
            dpb->insertInt(&status, isc_dpb_force_write, 0);
            attachment = provider()->createDatabase(&status, target.constData(), dpb->getBufferLength(&status),
                                                    dpb->getBuffer(&status));
        } else {
            attachment = provider()->attachDatabase(&status, target.constData(), dpb->getBufferLength(&status),
                                                    dpb->getBuffer(&status));
        }
        dpb->dispose();
        dpb = nullptr;

        const unsigned char items[] = {isc_info_db_sql_dialect, isc_info_end};
        unsigned char answer[32] = {};
        attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
        auto connection = std::make_unique<Connection>();
        connection->attachment = attachment;
        if (answer[0] == isc_info_db_sql_dialect) {
            const short length = short(isc_portable_integer(answer + 1, 2));
            connection->dialect = int(isc_portable_integer(answer + 3, length));
        }
        connection_ = std::move(connection);
    } catch (const FbException& error) {
        if (dpb)
            dpb->dispose();
        if (attachment)
            quietly([&] {
                Status status;
                attachment->detach(&status);
            });
        raise(error);
    }
}

void TIBDatabase::Close()
{
    if (!connection_)
        return;
    // An active transaction is committed when the connection closes (its default action);
    // the program's own handlers always end it first.
    std::exception_ptr commitFailure;
    if (defaultTransaction_->InTransaction()) {
        try {
            defaultTransaction_->Commit();
        } catch (...) {
            commitFailure = std::current_exception();
            defaultTransaction_->releaseQuietly();
        }
    }
    connection_->dropStatements();
    IAttachment* attachment = connection_->attachment;
    connection_.reset();
    try {
        Status status;
        attachment->detach(&status);
    } catch (const FbException&) {
        attachment->release();
    }
    if (commitFailure)
        std::rethrow_exception(commitFailure);
}

bool TIBDatabase::TestConnected()
{
    if (!connection_)
        return false;
    try {
        Status status;
        const unsigned char items[] = {isc_info_ods_version, isc_info_end};
        unsigned char answer[32];
        connection_->attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
        return true;
    } catch (const FbException&) {
        defaultTransaction_->releaseQuietly();
        connection_->dropStatements();
        IAttachment* attachment = connection_->attachment;
        connection_.reset();
        quietly([&] {
            Status status;
            attachment->detach(&status);
        });
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

TIBTransaction::TIBTransaction(TIBDatabase* database) : database_(database) {}

TIBTransaction::~TIBTransaction()
{
    if (handle_)
        quietly([&] { Rollback(); });
    releaseQuietly();
    for (TIBQuery* query : queries_) {
        query->closeCursorQuietly();
        query->releaseStatement();
        query->transaction_ = nullptr;
        query->database_ = nullptr;
    }
}

void TIBTransaction::StartTransaction()
{
    if (handle_)
        throw DatabaseError(QStringLiteral("Transaction is already active"));
    Connection& connection = database_->connection();
    IXpbBuilder* tpb = nullptr;
    try {
        Status status;
        tpb = util()->getXpbBuilder(&status, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(&status, isc_tpb_concurrency);
        tpb->insertTag(&status, isc_tpb_write);
        tpb->insertTag(&status, isc_tpb_wait);
        tpb->insertInt(&status, isc_tpb_lock_timeout, lockTimeoutSeconds);
        handle_ = connection.attachment->startTransaction(&status, tpb->getBufferLength(&status),
                                                          tpb->getBuffer(&status));
        tpb->dispose();
    } catch (const FbException& error) {
        if (tpb)
            tpb->dispose();
        raise(error);
    }
}

void TIBTransaction::Commit()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    closeCursors();
    try {
        Status status;
        static_cast<ITransaction*>(handle_)->commit(&status);
        handle_ = nullptr;   // a successful commit releases the interface
    } catch (const FbException& error) {
        raise(error);   // still active: the caller can roll back
    }
}

void TIBTransaction::Rollback()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    closeCursors();
    try {
        Status status;
        static_cast<ITransaction*>(handle_)->rollback(&status);
        handle_ = nullptr;
    } catch (const FbException& error) {
        releaseQuietly();
        raise(error);
    }
}

void TIBTransaction::CommitRetaining()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    try {
        Status status;
        static_cast<ITransaction*>(handle_)->commitRetaining(&status);
    } catch (const FbException& error) {
        raise(error);
    }
}

void TIBTransaction::RollbackRetaining()
{
    if (!handle_)
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    try {
        Status status;
        static_cast<ITransaction*>(handle_)->rollbackRetaining(&status);
    } catch (const FbException& error) {
        raise(error);
    }
}

void TIBTransaction::forget() { handle_ = nullptr; }

void TIBTransaction::releaseQuietly()
{
    if (!handle_)
        return;
    for (TIBQuery* query : queries_)
        query->closeCursorQuietly();
    static_cast<ITransaction*>(handle_)->release();
    handle_ = nullptr;
}

void TIBTransaction::registerQuery(TIBQuery* query)
{
    if (!queries_.contains(query))
        queries_.append(query);
}

void TIBTransaction::unregisterQuery(TIBQuery* query) { queries_.removeAll(query); }

void TIBTransaction::closeCursors()
{
    for (TIBQuery* query : queries_)
        query->closeCursorQuietly();
}
