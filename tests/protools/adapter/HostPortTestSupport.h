#pragma once

// The QuickDraw side of the plug-in window tests: QuickDraw's stand-in header cannot sit beside
// the Carbon window header, so ports and host views are made here.

#include "platform/carbon/MacTypes.h"

struct OpaqueGrafPtr;
struct GrafPort;
class CPlugInView;

namespace TessellarTest
{

// An off-screen port whose bounds start at (left, top), as a host's port with its origin moved.
OpaqueGrafPtr* NewHostPort(int width, int height, SInt16 left, SInt16 top);
void DisposeHostPort(OpaqueGrafPtr* port);
GrafPort* AsQuickDrawPort(OpaqueGrafPtr* port);

CPlugInView* NewHostView(Rect rect);
void DeleteHostView(CPlugInView* view);
Rect HostViewRect(const CPlugInView& view);

} // namespace TessellarTest
