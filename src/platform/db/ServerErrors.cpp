/*
 * Classifies a DatabaseError as a lost connection when its status carries any of the listed codes
 * for a bad handle, a shutdown or a network failure; any other error, such as a constraint
 * refusal, gives false.
 */
#include "platform/db/ServerErrors.h"

#include "platform/Error.h"

#include <algorithm>

bool connectionGone(const DatabaseError& error)
{
    static constexpr qint64 kGone[] = {ServerError::badDatabaseHandle, ServerError::shutdownInProgress,
        ServerError::databaseShutdown, ServerError::connectionLost, ServerError::networkError,
        ServerError::networkConnectError, ServerError::networkReadError, ServerError::networkWriteError,
        ServerError::lostDatabaseConnection, ServerError::attachmentShutdown};
    return std::any_of(
        std::begin(kGone), std::end(kGone), [&](qint64 code) { return error.hasGdsCode(code); });
}
