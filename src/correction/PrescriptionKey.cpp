#include "correction/PrescriptionKey.h"

#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "toolkit/classConversao.h"

#include <algorithm>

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

constexpr qsizetype kCodeLength = 8;
constexpr qsizetype kTreatmentLength = 60;

// A client or doctor code: cut to 8 characters, then padded with zeros on the left to 8
// (TConversao::StrZero), written over target.
void readZeroPaddedCode(const TField& field, QString& target)
{
    char16_t text[kCodeLength];
    const qsizetype length = field.AsString(text, kCodeLength);
    if (target.size() != kCodeLength || !target.isDetached())
        target.resize(kCodeLength);
    QChar* out = std::fill_n(target.data(), kCodeLength - length, QLatin1Char('0'));
    std::copy_n(text, length, out);
}

void readCutText(const TField& field, QString& target)
{
    char16_t text[kTreatmentLength];
    const qsizetype length = field.AsString(text, kTreatmentLength);
    if (target.size() != length || !target.isDetached())
        target.resize(length);
    std::copy_n(text, length, target.data());
}

qint32 prescriptionNumberOf(const TField& field)
{
    if (const std::optional<qint32> plain = field.AsPlainInteger())
        return *plain;
    return prescriptionNumberOf(field.AsString());
}

}  // namespace

SourceColumns::SourceColumns(const TQuery& query)
    : query_(query), columns_ {query.FieldIndex(QStringLiteral("COD_GER")),
                         query.FieldIndex(QStringLiteral("FT01CLI")),
                         query.FieldIndex(QStringLiteral("COD_VEN")),
                         query.FieldIndex(QStringLiteral("FT01ULTBA")),
                         query.FieldIndex(QStringLiteral("FT01LEN"))}
{
}

PrescriptionKey SourceColumns::currentKey() const
{
    PrescriptionKey key;
    readCurrentKey(key);
    return key;
}

void SourceColumns::readCurrentKey(PrescriptionKey& key) const
{
    std::array<TField, 5> fields;
    query_.Fields(columns_, fields);
    // In the order the fields are read: a value that fails to read fails the record at it.
    key.vNumReceita = prescriptionNumberOf(fields[0]);
    readZeroPaddedCode(fields[1], key.vCodCliente);
    readZeroPaddedCode(fields[2], key.vCodMedico);
    key.vDataReceita = fields[3].AsDateTime();
    readCutText(fields[4], key.vTratamento);
}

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
    return {prescriptionNumberOf(record.number),
        TConversao::StrZero(record.client.left(kCodeLength), kCodeLength),
        TConversao::StrZero(record.doctor.left(kCodeLength), kCodeLength), record.date,
        record.treatment.left(kTreatmentLength)};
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
