#include "HostPortTestSupport.h"

#include "platform/carbon/QuickDraw.h"
#include "protools/adapter/RTASPluginView.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/views/PlugInView.h"

namespace TessellarTest
{

OpaqueGrafPtr* NewHostPort(int width, int height, SInt16 left, SInt16 top)
{
    CGrafPtr port = CarbonStandIn::NewOffscreenPort(width, height);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    SetOrigin(left, top);
    SetPort(saved);
    return reinterpret_cast<OpaqueGrafPtr*>(port);
}

void DisposeHostPort(OpaqueGrafPtr* port)
{
    CarbonStandIn::DisposeOffscreenPort(reinterpret_cast<CGrafPtr>(port));
}

GrafPort* AsQuickDrawPort(OpaqueGrafPtr* port)
{
    return reinterpret_cast<GrafPort*>(port);
}

CPlugInView* NewHostView(Rect rect)
{
    auto* view = new CPlugInView;
    view->SetRect(rect);
    return view;
}

void DeleteHostView(CPlugInView* view)
{
    delete view;
}

Rect HostViewRect(const CPlugInView& view)
{
    Rect rect{};
    view.GetRect(rect);
    return rect;
}

bool HostViewHasPort(const CPlugInView& view, OpaqueGrafPtr* port)
{
    return view.GetPort() == reinterpret_cast<GrafPtr>(port);
}

VeltoExt::RTASPlugin::IRTASPluginGUI* HostViewGUI(CPlugInView* view)
{
    auto* host = dynamic_cast<VeltoExt::RTASPlugin::CRTASPluginView*>(view);
    return host != nullptr ? host->GetGUI() : nullptr;
}

} // namespace TessellarTest

// The library's entry asks the product for its group; these tests never go through the entry.
// Weak, so that the adapter's own group hook wins once it is linked in.
__attribute__((weak)) CProcessGroupInterface* CreatePlugInGroup()
{
    return nullptr;
}
