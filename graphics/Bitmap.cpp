/*
 * Keeps pixels in Core Graphics bitmap contexts behind counted records, and hands out surfaces,
 * images and pixel accessors onto them. A handle made from a context starts a record, while Share
 * makes one that joins the existing record. A handle that drops the last reference frees the pixel
 * memory first, then the record releases the context. Attaching a context moves the handle to a
 * new record and leaves the other holders on the old one.
 */
#include "graphics/Bitmap.h"

#include <cstring>

#include "graphics/DIBIterators.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

namespace
{

// Holds the raw pixel address and no reference to the record, so it must not be used after the
// bitmap's pixels are freed or replaced.
template <class Iterator> class TDIBPixelAccess : public IRGBPixelAccess
{
    using Unit = typename Iterator::Unit;

public:
    TDIBPixelAccess(void* pixels, int width, int height, int rowLength)
        : m_pixels(static_cast<Unit*>(pixels)), m_width(width), m_height(height), m_rowLength(rowLength)
    {
    }

    CColor GetPixel(const C2DPoint& point) const override
    {
        return Iterator::Read(Address(point));
    }

    void SetPixel(const C2DPoint& point, const CColor& color) override
    {
        Iterator::Write(Address(point), Iterator::PenValue(color));
    }

private:
    Unit* Address(const C2DPoint& point) const
    {
        return Iterator::Address(m_pixels, m_rowLength, point.GetX() + m_origin.GetX(), point.GetY() + m_origin.GetY());
    }

    Unit* m_pixels;
    int m_width;
    int m_height;
    int m_rowLength;
    C2DPoint m_origin{0, 0};
};

template <class Iterator> IRGBPixelAccess* MakeAccess(void* pixels, const C2DSize& size)
{
    return new TDIBPixelAccess<Iterator>(pixels, size.GetWidth(), size.GetHeight(), Iterator::RowLength(size.GetWidth()));
}

void DeletePixels(CGContextRef context)
{
    // The memory must come from new unsigned char[]. Its address is read from the context, so this
    // has to run before the context is released.
    delete[] static_cast<unsigned char*>(GetBitmapData(context));
}

} // namespace

void CPixelRecord::AddRef()
{
    ++m_refs;
    m_changed.Notify();
}

void CPixelRecord::Release()
{
    --m_refs;
    m_changed.Notify();
    // The record may delete itself here, so a caller must not touch it after Release unless it
    // holds another reference.
    if (m_refs == 0)
    {
        if (m_owns)
            SafeContextRelease(m_context);
        delete this;
    }
}

CBitmap::CBitmap(CGContextRef context) : m_record(new CPixelRecord(context)) {}

CBitmap::CBitmap(CPixelRecord* record) : m_record(record)
{
    // The new handle takes its own reference, which its destructor gives back; a record made from
    // a context already starts at 1.
    m_record->AddRef();
}

CBitmap::~CBitmap()
{
    // The count is tested before Release, because the record may no longer exist afterwards. With
    // other references left, the pixels stay for them.
    if (m_record->GetRefCount() == 1 && m_record->Owns())
        DeletePixels(m_record->GetContext());
    m_record->Release();
}

CGContextRef CBitmap::GetNativeContext() const { return m_record->GetContext(); }

C2DSize CBitmap::GetSize() const { return GetBitmapContextSize(m_record->GetContext()); }

int CBitmap::GetBitsPerPixel() const { return GetBitmapContextBitsPerPixel(m_record->GetContext()); }

const void* CBitmap::GetBits() const { return GetBitmapData(m_record->GetContext()); }

void* CBitmap::GetBits() { return GetBitmapData(m_record->GetContext()); }

IDrawSurface* CBitmap::CreateDrawSurface(int) const
{
    CGContextRef context = m_record->GetContext();
    if (GetBitmapData(context) == nullptr)
        return nullptr;
    // This reference is taken on behalf of the surface, and given back below when no surface could
    // be made.
    CGContextRetain(context);
    IAdaptedDrawSurface* surface = CreateBitmapDrawSurface(context);
    if (surface == nullptr)
        CGContextRelease(context);
    return surface;
}

IDrawSurface* CBitmap::CreateDrawSurface(int unused)
{
    // The cast selects the const overload; without it this method would call itself.
    return static_cast<const CBitmap*>(this)->CreateDrawSurface(unused);
}

namespace
{

// Bytes per row of the bitmap contexts this unit makes, for the depth; 0 for a depth it does not make.
std::size_t RowBytes(int bitsPerPixel, std::size_t width)
{
    // These must equal the iterators' RowLength times the size of their Unit, or clearing and
    // pixel access would disagree on where a row starts. A width of 5 gives 8, 12, 16 and 20 bytes
    // for the depths 8, 16, 24 and 32.
    switch (bitsPerPixel)
    {
    case 8: return (width + 3) & ~std::size_t{3};
    case 16: return (width + (width & 1)) * 2;
    case 24: return (3 * width + 3) & ~std::size_t{3};
    case 32: return 4 * width;
    default: return 0;
    }
}

} // namespace

void CBitmap::Clear()
{
    void* bits = GetBits();
    if (bits == nullptr)
        return;
    const C2DSize size = GetSize();
    // For a depth that RowBytes does not know the length is 0 and nothing is cleared.
    std::memset(bits, 0, RowBytes(GetBitsPerPixel(), static_cast<std::size_t>(size.GetWidth())) *
                             static_cast<std::size_t>(size.GetHeight()));
}

void ClearBitmapRect(IBitmap& bitmap, const C2DRectangle& rectangle)
{
    auto* bits = static_cast<unsigned char*>(bitmap.GetBits());
    const C2DSize size = bitmap.GetSize();
    // Clipping to the bitmap keeps the offsets below from being negative, which the unsigned casts
    // rely on.
    const C2DRectangle area = rectangle.GetIntersection(C2DRectangle(C2DPoint(0, 0), size));
    const int bitsPerPixel = bitmap.GetBitsPerPixel();
    const std::size_t rowBytes = RowBytes(bitsPerPixel, static_cast<std::size_t>(size.GetWidth()));
    if (bits == nullptr || rowBytes == 0 || area.IsEmpty())
        return;
    const std::size_t pixelBytes = static_cast<std::size_t>(bitsPerPixel / 8);
    // At 32 bits, x 2 and width 3 give a start of 8 bytes and a length of 12 in each row.
    const std::size_t left = static_cast<std::size_t>(area.GetX()) * pixelBytes;
    const std::size_t length = static_cast<std::size_t>(area.GetWidth()) * pixelBytes;
    for (int y = area.GetY(); y < area.GetY() + area.GetHeight(); ++y)
        std::memset(bits + static_cast<std::size_t>(y) * rowBytes + left, 0, length);
}

ISharedImage* CBitmap::CreateImage() const
{
    return new CSharedImage(CreateImageFromPixelRecord(m_record));
}

IRGBPixelAccess* CBitmap::CreatePixelAccess()
{
    void* bits = GetBits();
    if (bits == nullptr)
        return nullptr;
    // The iterator must match the depth, since it fixes the unit type, the row length and the
    // component order.
    switch (GetBitsPerPixel())
    {
    case 8: return MakeAccess<CDIB8MonoIterator>(bits, GetSize());
    case 16: return MakeAccess<CDIB16BGRIterator>(bits, GetSize());
    case 24: return MakeAccess<CDIB24BGRIterator>(bits, GetSize());
    case 32: return MakeAccess<CDIB32BGRIterator>(bits, GetSize());
    default: return nullptr;
    }
}

const IRGBPixelAccess* CBitmap::CreatePixelAccess() const
{
    return const_cast<CBitmap*>(this)->CreatePixelAccess();
}

void CBitmap::AttachNativeContext(CGContextRef context)
{
    // Only a sole holder frees the old pixels. With two handles the count falls from 2 to 1 and
    // the other one keeps drawing on them.
    if (m_record->GetRefCount() == 1)
        DeletePixels(m_record->GetContext());
    m_record->Release();
    m_record = new CPixelRecord(context);
}

ISharedBitmap* CSharedBitmap::Share() const
{
    return new CSharedBitmap(m_record);
}

ISharedBitmap* CSharedBitmap::Share() { return static_cast<const CSharedBitmap*>(this)->Share(); }

int CSharedBitmap::GetRefCount() const { return m_record->GetRefCount(); }

CDIBBitmap::CDIBBitmap(const C2DSize& size, int bitsPerPixel)
    : CSharedBitmap(CreateFlippedBitmapContext(size, bitsPerPixel)), m_bitsPerPixel(bitsPerPixel)
{
}

int CDIBBitmap::GetBitsPerPixel() const
{
    // The depth is remembered while there is a context, so that a bitmap left without pixels can
    // still be resized to its former depth.
    if (m_record->GetContext() != nullptr)
        m_bitsPerPixel = CBitmap::GetBitsPerPixel();
    return m_bitsPerPixel;
}

CGContextRef CBitmapAdapter::DetachNativeContext()
{
    return m_record->DetachContext();
}

void ResizeBitmap(IBitmap& bitmap, const C2DSize& size)
{
    auto* target = dynamic_cast<CBitmap*>(&bitmap);
    // Only a CBitmap can take a new context; other implementations are left unchanged.
    if (target == nullptr)
        return;
    // The new context is made before the old one is let go, as its depth is read from the bitmap.
    if (!(size == bitmap.GetSize()) && size.GetWidth() > 0 && size.GetHeight() > 0)
        target->AttachNativeContext(CreateFlippedBitmapContext(size, bitmap.GetBitsPerPixel()));
    else
        target->AttachNativeContext(nullptr);
}

} // namespace Velto::Graphics
