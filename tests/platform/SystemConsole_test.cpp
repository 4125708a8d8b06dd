#include "platform/SystemConsole.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SystemConsole, TheProgramsRequestGivesWayToAnArrivedInterruption)
{
    os::resetInterruption();
    EXPECT_EQ(os::interruption(), os::Interruption::None);
    os::requestInterruption();
    EXPECT_EQ(os::interruption(), os::Interruption::Requested);
    os::resetInterruption();
    EXPECT_EQ(os::interruption(), os::Interruption::None);
#ifndef _WIN32
    // A console event cannot be sent to the test itself under wine; the POSIX signal can.
    os::installInterruptionHandlers();
    std::raise(SIGINT);
    EXPECT_EQ(os::interruption(), os::Interruption::Arrived);
    os::requestInterruption();
    EXPECT_EQ(os::interruption(), os::Interruption::Arrived);
    os::resetInterruption();
#endif
}

}  // namespace
