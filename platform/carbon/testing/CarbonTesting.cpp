#include "platform/carbon/CarbonTesting.h"

#include <cairo.h>

#include "platform/carbon/CallRecord.h"
#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/PortRecord.h"
#include "platform/carbon/ResourceFiles.h"

namespace CarbonStandIn
{

void SetKeyDownForTesting(UInt16 keyCode, bool down)
{
    if (keyCode >= 128)
    {
        return;
    }
    // Eight keys share a byte: code 49 lands in byte 6 (49 >> 3) as mask 0x02 (bit 1). The atomic
    // or/and below leaves the byte's other seven keys as they are.
    const auto bit = static_cast<std::uint8_t>(1u << (keyCode & 7));
    if (down)
    {
        GetInputOverrides().keys[keyCode >> 3].fetch_or(bit);
    }
    else
    {
        GetInputOverrides().keys[keyCode >> 3].fetch_and(static_cast<std::uint8_t>(~bit));
    }
}

void ReleaseAllKeysForTesting()
{
    for (auto& k : GetInputOverrides().keys)
    {
        k = 0;
    }
}

void SetClockReadHookForTesting(void (*hook)())
{
    GetInputOverrides().clockHook = hook;
}

void ScriptMouseForTesting(const std::vector<MouseStep>& steps)
{
    InputOverrides& mouse = GetInputOverrides();
    mouse.mouseScript = steps;
    mouse.nextMouseStep = 0;
    mouse.mouseDown = false;
    // The mouse is where the script starts before anyone asks for the button.
    if (!steps.empty())
    {
        mouse.mouseWhere = steps.front().where;
    }
}

std::size_t MouseStepsLeftForTesting()
{
    return GetInputOverrides().mouseScript.size() - GetInputOverrides().nextMouseStep;
}

void SetMouseStepHookForTesting(std::function<void(std::size_t)> hook)
{
    GetInputOverrides().mouseStepHook = std::move(hook);
}

void SetScreenSizeForTesting(int width, int height)
{
    GetInputOverrides().screenWidth = width;
    GetInputOverrides().screenHeight = height;
}

int EventAvailCallsForTesting()
{
    return GetCallRecord().eventAvailCalls.load();
}

CGrafPtr LastMenuPortForTesting()
{
    return GetCallRecord().menuPort;
}

Rect LastMenuFrameForTesting()
{
    return GetCallRecord().menuFrame;
}

UInt32 DelayedTicksForTesting()
{
    return GetCallRecord().delayedTicks;
}

_cairo_surface* PortSurfaceForTesting(CGrafPtr port)
{
    // Cairo may hold back drawing, so it is flushed before the caller looks at the pixels. The
    // surface still belongs to the port; no reference is added.
    cairo_surface_flush(port->surface);
    return port->surface;
}

// Reading also clears the area, so a second call with no invalidation between them gives an empty
// rectangle.
Rect TakeInvalidRectForTesting(CGrafPtr port)
{
    const Rect r = port->hasInvalid ? port->invalid : Rect{};
    port->hasInvalid = false;
    port->invalid = {};
    return r;
}

bool WritePortPNGForTesting(CGrafPtr port, const std::string& path)
{
    cairo_surface_flush(port->surface);
    return cairo_surface_write_to_png(port->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int PixelsLockCountForTesting(CGrafPtr port)
{
    return port->pixMap.lockCount;
}

ResFileRefNum OpenResourceFileForTesting(const std::string& path)
{
    return OpenResourceFileAt(path);
}

} // namespace CarbonStandIn
