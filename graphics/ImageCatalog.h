#pragma once

// Indexed collections of drawable image entries. Each entry joins an image with an optional
// hit-test mask and a way of drawing: opaque, or blended with a constant opacity. GUI thread only.

#include "core/DynamicVector.h"
#include "core/Geometry.h"

namespace Velto::Graphics
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

class IBitmap;
class IDrawSurface;
class ISharedBitmap;
class ISharedImage;

class CImageElement
{
public:
    // Keeps its own shares of the image and of the mask (which may be null).
    CImageElement(ISharedImage& image, ISharedBitmap* mask);
    virtual ~CImageElement();
    CImageElement(const CImageElement&) = delete;
    CImageElement& operator=(const CImageElement&) = delete;

    virtual void Draw(IDrawSurface& surface, const C2DPoint& position) = 0;
    // The part of the image inside `part`, with its top-left corner at the position.
    virtual void DrawPart(IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position) = 0;
    virtual bool UsesAlpha() const = 0;

    ISharedImage* GetImage() const { return m_image; }
    ISharedBitmap* GetMask() const { return m_mask; }

protected:
    // The source rectangle of DrawPart: the part clipped to the image.
    C2DRectangle GetSourcePart(const C2DRectangle& part) const;

private:
    ISharedImage* m_image;
    ISharedBitmap* m_mask;
};

class CNormalImageElement : public CImageElement
{
public:
    using CImageElement::CImageElement;
    void Draw(IDrawSurface& surface, const C2DPoint& position) override;
    void DrawPart(IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position) override;
    bool UsesAlpha() const override { return false; }
};

class CAlphaImageElement : public CImageElement
{
public:
    CAlphaImageElement(ISharedImage& image, ISharedBitmap* mask, unsigned char opacity)
        : CImageElement(image, mask), m_opacity(opacity)
    {
    }
    void Draw(IDrawSurface& surface, const C2DPoint& position) override;
    void DrawPart(IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position) override;
    bool UsesAlpha() const override { return true; }
    unsigned char GetOpacity() const { return m_opacity; }

private:
    unsigned char m_opacity;
};

// Commands on an index at or beyond the count, or on an empty entry, do nothing; queries answer
// the defaults documented below. Negative indexes are answered like missing entries.
class CImageCatalog
{
public:
    explicit CImageCatalog(int count);
    virtual ~CImageCatalog();
    CImageCatalog(const CImageCatalog&) = delete;
    CImageCatalog& operator=(const CImageCatalog&) = delete;

    int GetImagesCount() const { return m_elements.GetCount(); }

    void SetImage(int index, ISharedImage& image, ISharedBitmap* mask);
    void SetAlphaImage(int index, ISharedImage& image, ISharedBitmap* mask, unsigned char opacity);
    void Draw(int index, IDrawSurface& surface, const C2DPoint& position) const;
    void DrawPart(int index, IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position) const;
    // Cross-fade of entries i = trunc(position) and i + 1; nothing for a position outside 0 .. count.
    void DrawBlend(float position, IDrawSurface& surface, const C2DPoint& point) const;
    void DrawPartBlend(float position, IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& point) const;
    // With a mask: the mask's luminance at point - origin, over 255, exceeds the threshold.
    // Without: point - origin lies in the image. False for a missing entry.
    bool HitTest(int index, const C2DPoint& point, float threshold, const C2DPoint& origin) const;
    // The threshold the drawers hit-test their images with.
    static constexpr float kDrawerHitThreshold = 0.2f;
    bool UsesAlpha(int index) const;          // true for a missing entry
    C2DSize GetImageSize(int index) const;    // 0 x 0 for a missing entry
    ISharedImage* GetImage(int index) const;  // borrowed; null for a missing entry
    bool IsSameImage(int first, int second) const;

protected:
    CImageElement* GetElement(int index) const;
    void Replace(int index, CImageElement* element);

    Velto::Core::TDynamicVector<CImageElement*> m_elements;
};

class CDynamicImageCatalog : public CImageCatalog
{
public:
    explicit CDynamicImageCatalog(int count = 0) : CImageCatalog(count) {}
    void SetImagesCount(int count);
};

struct CMaskPixel
{
    unsigned char c0 = 0, c1 = 0, c2 = 0;
};

// The colour of the mask at the point, (0, 0, 0) outside it or without pixel access.
CMaskPixel GetMaskPixel(const IBitmap& mask, const C2DPoint& point);
// The alpha of a 32-bit bitmap at the point as 0..1; 1 for other bitmaps or points outside.
float GetBitmapAlpha(const IBitmap& bitmap, const C2DPoint& point);

} // namespace Velto::Graphics
