/*
 * Makes bitmap contexts over pixel arrays allocated here, wraps such pixels as native images
 * without copying, and reads image files into either form. A context does not own its pixels, so
 * each path has to settle who deletes the array: the holder of the context, or the image's data
 * provider through a release callback. The PNG readers let the decoder write straight into a
 * flipped context that a local maker object guards until decoding succeeds. Row sizes are worked
 * out both when a context is made and when it is wrapped, and the two must agree.
 */
#include "graphics/NativeGraphics.h"

#include <bit>
#include <cstdio>
#include <new>
#include <utility>

#include "core/RegularFile.h"
#include "graphics/Bitmap.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFURL.h"
#include "platform/imageio/ImageIO.h"
#include "platform/imageio/PngDecoder.h"

namespace Velto::Graphics
{

// The 16 and 32-bit layouts below carry little-endian flags, so code that handles a pixel as one
// host word relies on the host having the same order.
static_assert(std::endian::native == std::endian::little, "pixel words are read in the host's byte order");

namespace
{

// The largest bitmap side a context is made for.
constexpr int kMaxBitmapSide = 32767;

// Counterpart of the new[] in CreateBitmapContext, in the form a data provider calls when it lets
// go of its data.
void DeletePixelArray(void*, const void* data, std::size_t)
{
    delete[] static_cast<const unsigned char*>(data);
}

// One reference of the record goes with the image; the last one takes the pixels with it.
void ReleasePixelRecordImage(void* info, const void* data, std::size_t)
{
    auto* record = static_cast<CPixelRecord*>(info);
    // Read before Release, because the record may no longer exist afterwards; a count of 1 means
    // this call gives up the last reference.
    const int count = record->GetRefCount();
    record->Release();
    if (count == 1)
        delete[] static_cast<const unsigned char*>(data);
}

// Every picture in a new flipped 32-bit context: the decoder's premultiplied ARGB words are the
// context's own layout.
class CFlippedContextMaker final : public ImageIOStandIn::IPngTargetMaker
{
public:
    // Frees what a failed decode leaves behind. After a success the reader has already taken the
    // context out and left null here. The pixels go first, since their address is obtained from
    // the live context.
    ~CFlippedContextMaker()
    {
        if (context != nullptr)
        {
            delete[] static_cast<unsigned char*>(GetBitmapData(context));
            CGContextRelease(context);
        }
    }

    ImageIOStandIn::SPngTarget MakeTarget(std::uint32_t width, std::uint32_t height, bool) override
    {
        if (accept && !accept(static_cast<int>(width), static_cast<int>(height)))
            return {};
        // If no context can be made, the target carries a null pixel pointer. The stride of width
        // * 4 equals the row bytes GetBitmapFormat gives for depth 32.
        context = CreateFlippedBitmapContext(C2DSize(static_cast<int>(width), static_cast<int>(height)), 32);
        return {static_cast<unsigned char*>(GetBitmapData(context)), static_cast<std::size_t>(width) * 4,
                ImageIOStandIn::EPngPixels::PremultipliedArgb};
    }

    CGContextRef context = nullptr;
    std::function<bool(int, int)> accept;
};

} // namespace

void GetBitmapFormat(int depth, const C2DSize& size, CGBitmapInfo& bitmapInfo, CGColorSpaceRef& colorSpace,
                     std::size_t& rowBytes, std::size_t& bitsPerComponent)
{
    // A negative width counts as 0; cast directly, it would become a huge unsigned number.
    const std::size_t w = size.GetWidth() > 0 ? static_cast<std::size_t>(size.GetWidth()) : 0;
    switch (depth)
    {
    case 1:
    case 8:
        bitmapInfo = kCGImageAlphaNone;
        colorSpace = CGColorSpaceCreateDeviceGray();
        // Rounds up to whole 4-byte units: width 5 gives (40 + 31) >> 3 = 8, and width 8 gives 95
        // >> 3 = 11, masked down to 8.
        rowBytes = ((8 * w + 31) >> 3) & ~std::size_t{3};
        bitsPerComponent = 8;
        break;
    case 16:
        bitmapInfo = kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst;
        colorSpace = CGColorSpaceCreateDeviceRGB();
        // An odd width gets one padding pixel, which keeps rows a multiple of 4 bytes: width 5
        // takes 12 bytes.
        rowBytes = (w + (w & 1)) * 2;
        bitsPerComponent = 5;
        break;
    case 24:
    case 32:
        bitmapInfo = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
        colorSpace = CGColorSpaceCreateDeviceRGB();
        rowBytes = 4 * w;
        break;
    default:
        bitmapInfo = 0;
        // A colour space is created even here, so the caller can release it without looking at the
        // depth.
        colorSpace = CGColorSpaceCreateDeviceRGB();
        rowBytes = 0;
        bitsPerComponent = 0;
        break;
    }
}

CGContextRef CreateBitmapContext(const C2DSize& size, int depth)
{
    // The largest accepted bitmap, 32767 by 32767 with 4 bytes per pixel, needs 131068 * 32767 =
    // 4294705156 bytes.
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0 || size.GetWidth() > kMaxBitmapSide ||
        size.GetHeight() > kMaxBitmapSide)
    {
        return nullptr;
    }
    CGBitmapInfo info = 0;
    CGColorSpaceRef space = nullptr;
    std::size_t rowBytes = 0;
    std::size_t bitsPerComponent = 8;
    GetBitmapFormat(depth, size, info, space, rowBytes, bitsPerComponent);
    CGContextRef context = nullptr;
    // Both factors are bounded above, so the product cannot wrap in size_t.
    const std::size_t length = rowBytes * static_cast<std::size_t>(size.GetHeight());
    // Zero length is how an unsupported depth shows up, since GetBitmapFormat answers row bytes 0
    // for it.
    if (length != 0)
    {
        auto* pixels = new (std::nothrow) unsigned char[length]();
        if (pixels != nullptr)
        {
            // The context only borrows the array. Releasing it later does not free the pixels, and
            // when creation fails they must be deleted here.
            context = CGBitmapContextCreate(pixels, static_cast<std::size_t>(size.GetWidth()),
                                            static_cast<std::size_t>(size.GetHeight()), bitsPerComponent, rowBytes,
                                            space, info);
            if (context == nullptr)
                delete[] pixels;
        }
    }
    CGColorSpaceRelease(space);
    return context;
}

CGContextRef CreateFlippedBitmapContext(const C2DSize& size, int depth)
{
    CGContextRef context = CreateBitmapContext(size, depth);
    if (context != nullptr)
    {
        // The negative y scale below would also turn glyphs upside down; this text matrix mirrors
        // them back.
        CGContextSetTextMatrix(context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
        // The move must precede the scale. With height 100, user y 10 is first negated to -10 and
        // then moved to 90; in the other order it would land at -110, outside the bitmap.
        CGContextTranslateCTM(context, 0, size.GetHeight());
        CGContextScaleCTM(context, 1, -1);
    }
    return context;
}

void* GetBitmapData(CGContextRef context)
{
    // Contexts of another type, such as one for a window or a PDF, answer null, which callers take
    // as having no pixels to reach.
    if (context == nullptr || CGContextGetType(context) != kCGContextTypeBitmap)
        return nullptr;
    return CGBitmapContextGetData(context);
}

CGContextRef IsBitmapContext(CGContextRef context)
{
    return GetBitmapData(context) != nullptr ? context : nullptr;
}

C2DSize GetBitmapContextSize(CGContextRef context)
{
    if (context == nullptr)
        return C2DSize();
    return C2DSize(static_cast<int>(CGBitmapContextGetWidth(context)), static_cast<int>(CGBitmapContextGetHeight(context)));
}

int GetBitmapContextBitsPerPixel(CGContextRef context)
{
    return context != nullptr ? static_cast<int>(CGBitmapContextGetBitsPerPixel(context)) : 0;
}

// The image reads the context's own memory, so the pixels must stay alive as long as the image
// does. With release set and no callback, DeletePixelArray frees them when the provider goes.
CGImageRef CreateImageFromBitmapContext(CGContextRef context, bool release, CGDataProviderReleaseDataCallback callback,
                                        void* info)
{
    if (context == nullptr)
        return nullptr;
    void* pixels = GetBitmapData(context);
    const C2DSize size = GetBitmapContextSize(context);
    const int depth = GetBitmapContextBitsPerPixel(context);
    const std::size_t w = static_cast<std::size_t>(size.GetWidth());

    CGColorSpaceRef space = nullptr;
    CGBitmapInfo bitmapInfo = 0;
    std::size_t bitsPerComponent = 8;
    std::size_t rowBytes = 0;
    // The row bytes must match those the context was made with, or each row would start at the
    // wrong place. A context made here for depth 24 reports 32 bits per pixel and takes that case.
    switch (depth)
    {
    case 1:
    case 8: space = CGColorSpaceCreateDeviceGray(), rowBytes = (w + 3) & ~std::size_t{3}; break;
    case 16:
        space = CGColorSpaceCreateDeviceRGB(), bitmapInfo = kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst;
        bitsPerComponent = 5, rowBytes = (w + (w & 1)) * 2;
        break;
    case 24:
    case 32:
        space = CGColorSpaceCreateDeviceRGB(), bitmapInfo = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
        rowBytes = 4 * w;
        break;
    default:
    {
        // This image does not depend on the caller's array, so with release set the pixels and
        // context can go at once; the callback is not used.
        CGImageRef copy = CGBitmapContextCreateImage(context);
        if (release)
        {
            delete[] static_cast<unsigned char*>(pixels);
            CGContextRelease(context);
        }
        return copy;
    }
    }
    if (pixels == nullptr)
    {
        CGColorSpaceRelease(space);
        return nullptr;
    }
    const std::size_t height = static_cast<std::size_t>(size.GetHeight());
    // A callback from the caller takes precedence over the default deletion. With neither callback
    // nor release, the pixels stay the caller's to free.
    CGDataProviderReleaseDataCallback releaseData = callback;
    if (releaseData == nullptr && release)
        releaseData = DeletePixelArray;
    CGDataProviderRef provider = CGDataProviderCreateWithData(info, pixels, height * rowBytes, releaseData);
    CGImageRef image = CGImageCreate(w, height, bitsPerComponent, static_cast<std::size_t>(depth == 24 ? 32 : depth),
                                     rowBytes, space, bitmapInfo, provider, nullptr, true, kCGRenderingIntentDefault);
    // The image holds its own references to the provider and the colour space, so the local ones
    // end here.
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    if (release)
        CGContextRelease(context);
    return image;
}

CGImageRef CreateImageFromPixelRecord(CPixelRecord* record)
{
    if (record == nullptr)
        return nullptr;
    // The record keeps its context, hence release is false. For pixels wrapped without a copy, the
    // reference added below is the one ReleasePixelRecordImage gives back.
    CGImageRef image = CreateImageFromBitmapContext(record->GetContext(), false, ReleasePixelRecordImage, record);
    if (image != nullptr)
        record->AddRef();
    return image;
}

C2DSize GetImageSize(CGImageRef image)
{
    if (image == nullptr)
        return C2DSize();
    const float w = static_cast<float>(CGImageGetWidth(image));
    const float h = static_cast<float>(CGImageGetHeight(image));
    return C2DSize(static_cast<int>(w + 0.5f), static_cast<int>(h + 0.5f));
}

int GetImageBitsPerPixel(CGImageRef image)
{
    return image != nullptr ? static_cast<int>(CGImageGetBitsPerPixel(image)) : 0;
}

CGImageRef LoadImageFile(const char* path, bool* hasAlpha)
{
    // Set first, so that each early return leaves a defined answer.
    if (hasAlpha != nullptr)
        *hasAlpha = false;
    if (path == nullptr || *path == '\0')
        return nullptr;
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, path, kCFStringEncodingUTF8);
    if (string == nullptr)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, string, kCFURLPOSIXPathStyle, false);
    if (url == nullptr)
    {
        CFRelease(string);
        return nullptr;
    }
    CGImageRef image = nullptr;
    CFStringRef preferRgb32 = CFStringCreateWithCString(kCFAllocatorDefault, "kCGImageSourceShouldPreferRGB32",
                                                        kCFStringEncodingUTF8);
    const void* keys[] = {kCGImageSourceShouldCache, preferRgb32};
    const void* values[] = {kCFBooleanTrue, kCFBooleanTrue};
    // Without callbacks the dictionary does not retain its keys and values, so preferRgb32 has to
    // outlive it; the releases at the end follow that order.
    CFDictionaryRef options = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 2, nullptr, nullptr);
    if (CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr))
    {
        image = CGImageSourceCreateImageAtIndex(source, 0, options);
        CFRelease(source);
    }
    if (image != nullptr && CGImageGetBitsPerPixel(image) == 24)
    {
        const C2DSize size = GetImageSize(image);
        // Depth 24 is stored with 4 bytes per pixel, so redrawing yields a 32-bit image. The
        // context is not flipped, which keeps the picture upright in memory, and hasAlpha stays
        // false.
        CGContextRef context = CreateBitmapContext(size, 24);
        CGImageRef converted = nullptr;
        if (context != nullptr)
        {
            CGContextDrawImage(context, CGRectMake(0, 0, size.GetWidth(), size.GetHeight()), image);
            converted = CreateImageFromBitmapContext(context, true);
        }
        // The original goes in either case; if no context could be made, converted is null and so
        // is the result.
        CGImageRelease(image);
        image = converted;
    }
    else if (image != nullptr && CGImageGetBitsPerPixel(image) == 32 && hasAlpha != nullptr)
    {
        *hasAlpha = true;
    }
    SafeCFRelease(options);
    CFRelease(preferRgb32);
    CFRelease(url);
    CFRelease(string);
    return image;
}

CGContextRef ReadPngFile(const char* path, bool* hasAlpha)
{
    if (hasAlpha != nullptr)
        *hasAlpha = false;
    const int fd = System::OpenRegularFile(path);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds, so a failure must close it here;
    // later fclose closes both.
    if (file == nullptr)
    {
        ::close(fd);
        return nullptr;
    }
    CFlippedContextMaker maker;
    bool translucent = false;
    const bool decoded = ImageIOStandIn::DecodePngFile(file, maker, &translucent);
    std::fclose(file);
    if (!decoded)
        return nullptr;
    if (hasAlpha != nullptr)
        *hasAlpha = translucent;
    // Taking the context out leaves null in the maker, whose destructor would otherwise free the
    // context being returned. The caller now owns both context and pixels.
    return std::exchange(maker.context, nullptr);
}

CGContextRef ReadPngBytes(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                          const std::function<bool(int, int)>& accept, std::string* reason)
{
    if (hasAlpha != nullptr)
        *hasAlpha = false;
    // Cleared up front, so text from an earlier call cannot pass for the reason of this one.
    if (reason != nullptr)
        reason->clear();
    if (data == nullptr)
        return nullptr;
    CFlippedContextMaker maker;
    maker.accept = accept;
    bool translucent = false;
    ImageIOStandIn::CPngReason why = "";
    if (!ImageIOStandIn::DecodePngBytes(data, size, maker, &translucent, &why))
    {
        if (reason != nullptr)
            *reason = why;
        return nullptr;
    }
    if (hasAlpha != nullptr)
        *hasAlpha = translucent;
    return std::exchange(maker.context, nullptr);
}

// CFRelease must not be given null, hence the check.
void SafeCFRelease(CFTypeRef object)
{
    if (object != nullptr)
        CFRelease(object);
}

// Leaves the pixels alone: an array from CreateBitmapContext has to be fetched and deleted before
// the context goes.
void SafeContextRelease(CGContextRef context)
{
    if (context != nullptr)
        CGContextRelease(context);
}

} // namespace Velto::Graphics
