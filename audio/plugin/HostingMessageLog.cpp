/*
 * Keeps one process-wide log pointer in an atomic and sends warnings to it, or to stderr while it
 * is null.
 */
#include "audio/plugin/HostingMessageLog.h"

#include "core/MessageLog.h"

#include <atomic>
#include <cstdio>

namespace Velto::Audio::Plugin
{

namespace
{

std::atomic<Core::IMessageLog*>& Log()
{
    static std::atomic<Core::IMessageLog*> log{nullptr};
    return log;
}

} // namespace

Core::IMessageLog* SetHostingMessageLog(Core::IMessageLog* log)
{
    return Log().exchange(log, std::memory_order_acq_rel);
}

Core::IMessageLog* GetHostingMessageLog()
{
    return Log().load(std::memory_order_acquire);
}

void ReportHostingProblem(const std::string& text)
{
    // Loaded once, so a concurrent reset to null cannot slip in between test and call.
    if (Core::IMessageLog* log = GetHostingMessageLog())
        log->Log(Core::kSeverityWarning, text.c_str(), 0);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace Velto::Audio::Plugin
