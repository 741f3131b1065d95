// The skin engine inside the bundle, connected while the bundle is loaded: it builds the plug-in
// core's models (the model files of the data folder), and its loading reports reach the user as
// the GUI toolkit's alerts while windows are on a display, and the host's message log otherwise.

#include "appengine/model/PluginModelLoader.h"
#include "appengine/model/SkinLoadingReports.h"
#include "audio/plugin/HostingMessageLog.h"
#include "gui/NativeHandles.h"
#include "platform/appkit/X11Bridge.h"

namespace
{

bool WindowsOnDisplay()
{
    return AppKitStandIn::CX11Bridge::IsRunning();
}

struct CSkinEngineConnection
{
    CSkinEngineConnection()
    {
        Velto::Audio::Plugin::SetSkinModelLoader(&loader);
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.showInfo = &Velto::GUI::ShowInfoMessage;
        outlets.showWarning = &Velto::GUI::ShowWarningMessage;
        outlets.showError = &Velto::GUI::ShowErrorMessage;
        outlets.canShowAlerts = &WindowsOnDisplay;
        outlets.getLog = &Velto::Audio::Plugin::GetHostingMessageLog;
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
    }
    ~CSkinEngineConnection()
    {
        Velto::AppEngine::DisconnectSkinLoadingReports();
        if (Velto::Audio::Plugin::GetSkinModelLoader() == &loader)
            Velto::Audio::Plugin::SetSkinModelLoader(nullptr);
    }

    Velto::AppEngine::CPluginModelLoader loader;
};

const CSkinEngineConnection g_skinEngine;

} // namespace
