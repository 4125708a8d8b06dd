/*
 * Turns parameter values held in QVariants into the engine's text, date, date-time, floating or
 * scaled-integer forms, and throws a DatabaseError naming the expected kind when a value cannot be
 * read. dateTimeOf reads its date part through dateOf, and scaledIntegerOf falls back on numberOf,
 * so texts are parsed the same way wherever they arrive.
 */
#include "platform/db/detail/ParamValues.h"

#include "platform/Error.h"
#include "platform/FormatSettings.h"

#include <QTime>
#include <cmath>

namespace ib_detail {

[[noreturn]] void conversionError(const QString& what, const QVariant& value)
{
    throw DatabaseError(QStringLiteral("'%1' não é um valor válido de %2").arg(value.toString(), what));
}

QString textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits make the text read back as the same double: 0.1 is sent as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return formatDate(value.toDate(), formatSettings().shortDateFormat);
    default:
        return value.toString();
    }
}

QDate dateOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QString) {
        // Read on the client under the regional settings: the server would read 05/03/2009
        // month first whatever the operator's locale says.
        const QString text = value.toString().trimmed();
        const QDate iso = QDate::fromString(text, Qt::ISODate);
        // Only the exact ten-character yyyy-MM-dd shape is taken as ISO; any other text goes to
        // the regional parser.
        if (iso.isValid() && text.size() == 10 && text.at(4) == u'-')
            return iso;
        if (const auto date = parseDate(text))
            return *date;
    }
    conversionError(QStringLiteral("data"), value);
}

QDateTime dateTimeOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // A text with a space is split into a date and an ISO time, so "05/03/2009 14:30" is read
        // as that date at 14:30. A text without a space becomes the date at midnight.
        const qsizetype space = text.indexOf(u' ');
        if (space > 0) {
            const QTime time = QTime::fromString(text.mid(space + 1).trimmed(), Qt::ISODate);
            if (!time.isValid())
                conversionError(QStringLiteral("data e hora"), value);
            return QDateTime(dateOf(text.left(space)), time);
        }
    }
    return QDateTime(dateOf(value), QTime(0, 0));
}

double numberOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toDouble();
    case QMetaType::QString:
        if (const auto number = parseFloat(value.toString()))
            return *number;
        [[fallthrough]];
    default:
        conversionError(QStringLiteral("número"), value);
    }
}

qint64 scaledIntegerOf(const QVariant& value, int scale)
{
    // With scale 0, integers and integer texts skip the double, so values above 2^53 keep every
    // digit.
    if (scale == 0 && (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int))
        return value.toLongLong();
    if (scale == 0 && value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 whole = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return whole;
    }
    // A scale of -2 multiplies by 100, so 3.14159 becomes 314.159 and then rounds to 314.
    const double scaled = std::round(numberOf(value) * std::pow(10.0, -scale));
    // The negated comparison also rejects NaN, and the bound stays below the qint64 limit so the
    // cast cannot overflow.
    if (!(std::fabs(scaled) < 9.2e18))
        conversionError(QStringLiteral("número"), value);
    return qint64(scaled);
}

}  // namespace ib_detail
