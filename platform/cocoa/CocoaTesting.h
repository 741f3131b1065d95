#pragma once

// Test hooks of the Cocoa stand-in.

#include <functional>
#include <string>
#include <vector>

namespace CocoaStandIn
{

// Receives the arguments of every "open" command instead of running it, and answers its exit
// status. An empty function restores the real command.
using OpenCommandRecorder = std::function<int(const std::vector<std::string>& arguments)>;
void SetOpenCommandRecorderForTesting(OpenCommandRecorder recorder);

// Starts this program in place of xdg-open (null restores xdg-open).
void SetOpenProgramForTesting(const char* program);

} // namespace CocoaStandIn
