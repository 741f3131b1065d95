#pragma once

// Blocks of pixels in memory that the system draws into and from. The pixels always live in a
// native bitmap context, so a bitmap is drawn into through a draw surface and shown as a native
// image without copying. All handles of one bitmap share a pixel record.
//
// Depth  pixel                                         row length
// 8      one grey byte                                 w rounded up to a multiple of 4 bytes
// 16     little-endian word, bits 10-14 R, 5-9 G, 0-4 B (w rounded up to even) words
// 24     bytes B, G, R                                 3w rounded up to a multiple of 4 bytes
// 32     little-endian word 0xAARRGGBB, premultiplied  w words
// A bitmap asked for at 24 bits is made at 32; one asked for at 1 bit is made at 8.

#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "graphics/Color.h"
#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Graphics
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

class IDrawSurface;
class ISharedImage;

class IRGBPixelAccess
{
public:
    // Points outside the bitmap are the caller's to exclude.
    virtual CColor GetPixel(const C2DPoint& point) const = 0;
    virtual void SetPixel(const C2DPoint& point, const CColor& color) = 0;
    virtual ~IRGBPixelAccess() = default;
};

class IBitmap
{
public:
    virtual CGContextRef GetNativeContext() const = 0;
    virtual C2DSize GetSize() const = 0;
    virtual int GetBitsPerPixel() const = 0;
    virtual const void* GetBits() const = 0;
    virtual void* GetBits() = 0;
    // The argument is not used; callers pass 0. The caller owns the surface.
    virtual IDrawSurface* CreateDrawSurface(int unused) const = 0;
    virtual IDrawSurface* CreateDrawSurface(int unused) = 0;
    virtual void Clear() = 0;
    // An image that shows the pixels (later drawing shows in it); the caller owns the handle.
    virtual ISharedImage* CreateImage() const = 0;
    virtual IRGBPixelAccess* CreatePixelAccess() = 0;
    virtual const IRGBPixelAccess* CreatePixelAccess() const = 0;
    virtual ~IBitmap() = default;
};

class ISharedBitmap : public virtual IBitmap
{
public:
    virtual ISharedBitmap* Share() const = 0;
    virtual ISharedBitmap* Share() = 0;
    virtual int GetRefCount() const = 0;
};

// The shared state of all handles on one bitmap. Not thread-safe: bitmaps live on the GUI thread.
class CPixelRecord
{
public:
    explicit CPixelRecord(CGContextRef context) : m_context(context) {}
    CPixelRecord(const CPixelRecord&) = delete;
    CPixelRecord& operator=(const CPixelRecord&) = delete;

    CGContextRef GetContext() const { return m_context; }
    CGContextRef DetachContext()
    {
        CGContextRef context = m_context;
        m_context = nullptr;
        return context;
    }
    bool Owns() const { return m_owns; }
    int GetRefCount() const { return m_refs; }
    Velto::Core::CEventProvider& GetChangedEvent() { return m_changed; }

    void AddRef();
    // The last reference releases the context (when owned) and deletes the record; the pixel
    // memory is the business of whoever dropped the last reference.
    void Release();

private:
    ~CPixelRecord() = default;

    bool m_owns = true;
    Velto::Core::CEventProvider m_changed;
    CGContextRef m_context;
    int m_refs = 1;
};

class CBitmap : public virtual IBitmap
{
public:
    explicit CBitmap(CGContextRef context);
    explicit CBitmap(CPixelRecord* record);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    CGContextRef GetNativeContext() const override;
    C2DSize GetSize() const override;
    int GetBitsPerPixel() const override;
    const void* GetBits() const override;
    void* GetBits() override;
    IDrawSurface* CreateDrawSurface(int unused) const override;
    IDrawSurface* CreateDrawSurface(int unused) override;
    void Clear() override;
    ISharedImage* CreateImage() const override;
    IRGBPixelAccess* CreatePixelAccess() override;
    const IRGBPixelAccess* CreatePixelAccess() const override;

    // Takes the context (or null) as the bitmap's only pixels.
    virtual void AttachNativeContext(CGContextRef context);

protected:
    CPixelRecord* m_record;
};

class CSharedBitmap : public CBitmap, public virtual ISharedBitmap
{
public:
    explicit CSharedBitmap(CGContextRef context) : CBitmap(context) {}
    explicit CSharedBitmap(CPixelRecord* record) : CBitmap(record) {}

    ISharedBitmap* Share() const override;
    ISharedBitmap* Share() override;
    int GetRefCount() const override;
};

// A bitmap with its own zero-filled pixels of a size and depth.
class CDIBBitmap : public CSharedBitmap
{
public:
    CDIBBitmap(const C2DSize& size, int bitsPerPixel);
    int GetBitsPerPixel() const override;

private:
    mutable int m_bitsPerPixel;
};

// A bitmap over a context that belongs to someone else, who detaches it before deleting the adapter.
class CBitmapAdapter : public CBitmap
{
public:
    explicit CBitmapAdapter(CGContextRef context) : CBitmap(context) {}
    virtual CGContextRef DetachNativeContext();
};

// Zero fills the part of the rectangle that lies on the bitmap, rows top-down as drawing sees them.
void ClearBitmapRect(IBitmap& bitmap, const C2DRectangle& rectangle);

// New zero-filled pixels of the size at the bitmap's depth when the size differs from the
// bitmap's and is not empty; otherwise the bitmap is left without pixels.
void ResizeBitmap(IBitmap& bitmap, const C2DSize& size);

} // namespace Velto::Graphics
