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
    m_record->AddRef();
}

CBitmap::~CBitmap()
{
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
    CGContextRetain(context);
    IAdaptedDrawSurface* surface = CreateBitmapDrawSurface(context);
    if (surface == nullptr)
        CGContextRelease(context);
    return surface;
}

IDrawSurface* CBitmap::CreateDrawSurface(int unused)
{
    return static_cast<const CBitmap*>(this)->CreateDrawSurface(unused);
}

void CBitmap::Clear()
{
    void* bits = GetBits();
    if (bits == nullptr)
        return;
    const C2DSize size = GetSize();
    const std::size_t w = static_cast<std::size_t>(size.GetWidth());
    std::size_t rowBytes = 0;
    switch (GetBitsPerPixel())
    {
    case 8: rowBytes = (w + 3) & ~std::size_t{3}; break;
    case 16: rowBytes = (w + (w & 1)) * 2; break;
    case 24: rowBytes = (3 * w + 3) & ~std::size_t{3}; break;
    case 32: rowBytes = 4 * w; break;
    default: return;
    }
    std::memset(bits, 0, rowBytes * static_cast<std::size_t>(size.GetHeight()));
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
    if (target == nullptr)
        return;
    if (!(size == bitmap.GetSize()) && size.GetWidth() > 0 && size.GetHeight() > 0)
        target->AttachNativeContext(CreateFlippedBitmapContext(size, bitmap.GetBitsPerPixel()));
    else
        target->AttachNativeContext(nullptr);
}

} // namespace Velto::Graphics
