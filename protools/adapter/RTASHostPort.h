#pragma once

// The QuickDraw side of the plug-in window over the host window. QuickDraw's stand-in treats a
// port as its own window, which clashes with the Carbon window type that the Cocoa side uses, so
// the two never meet in one source file: the plug-in window reaches ports and the host view (a
// QuickDraw view) only through these calls.

#include "platform/carbon/MacTypes.h"

struct OpaqueGrafPtr;
class CPlugInView;

namespace VeltoExt::RTASPlugin
{

// The port's bounds (local coordinates of its top-left pixel and its size); empty for null.
Rect GetHostPortBounds(OpaqueGrafPtr* port);
// Sets the host view's rectangle to (0, 0) .. (height, width), each cut to 16 bits.
void SetHostViewSize(CPlugInView& view, SInt32 width, SInt32 height);

} // namespace VeltoExt::RTASPlugin
