#include "platform/db/detail/FirebirdClient.h"

#include "platform/EngineLockFolder.h"
#include "platform/SystemSession.h"
#include "platform/db/ServerErrors.h"
#include "platform/db/SqlText.h"

#include <QStringDecoder>
#include <ibase.h>

using namespace Firebird;

static_assert(ServerError::deadlock == isc_deadlock && ServerError::lockConflict == isc_lock_conflict
    && ServerError::updateConflict == isc_update_conflict && ServerError::lockTimeout == isc_lock_timeout
    && ServerError::dsqlError == isc_dsql_error && ServerError::tableUnknown == isc_dsql_relation_err
    && ServerError::uniqueKeyViolation == isc_unique_key_violation);
static_assert(ServerError::badDatabaseFormat == isc_bad_db_format && ServerError::ioError == isc_io_error
    && ServerError::noPrivilege == isc_no_priv && ServerError::systemCallFailed == isc_sys_request
    && ServerError::wrongOds == isc_wrong_ods && ServerError::plainText == isc_random
    && ServerError::login == isc_login && ServerError::hostLookupFailed == isc_net_lookup_err
    && ServerError::hostUnknown == isc_host_unknown && ServerError::networkError == isc_network_error
    && ServerError::networkReadError == isc_net_read_err
    && ServerError::networkWriteError == isc_net_write_err && ServerError::ioOpenError == isc_io_open_err
    && ServerError::alreadyOpened == isc_already_opened);

namespace ib_detail {

namespace {

    // The client library is looked up when first needed (on Windows it is loaded then), so a
    // machine without it runs everything but the destination's steps.
    template <typename Function> Function clientFunction(const char* name)
    {
        if (void* function = os::databaseClientFunction(name))
            return reinterpret_cast<Function>(function);
#ifdef _WIN32
        throw DatabaseError(QStringLiteral(
            "A biblioteca cliente do Firebird (fbclient.dll) não foi encontrada. Instale o Firebird 3 "
            "nesta máquina (basta o componente \"cliente\" do instalador) ou copie o fbclient.dll "
            "de 64 bits dele para a pasta do programa."));
#else
        throw DatabaseError(QStringLiteral(
            "A biblioteca cliente do Firebird (libfbclient) não foi encontrada. Instale o pacote "
            "libfbclient2."));
#endif
    }

    ISC_LONG sqlCodeOf(const intptr_t* errors)
    {
        using SqlCode = ISC_LONG (*)(const ISC_STATUS*);
        static const SqlCode function = clientFunction<SqlCode>("isc_sqlcode");
        return function(errors);
    }

}  // namespace

IMaster* master()
{
    static IMaster* const instance = [] {
        // The engine reads its lock folder once, when the library initialises.
        prepareEngineLockFolder();
#ifdef _WIN32
        return clientFunction<IMaster* (*)()>("fb_get_master_interface")();
#else
        // Linked here: the direct call keeps the library among the program's needed libraries,
        // and so among the package's dependencies.
        return fb_get_master_interface();
#endif
    }();
    return instance;
}

IUtil* util()
{
    static IUtil* instance = master()->getUtilInterface();
    return instance;
}

ThrowStatusWrapper* threadStatus()
{
    thread_local Status status;
    return &status;
}

XpbBuilder newXpbBuilder(unsigned kind, ThrowStatusWrapper* status)
{
    return XpbBuilder(util()->getXpbBuilder(status, kind, nullptr, 0));
}

namespace {

    QString decodeServerText(const QByteArray& bytes)
    {
        // File names in the message are in the process locale (UTF-8; on Windows the ANSI page,
        // 1252 in Brazil); names and values of the database arrive in the connection's character
        // set. Qt's UTF-8 decoder is in every Qt; 1252 is the project's own table.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? decodeWin1252(bytes) : text;
    }

    // The error codes of a status vector (the value after each isc_arg_gds), the texts given
    // with each and the first system error, as a number (embedded) or as the server's text.
    void readStatus(const intptr_t* vector, EngineFailure& failure)
    {
        for (const intptr_t* item = vector; item && *item != isc_arg_end;) {
            const intptr_t kind = item[0];
            if (kind == isc_arg_gds) {
                failure.codes.append(qint64(item[1]));
                failure.arguments.append(QStringList());
            } else if (kind == isc_arg_string && !failure.arguments.isEmpty())
                failure.arguments.last().append(
                    decodeServerText(QByteArray(reinterpret_cast<const char*>(item[1]))));
            else if (kind == isc_arg_cstring && !failure.arguments.isEmpty())
                failure.arguments.last().append(
                    decodeServerText(QByteArray(reinterpret_cast<const char*>(item[2]), int(item[1]))));
            else if (kind == isc_arg_unix && failure.systemError == 0)
                failure.systemError = int(item[1]);
            else if (kind == isc_arg_interpreted && failure.systemText.isEmpty())
                failure.systemText = decodeServerText(QByteArray(reinterpret_cast<const char*>(item[1])));
            // Every argument takes two slots but the counted string, which takes three.
            item += kind == isc_arg_cstring ? 3 : 2;
        }
    }

}  // namespace

void raise(const FbException& error, const AttachTarget* target)
{
    char buffer[2048];
    IStatus* status = error.getStatus();
    util()->formatStatus(buffer, sizeof buffer, status);
    const intptr_t* errors = status->getErrors();
    EngineFailure failure;
    failure.engineText = decodeServerText(QByteArray(buffer));
    readStatus(errors, failure);
    const int sqlCode = failure.codes.isEmpty() ? 0 : int(sqlCodeOf(errors));
    const qint64 first = failure.codes.value(0);
    QString message = engineFailureMessage(failure, target);
    throw DatabaseError(std::move(message), first, sqlCode, std::move(failure.codes));
}

}  // namespace ib_detail
