#pragma once

// Test hooks of the Carbon stand-in, in the test-only library platform_carbon_testing: the keys
// held down, the mouse's script, a hook on clock reads and the screen's size, what the stand-in
// keeps of ports, menus and calls for a test to read back, and QuickDraw's resource data.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/MacResources.h"
#include "platform/carbon/QuickDraw.h"

struct _cairo_surface;

namespace CarbonStandIn
{

// Keys, as GetKeys reports them.
void SetKeyDownForTesting(UInt16 keyCode, bool down);
void ReleaseAllKeysForTesting();
// Called on every Microseconds read (busy waits advance the clock through it); null removes it.
void SetClockReadHookForTesting(void (*hook)());
// Calls made to EventAvail so far.
int EventAvailCallsForTesting();

// The mouse plays the steps back one per Button or StillDown call (MacMouse.h).
void ScriptMouseForTesting(const std::vector<MouseStep>& steps);
// Steps of the script not yet played.
std::size_t MouseStepsLeftForTesting();
// Called after each step is taken (with its index); lets a test act in the middle of a mouse loop.
void SetMouseStepHookForTesting(std::function<void(std::size_t)> hook);

// The screen (the gray region, the size of a pop-up menu's port); 1024 x 768 unless set.
void SetScreenSizeForTesting(int width, int height);
// The port the last pop-up menu drew into (screen-sized); valid until the next PopUpMenuSelect.
CGrafPtr LastMenuPortForTesting();
Rect LastMenuFrameForTesting();
// The ticks Delay calls have waited so far.
UInt32 DelayedTicksForTesting();

// A port's pixels, flushed for reading.
_cairo_surface* PortSurfaceForTesting(CGrafPtr port);
// The union of the rectangles given to InvalWindowRect since the last call, then clears it.
Rect TakeInvalidRectForTesting(CGrafPtr port);
// For a person to look at a port: true when the PNG file was written.
bool WritePortPNGForTesting(CGrafPtr port, const std::string& path);
// How many LockPixels calls on the port's pixel map are not yet undone.
int PixelsLockCountForTesting(CGrafPtr port);

// QuickDraw's resource data: a 'PICT' (the frame and a PNG image), a solid-colour PNG image, or a
// two-colour checkerboard of 1-pixel squares.
std::vector<std::uint8_t> MakePictureResource(const std::vector<std::uint8_t>& png, Rect frame);
std::vector<std::uint8_t> MakeSolidPNG(int width, int height, RGBColor color);
std::vector<std::uint8_t> MakeCheckerPNG(int width, int height, RGBColor a, RGBColor b);

// Opens a resource file by path and makes it current (CloseResFile closes it); -1 when it is
// missing or damaged.
ResFileRefNum OpenResourceFileForTesting(const std::string& path);

} // namespace CarbonStandIn
