#pragma once

// Test hooks of the CoreText stand-in: the shaped texts a thread keeps for the lines it makes.

#include <cstddef>

#include "platform/coretext/CoreText.h"

namespace CTStandIn
{

// The most shaped texts a thread keeps, and how many it keeps now.
inline constexpr std::size_t kCachedLayoutLimit = 512;
std::size_t GetCachedLayoutCount();
// Whether two lines draw from the same shaped text (null lines share nothing).
bool ShareShapedText(CTLineRef a, CTLineRef b);

} // namespace CTStandIn
