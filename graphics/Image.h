#pragma once

// Reference-counted handles on loaded native images. Every handle returned by an operation is a
// new one owned by the receiver; the native image lives while any handle on its record exists.
// GUI thread only: the count is a plain integer.

#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Graphics
{

using Velto::Core::C2DSize;

class CImageRecord
{
public:
    explicit CImageRecord(CGImageRef image) : m_image(image) {}
    CImageRecord(const CImageRecord&) = delete;
    CImageRecord& operator=(const CImageRecord&) = delete;

    CGImageRef GetImage() const { return m_image; }
    int GetRefCount() const { return m_refs; }
    Velto::Core::CEventProvider& GetChangedEvent() { return m_changed; }

    void AddRef();
    // The last reference releases the image (when owned) and deletes the record.
    void Release();

private:
    ~CImageRecord() = default;

    bool m_owned = true;
    Velto::Core::CEventProvider m_changed;
    CGImageRef m_image;
    int m_refs = 1;
};

class IImage
{
public:
    // A layer image answers its CGLayerRef here, cast to this type.
    virtual CGImageRef GetNativeImage() const = 0;
    virtual CGImageRef GetNativeImage() = 0;
    virtual C2DSize GetSize() const = 0;
    virtual int GetBitsPerPixel() const = 0;
    virtual ~IImage() = default;
};

class ISharedImage : public virtual IImage
{
public:
    virtual ISharedImage* Share() const = 0;
    virtual ISharedImage* Share() = 0;
    virtual int GetRefCount() const = 0;
};

class CImage : public virtual IImage
{
public:
    // Takes over the caller's reference to the image (may be null: an empty image).
    explicit CImage(CGImageRef image);
    explicit CImage(CImageRecord* record);
    ~CImage() override;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    CGImageRef GetNativeImage() const override;
    CGImageRef GetNativeImage() override;
    C2DSize GetSize() const override;
    int GetBitsPerPixel() const override;

    CImageRecord* GetRecord() const { return m_record; }

protected:
    CImageRecord* m_record;
};

class CSharedImage : public CImage, public virtual ISharedImage
{
public:
    explicit CSharedImage(CGImageRef image) : CImage(image) {}
    explicit CSharedImage(CImageRecord* record) : CImage(record) {}

    ISharedImage* Share() const override;
    ISharedImage* Share() override;
    int GetRefCount() const override;
};

} // namespace Velto::Graphics
