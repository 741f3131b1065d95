/*
 * Keeps one native image alive for a group of handles. A handle made from a native image starts a
 * record whose count is already 1; Share puts another handle on that record and AddRef counts it.
 * Each handle's destructor gives one reference back, and the last frees the record.
 */
#include "graphics/Image.h"

#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

void CImageRecord::AddRef()
{
    ++m_refs;
    m_changed.Notify();
}

void CImageRecord::Release()
{
    --m_refs;
    // Must come before the deletion below, since the event is a member of the record.
    m_changed.Notify();
    if (m_refs == 0)
    {
        if (m_owned && m_image != nullptr)
            CGImageRelease(m_image);
        delete this;
    }
}

CImage::CImage(CGImageRef image) : m_record(new CImageRecord(image)) {}

CImage::CImage(CImageRecord* record) : m_record(record)
{
    m_record->AddRef();
}

CImage::~CImage()
{
    m_record->Release();
}

CGImageRef CImage::GetNativeImage() const { return m_record->GetImage(); }
CGImageRef CImage::GetNativeImage() { return m_record->GetImage(); }
C2DSize CImage::GetSize() const { return GetImageSize(m_record->GetImage()); }
int CImage::GetBitsPerPixel() const { return GetImageBitsPerPixel(m_record->GetImage()); }

ISharedImage* CSharedImage::Share() const { return new CSharedImage(m_record); }
ISharedImage* CSharedImage::Share() { return new CSharedImage(m_record); }
int CSharedImage::GetRefCount() const { return m_record->GetRefCount(); }

} // namespace Velto::Graphics
