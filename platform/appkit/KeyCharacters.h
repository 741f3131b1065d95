#pragma once

// The characters of the function keys as a key event carries them (UTF-8 of the private-use code
// points U+F7xx that AppKit gives the arrows and editing keys). Internal to the AppKit stand-in.

namespace AppKitStandIn
{

inline constexpr const char* kUpArrowKey = "\xEF\x9C\x80";    // U+F700
inline constexpr const char* kDownArrowKey = "\xEF\x9C\x81";  // U+F701
inline constexpr const char* kLeftArrowKey = "\xEF\x9C\x82";  // U+F702
inline constexpr const char* kRightArrowKey = "\xEF\x9C\x83"; // U+F703

} // namespace AppKitStandIn
