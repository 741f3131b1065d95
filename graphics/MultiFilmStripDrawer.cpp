/*
 * Shows a window of the strip that is as large as the graphics and shifted to the current frame.
 * Draw and HitTest both add GetFrameOffset, so the tested pixel is the one shown. The index
 * setters trigger redraws, but the public catalog, frame count and direction are read afresh at
 * each use and announce no change.
 */
#include "graphics/MultiFilmStripDrawer.h"

#include <cstdint>

#include "graphics/MultiImageDrawer.h"

namespace Velto::Graphics
{

namespace
{
// The product in 64 bits: a long strip times a high frame index must not overflow.
int Part(int extent, int index, int frames)
{
    // Multiplying before dividing spreads the remainder over the frames: 101 pixels in 3 frames
    // put frame 2 at 67, not 66.
    return static_cast<int>(static_cast<std::int64_t>(extent) * index / frames);
}
} // namespace

void CMultiFilmStripDrawer::SetImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    // The comparison needs the old index, so it must come before the assignment.
    const bool samePicture = images.IsSameImage(index, m_imageIndex);
    m_imageIndex = index;
    if (!samePicture)
        Invalidate();
}

void CMultiFilmStripDrawer::SetFrameIndex(int index)
{
    if (index == m_frameIndex)
        return;
    m_frameIndex = index;
    Invalidate();
}

void CMultiFilmStripDrawer::FitSizeToImages()
{
    C2DSize size = GetMaxImageSize(images);
    if (vertical)
        size.SetHeight(size.GetHeight() / GetFrames());
    else
        size.SetWidth(size.GetWidth() / GetFrames());
    SetSize(size);
}

C2DPoint CMultiFilmStripDrawer::GetFrameOffset() const
{
    const C2DSize strip = images.GetImageSize(m_imageIndex);
    if (vertical)
        return {0, Part(strip.GetHeight(), m_frameIndex, GetFrames())};
    return {Part(strip.GetWidth(), m_frameIndex, GetFrames()), 0};
}

void CMultiFilmStripDrawer::Draw(IDrawSurface& surface, const ISimple2DRegion* region)
{
    const C2DRectangle area = GetDrawArea(region);
    C2DRectangle source = area;
    // Only the origin moves; the size stays that of the draw area.
    source.SetOrigin(area.GetOrigin() + GetFrameOffset());
    images.DrawPart(m_imageIndex, surface, source, area.GetOrigin());
}

bool CMultiFilmStripDrawer::HitTest(const C2DPoint& point)
{
    return images.HitTest(m_imageIndex, point + GetFrameOffset(), CImageCatalog::kDrawerHitThreshold,
                          C2DPoint(0, 0));
}

} // namespace Velto::Graphics
