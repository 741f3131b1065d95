#pragma once

// Stand-in for the Control Manager's standard controls: push buttons, check boxes and radio
// buttons drawn in one plain look into their window's port, made directly or from a 'CNTL'
// resource (bounds, value, visibility, maximum, minimum, definition ID, reference value, title;
// big-endian), and tracked with the mouse.

#include "platform/carbon/QuickDraw.h"

extern "C"
{

    struct OpaqueControlRef;
    typedef OpaqueControlRef* ControlRef;
    typedef SInt16 ControlPartCode;

    enum : SInt16
    {
        pushButProc = 0,
        checkBoxProc = 1,
        radioButProc = 2,
        kControlNoPart = 0,
        kControlButtonPart = 10,
        kControlCheckBoxPart = 11,
    };

    ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                          SInt16 value, SInt16 minimum, SInt16 maximum, SInt16 procID, SInt32 refCon);
    // From the 'CNTL' resource through the resource chain; null when missing or too short.
    ControlRef GetNewControl(SInt16 resourceID, WindowRef window);
    void DisposeControl(ControlRef control);
    void ShowControl(ControlRef control);
    void HideControl(ControlRef control);
    Boolean IsControlVisible(ControlRef control);
    void Draw1Control(ControlRef control);
    void MoveControl(ControlRef control, SInt16 h, SInt16 v);
    Rect* GetControlBounds(ControlRef control, Rect* bounds);
    SInt16 GetControlValue(ControlRef control);
    void SetControlValue(ControlRef control, SInt16 value);
    SInt16 GetControlMinimum(ControlRef control);
    SInt16 GetControlMaximum(ControlRef control);
    void GetControlTitle(ControlRef control, Str255 title);
    SInt32 GetControlReference(ControlRef control);
    SInt16 GetControlHilite(ControlRef control);
    // Follows the mouse while the button is down, highlighting the control while the mouse is
    // inside; answers the part when the button goes up inside, else kControlNoPart.
    ControlPartCode TrackControl(ControlRef control, Point startPoint, void* actionProc);

} // extern "C"

namespace CarbonStandIn
{

// 'CNTL' resource data.
std::vector<std::uint8_t> MakeControlResource(Rect bounds, SInt16 value, bool visible, SInt16 maximum,
                                              SInt16 minimum, SInt16 procID, SInt32 refCon,
                                              const std::string& title);

} // namespace CarbonStandIn
