/*
 * Keeps a graphics object's size, notifying listeners once the new value is stored, and picks the
 * rectangle a draw has to cover.
 */
#include "graphics/2DGraphicsBase.h"

#include <algorithm>

#include "graphics/Simple2DRegion.h"

namespace Velto::Graphics
{

using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

void C2DGraphicsBase::SetSize(const C2DSize& size)
{
    // Clamping comes before the comparison, so asking for (-5, 10) when the size is (0, 10)
    // notifies nobody.
    const C2DSize clamped(std::max(0, size.GetWidth()), std::max(0, size.GetHeight()));
    if (clamped == m_size)
        return;
    m_size = clamped;
    m_sizeChanged.Notify();
}

C2DRectangle C2DGraphicsBase::GetDrawArea(const ISimple2DRegion* region) const
{
    return region != nullptr ? region->GetBounds() : GetBoundsRect();
}

} // namespace Velto::Graphics
