#pragma once

// Internal to the database layer: how parameter values given as texts, numbers or dates become
// the engine's values, and the error when one cannot.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace ib_detail {

[[noreturn]] void conversionError(const QString& what, const QVariant& value);
// The text sent for a value bound to a text slot: dates under the regional settings.
QString textOf(const QVariant& value);
// Texts are read under the regional settings (and yyyy-MM-dd).
QDate dateOf(const QVariant& value);
QDateTime dateTimeOf(const QVariant& value);
double numberOf(const QVariant& value);
// The value times 10^-scale, rounded: an exact numeric column's stored integer.
qint64 scaledIntegerOf(const QVariant& value, int scale);

}  // namespace ib_detail
