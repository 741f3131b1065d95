/*
 * Draws and hit-tests a single image, held as entry 0 of a one-entry catalog, in one of three
 * modes. The setters only mark derived data as stale; Draw and HitTest bring it up to date when
 * the stretch mode needs it. There the colour probe runs first, and the scaled bitmap is made only
 * for an image that is not one opaque colour. Both results stay valid until another image is set,
 * and the bitmap also depends on the graphics' size.
 */
#include "graphics/ImageGraphics.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/ImageFiles.h"

namespace Velto::Graphics
{

CImageGraphics::CImageGraphics(bool hitTestable)
    : m_image(1), m_stretchCache(C2DSize(0, 0), 32), m_hitTestable(hitTestable)
{
    CSharedImage empty(static_cast<CGImageRef>(nullptr));
    m_image.SetAlphaImage(0, empty, nullptr, 255);
}

void CImageGraphics::SetImage(ISharedImage& image, ISharedBitmap* mask)
{
    m_image.SetImage(0, image, mask);
    // The new image may be shown at an unchanged size, which the size check in UpdateStretchCache
    // cannot notice, so the flag forces a fresh scaling. The colour probe has its own flag because
    // it does not depend on the size.
    m_cacheDirty = true;
    m_solidKnown = false;
}

void CImageGraphics::SetAlphaImage(ISharedImage& image, ISharedBitmap* mask, unsigned char opacity)
{
    m_image.SetAlphaImage(0, image, mask, opacity);
    m_cacheDirty = true;
    m_solidKnown = false;
}

void CImageGraphics::SetDrawMode(int mode)
{
    if (mode == m_drawMode)
        return;
    m_drawMode = mode;
    Invalidate();
}

void CImageGraphics::Draw(IDrawSurface& surface, const ISimple2DRegion* region)
{
    const C2DRectangle area = GetDrawArea(region);
    switch (m_drawMode)
    {
    case kRepeat:
        DrawTiles(surface, area);
        break;
    case kStretch:
        if (IsOneOpaqueColor())
        {
            // Saving and restoring the state keeps the fill colour from affecting what is drawn on
            // the surface afterwards.
            surface.SaveState();
            surface.SetFillColor(m_solidColor);
            surface.FillRectangle(area);
            surface.RestoreState();
            break;
        }
        // The cache must match the current size before the copy, because the area's origin serves
        // as source and destination alike.
        UpdateStretchCache();
        if (m_image.UsesAlpha(0))
            surface.DrawBitmap(m_stretchCache, area.GetOrigin(), area.GetOrigin(), area.GetSize(), 255);
        else
            surface.DrawBitmap(m_stretchCache, area.GetOrigin(), area.GetOrigin(), area.GetSize());
        break;
    default:
        m_image.DrawPart(0, surface, area, area.GetOrigin());
        break;
    }
}

// Tiles sit on multiples of the image size from the graphics' origin; only the parts of tiles
// inside the area are drawn, each straight from the image.
void CImageGraphics::DrawTiles(IDrawSurface& surface, const C2DRectangle& area) const
{
    const C2DSize tile = GetImageSize();
    const int w = tile.GetWidth();
    const int h = tile.GetHeight();
    // This also protects the remainders below from a division by zero.
    if (w <= 0 || h <= 0)
        return;
    // Floored remainders, so an area left of or above the origin still lines up with the tiles.
    const int ox = ((area.GetX() % w) + w) % w;
    // With h = 10 and an area starting at y = -3, the remainder is -3, plus 10 is 7, so drawing
    // begins at row 7 of a tile.
    const int oy = ((area.GetY() % h) + h) % h;

    C2DRectangle source(ox, oy, 0, std::min(h - oy, area.GetHeight()));
    C2DPoint destination = area.GetOrigin();
    for (int restHeight = area.GetHeight(); restHeight > 0;)
    {
        source.SetX(ox);
        source.SetWidth(std::min(w - ox, area.GetWidth()));
        destination.SetX(area.GetX());
        // The first piece finishes the tile the area starts in, and later ones begin at column 0.
        // For w = 10, ox = 7 and a width of 25 the pieces are 3, 10, 10 and 2 wide. Since ox is
        // below w, each piece is at least one pixel wide and the loop ends.
        for (int restWidth = area.GetWidth(); restWidth > 0;)
        {
            m_image.DrawPart(0, surface, source, destination);
            destination.SetX(destination.GetX() + source.GetWidth());
            restWidth -= source.GetWidth();
            source.SetX(0);
            source.SetWidth(std::min(w, restWidth));
        }
        destination.SetY(destination.GetY() + source.GetHeight());
        restHeight -= source.GetHeight();
        source.SetY(0);
        source.SetHeight(std::min(h, restHeight));
    }
}

bool CImageGraphics::IsOneOpaqueColor()
{
    if (m_solidKnown)
        return m_solid;
    // Marked as known before the checks, so a negative answer is remembered too and the probe is
    // not repeated on each draw.
    m_solidKnown = true;
    m_solid = false;
    ISharedImage* image = m_image.GetImage(0);
    if (image == nullptr || !(image->GetSize() == C2DSize(1, 1)))
        return false;
    // The pixel as the stretch draws it (the image alone, its mask aside).
    CDIBBitmap probe(C2DSize(1, 1), 32);
    DrawImageOnBitmap(*image, probe, C2DPoint(0, 0));
    const auto* pixel = static_cast<const std::uint32_t*>(probe.GetBits());
    // Only a fully opaque pixel can be replaced by a plain fill; a translucent one takes the way
    // through the cache.
    if (pixel == nullptr || (*pixel >> 24) != 0xFF)
        return false;
    m_solid = true;
    m_solidColor = CColor(static_cast<unsigned char>(*pixel >> 16), static_cast<unsigned char>(*pixel >> 8),
                          static_cast<unsigned char>(*pixel));
    // A one-colour image is filled without the cache, so its pixels are let go.
    m_stretchCache.AttachNativeContext(nullptr);
    return true;
}

void CImageGraphics::UpdateStretchCache()
{
    const C2DSize size = GetSize();
    // A changed size always leads to a redraw of the cache, and an equal size only when a new
    // image has made it dirty.
    if (!(m_stretchCache.GetSize() == size))
    {
        ResizeBitmap(m_stretchCache, size);
        m_cacheDirty = true;
    }
    else if (!m_cacheDirty)
    {
        return;
    }
    std::unique_ptr<IDrawSurface> surface(m_stretchCache.CreateDrawSurface(0));
    if (surface != nullptr)
    {
        if (ISharedImage* image = m_image.GetImage(0))
        {
            surface->DrawImage(*image, C2DRectangle(C2DPoint(0, 0), image->GetSize()),
                               C2DRectangle(C2DPoint(0, 0), size));
        }
    }
    m_cacheDirty = false;
}

bool CImageGraphics::HitTest(const C2DPoint& point)
{
    if (!m_hitTestable)
        return false;
    C2DPoint tested = point;
    switch (m_drawMode)
    {
    case kStretch:
        // In stretch mode every point counts as a hit; the call also prepares the cache that the
        // next Draw uses.
        if (!IsOneOpaqueColor())
            UpdateStretchCache();
        return true;
    case kRepeat:
    {
        const C2DSize tile = GetImageSize();
        if (tile.GetWidth() <= 0 || tile.GetHeight() <= 0)
            return false;
        // The point is folded back into one tile: with tiles 10 wide, x = 23 tests column 3 of the
        // image.
        tested = C2DPoint(point.GetX() % tile.GetWidth(), point.GetY() % tile.GetHeight());
        break;
    }
    default:
        break;
    }
    return m_image.HitTest(0, tested, CImageCatalog::kDrawerHitThreshold, C2DPoint(0, 0));
}

} // namespace Velto::Graphics
