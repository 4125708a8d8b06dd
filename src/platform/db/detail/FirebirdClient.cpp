#include "platform/db/detail/FirebirdClient.h"

#include "platform/db/ServerErrors.h"
#include "platform/db/SqlText.h"

#include <QStringDecoder>
#include <ibase.h>

using namespace Firebird;

static_assert(ServerError::deadlock == isc_deadlock && ServerError::lockConflict == isc_lock_conflict
    && ServerError::updateConflict == isc_update_conflict && ServerError::lockTimeout == isc_lock_timeout
    && ServerError::dsqlError == isc_dsql_error && ServerError::tableUnknown == isc_dsql_relation_err
    && ServerError::uniqueKeyViolation == isc_unique_key_violation);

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

XpbBuilder newXpbBuilder(unsigned kind, ThrowStatusWrapper* status)
{
    return XpbBuilder(util()->getXpbBuilder(status, kind, nullptr, 0));
}

namespace {

    QString decodeServerText(const QByteArray& bytes)
    {
        // File names in the message are in the process locale (UTF-8); names and values of the
        // database arrive in the connection's character set.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? decodeWin1252(bytes) : text;
    }

    // The error codes of a status vector: the value after each isc_arg_gds.
    QList<qint64> errorCodesOf(const intptr_t* vector)
    {
        QList<qint64> codes;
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
    util()->formatStatus(buffer, sizeof buffer, status);
    const intptr_t* errors = status->getErrors();
    QList<qint64> codes = errorCodesOf(errors);
    const int sqlCode = codes.isEmpty() ? 0 : int(isc_sqlcode(errors));
    const qint64 first = codes.value(0);
    throw DatabaseError(decodeServerText(QByteArray(buffer)), first, sqlCode, std::move(codes));
}

}  // namespace ib_detail
