/*
 * Loads image files or bytes into native images and derives new pictures from existing ones. PNG
 * input becomes a bitmap context first and an image from that, while other files go straight to
 * the system loader. The mask functions rasterise their inputs through DrawImageOnBitmap into
 * 32-bit bitmaps, so that their loops can work on whole pixel words. Nothing is kept between
 * calls, and the raw pointers returned are new objects handed to the caller.
 */
#include "graphics/ImageFiles.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace
{

// Only the text from the last dot on is compared: "a.b.PNG" yields ".PNG" and matches, while
// "dir.x/file" yields ".x/file", whose length of 7 rules it out.
bool HasPngExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strlen(dot) != 4)
        return false;
    const char* png = ".png";
    for (int i = 0; i < 4; ++i)
    {
        // The cast keeps tolower defined for bytes above 127, which are negative where char is
        // signed.
        if (std::tolower(static_cast<unsigned char>(dot[i])) != png[i])
            return false;
    }
    return true;
}

// An opacity of -1 selects the drawing call without opacity; 0 to 255 is passed on as a constant
// opacity, so 0 is a real value here and not "none".
void DrawWhole(const IImage& image, IBitmap& bitmap, const C2DPoint& position, int opacity)
{
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface(0));
    if (surface == nullptr)
        return;
    if (opacity < 0)
        surface->DrawImage(image, C2DPoint(0, 0), position, image.GetSize());
    else
        surface->DrawImage(image, C2DPoint(0, 0), position, image.GetSize(),
                           static_cast<unsigned char>(opacity));
}

} // namespace

CGImageRef LoadNativeImage(const char* path, bool* hasAlpha)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    if (HasPngExtension(path))
    {
        CGContextRef context = ReadPngFile(path, hasAlpha);
        return context != nullptr ? CreateImageFromBitmapContext(context, true) : nullptr;
    }
    return LoadImageFile(path, hasAlpha);
}

CGImageRef LoadNativeImageFromBytes(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                    const std::function<bool(int, int)>& accept, std::string* reason)
{
    CGContextRef context = ReadPngBytes(data, size, hasAlpha, accept, reason);
    return context != nullptr ? CreateImageFromBitmapContext(context, true) : nullptr;
}

void DrawImageOnBitmap(const IImage& image, IBitmap& bitmap, const C2DPoint& position)
{
    DrawWhole(image, bitmap, position, -1);
}

void DrawImageOnBitmap(const IImage& image, IBitmap& bitmap, const C2DPoint& position, unsigned char opacity)
{
    DrawWhole(image, bitmap, position, opacity);
}

ISharedImage* CombineImageWithMask(const IImage& image, const IImage& mask)
{
    const C2DSize size = image.GetSize();
    CDIBBitmap picture(size, 32);
    DrawImageOnBitmap(image, picture, C2DPoint(0, 0));
    // The mask is drawn into a bitmap of the image's size, so both inputs of ApplyLuminanceMask
    // have equal dimensions and a larger mask is cut off.
    CDIBBitmap maskPixels(size, 32);
    DrawImageOnBitmap(mask, maskPixels, C2DPoint(0, 0));
    // The result is a raw new bitmap, so the unique_ptr frees it on return. If it is null, the
    // caller still gets an image object, one that wraps no native image.
    std::unique_ptr<CDIBBitmap> result(ApplyLuminanceMask(picture, maskPixels));
    if (result == nullptr)
        return new CSharedImage(static_cast<CGImageRef>(nullptr));
    // The image keeps the pixels alive after the bitmap handle goes.
    return result->CreateImage();
}

CDIBBitmap* ApplyLuminanceMask(const IBitmap& picture, const IBitmap& mask)
{
    if (picture.GetBitsPerPixel() != 32 || mask.GetBitsPerPixel() != 32)
        return nullptr;
    const C2DSize size = picture.GetSize();
    auto* result = new CDIBBitmap(size, 32);
    const auto* p = static_cast<const std::uint32_t*>(picture.GetBits());
    const auto* q = static_cast<const std::uint32_t*>(mask.GetBits());
    auto* r = static_cast<std::uint32_t*>(result->GetBits());
    if (p == nullptr || r == nullptr)
        return result;
    const int width = size.GetWidth();
    const int height = size.GetHeight();
    // Only the pixels the mask really has are read; the rest count as black.
    const int maskWidth = q != nullptr ? mask.GetSize().GetWidth() : 0;
    const int maskHeight = q != nullptr ? mask.GetSize().GetHeight() : 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Rows are addressed as tightly packed 32-bit words, and the widening comes before the
            // multiplication so that large pictures do not overflow int.
            const std::size_t i = static_cast<std::size_t>(width) * y + x;
            std::uint32_t g = 0;
            if (x < maskWidth && y < maskHeight)
            {
                const std::uint32_t m = q[static_cast<std::size_t>(maskWidth) * y + x];
                // The weights 1, 2 and 1 add up to 4, so the shift by 2 brings the sum back to
                // 0..255: white gives 1020 >> 2 = 255, full green alone 510 >> 2 = 127.
                g = ((m & 0xFF) + 2 * ((m >> 8) & 0xFF) + ((m >> 16) & 0xFF)) >> 2;
            }
            const std::uint32_t c = p[i];
            // Each colour is scaled by the new alpha, so none can exceed it, as premultiplied
            // pixels require: 200 with g = 128 becomes 100. The picture's own top byte is not
            // read.
            const std::uint32_t c0 = (c & 0xFF) * g / 255;
            const std::uint32_t c1 = ((c >> 8) & 0xFF) * g / 255;
            const std::uint32_t c2 = ((c >> 16) & 0xFF) * g / 255;
            r[i] = g << 24 | c2 << 16 | c1 << 8 | c0;
        }
    }
    return result;
}

ISharedBitmap* MakeAlphaMask(const IImage& image)
{
    const C2DSize size = image.GetSize();
    CDIBBitmap alpha(size, 32);
    // The alpha read below must come from the image alone, not from earlier contents of the
    // bitmap.
    alpha.Clear();
    DrawImageOnBitmap(image, alpha, C2DPoint(0, 0), 255);
    if (auto* words = static_cast<std::uint32_t*>(alpha.GetBits()))
    {
        const std::size_t count = static_cast<std::size_t>(size.GetWidth()) * size.GetHeight();
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::uint32_t a = words[i] >> 24;
            // The alpha is spread over the three colour bytes of an opaque pixel: 0x80 becomes
            // 0xFF808080. Drawing this grey into the 8-bit bitmap then carries the alpha over as
            // its level.
            words[i] = 0xFF000000u | a << 16 | a << 8 | a;
        }
    }
    auto* mask = new CDIBBitmap(size, 8);
    std::unique_ptr<IDrawSurface> surface(mask->CreateDrawSurface(0));
    if (surface != nullptr)
        surface->DrawBitmap(alpha, C2DPoint(0, 0), C2DPoint(0, 0), size);
    return mask;
}

} // namespace Velto::Graphics
