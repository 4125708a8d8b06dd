#pragma once

#include "platform/db/ArrayValue.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <algorithm>
#include <memory>

// A named parameter (":NAME" in the statement text). Holds its value as set, without a QVariant:
// a run sets the same parameters once per record.
class TIBParam {
public:
    enum class Kind { Null, Integer, Double, Text, Date, DateTime, Bytes, Array };

    void SetAsInteger(qint64 value) { kind_ = Kind::Integer, integer_ = value; }
    void SetAsString(const QString& value) { kind_ = Kind::Text, text_ = value, viewed_ = false; }
    // The same value copied into the parameter's own text, whose room is kept from one value to
    // the next: a statement run once per record allocates nothing for its texts.
    void copyString(QStringView value)
    {
        kind_ = Kind::Text;
        viewed_ = false;
        if (text_.size() != value.size() || !text_.isDetached())
            text_.resize(value.size());
        std::copy(value.begin(), value.end(), text_.data());
    }
    // The text referred to, not copied: for a statement run straight after its values are set
    // (a key bound once per record), saving the copy. value must stay as it is until then.
    void setStringView(QStringView value) { kind_ = Kind::Text, view_ = value, viewed_ = true; }
    void SetAsDouble(double value) { kind_ = Kind::Double, double_ = value; }
    void SetAsDate(const QDate& value) { kind_ = Kind::Date, date_ = value; }
    void SetAsDateTime(const QDateTime& value) { kind_ = Kind::DateTime, dateTime_ = value; }
    // A BLOB's content, byte for byte (a text BLOB's bytes are Windows-1252).
    void SetAsBytes(const QByteArray& value) { kind_ = Kind::Bytes, bytes_ = value; }
    // An array column's whole value, its bounds those of the column.
    void SetAsArray(const ArrayValue& value)
    {
        kind_ = Kind::Array, array_ = std::make_shared<ArrayValue>(value);
    }
    void Clear() { kind_ = Kind::Null; }  // NULL
    bool IsNull() const { return kind_ == Kind::Null; }

    Kind kind() const { return kind_; }
    qint64 integer() const { return integer_; }
    QStringView text() const { return viewed_ ? view_ : QStringView(text_); }
    const QDate& date() const { return date_; }
    const QByteArray& bytes() const { return bytes_; }
    const ArrayValue& array() const { return *array_; }
    // The value as a QVariant (conversions off the common paths, messages).
    QVariant Value() const;

private:
    Kind kind_ = Kind::Null;
    qint64 integer_ = 0;
    double double_ = 0;
    QString text_;
    QStringView view_;
    bool viewed_ = false;  // the text is view_, not text_
    QDate date_;
    QDateTime dateTime_;
    QByteArray bytes_;
    // Apart: most parameters never hold one.
    std::shared_ptr<const ArrayValue> array_;
};
