/*
 * Draws images picked by index from a list of slots and tells whether a point hits one. A slot is
 * null or owns an element, which holds its own shares of an image and of an optional mask. Lookups
 * go through GetElement, which turns an index out of range into null, so a bad index and an empty
 * slot are treated alike. The blend calls take a fractional index and mix two neighbouring slots
 * by weight.
 */
#include "graphics/ImageCatalog.h"

#include <cmath>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"

namespace Velto::Graphics
{

CImageElement::CImageElement(ISharedImage& image, ISharedBitmap* mask)
    : m_image(image.Share()), m_mask(mask != nullptr ? mask->Share() : nullptr)
{
}

CImageElement::~CImageElement()
{
    delete m_image;
    delete m_mask;
}

C2DRectangle CImageElement::GetSourcePart(const C2DRectangle& part) const
{
    // Clips the part to the image. For an image of 100 x 50, a part of 20 x 10 at (90, 0) becomes
    // 10 x 10 at (90, 0).
    return part.GetIntersection(C2DRectangle(C2DPoint(0, 0), m_image->GetSize()));
}

void CNormalImageElement::Draw(IDrawSurface& surface, const C2DPoint& position)
{
    surface.DrawImage(*GetImage(), C2DPoint(0, 0), position, GetImage()->GetSize());
}

void CNormalImageElement::DrawPart(IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position)
{
    const C2DRectangle source = GetSourcePart(part);
    surface.DrawImage(*GetImage(), source.GetOrigin(), position, source.GetSize());
}

void CAlphaImageElement::Draw(IDrawSurface& surface, const C2DPoint& position)
{
    surface.DrawImage(*GetImage(), C2DPoint(0, 0), position, GetImage()->GetSize(), m_opacity);
}

void CAlphaImageElement::DrawPart(IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position)
{
    const C2DRectangle source = GetSourcePart(part);
    surface.DrawImage(*GetImage(), source.GetOrigin(), position, source.GetSize(), m_opacity);
}

CImageCatalog::CImageCatalog(int count)
{
    if (count > 0)
    {
        m_elements.SetSize(count, false);
        // Each slot needs a null here, because GetElement and the destructor read them all, filled
        // or not.
        for (int i = 0; i < count; ++i)
            m_elements[i] = nullptr;
    }
}

CImageCatalog::~CImageCatalog()
{
    for (int i = 0; i < m_elements.GetCount(); ++i)
        delete m_elements[i];
}

CImageElement* CImageCatalog::GetElement(int index) const
{
    return index >= 0 && index < m_elements.GetCount() ? m_elements[index] : nullptr;
}

// The index must already be in range, as both callers check. They build the new element, with its
// own shares, before the old one is deleted here, so a slot can be given the image it already
// holds.
void CImageCatalog::Replace(int index, CImageElement* element)
{
    delete m_elements[index];
    m_elements[index] = element;
}

void CImageCatalog::SetImage(int index, ISharedImage& image, ISharedBitmap* mask)
{
    if (index >= 0 && index < m_elements.GetCount())
        Replace(index, new CNormalImageElement(image, mask));
}

void CImageCatalog::SetAlphaImage(int index, ISharedImage& image, ISharedBitmap* mask, unsigned char opacity)
{
    if (index >= 0 && index < m_elements.GetCount())
        Replace(index, new CAlphaImageElement(image, mask, opacity));
}

void CImageCatalog::Draw(int index, IDrawSurface& surface, const C2DPoint& position) const
{
    if (CImageElement* element = GetElement(index))
        element->Draw(surface, position);
}

void CImageCatalog::DrawPart(int index, IDrawSurface& surface, const C2DRectangle& part, const C2DPoint& position) const
{
    if (CImageElement* element = GetElement(index))
        element->DrawPart(surface, part, position);
}

namespace
{

// The entry at trunc(position) and its weight; false when there is nothing to draw. A negative
// position (or NaN) would name entry -1 or give a weight above 255: nothing is drawn for it.
bool BlendWeights(float position, int count, int& index, int& weight)
{
    // Negated comparisons reject NaN as well, since any ordered comparison with NaN is false.
    if (!(position >= 0.0f) || !(position < static_cast<float>(count)))
        return false;
    index = static_cast<int>(position);
    // The weight falls as the position moves on from the entry. Position 2.25 gives index 2 and (2
    // - 2.25 + 1) * 255 = 191.25, rounded to 191, which leaves 64 for entry 3.
    const float scaled = (static_cast<float>(index) - position + 1.0f) * 255.0f;
    weight = static_cast<int>(static_cast<double>(scaled) + 0.5) & 255;
    return true;
}

} // namespace

// Draws straight to the surface with the blend weight as opacity, so an opacity set through
// SetAlphaImage plays no part here.
void CImageCatalog::DrawBlend(float position, IDrawSurface& surface, const C2DPoint& point) const
{
    int index = 0, weight = 0;
    if (!BlendWeights(position, m_elements.GetCount(), index, weight))
        return;
    if (CImageElement* first = GetElement(index))
    {
        ISharedImage& image = *first->GetImage();
        surface.DrawImage(image, C2DPoint(0, 0), point, image.GetSize(), static_cast<unsigned char>(weight));
    }
    // At a whole position the first weight is 255 and this draw is skipped. After the last entry,
    // index + 1 is out of range and gives null, so that entry fades with no partner.
    if (CImageElement* second = GetElement(index + 1); second != nullptr && 255 - weight > 0)
    {
        ISharedImage& image = *second->GetImage();
        surface.DrawImage(image, C2DPoint(0, 0), point, image.GetSize(), static_cast<unsigned char>(255 - weight));
    }
}

void CImageCatalog::DrawPartBlend(float position, IDrawSurface& surface, const C2DRectangle& part,
                                  const C2DPoint& point) const
{
    int index = 0, weight = 0;
    if (!BlendWeights(position, m_elements.GetCount(), index, weight))
        return;
    auto drawPart = [&](CImageElement* element, int opacity) {
        ISharedImage& image = *element->GetImage();
        // Clipped for each image separately, since neighbouring entries may differ in size.
        const C2DRectangle source = part.GetIntersection(C2DRectangle(C2DPoint(0, 0), image.GetSize()));
        surface.DrawImage(image, source.GetOrigin(), point, source.GetSize(), static_cast<unsigned char>(opacity));
    };
    if (CImageElement* first = GetElement(index))
        drawPart(first, weight);
    if (CImageElement* second = GetElement(index + 1); second != nullptr && 255 - weight > 0)
        drawPart(second, 255 - weight);
}

// With a mask, the point hits where the mask is brighter than the threshold. Without one, the
// whole image rectangle counts and the threshold is ignored.
bool CImageCatalog::HitTest(int index, const C2DPoint& point, float threshold, const C2DPoint& origin) const
{
    CImageElement* element = GetElement(index);
    if (element == nullptr)
        return false;
    const C2DPoint local = point - origin;
    if (ISharedBitmap* mask = element->GetMask())
    {
        const C2DSize size = mask->GetSize();
        if (local.GetX() >= size.GetWidth() || local.GetY() >= size.GetHeight() || local.GetX() < 0 || local.GetY() < 0)
            return false;
        const CMaskPixel pixel = GetMaskPixel(*mask, local);
        // Green counts twice. A pixel of 100, 200, 100 gives 600 >> 2 = 150, which scales to about
        // 0.588 and so hits at a threshold of 0.5.
        const int luminance = (pixel.c0 + 2 * pixel.c1 + pixel.c2) >> 2;
        return static_cast<float>(luminance) * 0.003921569f > threshold;
    }
    const C2DSize size = element->GetImage()->GetSize();
    return local.GetX() >= 0 && local.GetX() < size.GetWidth() && local.GetY() >= 0 && local.GetY() < size.GetHeight();
}

bool CImageCatalog::UsesAlpha(int index) const
{
    CImageElement* element = GetElement(index);
    // A missing element answers true, so true does not prove that there is an image at the index.
    return element == nullptr || element->UsesAlpha();
}

C2DSize CImageCatalog::GetImageSize(int index) const
{
    CImageElement* element = GetElement(index);
    return element != nullptr ? element->GetImage()->GetSize() : C2DSize();
}

// The pointer is borrowed from the element: the caller must not delete it, and replacing the slot
// ends the element's share.
ISharedImage* CImageCatalog::GetImage(int index) const
{
    CImageElement* element = GetElement(index);
    return element != nullptr ? element->GetImage() : nullptr;
}

bool CImageCatalog::IsSameImage(int first, int second) const
{
    CImageElement* a = GetElement(first);
    CImageElement* b = GetElement(second);
    // Compares native images, not handles, so two slots filled from shares of one record are the
    // same. Two empty slots are not.
    return a != nullptr && b != nullptr && a->GetImage() != nullptr && b->GetImage() != nullptr &&
           a->GetImage()->GetNativeImage() == b->GetImage()->GetNativeImage();
}

void CDynamicImageCatalog::SetImagesCount(int count)
{
    if (count < 0)
        count = 0;
    const int old = m_elements.GetCount();
    // Runs before SetSize, which would drop the only pointers to these elements. Going from 5 to 3
    // deletes slots 3 and 4; going from 3 to 5 skips this loop, and the last loop sets slots 3 and
    // 4 to null.
    for (int i = count; i < old; ++i)
    {
        delete m_elements[i];
        m_elements[i] = nullptr;
    }
    m_elements.SetSize(count, true);
    for (int i = old; i < count; ++i)
        m_elements[i] = nullptr;
}

CMaskPixel GetMaskPixel(const IBitmap& mask, const C2DPoint& point)
{
    const C2DSize size = mask.GetSize();
    if (point.GetX() < 0 || point.GetY() < 0 || point.GetX() >= size.GetWidth() || point.GetY() >= size.GetHeight())
        return CMaskPixel();
    std::unique_ptr<const IRGBPixelAccess> access(mask.CreatePixelAccess());
    if (!access)
        return CMaskPixel();
    const CColor color = access->GetPixel(point);
    // HitTest relies on this order: c1 has to be green, the channel it weighs double.
    return CMaskPixel{color.GetRed(), color.GetGreen(), color.GetBlue()};
}

float GetBitmapAlpha(const IBitmap& bitmap, const C2DPoint& point)
{
    const auto* bits = static_cast<const unsigned char*>(bitmap.GetBits());
    const C2DSize size = bitmap.GetSize();
    if (bits == nullptr || bitmap.GetBitsPerPixel() != 32 || point.GetX() < 0 || point.GetY() < 0 ||
        point.GetX() >= size.GetWidth() || point.GetY() >= size.GetHeight())
    {
        // Wherever no 32-bit pixel can be read, the point counts as fully opaque.
        return 1.0f;
    }
    // Rows are taken as packed, four bytes a pixel with no padding, and alpha as the fourth byte.
    // At width 10, point (3, 2) gives (2 * 10 + 3) * 4 = 92, so its alpha is byte 95.
    const std::size_t offset =
        (static_cast<std::size_t>(point.GetY()) * static_cast<std::size_t>(size.GetWidth()) + static_cast<std::size_t>(point.GetX())) * 4;
    return static_cast<float>(bits[offset + 3]) * 0.003921569f;
}

} // namespace Velto::Graphics
