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

constexpr qsizetype kCodeLength = 8;
constexpr qsizetype kTreatmentLength = 60;

// A client or doctor code: cut to 8 characters, then padded with zeros on the left to 8.
QString zeroPaddedCode(const TField& field)
{
    char16_t text[kCodeLength];
    const qsizetype length = field.AsString(text, kCodeLength);
    return TConversao::StrZero(QStringView(text, length), kCodeLength);
}

QString cutText(const TField& field, qsizetype maxLength)
{
    char16_t text[kTreatmentLength];
    Q_ASSERT(maxLength <= kTreatmentLength);
    return QString(reinterpret_cast<const QChar*>(text), field.AsString(text, maxLength));
}

qint32 prescriptionNumberOf(const TField& field)
{
    if (const std::optional<qint32> plain = field.AsPlainInteger())
        return *plain;
    return prescriptionNumberOf(field.AsString());
}

}  // namespace

SourceColumns::SourceColumns(const TQuery& query)
    : query_(query), number_(query.FieldIndex(QStringLiteral("COD_GER"))),
      client_(query.FieldIndex(QStringLiteral("FT01CLI"))),
      doctor_(query.FieldIndex(QStringLiteral("COD_VEN"))),
      date_(query.FieldIndex(QStringLiteral("FT01ULTBA"))),
      treatment_(query.FieldIndex(QStringLiteral("FT01LEN")))
{
}

PrescriptionKey SourceColumns::currentKey() const
{
    // In the order the fields are read: a value that fails to read fails the record at it.
    PrescriptionKey key;
    key.vNumReceita = prescriptionNumberOf(query_.Fields(number_));
    key.vCodCliente = zeroPaddedCode(query_.Fields(client_));
    key.vCodMedico = zeroPaddedCode(query_.Fields(doctor_));
    key.vDataReceita = query_.Fields(date_).AsDateTime();
    key.vTratamento = cutText(query_.Fields(treatment_), kTreatmentLength);
    return key;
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
