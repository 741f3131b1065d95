#pragma once

// The tooltip window of the AppKit stand-in: the text in the plain look in a small borderless
// window near the pointer, as the stand-in shows it once the pointer rests in a tooltip rectangle
// (NSView::addToolTipRect). Tests read its pixels.

#include "platform/appkit/AppKitTypes.h"

class NSView;
class NSWindow;

namespace AppKitStandIn
{

// Asks the owner of the rectangle under the point (view coordinates) for its text and shows it
// below the point; null when there is no text. The window is the caller's (release it).
NSWindow* ShowToolTip(NSView* view, NSPoint point);

// What shows tooltips as a user expects: the window tells every pointer move (base coordinates)
// and hides the tooltip on a press or a key (none shows again before the pointer moves); the run
// loop ticks, and once the pointer has rested kToolTipDelay seconds (CFAbsoluteTimeGetCurrent)
// over a tooltip rectangle its text shows.
constexpr double kToolTipDelay = 0.6;
void ToolTipPointerMoved(NSWindow* window, NSPoint base);
// The pointer left the window: a tooltip shown for it goes, and none shows for it until the
// pointer is back in one of our windows.
void ToolTipPointerLeft(NSWindow* window);
void ToolTipHide();
void ToolTipTick();
// When the next tick could show a tooltip (CFAbsoluteTimeGetCurrent's time; +infinity: none
// waits), so that a loop that sleeps wakes for it.
double ToolTipDueTime();
// The tooltip window showing now (null when none).
NSWindow* ShownToolTip();

} // namespace AppKitStandIn
