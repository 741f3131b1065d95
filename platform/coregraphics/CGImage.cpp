/*
 * Implements a set of CoreGraphics image calls whose pixels can be drawn by cairo. CGImageCreate
 * checks a bitmap description, has LayoutOf reduce it to one Layout, and points the image at the
 * provider's bytes without copying them. Crops share those bytes too, so an image holds a
 * reference on its provider or parent, and the destructors pass the release back along that chain.
 * SurfaceForPixels is where pixels become a cairo surface, either wrapped in place or converted.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/coregraphics/CGObjects.h"

namespace CGStandIn
{

// Matches the description against the exact combinations SurfaceForPixels can read; anything else
// is Unsupported, which makes CGImageCreate return null. A new layout therefore needs a branch
// here and a case in that switch.
Layout LayoutOf(std::size_t bitsPerComponent, std::size_t bitsPerPixel, std::size_t components, CGBitmapInfo info)
{
    const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
    const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
    // Byte order is not tested for grey, since a one-byte pixel has none.
    if (components == 1 && bitsPerComponent == 8 && bitsPerPixel == 8 && alpha == kCGImageAlphaNone)
        return Layout::Grey8;
    if (components != 3)
        return Layout::Unsupported;
    if (bitsPerComponent == 5 && bitsPerPixel == 16 && order == kCGBitmapByteOrder16Little &&
        alpha == kCGImageAlphaNoneSkipFirst)
        return Layout::Rgb555;
    if (bitsPerComponent != 8)
        return Layout::Unsupported;
    if (bitsPerPixel == 24 && alpha == kCGImageAlphaNone && order == kCGBitmapByteOrderDefault)
        return Layout::Rgb24;
    if (bitsPerPixel != 32)
        return Layout::Unsupported;
    // A little-endian 32-bit word with alpha first lies in memory as B, G, R, A.
    if (order == kCGBitmapByteOrder32Little)
    {
        if (alpha == kCGImageAlphaPremultipliedFirst)
            return Layout::Argb32;
        if (alpha == kCGImageAlphaNoneSkipFirst)
            return Layout::Xrgb32;
    }
    // Default order is treated like big-endian here, so the bytes lie in memory as R, G, B, A.
    if (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big)
    {
        if (alpha == kCGImageAlphaPremultipliedLast)
            return Layout::Rgba32Big;
        if (alpha == kCGImageAlphaNoneSkipLast)
            return Layout::Xrgb32Big;
    }
    return Layout::Unsupported;
}

// Cairo's 32-bit formats are arrays of aligned 32-bit words with an int stride that must be a
// multiple of 4. A row of 42 bytes therefore fails this test even in a matching layout, and its
// pixels are converted instead.
bool ReadableInPlace(Layout layout, const unsigned char* data, std::size_t bytesPerRow)
{
    return (layout == Layout::Argb32 || layout == Layout::Xrgb32) && bytesPerRow % 4 == 0 &&
           reinterpret_cast<std::uintptr_t>(data) % 4 == 0 &&
           bytesPerRow <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

// The caller owns the returned surface. When the pixels are wrapped, the surface borrows data,
// which must outlive it; a converted surface has its own copy. Returns null for missing data, an
// empty size, a failed allocation or an unsupported layout.
cairo_surface_t* SurfaceForPixels(Layout layout, const unsigned char* data, int width, int height,
                                  std::size_t bytesPerRow)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return nullptr;
    if (ReadableInPlace(layout, data, bytesPerRow))
    {
        // cairo reads these in place; it never writes to a source.
        return cairo_image_surface_create_for_data(const_cast<unsigned char*>(data),
                                                   layout == Layout::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                   width, height, static_cast<int>(bytesPerRow));
    }
    // Converted pixels all go to ARGB32; layouts without alpha keep the 255 set at the top of the
    // loop and come out opaque.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* target = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* row = data + static_cast<std::size_t>(y) * bytesPerRow;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t a = 255, r = 0, g = 0, b = 0;
            switch (layout)
            {
            case Layout::Grey8: r = g = b = row[x]; break;
            case Layout::Rgb555:
            {
                // The low byte comes first: bytes 0x00, 0x7C give 0x7C00, which is red 31, green
                // 0, blue 0.
                const std::uint32_t v = static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
                r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Widens 5 bits to 8 by repeating the top bits at the bottom, so 31 becomes 248 |
                // 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would stop at 248 and dim
                // white.
                r = (r << 3) | (r >> 2), g = (g << 3) | (g >> 2), b = (b << 3) | (b >> 2);
                break;
            }
            case Layout::Rgb24: r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2]; break;
            // These layouts get here only when ReadableInPlace refused them, for instance because
            // of a misaligned pointer.
            case Layout::Argb32:
            case Layout::Xrgb32:
                b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
                a = layout == Layout::Argb32 ? row[4 * x + 3] : 255;
                break;
            // The colours are already premultiplied, as cairo expects, so only the channel order
            // changes.
            case Layout::Rgba32Big:
            case Layout::Xrgb32Big:
                r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
                a = layout == Layout::Rgba32Big ? row[4 * x + 3] : 255;
                break;
            default: cairo_surface_destroy(surface); return nullptr;
            }
            // Cairo defines ARGB32 as a native-endian word with alpha in the top byte, so the
            // pixel is stored as a whole word, not byte by byte.
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    // Cairo must be told that its pixels were changed directly.
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace CGStandIn

// Hands the bytes back through the creator's callback; with a null callback, freeing them stays
// the creator's business.
CGDataProviderObject::~CGDataProviderObject()
{
    if (release != nullptr)
        release(info, data, size);
}

// CGImageCreate sets provider and CGImageCreateWithImageInRect sets parent. Releasing a parent can
// destroy it in turn, so a crop of a crop unwinds up to the provider.
CGImageObject::~CGImageObject()
{
    if (provider != nullptr)
        provider->Release();
    if (parent != nullptr)
        parent->Release();
}

extern "C"
{

    CGColorSpaceRef CGColorSpaceCreateDeviceGray(void) { return new CGColorSpaceObject(1); }
    CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return new CGColorSpaceObject(3); }
    std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space)
    {
        return space != nullptr ? space->components : 0;
    }
    void CGColorSpaceRelease(CGColorSpaceRef space)
    {
        if (space != nullptr)
            space->Release();
    }

    CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    {
        auto* color = new CGColorObject;
        color->rgba[0] = red, color->rgba[1] = green, color->rgba[2] = blue, color->rgba[3] = alpha;
        return color;
    }
    void CGColorRelease(CGColorRef color)
    {
        if (color != nullptr)
            color->Release();
    }

    // Only the pointer is stored, so the bytes must stay valid and in place until releaseData
    // runs. Null data is accepted here but refused by CGImageCreate.
    CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                                   CGDataProviderReleaseDataCallback releaseData)
    {
        auto* provider = new CGDataProviderObject;
        provider->info = info;
        provider->data = data;
        provider->size = size;
        provider->release = releaseData;
        return provider;
    }
    void CGDataProviderRelease(CGDataProviderRef provider)
    {
        if (provider != nullptr)
            provider->Release();
    }

    // The decode array and rendering intent are ignored. The colour space is read only for its
    // component count and not retained, whereas the provider is.
    CGImageRef CGImageCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, CGColorSpaceRef space,
                             CGBitmapInfo bitmapInfo, CGDataProviderRef provider, const CGFloat*,
                             bool shouldInterpolate, CGColorRenderingIntent)
    {
        // The upper bound also lets both sizes fit the int parameters of SurfaceForPixels.
        if (space == nullptr || provider == nullptr || width == 0 || height == 0 || width > 32767 || height > 32767)
            return nullptr;
        const CGStandIn::Layout layout = CGStandIn::LayoutOf(bitsPerComponent, bitsPerPixel, space->components, bitmapInfo);
        // The last row needs only its pixel bytes, not its padding. For 10 by 4 pixels at 24 bits
        // with 32 bytes per row, 32 * 3 + 30 = 126 bytes are enough.
        if (layout == CGStandIn::Layout::Unsupported || bytesPerRow < (width * bitsPerPixel + 7) / 8 ||
            provider->data == nullptr || provider->size < bytesPerRow * (height - 1) + (width * bitsPerPixel + 7) / 8)
        {
            return nullptr;
        }
        auto* image = new CGImageObject;
        image->width = width;
        image->height = height;
        image->bitsPerComponent = bitsPerComponent;
        image->bitsPerPixel = bitsPerPixel;
        image->bytesPerRow = bytesPerRow;
        image->components = space->components;
        image->bitmapInfo = bitmapInfo;
        image->interpolate = shouldInterpolate;
        image->layout = layout;
        provider->Retain();
        image->provider = provider;
        image->pixels = static_cast<const unsigned char*>(provider->data);
        return image;
    }

    // Creates a view into the parent's pixels, not a copy.
    CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect)
    {
        if (image == nullptr || (image->bitsPerPixel % 8) != 0)
            return nullptr;
        // The pixels the rectangle touches, within the image.
        const double left = std::max(0.0, std::floor(rect.origin.x));
        const double top = std::max(0.0, std::floor(rect.origin.y));
        // Edges are rounded outwards: x 1.5 with width 2 covers columns 1 to 3, so the crop is 3
        // wide. With x -2 and width 5, left is clamped to 0 and right is 3.
        const double right = std::min(static_cast<double>(image->width), std::ceil(rect.origin.x + rect.size.width));
        const double bottom = std::min(static_cast<double>(image->height), std::ceil(rect.origin.y + rect.size.height));
        // An empty rectangle or one wholly outside the image ends here, which also keeps the casts
        // below from seeing a negative size.
        if (!(right > left) || !(bottom > top))
            return nullptr;
        auto* sub = new CGImageObject;
        sub->width = static_cast<std::size_t>(right - left);
        sub->height = static_cast<std::size_t>(bottom - top);
        sub->bitsPerComponent = image->bitsPerComponent;
        sub->bitsPerPixel = image->bitsPerPixel;
        sub->bytesPerRow = image->bytesPerRow;
        sub->components = image->components;
        sub->bitmapInfo = image->bitmapInfo;
        sub->interpolate = image->interpolate;
        sub->layout = image->layout;
        // Keeps the shared bytes alive even if the caller releases the parent first.
        image->Retain();
        sub->parent = image;
        // Rows still step by the parent's bytesPerRow, so only the start moves. At left 2, top 3,
        // with 64 bytes per row and 32 bits per pixel, the offset is 3 * 64 + 2 * 4 = 200.
        sub->pixels = image->pixels + static_cast<std::size_t>(top) * image->bytesPerRow +
                      static_cast<std::size_t>(left) * (image->bitsPerPixel / 8);
        return sub;
    }

    // These getters answer 0 for a null image. For a crop, bytesPerRow is the parent's and can far
    // exceed the crop's own width.
    std::size_t CGImageGetWidth(CGImageRef image) { return image != nullptr ? image->width : 0; }
    std::size_t CGImageGetHeight(CGImageRef image) { return image != nullptr ? image->height : 0; }
    std::size_t CGImageGetBitsPerComponent(CGImageRef image) { return image != nullptr ? image->bitsPerComponent : 0; }
    std::size_t CGImageGetBitsPerPixel(CGImageRef image) { return image != nullptr ? image->bitsPerPixel : 0; }
    std::size_t CGImageGetBytesPerRow(CGImageRef image) { return image != nullptr ? image->bytesPerRow : 0; }
    CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) { return image != nullptr ? image->bitmapInfo : 0; }

    CGImageRef CGImageRetain(CGImageRef image)
    {
        if (image != nullptr)
            image->Retain();
        return image;
    }
    void CGImageRelease(CGImageRef image)
    {
        if (image != nullptr)
            image->Release();
    }

} // extern "C"
