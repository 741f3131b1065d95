/*
 * Casts between the OpaqueGrafPtr that callers hold and the off-screen port that CarbonStandIn
 * makes and disposes of.
 */
#include "host/HostWindowPort.h"

#include "platform/carbon/QuickDraw.h"

namespace Velto::OfflineHost
{

OpaqueGrafPtr* NewHostWindowPort(int width, int height, int screenLeft, int screenTop)
{
    // Point takes the vertical coordinate first, so top precedes left.
    const Point screen{static_cast<SInt16>(screenTop), static_cast<SInt16>(screenLeft)};
    return reinterpret_cast<OpaqueGrafPtr*>(CarbonStandIn::NewOffscreenPort(width, height, screen));
}

void DisposeHostWindowPort(OpaqueGrafPtr* port)
{
    if (port != nullptr)
        CarbonStandIn::DisposeOffscreenPort(reinterpret_cast<CGrafPtr>(port));
}

} // namespace Velto::OfflineHost
