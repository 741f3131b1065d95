#pragma once

// Shows one frame of a film strip: a picture of equal frames stacked downward (or side by side),
// one strip per control state. The owner fills the catalog and sets the frame count and the
// direction directly, then picks the strip and the frame. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/ImageCatalog.h"

namespace Velto::Graphics
{

class CMultiFilmStripDrawer : public C2DGraphicsBase
{
public:
    CMultiFilmStripDrawer() = default;

    // No event when the new strip is the same picture as the current one.
    void SetImageIndex(int index);
    int GetImageIndex() const { return m_imageIndex; }
    void SetFrameIndex(int index);
    int GetFrameIndex() const { return m_frameIndex; }
    // The largest strip cut into frames.
    void FitSizeToImages();

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint& point) override;
    bool UsesAlpha() const override { return images.UsesAlpha(m_imageIndex); }

    CDynamicImageCatalog images;
    // A count below 1 is taken as 1: a strip holds at least the one frame it shows.
    int frameCount = 1;
    int vertical = 1;

private:
    int GetFrames() const { return frameCount > 1 ? frameCount : 1; }
    C2DPoint GetFrameOffset() const;

    int m_imageIndex = 0;
    int m_frameIndex = 0;
};

} // namespace Velto::Graphics
