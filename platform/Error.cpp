/*
 * Keeps each message twice, as text and as UTF-8 bytes for what(), and recovers a message from any
 * caught error.
 */
#include "platform/Error.h"

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8())
{
}

QString errorMessage(const std::exception& error)
{
    if (auto* ours = dynamic_cast<const Exception*>(&error))
        return ours->message();
    return QString::fromLocal8Bit(error.what());
}
