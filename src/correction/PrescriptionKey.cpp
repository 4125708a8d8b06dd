#include "correction/PrescriptionKey.h"

#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "toolkit/classConversao.h"

namespace {

// "DD/MM/YYYY" with the parts in the order of the short date format; "DD/MM/YYYY" itself for
// day-month-year settings.
QString datePatternFor(const QString& shortDateFormat)
{
    QString pattern;
    for (QChar c : shortDateFormat.toLower()) {
        const QString part = c == u'd' ? QStringLiteral("DD")
            : c == u'm'                ? QStringLiteral("MM")
            : c == u'y'                ? QStringLiteral("YYYY")
                                       : QString();
        if (!part.isEmpty() && !pattern.contains(part))
            pattern += (pattern.isEmpty() ? QString() : QStringLiteral("/")) + part;
    }
    return pattern.size() == 10 ? pattern : QStringLiteral("DD/MM/YYYY");
}

}  // namespace

SourceRecord currentSourceRecord(const TQuery& query)
{
    return {query.FieldByName(QStringLiteral("COD_GER")).AsString(),
        query.FieldByName(QStringLiteral("FT01CLI")).AsString(),
        query.FieldByName(QStringLiteral("COD_VEN")).AsString(),
        query.FieldByName(QStringLiteral("FT01ULTBA")).AsDateTime(),
        query.FieldByName(QStringLiteral("FT01LEN")).AsString()};
}

PrescriptionKey keyOfRecord(const SourceRecord& record)
{
    return {prescriptionNumberOf(record.number), TConversao::StrZero(record.client.left(8), 8),
        TConversao::StrZero(record.doctor.left(8), 8), record.date, record.treatment.left(60)};
}

QString PrescriptionKey::dateText() const { return prescriptionDateText(vDataReceita); }

qint32 prescriptionNumberOf(const QString& number)
{
    bool ok = false;
    const qint32 value = number.toInt(&ok, 10);
    return ok ? value : 0;
}

// On purpose in the order of the regional short date format, not always day first, so it reads back.
QString prescriptionDateText(const QDate& date)
{
    // Worked out once per short date format, not once per record.
    static QString format, pattern;
    if (format != formatSettings().shortDateFormat || pattern.isEmpty()) {
        format = formatSettings().shortDateFormat;
        pattern = datePatternFor(format);
    }
    return formatDate(date, pattern);
}
