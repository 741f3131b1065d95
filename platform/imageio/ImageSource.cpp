/*
 * Turns a file URL into a CoreGraphics image. A source object holds only the path; the file is
 * opened and decoded anew at each request for image 0. The decoder asks CPixelArrayMaker for
 * memory once it knows the picture's size, and the finished array passes to a data provider that
 * is given DeleteArray to free it.
 */
#include <cstdio>
#include <new>
#include <string>

#include "core/RegularFile.h"
#include "platform/corefoundation/CFRuntime.h"
#include "platform/imageio/ImageIO.h"
#include "platform/imageio/PngDecoder.h"

struct CGImageSourceObject : CFStandIn::CFRuntimeObject
{
    std::string path;
};

namespace
{

void DeleteArray(void*, const void* data, std::size_t) { delete[] static_cast<const unsigned char*>(data); }

// Opaque pictures as 24-bit RGB, the others as 32-bit premultiplied ARGB, in a new array.
class CPixelArrayMaker final : public ImageIOStandIn::IPngTargetMaker
{
public:
    // Frees the array when decoding fails after the allocation; on success ReadPng has already set
    // the pointer to null.
    ~CPixelArrayMaker() { delete[] pixels; }

    // Rows have no padding: 100 pixels take 300 bytes opaque or 400 with alpha. A failed
    // allocation returns null pixels, which the decoder turns into a failed decode.
    ImageIOStandIn::SPngTarget MakeTarget(std::uint32_t w, std::uint32_t h, bool hasAlpha) override
    {
        width = w, height = h, alpha = hasAlpha;
        rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);
        pixels = new (std::nothrow) unsigned char[rowBytes * h];
        return {pixels, rowBytes, alpha ? ImageIOStandIn::EPngPixels::PremultipliedArgb : ImageIOStandIn::EPngPixels::Rgb};
    }

    unsigned char* pixels = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t width = 0, height = 0;
    bool alpha = false;
};

CGImageRef ReadPng(const char* path)
{
    // Never a FIFO or a device: their open would wait, and no picture comes from them.
    const int fd = Velto::System::OpenRegularFile(path);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it, so only a failed fdopen
    // needs its own close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr)
    {
        ::close(fd);
        return nullptr;
    }
    CPixelArrayMaker maker;
    const bool decoded = ImageIOStandIn::DecodePngFile(file, maker, nullptr);
    std::fclose(file);
    if (!decoded)
        return nullptr;
    const std::size_t size = maker.rowBytes * maker.height;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, maker.pixels, size, DeleteArray);
    maker.pixels = nullptr; // the provider's now
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Little-endian 32-bit words with alpha first lie in memory as B, G, R, A, the order the
    // decoder writes.
    CGImageRef result = CGImageCreate(maker.width, maker.height, 8, maker.alpha ? 32 : 24, maker.rowBytes, space,
                                      maker.alpha ? (kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst)
                                                  : kCGImageAlphaNone,
                                      provider, nullptr, true, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    return result;
}

} // namespace

extern "C"
{

    const CFStringRef kCGImageSourceShouldCache =
        CFStringCreateWithCString(nullptr, "kCGImageSourceShouldCache", kCFStringEncodingUTF8);

    CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef)
    {
        if (url == nullptr)
            return nullptr;
        std::uint8_t buffer[4096];
        // A path that does not fit the buffer gives no source.
        if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
            return nullptr;
        auto* source = new CGImageSourceObject;
        source->path = reinterpret_cast<const char*>(buffer);
        return source;
    }

    // Answers without opening the file, so a count of 1 does not promise a readable image.
    std::size_t CGImageSourceGetCount(CGImageSourceRef source) { return source != nullptr ? 1 : 0; }

    CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef)
    {
        if (source == nullptr || index != 0)
            return nullptr;
        return ReadPng(source->path.c_str());
    }

} // extern "C"
