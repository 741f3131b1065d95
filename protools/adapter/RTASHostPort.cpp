#include "protools/adapter/RTASHostPort.h"

#include "platform/carbon/QuickDraw.h"
#include "protools/library/views/PlugInView.h"

namespace VeltoExt::RTASPlugin
{

Rect GetHostPortBounds(OpaqueGrafPtr* port)
{
    // The host's ports are QuickDraw ports; the host interface only names them opaquely.
    Rect bounds{};
    GetPortBounds(reinterpret_cast<CGrafPtr>(port), &bounds);
    return bounds;
}

void SetHostViewSize(CPlugInView& view, SInt32 width, SInt32 height)
{
    view.SetRect(Rect{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)});
}

} // namespace VeltoExt::RTASPlugin
