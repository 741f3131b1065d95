#pragma once

// Shows one whole picture out of several, one per state of a control (button and switch pictures,
// a slider's thumb). The owner fills the catalog directly. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/ImageCatalog.h"

namespace Velto::Graphics
{

class CMultiImageDrawer : public C2DGraphicsBase
{
public:
    CMultiImageDrawer() = default;

    void SetImageIndex(int index);
    int GetImageIndex() const { return m_imageIndex; }
    C2DSize GetMaxImageSize() const;
    void FitSizeToImages() { SetSize(GetMaxImageSize()); }

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint& point) override;
    bool UsesAlpha() const override { return images.UsesAlpha(m_imageIndex); }

    CDynamicImageCatalog images;

private:
    int m_imageIndex = 0;
};

// The largest width and the largest height over the catalog's entries.
C2DSize GetMaxImageSize(const CImageCatalog& catalog);

} // namespace Velto::Graphics
