#include "core/TimeSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{

// Threads left running while the process ends (a script checker's start is one) ask the time
// after the program's static objects are destroyed. The handler is registered before the clock is
// first made, so it runs after anything the clock's making registered for the exit.
void AskTheTimeAndLeave()
{
    std::uint32_t numer = 0;
    std::uint32_t denom = 0;
    const auto& clock = Velto::System::GetTimeSource();
    clock.GetTimeBase(numer, denom);
    const bool sound = clock.GetAbsoluteTime() > 0 && numer != 0 && denom != 0;
    ::_exit(sound ? 0 : 3);
}

TEST(SystemTimeSourceDeathTest, CanBeAskedWhileTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(AskTheTimeAndLeave);
            (void)Velto::System::GetTimeSource().GetAbsoluteTime();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
