#pragma once

// What the views and control editors share about the events they pass between them.

#include <cstdint>

#include "platform/carbon/MacTypes.h"

// The message of a click that a pop-up synthesizes for the control it opened on.
inline constexpr std::uintptr_t kSyntheticClickMark = 0x12345678;
// The shift key in an event's modifiers.
inline constexpr UInt16 kShiftKeyModifier = 0x0200;

// A coordinate of the editors' arithmetic as a QuickDraw coordinate.
inline SInt16 S16(int v)
{
    return static_cast<SInt16>(v);
}
