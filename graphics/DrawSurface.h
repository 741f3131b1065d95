#pragma once

// The drawing target of the user interface: graphics objects, widgets and the text drawer draw
// through a surface and never through CoreGraphics themselves. A surface wraps one native context
// whose maker has flipped it to a top-down user space (bitmap contexts and views both do); the
// surface itself only flips locally around image drawing. Coordinates are integer pixels or
// sub-pixel points, origin top-left. Lines are solid and one pixel wide; there are no curves.
// Surfaces live on the GUI thread and are used by the code that made them.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/Geometry.h"
#include "graphics/Color.h"
#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Graphics
{

using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;

class CBitmapAdapter;
class CTextFormat;
class IBitmap;
class IFont;
class IImage;

class IDrawSurface
{
public:
    virtual CGContextRef GetNativeContext() = 0;
    virtual void SetColor(const CColor& color) = 0;
    virtual void SetPenStyle(int style) = 0; // accepted; lines are always solid
    virtual void DrawLine(const C2DPoint& from, const C2DPoint& to) = 0;
    virtual void DrawPolyline(const C2DPoint* points, int count) = 0;
    virtual void DrawPoint(const C2DPoint& point) = 0;
    virtual void DrawPoints(const C2DPoint* points, int count) = 0;
    virtual void DrawRectangle(const C2DRectangle& rectangle) = 0;
    virtual void DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to) = 0;
    virtual void DrawPolyline(const C2DFloatPoint* points, int count) = 0;
    virtual void DrawPoint(const C2DFloatPoint& point) = 0;
    virtual void DrawPoints(const C2DFloatPoint* points, int count) = 0;
    virtual void SetFillColor(const CColor& color) = 0;
    virtual void FillRectangle(const C2DRectangle& rectangle) = 0;
    virtual void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                           const C2DSize& size) = 0;
    virtual void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                           const C2DSize& size, unsigned char opacity) = 0;
    virtual void DrawImage(const IImage& image, const C2DRectangle& source, const C2DRectangle& destination) = 0;
    virtual void DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                            const C2DSize& size) = 0;
    virtual void DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                            const C2DSize& size, unsigned char opacity) = 0;
    virtual void DrawBitmap(const IBitmap& bitmap, const C2DRectangle& source, const C2DRectangle& destination) = 0;
    virtual void DrawLayer(const IImage& layer, const C2DPoint& destination) = 0;
    virtual void DrawLayer(const IImage& layer, const C2DPoint& destination, unsigned char opacity) = 0;
    virtual void DrawLayer(const IImage& layer, const C2DRectangle& destination) = 0;
    virtual void DrawText(const char* text, const C2DPoint& topLeft) = 0;
    virtual void DrawText(const char* text, const C2DRectangle& box, const CTextFormat& format) = 0;
    // The surface keeps its own copy of the font.
    virtual void SetFont(const IFont& font) = 0;
    virtual void SetTransparentBackground(bool transparent) = 0;
    virtual C2DSize GetTextSize(const char* text) = 0;
    virtual C2DSize GetTextSize(const char* text, const CTextFormat& format, int availableWidth) = 0;
    virtual void Translate(const C2DVector& offset) = 0;
    virtual C2DVector GetTranslation() = 0;
    virtual C2DRectangle GetClipRect() = 0;
    virtual void ClipToRect(const C2DRectangle& rectangle) = 0;
    // Saves clip, transform, colours and alpha; the font and the background flag are not saved.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual IBitmap* GetBitmap() = 0; // borrowed, null unless the context is a bitmap context
    virtual const IBitmap* GetBitmap() const = 0;
    virtual ~IDrawSurface() = default;
};

class IAdaptedDrawSurface : public virtual IDrawSurface
{
public:
    // Hands the context back: the caller takes over the surface's reference.
    virtual CGContextRef DetachNativeContext() = 0;
};

class CDrawSurface : public virtual IAdaptedDrawSurface
{
public:
    // Takes over the caller's reference to the context (which may be null).
    explicit CDrawSurface(CGContextRef context);
    ~CDrawSurface() override;
    CDrawSurface(const CDrawSurface&) = delete;
    CDrawSurface& operator=(const CDrawSurface&) = delete;

    CGContextRef GetNativeContext() override { return m_context; }
    void SetColor(const CColor& color) override;
    void SetPenStyle(int) override {}
    void DrawLine(const C2DPoint& from, const C2DPoint& to) override;
    void DrawPolyline(const C2DPoint* points, int count) override;
    void DrawPoint(const C2DPoint& point) override;
    void DrawPoints(const C2DPoint* points, int count) override;
    void DrawRectangle(const C2DRectangle& rectangle) override;
    void DrawLine(const C2DFloatPoint& from, const C2DFloatPoint& to) override;
    void DrawPolyline(const C2DFloatPoint* points, int count) override;
    void DrawPoint(const C2DFloatPoint& point) override;
    void DrawPoints(const C2DFloatPoint* points, int count) override;
    void SetFillColor(const CColor& color) override;
    void FillRectangle(const C2DRectangle& rectangle) override;
    void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination,
                   const C2DSize& size) override;
    void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination, const C2DSize& size,
                   unsigned char opacity) override;
    void DrawImage(const IImage& image, const C2DRectangle& source, const C2DRectangle& destination) override;
    void DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                    const C2DSize& size) override;
    void DrawBitmap(const IBitmap& bitmap, const C2DPoint& source, const C2DPoint& destination,
                    const C2DSize& size, unsigned char opacity) override;
    void DrawBitmap(const IBitmap& bitmap, const C2DRectangle& source, const C2DRectangle& destination) override;
    void DrawLayer(const IImage& layer, const C2DPoint& destination) override;
    void DrawLayer(const IImage& layer, const C2DPoint& destination, unsigned char opacity) override;
    void DrawLayer(const IImage& layer, const C2DRectangle& destination) override;
    void DrawText(const char* text, const C2DPoint& topLeft) override;
    void DrawText(const char* text, const C2DRectangle& box, const CTextFormat& format) override;
    void SetFont(const IFont& font) override;
    void SetTransparentBackground(bool transparent) override { m_transparentBackground = transparent; }
    C2DSize GetTextSize(const char* text) override;
    C2DSize GetTextSize(const char* text, const CTextFormat& format, int availableWidth) override;
    void Translate(const C2DVector& offset) override;
    C2DVector GetTranslation() override;
    C2DRectangle GetClipRect() override;
    void ClipToRect(const C2DRectangle& rectangle) override;
    void SaveState() override;
    void RestoreState() override;
    IBitmap* GetBitmap() override;
    const IBitmap* GetBitmap() const override;
    CGContextRef DetachNativeContext() override;

    // The unrotated size of the text in the current font.
    virtual C2DSize GetTextExtent(const char* text);

    // Drops the bitmap adapter, releases the old context and keeps the new one.
    void SetNativeContext(CGContextRef context);

    const CColor& GetPenColor() const { return m_penColor; }
    // The surface's own copy of the last font set, or null.
    const IFont* GetFont() const { return m_font; }

private:
    // The lines of a multi-line text box of that width (see WrapTextLines), at most `maxLines`.
    std::vector<std::string> BreakLines(const char* text, const CTextFormat& format, int width,
                                        std::size_t maxLines = std::numeric_limits<std::size_t>::max());
    // How many lines the box shows (one at least).
    static std::size_t LinesThatFit(const C2DRectangle& box, int lineHeight);
    // Drops the lines that the box has no room for, the last one kept then ending in "...", and
    // ends each line too wide for the box in "..." where it is cut.
    void KeepLinesThatFit(std::vector<std::string>& lines, const C2DRectangle& box, int lineHeight);
    void DrawNativeImage(CGImageRef image, const C2DRectangle& source, const C2DRectangle& destination);
    void DropAdapter();

    CGContextRef m_context;
    CBitmapAdapter* m_adapter = nullptr;
    // Surfaces live for one drawing and nest a few states: the pens saved stay off the heap.
    boost::container::small_vector<CColor, 8> m_penStack;
    CColor m_penColor;
    IFont* m_font = nullptr;
    bool m_transparentBackground = true;
};

// The surface of a bitmap context, which knows its bitmap.
class CBitmapSurface : public CDrawSurface
{
public:
    CBitmapSurface(CGContextRef bitmapContext, CGContextRef nativeContext);
    ~CBitmapSurface() override;

    C2DVector GetTranslation() override;
    IBitmap* GetBitmap() override;
    const IBitmap* GetBitmap() const override;

private:
    CBitmapAdapter* m_bitmap;
};

// A surface on the context (taking over the reference); null for a null context.
IAdaptedDrawSurface* CreateDrawSurface(CGContextRef context);
// The software surface of a bitmap context's depth; null when the context has no pixels.
IAdaptedDrawSurface* CreateBitmapDrawSurface(CGContextRef context);

// The size of the text in the font (or the surface's font), measured on the surface or a small
// scratch bitmap.
C2DSize MeasureText(const char* text, const IFont* font = nullptr, IDrawSurface* surface = nullptr);
C2DSize MeasureText(const char* text, const CTextFormat& format, int width, const IFont* font = nullptr,
                    IDrawSurface* surface = nullptr);

} // namespace Velto::Graphics
