#include "platform/db/IBDatabase.h"

#include "platform/FileKind.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/detail/Connection.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QFileInfo>
#include <ibase.h>

using namespace Firebird;
using namespace ib_detail;

namespace {

IProvider* provider()
{
    static IProvider* instance = master()->getDispatcher();
    return instance;
}

bool isRemote(const QString& name)
{
    // A name that exists as a local file is that file, whatever colons its relative name holds
    // ("a:b.fb", "./x:y.fb").
    if (fileKind(name) != FileKind::Missing)
        return false;
    return serverPathOf(name, nativePathSyntax()).has_value();
}

// A local file as the system writes its name: Qt's '/' are '\\' on Windows.
QString absoluteLocalName(const QString& name)
{
    return QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
}

QByteArray connectionString(const QString& name)
{
    if (isRemote(name))
        return name.toUtf8();
    return absoluteLocalName(name).toLocal8Bit();
}

// A FIFO would block the engine (and, through the client's fallback, a local server) on
// open; a directory or a device is no database either.
void refuseNonRegular(const QString& name)
{
    const FileKind kind = fileKind(name);
    if (kind == FileKind::Directory || kind == FileKind::Other)
        throw DatabaseError(
            QStringLiteral("O destino %1 não é um arquivo de banco de dados: é %2")
                .arg(dbftext::printablePath(QFileInfo(name).absoluteFilePath()), describeNonRegular(name)));
}

// Only the embedded engine may open a plain path. With the default provider list, a file the
// engine cannot open is handed to the next provider, which reaches a local server when one
// runs: the file would be opened as another user, and a FIFO would hang that server.
constexpr char kEmbeddedOnly[] = "Providers=Engine12";

}  // namespace

QString absoluteDatabaseName(const QString& name)
{
    return name.isEmpty() || isRemote(name) ? name : absoluteLocalName(name);
}

TIBDatabase::TIBDatabase()
    : UserName(QStringLiteral("SYSDBA")), defaultTransaction_(std::make_unique<TIBTransaction>(this))
{
}

TIBDatabase::~TIBDatabase()
{
    quietly([&] { Close(); });
    dropConnection();
    defaultTransaction_.reset();
}

bool TIBDatabase::statementReuseEnabled() { return Connection::statementReuse(); }

void TIBDatabase::setStatementReuseEnabled(bool enabled) { Connection::statementReuse() = enabled; }

quint64 TIBDatabase::prepareCount() { return Connection::prepareCount(); }

std::size_t TIBDatabase::cachedStatementCount() const
{
    return connection_ ? connection_->idleStatementCount() : 0;
}

bool TIBDatabase::Connected() const { return connection_ != nullptr; }

int TIBDatabase::SQLDialect() const { return connection_ ? connection_->dialect() : 3; }

Connection& TIBDatabase::connection() const
{
    if (!connection_)
        throw DatabaseError(QStringLiteral("Banco de dados não conectado"));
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
        throw DatabaseError(QStringLiteral("Banco de dados já conectado"));
    attach(true, defaultCharset, pageSize);
}

void TIBDatabase::attach(bool create, const QString& defaultCharset, int pageSize)
{
    if (DatabaseName.isEmpty())
        throw DatabaseError(QStringLiteral("Falta o nome do banco de dados"));
    // Without the client library nothing else about the name matters: its absence is told first.
    ib_detail::master();
    const bool remote = isRemote(DatabaseName);
    if (!remote) {
        refuseNonRegular(DatabaseName);
        // Every local attach tidies its folder, not only one through such a link.
        TemporaryHardLink::removeStale(QFileInfo(DatabaseName).absolutePath());
    }
    QByteArray target = connectionString(DatabaseName);
    // The engine reads a colon (but a drive's) as "host:path"; a local file whose path holds one
    // is opened through a colon-free second name, dropped as soon as the attach is over.
    std::unique_ptr<TemporaryHardLink> colonFreeName;
    const QString path = absoluteLocalName(DatabaseName);
    if (!remote && engineReadsAsServer(path, nativePathSyntax())) {
        QString reason = QStringLiteral("o Firebird lê o caminho como servidor:arquivo");
        if (!create && !engineReadsAsServer(QFileInfo(path).absolutePath(), nativePathSyntax()))
            colonFreeName = TemporaryHardLink::besides(path, reason);
        if (!colonFreeName)
            throw DatabaseError(
                QStringLiteral("Não foi possível abrir %1, um caminho com ':' (%2); renomeie o "
                               "arquivo ou a pasta")
                    .arg(dbftext::printablePath(path), reason));
        target = colonFreeName->path().toLocal8Bit();
    }
    const AttachTarget aim {DatabaseName, UserName, remote, !Password.isEmpty()};
    IAttachment* attachment = callAttaching(aim, [&](ThrowStatusWrapper* status) {
        XpbBuilder dpb = newXpbBuilder(IXpbBuilder::DPB, status);
        if (!remote)
            dpb->insertString(status, isc_dpb_config, kEmbeddedOnly);
        dpb->insertString(status, isc_dpb_user_name, UserName.toUtf8().constData());
        if (!Password.isEmpty())
            dpb->insertString(status, isc_dpb_password, Password.toUtf8().constData());
        dpb->insertString(status, isc_dpb_lc_ctype, "WIN1252");
        if (!create)
            return provider()->attachDatabase(
                status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status));
        dpb->insertInt(status, isc_dpb_page_size, pageSize);
        dpb->insertInt(status, isc_dpb_sql_dialect, 3);
        dpb->insertString(status, isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
        // New files are scratch, demo or test databases: no synchronous writes.
        dpb->insertInt(status, isc_dpb_force_write, 0);
        return provider()->createDatabase(
            status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status));
    });
    connection_ = std::make_unique<Connection>(attachment);  // detaches again when it throws
    throughServer_ = remote;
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
    if (defaultTransaction_ && defaultTransaction_->InTransaction())
        quietly([&] { defaultTransaction_->Rollback(); });  // releases the handle even when it fails
    connection_.reset();
}
