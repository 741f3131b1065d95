#pragma once

// What the "open" command starts, as tests may set it (platform/cocoa/testing): the bundles link no
// setter, so there it always runs xdg-open.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace CocoaStandIn
{

// Receives the arguments of every "open" command instead of running it, and answers its exit
// status. An empty function runs the real command.
using OpenCommandRecorder = std::function<int(const std::vector<std::string>& arguments)>;

struct OpenCommandHooks
{
    std::mutex lock;
    OpenCommandRecorder recorder;
    std::string program = "xdg-open";
    // How long a started opener keeps a later pick waiting before it is let go (negative: the
    // product's own time).
    std::chrono::milliseconds foregroundAfter{-1};
};

OpenCommandHooks& GetOpenCommandHooks();

} // namespace CocoaStandIn
