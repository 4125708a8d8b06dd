/*
 * Each guard reads the old value in its member initializer, before changing anything, and its
 * destructor writes exactly that value back. The clock and message-handler guards keep whatever
 * callable the setter returned, so guards nested in one test unwind in reverse order.
 */
#include "testing/ScopedState.h"

#include "platform/Clock.h"
#include "platform/db/IBDatabase.h"
#include "platform/ui/Progress.h"

// Changes nothing here; the settings read now come back at destruction whatever the test sets
// meanwhile.
ScopedFormatSettings::ScopedFormatSettings() : saved_(formatSettings()) { }

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : saved_(formatSettings())
{
    setFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() { setFormatSettings(saved_); }

// The lambda holds its own copy of date, so the fixed day outlives the caller's argument.
ScopedToday::ScopedToday(const QDate& date) : saved_(setTodayProvider([date] { return date; })) { }

ScopedToday::~ScopedToday() { setTodayProvider(std::move(saved_)); }

ScopedNow::ScopedNow(const QDateTime& when) : saved_(setNowProvider([when] { return when; })) { }

ScopedNow::~ScopedNow() { setNowProvider(std::move(saved_)); }

ScopedProcessMessagesHandler::ScopedProcessMessagesHandler(std::function<void()> handler)
    : saved_(setProcessMessagesHandler(std::move(handler)))
{
}

ScopedProcessMessagesHandler::~ScopedProcessMessagesHandler()
{
    setProcessMessagesHandler(std::move(saved_));
}

ScopedStatementReuse::ScopedStatementReuse(bool enabled) : saved_(TIBDatabase::statementReuseEnabled())
{
    TIBDatabase::setStatementReuseEnabled(enabled);
}

ScopedStatementReuse::~ScopedStatementReuse() { TIBDatabase::setStatementReuseEnabled(saved_); }

// qgetenv gives an empty array for an unset variable, so had_ tells unset apart from set-to-empty.
ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}
