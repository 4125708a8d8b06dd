#pragma once

// Guards for the process-wide state that tests and benchmarks change: each sets a value for
// its lifetime and puts the previous one back when it goes, on every path out of a test.
// (The message boxes have RecordingMessageBoxes, which does the same.)

#include "platform/FormatSettings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <functional>
#include <optional>

// The regional format settings.
class ScopedFormatSettings {
public:
    // Keeps the settings in use, to be restored; the test may change them meanwhile.
    ScopedFormatSettings();
    explicit ScopedFormatSettings(const FormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    FormatSettings saved_;
};

// Today's date (platform/Clock.h), fixed.
class ScopedToday {
public:
    explicit ScopedToday(const QDate& date);
    ~ScopedToday();
    ScopedToday(const ScopedToday&) = delete;
    ScopedToday& operator=(const ScopedToday&) = delete;

private:
    std::function<QDate()> saved_;
};

// The local date and time (platform/Clock.h), fixed.
class ScopedNow {
public:
    explicit ScopedNow(const QDateTime& when);
    ~ScopedNow();
    ScopedNow(const ScopedNow&) = delete;
    ScopedNow& operator=(const ScopedNow&) = delete;

private:
    std::function<QDateTime()> saved_;
};

// The handler of ProcessMessages() (platform/ui/Progress.h).
class ScopedProcessMessagesHandler {
public:
    explicit ScopedProcessMessagesHandler(std::function<void()> handler);
    ~ScopedProcessMessagesHandler();
    ScopedProcessMessagesHandler(const ScopedProcessMessagesHandler&) = delete;
    ScopedProcessMessagesHandler& operator=(const ScopedProcessMessagesHandler&) = delete;

private:
    std::function<void()> saved_;
};

// Whether a connection reuses its prepared statements (TIBDatabase::setStatementReuseEnabled).
class ScopedStatementReuse {
public:
    explicit ScopedStatementReuse(bool enabled);
    ~ScopedStatementReuse();
    ScopedStatementReuse(const ScopedStatementReuse&) = delete;
    ScopedStatementReuse& operator=(const ScopedStatementReuse&) = delete;

private:
    bool saved_;
};

// An environment variable set (or, with nullopt, cleared) for the guard's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};
