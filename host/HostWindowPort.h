#pragma once

// The QuickDraw port a host gives a plug-in inside its plug-in window: off-screen, its top-left
// at a place of the screen. Kept apart from the window code, whose headers name windows another
// way than QuickDraw's.
//
// Threads: the host's main thread.

struct OpaqueGrafPtr;

namespace Velto::OfflineHost
{

OpaqueGrafPtr* NewHostWindowPort(int width, int height, int screenLeft, int screenTop);
void DisposeHostWindowPort(OpaqueGrafPtr* port);

} // namespace Velto::OfflineHost
