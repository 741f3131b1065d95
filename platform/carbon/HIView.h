#pragma once

// Stand-in for the few HIView calls that host a plug-in's Carbon editor: a window's root view,
// views made inside it (by a plug-in's Carbon view component), their frames and visibility.
// Headless: a view is a record that tests read back. Views go with their window (DisposeWindow).

#include "platform/carbon/CarbonWindows.h"

extern "C"
{

    // Distinct from the Control Manager's ControlRef here (the Mac has one type for both).
    typedef struct OpaqueHIViewRef* HIViewRef;

    struct HIPoint
    {
        double x;
        double y;
    };
    struct HISize
    {
        double width;
        double height;
    };
    // In the parent view's coordinates, y down.
    struct HIRect
    {
        HIPoint origin;
        HISize size;
    };

    // The window's root view, made on first use; null for a null window.
    HIViewRef HIViewGetRoot(WindowRef window);
    OSStatus HIViewGetFrame(HIViewRef view, HIRect* outRect);
    OSStatus HIViewSetFrame(HIViewRef view, const HIRect* rect);
    OSStatus HIViewSetVisible(HIViewRef view, Boolean visible);
    Boolean HIViewIsVisible(HIViewRef view);

} // extern "C"

namespace CarbonStandIn
{

// A new hidden view inside the parent (as a view component makes its control); null for a null
// parent.
HIViewRef CreateView(HIViewRef parent, const HIRect& frame);
// Views alive now (tests check that closing a window leaves none).
int GetViewCount();
// Called by DisposeWindow.
void DisposeViewsOf(WindowRef window);

} // namespace CarbonStandIn
