#include <png.h>

#include <cstring>
#include <limits>
#include <string>

#include "platform/corefoundation/CFRuntime.h"
#include "platform/imageio/ImageIO.h"

struct CGImageSourceObject : CFStandIn::CFRuntimeObject
{
    std::string path;
};

namespace
{

// Pictures larger than this in either direction are refused before any pixel memory is taken.
constexpr png_uint_32 kMaxDimension = 32767;

void DeleteArray(void*, const void* data, std::size_t) { delete[] static_cast<const unsigned char*>(data); }

CGImageRef ReadPng(const char* path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0)
        return nullptr;
    if (image.width == 0 || image.height == 0 || image.width > kMaxDimension || image.height > kMaxDimension)
    {
        png_image_free(&image);
        return nullptr;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_RGB; // BGRA bytes are the little-endian ARGB word
    const std::size_t bytesPerPixel = alpha ? 4 : 3;
    const std::size_t rowBytes = image.width * bytesPerPixel;
    const std::size_t size = rowBytes * image.height; // both factors are bounded above: no overflow
    auto* pixels = new unsigned char[size];
    if (png_image_finish_read(&image, nullptr, pixels, static_cast<png_int_32>(rowBytes), nullptr) == 0)
    {
        delete[] pixels;
        png_image_free(&image);
        return nullptr;
    }
    if (alpha)
    {
        for (std::size_t i = 0; i < size; i += 4)
        {
            const unsigned a = pixels[i + 3];
            for (std::size_t c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<unsigned char>(pixels[i + c] * a / 255);
        }
    }
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, size, DeleteArray);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef result = CGImageCreate(image.width, image.height, 8, alpha ? 32 : 24, rowBytes, space,
                                      alpha ? (kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst)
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
        if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
            return nullptr;
        auto* source = new CGImageSourceObject;
        source->path = reinterpret_cast<const char*>(buffer);
        return source;
    }

    std::size_t CGImageSourceGetCount(CGImageSourceRef source) { return source != nullptr ? 1 : 0; }

    CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef)
    {
        if (source == nullptr || index != 0)
            return nullptr;
        return ReadPng(source->path.c_str());
    }

} // extern "C"
