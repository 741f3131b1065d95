#include "platform/carbon/MacMouse.h"

#include "platform/carbon/QuickDraw.h"

namespace
{

std::vector<CarbonStandIn::MouseStep> g_script;
std::size_t g_next = 0;
Point g_where{};
bool g_down = false;
std::function<void(std::size_t)> g_hook;

bool Step()
{
    if (g_next < g_script.size())
    {
        const std::size_t index = g_next++;
        g_where = g_script[index].where;
        g_down = g_script[index].down;
        if (g_hook)
        {
            g_hook(index);
        }
    }
    else
    {
        g_down = false;
    }
    return g_down;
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
        *mouseLocation = g_where;
        GlobalToLocal(mouseLocation);
    }

} // extern "C"

namespace CarbonStandIn
{

void ScriptMouseForTesting(const std::vector<MouseStep>& steps)
{
    g_script = steps;
    g_next = 0;
    g_down = false;
    // The mouse is where the script starts before anyone asks for the button.
    if (!steps.empty())
    {
        g_where = steps.front().where;
    }
}

std::size_t MouseStepsLeftForTesting()
{
    return g_script.size() - g_next;
}

void SetMouseStepHookForTesting(std::function<void(std::size_t)> hook)
{
    g_hook = std::move(hook);
}

} // namespace CarbonStandIn
