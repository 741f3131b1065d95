/*
 * Sends DebugStr texts to the installed log or, without one, to a bounded list that
 * TakeDebugMessages empties. One lock guards both the log pointer and the list. The application
 * name is a separate static Pascal string outside that lock.
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/MessageLog.h"
#include "platform/carbon/MacDebugging.h"

namespace
{

constexpr std::size_t kKeptMessages = 64;

std::mutex& DebugLock()
{
    static std::mutex lock;
    return lock;
}

// Read and written under DebugLock.
Velto::Core::IMessageLog* g_log = nullptr;

std::deque<std::string>& Kept()
{
    // Never destroyed, so DebugStr still works while statics are being torn down.
    static auto* kept = new std::deque<std::string>();
    return *kept;
}

unsigned char g_applicationName[32] = {0};

} // namespace

extern "C"
{

    void DebugStr(ConstStr255Param debuggerMsg)
    {
        const std::string text =
            debuggerMsg == nullptr
                ? std::string()
                : std::string(reinterpret_cast<const char*>(debuggerMsg + 1), debuggerMsg[0]);
        std::lock_guard<std::mutex> guard(DebugLock());
        // The log is called with the lock held, so it must not call DebugStr itself.
        if (g_log != nullptr)
        {
            g_log->Log(Velto::Core::kSeverityWarning, text.c_str(), 0);
            return;
        }
        Kept().push_back(text);
        if (Kept().size() > kKeptMessages)
        {
            Kept().pop_front();
        }
    }

    StringPtr LMGetCurApName(void)
    {
        return g_applicationName;
    }

    void LMSetCurApName(ConstStr255Param name)
    {
        // One of the 32 bytes holds the length, which leaves 31 characters.
        const std::size_t length = name == nullptr ? 0 : std::min<std::size_t>(name[0], 31);
        g_applicationName[0] = static_cast<unsigned char>(length);
        if (length > 0)
        {
            std::memcpy(g_applicationName + 1, name + 1, length);
        }
    }

} // extern "C"

namespace CarbonStandIn
{

void SetDebugMessageLog(Velto::Core::IMessageLog* log)
{
    // Waits for a DebugStr in progress, so the old log is no longer in use here after the return.
    std::lock_guard<std::mutex> guard(DebugLock());
    g_log = log;
}

std::vector<std::string> TakeDebugMessages()
{
    std::lock_guard<std::mutex> guard(DebugLock());
    std::vector<std::string> out(Kept().begin(), Kept().end());
    Kept().clear();
    return out;
}

} // namespace CarbonStandIn
