#include "platform/Clock.h"

#include <utility>

namespace {
std::function<QDate()>& provider()
{
    static std::function<QDate()> current;
    return current;
}
}  // namespace

QDate today()
{
    const auto& clock = provider();
    return clock ? clock() : QDate::currentDate();
}

std::function<QDate()> setTodayProvider(std::function<QDate()> replacement)
{
    return std::exchange(provider(), std::move(replacement));
}
