#pragma once

// What tests may script of the Carbon stand-in's input and screen (platform/carbon/testing): the
// keys held down, the mouse's steps, a hook on clock reads and the screen's size. The bundles link
// no setter, so there the keys stay up, the mouse stays still and the screen keeps its default.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/carbon/MacEvents.h"

namespace CarbonStandIn
{

struct MouseStep
{
    Point where; // global
    bool down;
};

struct InputOverrides
{
    std::atomic<std::uint8_t> keys[16] = {};
    std::atomic<void (*)()> clockHook{nullptr};
    std::vector<MouseStep> mouseScript;
    std::size_t nextMouseStep = 0;
    Point mouseWhere{};
    bool mouseDown = false;
    std::function<void(std::size_t)> mouseStepHook;
    int screenWidth = 1024;
    int screenHeight = 768;
};

InputOverrides& GetInputOverrides();

} // namespace CarbonStandIn
