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
    field.readRightAligned(target, kCodeLength, u'0');
}

qint32 prescriptionNumberOf(const TField& field)
{
    if (const std::optional<qint32> plain = field.asPlainInteger())
        return *plain;
    return prescriptionNumberOf(field.AsString());
}

// The source column of each key field, in key order (also the order a failing column is named in).
const std::array<QString, kKeyFieldCount>& sourceColumnNames()
{
    static const std::array<QString, kKeyFieldCount> names = [] {
        std::array<QString, kKeyFieldCount> n;
        n[indexOf(KeyField::Number)] = QStringLiteral("COD_GER");
        n[indexOf(KeyField::Client)] = QStringLiteral("FT01CLI");
        n[indexOf(KeyField::Doctor)] = QStringLiteral("COD_VEN");
        n[indexOf(KeyField::Date)] = QStringLiteral("FT01ULTBA");
        n[indexOf(KeyField::Treatment)] = QStringLiteral("FT01LEN");
        return n;
    }();
    return names;
}

const QString& sourceColumn(KeyField field) { return sourceColumnNames()[indexOf(field)]; }

}  // namespace

SourceColumns::SourceColumns(const TQuery& query) : query_(query)
{
    for (std::size_t i = 0; i < kKeyFieldCount; ++i)
        columns_[i] = query.fieldIndex(sourceColumnNames()[i]);
}

PrescriptionKey SourceColumns::currentKey() const
{
    PrescriptionKey key;
    readCurrentKey(key);
    return key;
}

void SourceColumns::readCurrentKey(PrescriptionKey& key) const
{
    std::array<TField, kKeyFieldCount> fields;
    query_.Fields(columns_, fields);
    // In key order: a value that fails to read fails the record at it.
    key.vNumReceita = prescriptionNumberOf(fields[indexOf(KeyField::Number)]);
    readZeroPaddedCode(fields[indexOf(KeyField::Client)], key.vCodCliente);
    readZeroPaddedCode(fields[indexOf(KeyField::Doctor)], key.vCodMedico);
    key.vDataReceita = fields[indexOf(KeyField::Date)].AsDateTime();
    fields[indexOf(KeyField::Treatment)].readString(key.vTratamento, kTreatmentLength);
}

SourceRecord currentSourceRecord(const TQuery& query)
{
    return {query.FieldByName(sourceColumn(KeyField::Number)).AsString(),
        query.FieldByName(sourceColumn(KeyField::Client)).AsString(),
        query.FieldByName(sourceColumn(KeyField::Doctor)).AsString(),
        query.FieldByName(sourceColumn(KeyField::Date)).AsDateTime(),
        query.FieldByName(sourceColumn(KeyField::Treatment)).AsString()};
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
