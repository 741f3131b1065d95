/*
 * Shows the catalog entry chosen by an index, unscaled from the top-left corner, and works out the
 * size that can hold every entry of a catalog.
 */
#include "graphics/MultiImageDrawer.h"

#include <algorithm>

namespace Velto::Graphics
{

// Missing entries answer 0 x 0 and so never raise the result; width and height may come from
// different entries.
C2DSize GetMaxImageSize(const CImageCatalog& catalog)
{
    C2DSize largest;
    for (int i = 0; i < catalog.GetImagesCount(); ++i)
    {
        const C2DSize size = catalog.GetImageSize(i);
        largest.SetWidth(std::max(largest.GetWidth(), size.GetWidth()));
        largest.SetHeight(std::max(largest.GetHeight(), size.GetHeight()));
    }
    return largest;
}

void CMultiImageDrawer::SetImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    Invalidate();
}

C2DSize CMultiImageDrawer::GetMaxImageSize() const
{
    // The qualification is needed because the member of the same name hides the free function
    // here.
    return Graphics::GetMaxImageSize(images);
}

void CMultiImageDrawer::Draw(IDrawSurface& surface, const ISimple2DRegion* region)
{
    const C2DRectangle area = GetDrawArea(region);
    images.DrawPart(m_imageIndex, surface, area, area.GetOrigin());
}

bool CMultiImageDrawer::HitTest(const C2DPoint& point)
{
    return images.HitTest(m_imageIndex, point, CImageCatalog::kDrawerHitThreshold, C2DPoint(0, 0));
}

} // namespace Velto::Graphics
