/*
 * Notes the call in an atomic flag and reports success.
 */
#include "platform/cocoa/NSApplication.h"

#include <atomic>

namespace
{
std::atomic<bool> g_applicationLoaded{false};
} // namespace

bool NSApplicationLoad()
{
    g_applicationLoaded.store(true, std::memory_order_relaxed);
    return true;
}
