#pragma once

// Stand-in for the Event Manager's mouse: the button and the mouse position, played back from a
// script of steps in global coordinates. Headless: nothing moves unless a test scripts it.
//
// Each StillDown or Button call moves to the next step of the script and answers its button;
// GetMouse reads the position of the current step in the current port's local coordinates. When
// the script is used up the button is up and the mouse stays where it was.

#include <functional>
#include <vector>

#include "platform/carbon/MacEvents.h"

extern "C"
{

    Boolean Button(void);
    Boolean StillDown(void);
    Boolean WaitMouseUp(void);
    void GetMouse(Point* mouseLocation);

} // extern "C"

namespace CarbonStandIn
{

struct MouseStep
{
    Point where; // global
    bool down;
};

// Test hooks, in the test-only library platform_carbon_testing.
void ScriptMouseForTesting(const std::vector<MouseStep>& steps);
// Steps of the script not yet played.
std::size_t MouseStepsLeftForTesting();
// Called after each step is taken (with its index); lets a test act in the middle of a mouse loop.
void SetMouseStepHookForTesting(std::function<void(std::size_t)> hook);

} // namespace CarbonStandIn
