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

} // namespace AppKitStandIn
