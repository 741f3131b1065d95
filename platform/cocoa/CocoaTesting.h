#pragma once

// Test hooks of the Cocoa stand-in, in the test-only library platform_cocoa_testing.

#include "platform/cocoa/OpenCommandHooks.h"

namespace CocoaStandIn
{

// Receives the arguments of every "open" command instead of running it (see OpenCommandRecorder);
// an empty function restores the real command.
void SetOpenCommandRecorderForTesting(OpenCommandRecorder recorder);

// Starts this program in place of xdg-open (null restores xdg-open).
void SetOpenProgramForTesting(const char* program);

// A started opener still running after this long is let go by a later pick (negative: the
// product's own time).
void SetForegroundOpenerTimeForTesting(std::chrono::milliseconds after);

} // namespace CocoaStandIn
