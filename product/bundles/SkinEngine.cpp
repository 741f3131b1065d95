// The skin engine inside the bundle, connected while the bundle is loaded: it builds the plug-in
// core's models (the model files of the data folder), every skin model it builds gets the
// bundle's one script engine factory (so skins may have scripts; each skin tree has its own script
// memory budget, and what scripts do wrong while they run is logged), and its loading reports reach
// the user as the GUI toolkit's alerts while windows are on a display, and the host's message log
// otherwise; their errors and warnings are also kept for the host that asks about its insert's
// view.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/PluginModelLoader.h"
#include "appengine/model/SkinLoadingReports.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/MessageLog.h"
#include "gui/NativeHandles.h"
#include "platform/appkit/X11Bridge.h"
#include "product/SkinReportKeeping.h"
#include "product/bundles/SkinReports.h"
#include "scripting/ASAppScriptEngine.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace
{

// A session that loads broken skins for hours keeps only the latest reports, and one report of a
// skin with thousands of faults leaves room for the others.
constexpr std::size_t kKeptReportBytes = 64 * 1024;
constexpr std::size_t kKeptBytesPerReport = 16 * 1024;

struct CKeptReports
{
    std::mutex lock;
    PluginsFilters::CKeptSkinReports reports{kKeptReportBytes, kKeptBytesPerReport}; // under the lock
};

CKeptReports& KeptReports()
{
    static CKeptReports* reports = new CKeptReports();
    return *reports;
}

void Keep(const char* severity, const std::string& text)
{
    std::lock_guard<std::mutex> guard(KeptReports().lock);
    KeptReports().reports.Add(severity, text);
}

std::string Joined(const char* title, const char* text)
{
    return std::string(title != nullptr ? title : "") + ": " + (text != nullptr ? text : "");
}

void ShowWarning(NSObject* owner, const char* text, const char* title)
{
    Keep("Warning", Joined(title, text));
    Velto::GUI::ShowWarningMessage(owner, text, title);
}

void ShowError(NSObject* owner, const char* text, const char* title)
{
    Keep("Error", Joined(title, text));
    Velto::GUI::ShowErrorMessage(owner, text, title);
}

// The host's message log; errors and warnings are kept on the way. Without a host log, what is
// kept goes no further: the host that shows the view without a display asks for it and prints it
// once (it went to the standard error stream as well, so every line showed twice), and only what
// is not kept goes to the standard error stream.
class CKeepingLog final : public Velto::Core::IMessageLog
{
public:
    void Log(int severity, const char* text, std::uint32_t level) override
    {
        const bool kept =
            severity == Velto::Core::kSeverityError || severity == Velto::Core::kSeverityWarning;
        if (kept)
            Keep(severity == Velto::Core::kSeverityError ? "Error" : "Warning", text != nullptr ? text : "");
        if (Velto::Core::IMessageLog* host = Velto::Audio::Plugin::GetHostingMessageLog())
            host->Log(severity, text, level);
        else if (!kept && severity != Velto::Core::kSeverityInfo)
            std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    }
};

Velto::Core::IMessageLog* KeepingLog()
{
    static CKeepingLog* log = new CKeepingLog();
    return log;
}

bool WindowsOnDisplay()
{
    return AppKitStandIn::CX11Bridge::IsRunning();
}

struct CSkinEngineConnection
{
    CSkinEngineConnection()
    {
        // What skin scripts do wrong while they run reaches the host as load reports do.
        scriptEngines.SetRunLog(KeepingLog());
        Velto::AppEngine::CSkinModelFactory::SetApplicationScriptEngineFactory(&scriptEngines);
        Velto::Audio::Plugin::SetSkinModelLoader(&loader);
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.showInfo = &Velto::GUI::ShowInfoMessage;
        outlets.showWarning = &ShowWarning;
        outlets.showError = &ShowError;
        outlets.canShowAlerts = &WindowsOnDisplay;
        outlets.getLog = &KeepingLog;
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
    }
    ~CSkinEngineConnection()
    {
        Velto::AppEngine::DisconnectSkinLoadingReports();
        if (Velto::Audio::Plugin::GetSkinModelLoader() == &loader)
            Velto::Audio::Plugin::SetSkinModelLoader(nullptr);
        if (Velto::AppEngine::CSkinModelFactory::GetApplicationScriptEngineFactory() == &scriptEngines)
            Velto::AppEngine::CSkinModelFactory::SetApplicationScriptEngineFactory(nullptr);
    }

    Velto::AppEngineAngelScript::CASAppScriptEngineFactory scriptEngines;
    Velto::AppEngine::CPluginModelLoader loader;
};

const CSkinEngineConnection g_skinEngine;

} // namespace

namespace PluginsFilters
{

std::string GetSkinProblemReports()
{
    std::lock_guard<std::mutex> guard(KeptReports().lock);
    return KeptReports().reports.GetText();
}

} // namespace PluginsFilters
