/*
 * Holds one replaceable date source and one time source in function-local statics. The exchange
 * setters return the previous source so it can be put back.
 */
#include "platform/Clock.h"

#include <utility>

namespace {
std::function<QDate()>& dateProvider()
{
    static std::function<QDate()> current;
    return current;
}

std::function<QDateTime()>& timeProvider()
{
    static std::function<QDateTime()> current;
    return current;
}
}  // namespace

QDate today()
{
    const auto& clock = dateProvider();
    // Without a date source the date comes from now(), so a test that fixes only the time also
    // fixes the date.
    return clock ? clock() : now().date();
}

QDateTime now()
{
    const auto& clock = timeProvider();
    return clock ? clock() : QDateTime::currentDateTime();
}

std::function<QDate()> setTodayProvider(std::function<QDate()> replacement)
{
    return std::exchange(dateProvider(), std::move(replacement));
}

std::function<QDateTime()> setNowProvider(std::function<QDateTime()> replacement)
{
    return std::exchange(timeProvider(), std::move(replacement));
}
