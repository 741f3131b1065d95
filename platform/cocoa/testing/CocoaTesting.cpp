/*
 * Swaps what the "open" command runs, by writing the recorder, program name or waiting time into
 * the shared hooks object while holding its lock.
 */
#include "platform/cocoa/CocoaTesting.h"

#include "platform/cocoa/OpenCommandHooks.h"

namespace CocoaStandIn
{

void SetOpenCommandRecorderForTesting(OpenCommandRecorder recorder)
{
    std::lock_guard<std::mutex> guard(GetOpenCommandHooks().lock);
    GetOpenCommandHooks().recorder = std::move(recorder);
}

void SetOpenProgramForTesting(const char* program)
{
    std::lock_guard<std::mutex> guard(GetOpenCommandHooks().lock);
    // Null puts the default opener back.
    GetOpenCommandHooks().program = program != nullptr ? program : "xdg-open";
}

void SetForegroundOpenerTimeForTesting(std::chrono::milliseconds after)
{
    std::lock_guard<std::mutex> guard(GetOpenCommandHooks().lock);
    GetOpenCommandHooks().foregroundAfter = after;
}

} // namespace CocoaStandIn
