#pragma once

// Test hooks of the CoreText stand-in, in the test-only library platform_coretext_testing: the
// shaped texts a thread keeps for the lines it makes.

#include <cstddef>

#include "platform/coretext/CoreText.h"
#include "platform/coretext/ShapedTexts.h"

namespace CTStandIn
{

// How many shaped texts the calling thread keeps now (at most kCachedLayoutLimit).
std::size_t GetCachedLayoutCount();
// Whether two lines draw from the same shaped text (null lines share nothing).
bool ShareShapedText(CTLineRef a, CTLineRef b);

} // namespace CTStandIn
