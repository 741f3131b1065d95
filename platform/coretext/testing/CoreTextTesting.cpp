/*
 * Reads the calling thread's cache size and compares lines by the shaped text they point to.
 */
#include "platform/coretext/CoreTextTesting.h"

#include "platform/coretext/CoreTextObjects.h"

namespace CTStandIn
{

std::size_t GetCachedLayoutCount()
{
    return CShapedTexts::OfThisThread().GetCount();
}

bool ShareShapedText(CTLineRef a, CTLineRef b)
{
    return a != nullptr && b != nullptr && a->shaped == b->shaped;
}

} // namespace CTStandIn
