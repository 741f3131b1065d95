#pragma once

// Stand-in for the Event Manager's mouse: the button and the mouse position, played back from a
// script of steps in global coordinates. Headless: nothing moves unless a test scripts it.
//
// Each StillDown or Button call moves to the next step of the script and answers its button;
// GetMouse reads the position of the current step in the current port's local coordinates. When
// the script is used up the button is up and the mouse stays where it was.

#include "platform/carbon/MacEvents.h"

extern "C"
{

    Boolean Button(void);
    Boolean StillDown(void);
    Boolean WaitMouseUp(void);
    void GetMouse(Point* mouseLocation);

} // extern "C"
