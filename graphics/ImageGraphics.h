#pragma once

// The graphics object that shows one image: plain (top-left, cut to the area), repeated (tiled
// from the graphics' origin) or stretched (scaled once into a cached bitmap of the graphics' size,
// then copied; an opaque picture of one pixel, which stretched is one colour, is filled with it
// instead of kept at the graphics' size). A new image fires no redraw: whoever sets it redraws its own area. GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/Bitmap.h"
#include "graphics/Color.h"
#include "graphics/ImageCatalog.h"

namespace Velto::Graphics
{

class CImageGraphics : public C2DGraphicsBase
{
public:
    enum EDrawMode : int
    {
        kPlain = 0,
        kRepeat = 1,
        kStretch = 2
    };

    explicit CImageGraphics(bool hitTestable);

    void SetImage(ISharedImage& image, ISharedBitmap* mask);
    void SetAlphaImage(ISharedImage& image, ISharedBitmap* mask, unsigned char opacity);
    // Any mode other than repeat and stretch draws and hit-tests as plain.
    void SetDrawMode(int mode);
    int GetDrawMode() const { return m_drawMode; }
    C2DSize GetImageSize() const { return m_image.GetImageSize(0); }
    void FitSizeToImage() { SetSize(GetImageSize()); }

    void Draw(IDrawSurface& surface, const ISimple2DRegion* region) override;
    bool HitTest(const C2DPoint& point) override;
    bool UsesAlpha() const override { return m_image.UsesAlpha(0); }

private:
    void DrawTiles(IDrawSurface& surface, const C2DRectangle& area) const;
    void UpdateStretchCache();
    // Whether the image stretched is one opaque colour (then m_solidColor), learnt once per image.
    bool IsOneOpaqueColor();

    CImageCatalog m_image;
    int m_drawMode = kPlain;
    CDIBBitmap m_stretchCache;
    bool m_cacheDirty = false;
    bool m_solidKnown = false;
    bool m_solid = false;
    CColor m_solidColor;
    bool m_hitTestable;
};

} // namespace Velto::Graphics
