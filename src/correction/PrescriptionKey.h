#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstddef>
#include <stdexcept>

class TQuery;

// The five fields of a prescription key, in the order of the delete's conditions.
enum class KeyField : std::size_t { Number, Client, Doctor, Date, Treatment };
inline constexpr std::size_t kKeyFieldCount = 5;
// The fields that are texts, in key order.
inline constexpr std::array<KeyField, 3> kKeyTextFields {
    KeyField::Client, KeyField::Doctor, KeyField::Treatment};
inline constexpr std::size_t kKeyTextCount = kKeyTextFields.size();
// A field's place in the arrays that follow the key's order.
constexpr std::size_t indexOf(KeyField field) { return std::size_t(field); }

// One orphan prescription as the source holds it: the five fields the delete is keyed on.
struct SourceRecord {
    QString number;  // COD_GER
    QString client;  // FT01CLI
    QString doctor;  // COD_VEN
    QDate date;  // FT01ULTBA
    QString treatment;  // FT01LEN
};

// The values the delete of CAB_RECEITAOFTALMOLOGICA compares with, made from one record. The
// date is kept as the prescription's own day and bound as a date: the same day its text
// (dateText) reads back as, without a format and a parse per record.
struct PrescriptionKey {
    qint32 vNumReceita = 0;
    QString vCodCliente;
    QString vCodMedico;
    QDate vDataReceita;
    QString vTratamento;

    // The date as text, in the order of the regional settings (prescriptionDateText).
    QString dateText() const;
    // One of kKeyTextFields.
    QString& text(KeyField field)
    {
        switch (field) {
        case KeyField::Client:
            return vCodCliente;
        case KeyField::Doctor:
            return vCodMedico;
        case KeyField::Treatment:
            return vTratamento;
        default:
            throw std::logic_error("prescription key: not a text field");
        }
    }
    const QString& text(KeyField field) const { return const_cast<PrescriptionKey&>(*this).text(field); }

    bool operator==(const PrescriptionKey&) const = default;
};

// The record's fields as the orphan query yields them, at its current row.
SourceRecord currentSourceRecord(const TQuery& query);

// The five columns of the orphan query, found by name once for a whole run.
class SourceColumns {
public:
    // Throws SourceError, naming the first column in reading order that the query lacks.
    explicit SourceColumns(const TQuery& query);

    // keyOfRecord(currentSourceRecord(query)) at the query's current row, without the texts
    // that would be made and cut on the way.
    PrescriptionKey currentKey() const;
    // The same key written over key: its texts keep their room from one record to the next
    // unless a copy of them is still held elsewhere.
    void readCurrentKey(PrescriptionKey& key) const;

private:
    const TQuery& query_;
    // Of each key field, in key order.
    std::array<int, kKeyFieldCount> columns_;
};

// The delete's values of a record: the number as an integer (prescriptionNumberOf), client and
// doctor cut to 8 characters and padded on the left with zeros to 8, the date as read (an
// empty date is 30 December 1899), the treatment cut to 60 characters.
PrescriptionKey keyOfRecord(const SourceRecord& record);

// The prescription number of a source record: COD_GER as a 32-bit integer, 0 when it is empty
// or not a whole number in range.
qint32 prescriptionNumberOf(const QString& number);
// The date text of a source record's date: day/month/year under day-first settings; under
// settings that order the parts otherwise, in their order, so that it reads back as the same date.
QString prescriptionDateText(const QDate& date);
