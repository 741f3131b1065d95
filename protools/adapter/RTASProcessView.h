#pragma once

// The library keeps an instance's view as a process view; the instance's host view is a QuickDraw
// view. These calls join the two without the caller seeing QuickDraw (whose window type clashes
// with Carbon's, which the plug-in window uses).

struct OpaqueGrafPtr;
class CPlugInView;
class IProcessView;

namespace VeltoExt::RTASPlugin
{

class IRTASPluginGUI;

// A new CRTASPluginView over the GUI (null allowed); the caller owns it.
CPlugInView* NewRTASPluginView(IRTASPluginGUI* gui);
// A process view that owns the host view and hands the library's view calls to it. The host view
// has no control views of its own, so control look-ups find none. Null stays null.
IProcessView* NewProcessViewOf(CPlugInView* view);
// The host view inside a process view made by NewProcessViewOf; null for null or any other view.
CPlugInView* GetHostViewOf(IProcessView* view);

} // namespace VeltoExt::RTASPlugin
