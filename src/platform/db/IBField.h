#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// A value read from a result row.
class TIBField {
public:
    TIBField(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) { }
    const QString& FieldName() const { return name_; }
    bool IsNull() const { return value_.isNull(); }
    // Text of the value: numbers in plain digits with "." decimals, dates as yyyy-MM-dd; "" for NULL.
    QString AsString() const;
    // Throws DatabaseError when the value is not a whole number in range; 0 for NULL.
    qint32 AsInteger() const;
    qint64 AsInt64() const;
    double AsDouble() const;
    // Invalid QDate for NULL.
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    const QVariant& Value() const { return value_; }

private:
    QString name_;
    QVariant value_;
};
