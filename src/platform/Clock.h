#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

// Today's date, the one place every part of the system reads it from: the system clock unless
// a test has fixed the date (see testing/ScopedState.h).
QDate today();
// The local date and time, from the same clock: the system clock unless a test has fixed it.
QDateTime now();

// Replaces the clock; an empty function restores the system clock. Returns the clock that was
// in use, so that it can be put back.
std::function<QDate()> setTodayProvider(std::function<QDate()> provider);
std::function<QDateTime()> setNowProvider(std::function<QDateTime()> provider);
