/*
 * Converts the QVariant that a result row holds into the typed value a caller asks for, each
 * accessor checking the variant's type before converting. NULL yields an empty string, zero or an
 * invalid date instead of an error. Text that does not parse as the number asked for throws
 * DatabaseError. AsInteger narrows AsInt64, and AsDate narrows AsDateTime.
 */
#include "platform/db/IBField.h"

#include "platform/Error.h"
#include "platform/db/SqlText.h"
#include "platform/db/detail/ParamValues.h"

#include <cmath>

using namespace ib_detail;

QString TIBField::AsString() const
{
    if (value_.isNull())
        return {};
    switch (value_.typeId()) {
    case QMetaType::QDate:
        return value_.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value_.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // Fifteen significant digits in 'g' form, so 0.1 prints as 0.1 rather than its longer
        // binary expansion, and very large or small values switch to exponent notation.
        return QString::number(value_.toDouble(), 'g', 15);
    case QMetaType::QByteArray:  // a BLOB: its text in the connection's character set
        return decodeWin1252(value_.toByteArray());
    default:
        return value_.toString();
    }
}

qint64 TIBField::AsInt64() const
{
    if (value_.isNull())
        return 0;
    bool ok = false;
    // A double is rounded half away from zero (2.5 gives 3, -2.5 gives -3). Any other type goes
    // through its trimmed text, so " 42 " parses but "4.2" fails.
    const qint64 result = value_.typeId() == QMetaType::Double ? qint64(std::llround(value_.toDouble()))
                                                               : value_.toString().trimmed().toLongLong(&ok);
    if (value_.typeId() != QMetaType::Double && !ok)
        throw DatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(value_.toString()));
    return result;
}

qint32 TIBField::AsInteger() const
{
    const qint64 value = AsInt64();
    // The range check runs on the 64-bit value, so 3000000000 throws here instead of wrapping to a
    // negative qint32.
    if (value < INT32_MIN || value > INT32_MAX)
        throw DatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(value));
    return qint32(value);
}

double TIBField::AsDouble() const
{
    if (value_.isNull())
        return 0;
    bool ok = false;
    const double result = value_.toDouble(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("'%1' não é um número válido").arg(value_.toString()));
    return result;
}

QDate TIBField::AsDate() const { return AsDateTime().date(); }

QDateTime TIBField::AsDateTime() const
{
    if (value_.isNull())
        return {};
    // A DATE becomes midnight of that day, so AsDate on a DATE column returns that same day.
    if (value_.typeId() == QMetaType::QDate)
        return QDateTime(value_.toDate(), QTime(0, 0));
    if (value_.typeId() == QMetaType::QDateTime)
        return value_.toDateTime();
    return dateTimeOf(value_);
}
