#pragma once

// The QuickDraw side of the plug-in window tests: QuickDraw's stand-in header cannot sit beside
// the Carbon window header, so ports and host views are made here.

#include "platform/carbon/MacTypes.h"

struct OpaqueGrafPtr;
struct GrafPort;
class CPlugInView;

namespace VeltoExt::RTASPlugin
{
class IRTASPluginGUI;
}

namespace TessellarTest
{

// An off-screen port whose bounds start at (left, top), as a host's port with its origin moved.
OpaqueGrafPtr* NewHostPort(int width, int height, SInt16 left, SInt16 top);
void DisposeHostPort(OpaqueGrafPtr* port);
GrafPort* AsQuickDrawPort(OpaqueGrafPtr* port);

CPlugInView* NewHostView(Rect rect);
void DeleteHostView(CPlugInView* view);
Rect HostViewRect(const CPlugInView& view);
bool HostViewHasPort(const CPlugInView& view, OpaqueGrafPtr* port);
// The GUI of an instance's host view; null for any other view.
VeltoExt::RTASPlugin::IRTASPluginGUI* HostViewGUI(CPlugInView* view);

} // namespace TessellarTest
