/*
 * Routes a skin loading report to one of three places: an alert of the connected program, its
 * message log, or the presenter that was installed before. Connecting stores the outlets and
 * installs Present as the report box presenter; disconnecting puts the earlier presenter back and
 * clears them. All of them share one connection, guarded by its lock. Problems of a running skin
 * take a shorter way, to the log or stderr, and raise no alert.
 */
#include "appengine/model/SkinLoadingReports.h"

#include "appengine/parser/SkinLoadingReport.h"
#include "core/MessageLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace Velto::AppEngine
{

namespace
{

struct CConnection
{
    std::mutex lock;
    CSkinLoadingReportOutlets outlets;    // under the lock
    ReportBoxPresenter fallback = nullptr; // what was there before; under the lock
    bool connected = false;                // under the lock
};

CConnection& Connection()
{
    static CConnection connection;
    return connection;
}

void Present(EReportBoxStyle style, void* parent, const char* detail, const char* message)
{
    CSkinLoadingReportOutlets outlets;
    ReportBoxPresenter fallback = nullptr;
    {
        // Outlets and fallback are copied under the lock and called after its release: an alert or
        // log that connects or disconnects in turn would otherwise lock the same non-recursive
        // mutex twice.
        std::lock_guard<std::mutex> guard(Connection().lock);
        outlets = Connection().outlets;
        fallback = Connection().fallback;
    }
    if (outlets.canShowAlerts != nullptr && outlets.canShowAlerts())
    {
        const CSkinLoadingReportOutlets::Alert alert = style == EReportBoxStyle::kError     ? outlets.showError
                                                       : style == EReportBoxStyle::kWarning ? outlets.showWarning
                                                                                            : outlets.showInfo;
        // A style whose alert is null does not lose its report; it goes on to the log below.
        if (alert != nullptr)
        {
            alert(static_cast<NSObject*>(parent), detail, message);
            return;
        }
    }
    if (Core::IMessageLog* log = outlets.getLog != nullptr ? outlets.getLog() : nullptr)
    {
        const int severity = style == EReportBoxStyle::kError     ? Core::kSeverityError
                             : style == EReportBoxStyle::kWarning ? Core::kSeverityWarning
                                                                  : Core::kSeverityInfo;
        const std::string text = std::string(message != nullptr ? message : "") + ": " + (detail != nullptr ? detail : "");
        log->Log(severity, text.c_str(), 0);
        return;
    }
    if (fallback != nullptr)
        fallback(style, parent, detail, message);
}

} // namespace

Core::IMessageLog* GetSkinReportLog()
{
    Core::IMessageLog* (*getLog)() = nullptr;
    {
        std::lock_guard<std::mutex> guard(Connection().lock);
        getLog = Connection().outlets.getLog;
    }
    return getLog != nullptr ? getLog() : nullptr;
}

void LogSkinRunProblem(int severity, const std::string& text)
{
    if (Core::IMessageLog* log = GetSkinReportLog())
        log->Log(severity, text.c_str(), 0);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void ConnectSkinLoadingReports(const CSkinLoadingReportOutlets& outlets)
{
    std::lock_guard<std::mutex> guard(Connection().lock);
    Connection().outlets = outlets;
    const ReportBoxPresenter previous = SetReportBoxPresenter(&Present);
    // On a second connect without a disconnect, the previous presenter is normally Present itself;
    // kept as the fallback, it would make Present call itself whenever no outlet takes the report.
    if (!Connection().connected)
        Connection().fallback = previous;
    Connection().connected = true;
}

void DisconnectSkinLoadingReports()
{
    std::lock_guard<std::mutex> guard(Connection().lock);
    if (!Connection().connected)
        return;
    // A null fallback puts the standard error stream back.
    SetReportBoxPresenter(Connection().fallback);
    Connection().outlets = CSkinLoadingReportOutlets();
    Connection().fallback = nullptr;
    Connection().connected = false;
}

} // namespace Velto::AppEngine
