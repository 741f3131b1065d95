/*
 * Plays the mouse back from the script in the input overrides. The three button calls each take
 * one step, even WaitMouseUp, which does not wait; GetMouse reads the position without moving on.
 */
#include "platform/carbon/MacMouse.h"

#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/QuickDraw.h"

namespace
{

bool Step()
{
    CarbonStandIn::InputOverrides& mouse = CarbonStandIn::GetInputOverrides();
    if (mouse.nextMouseStep < mouse.mouseScript.size())
    {
        // The counter moves on before the hook runs, so a hook that asks for the button gets the
        // following step.
        const std::size_t index = mouse.nextMouseStep++;
        mouse.mouseWhere = mouse.mouseScript[index].where;
        mouse.mouseDown = mouse.mouseScript[index].down;
        if (mouse.mouseStepHook)
        {
            mouse.mouseStepHook(index);
        }
    }
    else
    {
        mouse.mouseDown = false;
    }
    return mouse.mouseDown;
}

} // namespace

extern "C"
{

    Boolean Button(void)
    {
        return Step();
    }

    Boolean StillDown(void)
    {
        return Step();
    }

    Boolean WaitMouseUp(void)
    {
        return Step();
    }

    void GetMouse(Point* mouseLocation)
    {
        if (mouseLocation == nullptr)
        {
            return;
        }
        *mouseLocation = CarbonStandIn::GetInputOverrides().mouseWhere;
        // The script is in global coordinates, so the answer depends on the current port.
        GlobalToLocal(mouseLocation);
    }

} // extern "C"
