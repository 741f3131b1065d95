#pragma once

// Short forms of the names the host asks for at fixed widths, and four-character codes made of a
// number's digits. The shortening itself is the graphics layer's (the text drawer uses the same),
// so a name looks alike in the host's lists and in the plug-in's own window.

#include "core/CharString.h"

#include <cstdint>

namespace VeltoExt::RTASPlugin
{

// At most maxLength characters of text: spaces go first (rightmost first), then punctuation (only
// with dropPunctuation), vowels, doubled letters and inner lower-case letters from the end of the
// text towards its start; the text is cut only as a last resort. A negative maximum gives "".
Velto::Core::CCharString AbbreviateText(const Velto::Core::CCharString& text, std::int32_t maxLength,
                                        bool dropPunctuation);

// The last four characters of the number's decimal text, padded in front with '0', packed first
// character most significant: 7 gives '0007', 12345 gives '2345', -5 gives '00-5'.
std::uint32_t NumberToFourCharCode(std::int32_t number);

} // namespace VeltoExt::RTASPlugin
