// What an offline host needs to show an insert's view without a display: the GUI's posted work
// run inside the bundle (whose framework world is its own), and the plug-in window's picture and
// skin load report handed out. The view itself is opened by the host through the Pro Tools view
// routines, as the host does.

#include "appengine/model/SkinModel.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "core/TypeInfo.h"
#include "datamodel/CaptureObject.h"
#include "gui/mac/OpenGLWidgetBase.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSWindow.h"
#include "platform/appkit/X11Bridge.h"
#include "product/SkinReportKeeping.h"
#include "product/bundles/SkinReports.h"
#include "protools/adapter/RTASCustomPluginGUI.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/adapter/RTASPluginViewHelper.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/process/ProcessType.h"
#include "scripting/checker/ScriptChecker.h"
#include "scripting/glrender/GLRenderClient.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

VeltoExt::RTASPlugin::CRTASEffectProcess* FindInsert(std::uint32_t typeID, std::int32_t instanceID)
{
    auto* group = dynamic_cast<CProcessGroup*>(GetCurrentPlugInGroup());
    CProcessType* type = group != nullptr ? group->FindProcessType(typeID) : nullptr;
    return type != nullptr ? dynamic_cast<VeltoExt::RTASPlugin::CRTASEffectProcess*>(type->FindInstance(instanceID))
                           : nullptr;
}

Velto::Audio::Plugin::CAudioPluginSkinGUI* FindSkinGUI(VeltoExt::RTASPlugin::CRTASEffectProcess* process)
{
    VeltoExt::RTASPlugin::CRTASCustomPluginGUI* gui = process != nullptr ? process->GetCustomGUI() : nullptr;
    return gui != nullptr ? dynamic_cast<Velto::Audio::Plugin::CAudioPluginSkinGUI*>(&gui->GetCustomGUI()) : nullptr;
}

// The bundle's skin load reports into `report`, cut after a line to fit `capacity` with the
// terminator (the last line then says how many lines were left out).
void CopySkinReports(char* report, int capacity)
{
    if (report == nullptr || capacity <= 0)
        return;
    const std::string lines =
        PluginsFilters::CutAtLine(PluginsFilters::GetSkinProblemReports(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(report, lines.data(), lines.size());
    report[lines.size()] = '\0';
}

} // namespace

extern "C"
{

    // Handles the display's events (when windows are on one), runs the work the bundle's GUI has
    // posted and draws what changed. Main thread.
    __attribute__((visibility("default"))) void RunInsertViews()
    {
        // On a display the user's input arrives first.
        while (AppKitStandIn::CX11Bridge::IsRunning() && AppKitStandIn::CX11Bridge::Pump())
        {
        }
        NSApp->standInRunPending();
        for (NSWindow* window : NSWindow::standInAllWindows())
            window->displayIfNeeded();
    }

    // The plug-in window of the insert the host's routines address by effect type and instance,
    // open over the host window whose port the host gave it: after the posted work has run, its
    // picture goes to `pngPath` (when not null) and its size to `width` and `height`; `report`
    // receives the errors and warnings reported while the bundle loaded its skins, cut to
    // `capacity` (empty when every skin loaded cleanly), whatever the result: an insert whose skin
    // was refused has no view, and its report says why. 0 when done; -1 for no such insert or one
    // without a skin GUI, -2 when its view is not attached to a host window, -3 when the picture
    // could not be written, -4 when the picture was written but the window's skin failed to load
    // (a document that could not be read, or an element of it that failed: the window shows what
    // was made before). Main thread.
    __attribute__((visibility("default"))) int CaptureInsertView(std::uint32_t typeID, std::int32_t instanceID,
                                                                 const char* pngPath, char* report, int capacity,
                                                                 int* width, int* height)
    {
        CopySkinReports(report, capacity);
        auto* process = FindInsert(typeID, instanceID);
        Velto::Audio::Plugin::CAudioPluginSkinGUI* skinGUI = FindSkinGUI(process);
        if (skinGUI == nullptr)
            return -1;
        VeltoExt::RTASPlugin::CRTASPluginViewHelper* helper = process->GetViewHelper();
        if (helper == nullptr || !helper->IsAttached() || helper->GetWindow().GetHandle() == nullptr)
            return -2;
        RunInsertViews();
        // A 3D view never waits for the renderer to start; the picture does, for the views that
        // wait to be drawn.
        const auto until = std::chrono::steady_clock::now() + Velto::GLStream::CGLRenderClient::kStartPatience;
        while (Velto::GUI::OpenGL::COpenGLWidgetBase::AwaitRenderer(until))
            RunInsertViews();
        // The work run may have closed the window (its close button, on a display).
        if (!helper->IsAttached() || helper->GetWindow().GetHandle() == nullptr)
            return -2;
        // What the work just run reported (a skin script's error, a skin loaded late) counts too.
        CopySkinReports(report, capacity);
        NSWindow* window = helper->GetWindow().GetHandle();
        window->standInPixels(width, height);
        if (pngPath != nullptr && !window->standInWritePNG(pngPath))
            return -3;
        return skinGUI->GetSkinWidget().IsLoaded() ? 0 : -4;
    }

    // With `end` not 0 (the user ended the host at its terminal, or nobody is there to answer
    // while the view opens): every modal run of the bundle's windows in progress (a dialog, a
    // message box, a menu, a file panel) ends as cancelled, and every one started ends at once,
    // so that the main thread comes back from RunInsertViews and the view routines; until it is
    // called with 0. Any thread.
    __attribute__((visibility("default"))) void EndInsertViewModalRuns(int end)
    {
        NSApp->standInSetModalRunsEnded(end != 0);
    }

    // What the skin of the insert's open view shows under the identifier `id`: a string's text
    // (into `text`, `capacity` bytes, terminated) or a parameter's value (into `value`). 1 for a
    // string, 2 for a parameter, 0 when the skin has no such object, -1 for no such insert or one
    // whose view shows no skin. Main thread.
    __attribute__((visibility("default"))) int ReadInsertViewObject(std::uint32_t typeID, std::int32_t instanceID,
                                                                    const char* id, char* text, int capacity,
                                                                    double* value)
    {
        using namespace Velto;
        if (text != nullptr && capacity > 0)
            text[0] = '\0';
        Audio::Plugin::CAudioPluginSkinGUI* skinGUI = FindSkinGUI(FindInsert(typeID, instanceID));
        if (skinGUI == nullptr || !skinGUI->GetSkinWidget().IsCreated())
            return -1;
        if (id == nullptr)
            return 0;
        AppEngine::ISkinModel& model = skinGUI->GetSkinWidget().GetSkinData().GetSkinModel();
        Runtime::IDynamicObject* object = model.GetObjects().FindObject(id);
        if (object == nullptr)
            return 0;
        if (const auto* string = static_cast<const DataModel::IConstCaptureString*>(
                object->GetInterface(Runtime::TTypeInfo<DataModel::IConstCaptureString>::TypeId)))
        {
            const char* shown = string->GetValue();
            if (text != nullptr && capacity > 0 && shown != nullptr)
            {
                std::strncpy(text, shown, static_cast<std::size_t>(capacity - 1));
                text[capacity - 1] = '\0';
            }
            return 1;
        }
        if (const auto* param = static_cast<const DataModel::IConstCaptureParam*>(
                object->GetInterface(Runtime::TTypeInfo<DataModel::IConstCaptureParam>::TypeId)))
        {
            if (value != nullptr)
                *value = param->GetValue();
            return 2;
        }
        return 0;
    }

    // How many 3D views of the insert's window wait to be drawn by the renderer of 3D views (none
    // for no such insert or window). Main thread.
    __attribute__((visibility("default"))) int CountInsertViewWaitingGLViews(std::uint32_t typeID, std::int32_t instanceID)
    {
        auto* process = FindInsert(typeID, instanceID);
        VeltoExt::RTASPlugin::CRTASPluginViewHelper* helper = process != nullptr ? process->GetViewHelper() : nullptr;
        if (helper == nullptr || !helper->IsAttached() || helper->GetWindow().GetHandle() == nullptr)
            return 0;
        return Velto::GUI::OpenGL::COpenGLWidgetBase::CountWaitingViews(helper->GetWindow().GetHandle());
    }

    // How long the bundle's threads waited for the script checker and the renderer of 3D views,
    // processes of their own, since the process began: work done for the window that the window's
    // thread's own time does not show.
    __attribute__((visibility("default"))) double InsertViewWaitSeconds()
    {
        return std::chrono::duration<double>(Velto::AngelScriptEngine::CScriptChecker::Get().GetWaitTime() +
                                             Velto::GLStream::CGLRenderClient::Get().GetWaitTime())
            .count();
    }

} // extern "C"
