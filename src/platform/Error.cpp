/*
 * Constructs the exception types and reads a message from any exception.
 */
#include "platform/Error.h"

// message_ is declared before utf8_, so it is already set when utf8_ encodes it.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) { }

DatabaseError::DatabaseError(QString message, qint64 gdsCode, int sqlCode, QList<qint64> gdsCodes)
    : Exception(std::move(message)), gdsCode_(gdsCode), sqlCode_(sqlCode), gdsCodes_(std::move(gdsCodes))
{
    // A lone nonzero code becomes a one-entry list, so hasGdsCode finds it.
    if (gdsCodes_.isEmpty() && gdsCode_ != 0)
        gdsCodes_.append(gdsCode_);
}

QString errorMessage(const std::exception& error)
{
    if (auto* ours = dynamic_cast<const Exception*>(&error))
        return ours->message();
    return QString::fromLocal8Bit(error.what());
}
