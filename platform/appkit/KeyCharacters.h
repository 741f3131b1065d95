#pragma once

// The characters of the function keys as a key event carries them (UTF-8 of the private-use code
// points U+F7xx that AppKit gives the arrows and editing keys). Internal to the AppKit stand-in.

namespace AppKitStandIn
{

inline constexpr const char* kUpArrowKey = "\xEF\x9C\x80";    // U+F700
inline constexpr const char* kDownArrowKey = "\xEF\x9C\x81";  // U+F701
inline constexpr const char* kLeftArrowKey = "\xEF\x9C\x82";  // U+F702
inline constexpr const char* kRightArrowKey = "\xEF\x9C\x83"; // U+F703
inline constexpr const char* kHomeKey = "\xEF\x9C\xA9";       // U+F729
inline constexpr const char* kEndKey = "\xEF\x9C\xAB";        // U+F72B
inline constexpr const char* kPageUpKey = "\xEF\x9C\xAC";     // U+F72C
inline constexpr const char* kPageDownKey = "\xEF\x9C\xAD";   // U+F72D

} // namespace AppKitStandIn
