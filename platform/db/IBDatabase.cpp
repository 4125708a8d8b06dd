/*
 * Binds TIBDatabase to the Firebird client library. The master, util and provider interfaces are
 * fetched once and then shared. A failed status vector becomes a DatabaseError that carries the
 * formatted server text and its error codes. Attaching or creating builds a parameter block and
 * hands the new attachment to a Connection. Close and the destructor end an active default
 * transaction before releasing that Connection.
 */
#include "platform/db/IBDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/ServerErrors.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <ibase.h>

using namespace Firebird;

// The codes named in ServerErrors.h must equal the client library's isc_ constants, so any
// mismatch stops the build instead of misclassifying a server error.
static_assert(ServerError::deadlock == isc_deadlock && ServerError::lockConflict == isc_lock_conflict
              && ServerError::updateConflict == isc_update_conflict && ServerError::lockTimeout == isc_lock_timeout
              && ServerError::dsqlError == isc_dsql_error && ServerError::tableUnknown == isc_dsql_relation_err
              && ServerError::uniqueKeyViolation == isc_unique_key_violation);

namespace ib_detail {

// Fetched on first use and kept for the process; a function-local static makes that first
// initialisation happen once even under concurrent calls.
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

XpbBuilder newXpbBuilder(unsigned kind, ThrowStatusWrapper* status)
{
    // Asks util for an empty builder of the given kind (DPB here), with no initial buffer;
    // failures throw through the given status wrapper.
    return XpbBuilder(util()->getXpbBuilder(status, kind, nullptr, 0));
}

namespace {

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
    // UTF-8 is tried first; any invalid sequence means the bytes came in the connection's
    // character set, so the whole text is decoded as Windows-1252 instead, e.g. a lone byte 0xE9
    // fails UTF-8 and becomes é.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? decodeWin1252(bytes) : text;
}

// The error codes of a status vector: the value after each isc_arg_gds.
QList<qint64> errorCodesOf(const intptr_t* vector)
{
    QList<qint64> codes;
    // Walks the vector entry by entry until isc_arg_end; a null vector gives an empty list.
    // Example: {gds, A, string, s, gds, B, end} yields [A, B].
    for (const intptr_t* item = vector; item && *item != isc_arg_end;) {
        const intptr_t kind = item[0];
        if (kind == isc_arg_gds)
            codes.append(qint64(item[1]));
        // Every argument takes two slots but the counted string, which takes three.
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

}  // namespace

void raise(const FbException& error)
{
    char buffer[2048];
    IStatus* status = error.getStatus();
    // formatStatus writes at most sizeof buffer bytes, and QByteArray(buffer) then reads up to the
    // terminating NUL.
    util()->formatStatus(buffer, sizeof buffer, status);
    const intptr_t* errors = status->getErrors();
    QList<qint64> codes = errorCodesOf(errors);
    // isc_sqlcode is consulted only when at least one gds code exists; with none the SQL code
    // stays 0.
    const int sqlCode = codes.isEmpty() ? 0 : int(isc_sqlcode(errors));
    // value(0) yields 0 on an empty list, so first is 0 when the vector held no gds code.
    const qint64 first = codes.value(0);
    throw DatabaseError(decodeServerText(QByteArray(buffer)), first, sqlCode, std::move(codes));
}

}  // namespace ib_detail

using namespace ib_detail;

namespace {

bool isRemote(const QString& name)
{
    // "host:path" or "host/port:path"; a plain path (embedded mode) has no host part.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // Example: "srv:/data/x.fdb" and "srv/3051:x.fdb" count as remote; "/data/x.fdb", "./a:b" and
    // a name without a colon do not.
    return colon > 0 && !name.startsWith(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
}

QByteArray connectionString(const QString& name)
{
    // Remote names go out as UTF-8 unchanged; local names are made absolute against the process's
    // current directory and encoded in the locale.
    if (isRemote(name))
        return name.toUtf8();
    return QFileInfo(name).absoluteFilePath().toLocal8Bit();
}

}  // namespace

// The default transaction exists from construction, before any connection, and points back at this
// database.
TIBDatabase::TIBDatabase()
    : UserName(QStringLiteral("SYSDBA")), defaultTransaction_(std::make_unique<TIBTransaction>(this))
{
}

TIBDatabase::~TIBDatabase()
{
    // Close commits an active default transaction; its failure is swallowed so the destructor
    // never throws, and dropConnection then rolls back whatever is still active.
    quietly([&] { Close(); });
    dropConnection();
    // dropConnection reads defaultTransaction_, so the transaction is destroyed only after it.
    defaultTransaction_.reset();
}

bool TIBDatabase::statementReuseEnabled() { return Connection::statementReuse(); }

void TIBDatabase::setStatementReuseEnabled(bool enabled) { Connection::statementReuse() = enabled; }

quint64 TIBDatabase::prepareCount() { return Connection::prepareCount(); }

std::size_t TIBDatabase::cachedStatementCount() const { return connection_ ? connection_->idleStatementCount() : 0; }

bool TIBDatabase::Connected() const { return connection_ != nullptr; }

int TIBDatabase::SQLDialect() const { return connection_ ? connection_->dialect() : 3; }

Connection& TIBDatabase::connection() const
{
    // Every friend that needs the attachment comes through here, so a closed database raises a
    // DatabaseError rather than dereferencing null.
    if (!connection_)
        throw DatabaseError(QStringLiteral("Database not connected"));
    return *connection_;
}

void TIBDatabase::Open()
{
    // Opening an attached database does nothing, whereas CreateDatabase refuses.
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
    IAttachment* attachment = call([&](ThrowStatusWrapper* status) {
        XpbBuilder dpb = newXpbBuilder(IXpbBuilder::DPB, status);
        // Both paths share the user name, the optional password and the WIN1252 connection
        // character set; only creation adds page size, dialect 3, the default character set and
        // forced writes off.
        dpb->insertString(status, isc_dpb_user_name, UserName.toUtf8().constData());
        if (!Password.isEmpty())
            dpb->insertString(status, isc_dpb_password, Password.toUtf8().constData());
        dpb->insertString(status, isc_dpb_lc_ctype, "WIN1252");
        if (!create)
            return provider()->attachDatabase(status, target.constData(), dpb->getBufferLength(status),
                                              dpb->getBuffer(status));
        dpb->insertInt(status, isc_dpb_page_size, pageSize);
        dpb->insertInt(status, isc_dpb_sql_dialect, 3);
        // Character set names are ASCII, so toLatin1 passes them through unchanged.
        dpb->insertString(status, isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
        // New files are scratch, demo or test databases: no synchronous writes.
        dpb->insertInt(status, isc_dpb_force_write, 0);
        return provider()->createDatabase(status, target.constData(), dpb->getBufferLength(status),
                                          dpb->getBuffer(status));
    });
    connection_ = std::make_unique<Connection>(attachment);   // detaches again when it throws
}

void TIBDatabase::Close()
{
    if (!connection_)
        return;
    // An active transaction is committed when the connection closes (its default action);
    // the program's own handlers always end it first.
    std::exception_ptr commitFailure;
    // The commit's exception is held rather than thrown so the connection is dropped in every
    // case; a failed commit leaves the transaction active, and dropConnection rolls it back before
    // the error is rethrown.
    if (defaultTransaction_->InTransaction()) {
        try {
            defaultTransaction_->Commit();
        } catch (...) {
            commitFailure = std::current_exception();
        }
    }
    dropConnection();
    if (commitFailure)
        std::rethrow_exception(commitFailure);
}

bool TIBDatabase::TestConnected()
{
    if (!connection_)
        return false;
    try {
        // The ODS version request is a small round trip whose answer is discarded: only whether
        // the call succeeds matters.
        const unsigned char items[] = {isc_info_ods_version, isc_info_end};
        unsigned char answer[32];
        Status status;
        connection_->attachment()->getInfo(&status, sizeof items, items, sizeof answer, answer);
        return true;
    } catch (const FbException&) {
        dropConnection();
        return false;
    }
}

void TIBDatabase::dropConnection() noexcept
{
    // The roll-back runs first, while the attachment that owns the transaction still exists.
    if (defaultTransaction_ && defaultTransaction_->InTransaction())
        quietly([&] { defaultTransaction_->Rollback(); });   // releases the handle even when it fails
    connection_.reset();
}
