/*
 * Builds a QVariant from the member that the parameter's kind selects. Text is taken from the
 * copied text or the referred view, whichever is current.
 */
#include "platform/db/IBParam.h"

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
        return QVariant(text().toString());
    case Kind::Date:
        return QVariant(date_);
    case Kind::DateTime:
        return QVariant(dateTime_);
    case Kind::Bytes:
        return QVariant(bytes_);
    case Kind::Array:
        return QVariant::fromValue(*array_);
    }
    return QVariant();
}
