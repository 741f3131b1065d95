#include "platform/carbon/InputOverrides.h"
#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacMouse.h"
#include "platform/carbon/Menus.h"

namespace CarbonStandIn
{

void SetKeyDownForTesting(UInt16 keyCode, bool down)
{
    if (keyCode >= 128)
    {
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1u << (keyCode & 7));
    if (down)
    {
        GetInputOverrides().keys[keyCode >> 3].fetch_or(bit);
    }
    else
    {
        GetInputOverrides().keys[keyCode >> 3].fetch_and(static_cast<std::uint8_t>(~bit));
    }
}

void ReleaseAllKeysForTesting()
{
    for (auto& k : GetInputOverrides().keys)
    {
        k = 0;
    }
}

void SetClockReadHookForTesting(void (*hook)())
{
    GetInputOverrides().clockHook = hook;
}

void ScriptMouseForTesting(const std::vector<MouseStep>& steps)
{
    InputOverrides& mouse = GetInputOverrides();
    mouse.mouseScript = steps;
    mouse.nextMouseStep = 0;
    mouse.mouseDown = false;
    // The mouse is where the script starts before anyone asks for the button.
    if (!steps.empty())
    {
        mouse.mouseWhere = steps.front().where;
    }
}

std::size_t MouseStepsLeftForTesting()
{
    return GetInputOverrides().mouseScript.size() - GetInputOverrides().nextMouseStep;
}

void SetMouseStepHookForTesting(std::function<void(std::size_t)> hook)
{
    GetInputOverrides().mouseStepHook = std::move(hook);
}

void SetScreenSizeForTesting(int width, int height)
{
    GetInputOverrides().screenWidth = width;
    GetInputOverrides().screenHeight = height;
}

} // namespace CarbonStandIn
