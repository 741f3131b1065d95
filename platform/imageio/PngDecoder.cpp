#include "platform/imageio/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ImageIOStandIn
{

namespace
{

// No block libpng asks for may be larger: a row of the widest accepted picture at 64 bits a pixel
// is 128 KiB, and everything else libpng keeps (zlib's window, a palette) is smaller. Only a chunk
// it was told to hold could want more.
constexpr std::size_t kMaxLibpngBlock = std::size_t{1} << 20;

png_voidp AllocateBlock(png_structp, png_alloc_size_t size)
{
    return size <= kMaxLibpngBlock ? std::malloc(size) : nullptr;
}

void FreeBlock(png_structp, png_voidp block)
{
    std::free(block);
}

// A damaged file is an answer, not news: nothing goes to the console; the reason goes to whoever
// asked for it.
[[noreturn]] void StopDecoding(png_structp png, png_const_charp message)
{
    if (auto* reason = static_cast<CPngReason*>(png_get_error_ptr(png)))
        std::snprintf(*reason, sizeof(CPngReason), "%s", message != nullptr ? message : "damaged");
    png_longjmp(png, 1);
}

void SetReason(CPngReason* reason, const char* text)
{
    if (reason != nullptr)
        std::snprintf(*reason, sizeof(CPngReason), "%s", text);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromFile(png_structp png, png_bytep out, std::size_t length)
{
    if (std::fread(out, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "unexpected end of file");
}

struct SMemorySource
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<SMemorySource*>(png_get_io_ptr(png));
    if (source->size - source->at < length)
        png_error(png, "unexpected end of data");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// B, G, R, A bytes become the premultiplied word in place; true when an alpha is below 255.
// c * a / 255 is taken as (x + 1 + (x >> 8)) >> 8, which equals the integer division for every
// product of two bytes.
bool Premultiply(unsigned char* pixels, std::size_t rowBytes, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t notOpaque = 0;
    for (std::uint32_t y = 0; y < height; ++y)
    {
        auto* words = reinterpret_cast<std::uint32_t*>(pixels + y * rowBytes);
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint32_t v = words[x];
            const std::uint32_t a = v >> 24, xr = ((v >> 16) & 255) * a, xg = ((v >> 8) & 255) * a, xb = (v & 255) * a;
            // No branch for opaque pixels: the formula gives c back when a is 255, and stays vectorisable.
            words[x] = a << 24 | ((xr + 1 + (xr >> 8)) >> 8) << 16 | ((xg + 1 + (xg >> 8)) >> 8) << 8 |
                       ((xb + 1 + (xb >> 8)) >> 8);
            notOpaque |= a ^ 255;
        }
    }
    return notOpaque != 0;
}

// Kept apart from anything with a destructor because libpng leaves through longjmp.
bool Decode(void* source, png_rw_ptr read, IPngTargetMaker& maker, bool* translucent, CPngReason* reason)
{
    if (translucent != nullptr)
        *translucent = false;
    SetReason(reason, "");
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, reason, StopDecoding, IgnoreWarning,
                                               nullptr, AllocateBlock, FreeBlock);
    if (png == nullptr)
    {
        SetReason(reason, "no memory for the decoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetReason(reason, "no memory for the decoder");
        return false;
    }
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        return false;
    }
    png_set_read_fn(png, source, read);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxLibpngBlock);
    // Every chunk but the header, palette, transparency and image data is read past unbuffered,
    // and none is kept (a cache of 1 holds none; 0 would be no limit).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, 1);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!IsPictureSizeAccepted(width, height))
        png_error(png, "picture too large");
    const bool key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || key;
    const SPngTarget target = maker.MakeTarget(width, height, alpha);
    const std::size_t bytesPerPixel = target.layout == EPngPixels::Rgb ? 3 : 4;
    if (target.pixels == nullptr || target.rowBytes < width * bytesPerPixel)
        png_error(png, "no memory for the picture");
    if (alpha && target.layout == EPngPixels::Rgb)
        png_error(png, "no room for the alpha");

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (target.layout == EPngPixels::PremultipliedArgb)
    {
        if (key)
            png_set_tRNS_to_alpha(png);
        else if (!alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width * bytesPerPixel)
        png_error(png, "unexpected row layout");

    rows = new (std::nothrow) png_bytep[height];
    if (rows == nullptr)
        png_error(png, "no memory for the rows");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = target.pixels + y * target.rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] rows;
    if (target.layout == EPngPixels::PremultipliedArgb)
    {
        const bool notOpaque = Premultiply(target.pixels, target.rowBytes, width, height);
        if (translucent != nullptr)
            *translucent = notOpaque;
    }
    return true;
}

} // namespace

bool DecodePngFile(std::FILE* file, IPngTargetMaker& maker, bool* translucent, CPngReason* reason)
{
    if (file == nullptr)
    {
        if (translucent != nullptr)
            *translucent = false;
        SetReason(reason, "no file");
        return false;
    }
    return Decode(file, ReadFromFile, maker, translucent, reason);
}

bool DecodePngBytes(const std::uint8_t* data, std::size_t size, IPngTargetMaker& maker, bool* translucent,
                    CPngReason* reason)
{
    SMemorySource source{data, data != nullptr ? size : 0, 0};
    return Decode(&source, ReadFromMemory, maker, translucent, reason);
}

} // namespace ImageIOStandIn
