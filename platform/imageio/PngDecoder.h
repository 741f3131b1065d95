#pragma once

// The one way this process reads PNG data through libpng, shared by the graphics layer's PNG
// reader, the image sources and QuickDraw's pictures and pixel patterns. The data is untrusted:
// libpng skips every chunk that does not make pixels (text, suggested palettes, calibrations,
// profiles and unknown chunks, which it would otherwise buffer at the length they declare), no
// block it asks for may exceed what the widest accepted row needs, and the declared size is
// checked against the limits below before any pixel memory is asked for.
//
// Any thread; nothing is shared between two decodings.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ImageIOStandIn
{

// The largest picture decoded: 16384 on a side and 2^26 pixels (256 MiB at 32 bits a pixel).
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

constexpr bool IsPictureSizeAccepted(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

enum class EPngPixels
{
    Rgb,               // bytes R, G, B; for pictures without alpha only
    PremultipliedArgb, // the 32-bit little-endian word A << 24 | R << 16 | G << 8 | B (cairo's ARGB32)
};

// Where a picture goes, given by the caller once the header is read and the size accepted.
struct SPngTarget
{
    unsigned char* pixels = nullptr; // null refuses the picture
    std::size_t rowBytes = 0;        // at least the width times 3 or 4 bytes
    EPngPixels layout = EPngPixels::PremultipliedArgb;
};

class IPngTargetMaker
{
public:
    // `alpha`: the file has an alpha channel or a transparency chunk. The memory stays the
    // caller's, also when the decoding fails afterwards.
    virtual SPngTarget MakeTarget(std::uint32_t width, std::uint32_t height, bool alpha) = 0;

protected:
    ~IPngTargetMaker() = default;
};

// Why a picture was refused, as a user reads it: "not a PNG file", "tEXt: chunk data is too
// large", "picture too large"...
using CPngReason = char[160];

// True when the whole picture was decoded into the target. `translucent` (may be null) tells
// whether a pixel of a premultiplied ARGB target has an alpha below 255; false otherwise.
// `reason` (may be null) receives why a picture was refused ("" when it was decoded).
bool DecodePngFile(std::FILE* file, IPngTargetMaker& maker, bool* translucent, CPngReason* reason = nullptr);
bool DecodePngBytes(const std::uint8_t* data, std::size_t size, IPngTargetMaker& maker, bool* translucent,
                    CPngReason* reason = nullptr);

} // namespace ImageIOStandIn
