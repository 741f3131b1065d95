#pragma once

// Image files turned into native images, and the pictures derived from them for hit tests and
// transparency: an image made transparent by a grey mask image (white opaque, black transparent)
// and a grey mask made from an image's alpha channel. The graphic resource cache caches what these
// make. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Geometry.h"
#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Graphics
{

class CDIBBitmap;
class IBitmap;
class IImage;
class ISharedBitmap;
class ISharedImage;

// A ".png" path (in any case) is read by the PNG reader, any other by the system image reader.
// Null for a null or empty path (the flag is then left as it was) or an unreadable file. The
// caller owns the image's one reference.
CGImageRef LoadNativeImage(const char* path, bool* hasAlpha);
// A picture from the bytes of its file (PNG only). accept, when given, is asked about its width
// and height before any pixel memory is taken; false refuses it. reason (may be null) receives
// why a picture was refused.
CGImageRef LoadNativeImageFromBytes(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                    const std::function<bool(int, int)>& accept = {},
                                    std::string* reason = nullptr);

// The whole image with its top-left corner at the position; nothing on a bitmap without pixels.
void DrawImageOnBitmap(const IImage& image, IBitmap& bitmap, const Velto::Core::C2DPoint& position);
void DrawImageOnBitmap(const IImage& image, IBitmap& bitmap, const Velto::Core::C2DPoint& position,
                       unsigned char opacity);

// The image with the mask image's luminance as its alpha; the mask is laid at the top-left corner
// at its own size, and where it does not reach the result is transparent. The caller owns it.
ISharedImage* CombineImageWithMask(const IImage& image, const IImage& mask);

// A new 32-bit bitmap of the picture's size: the picture's colours with the mask's luminance
// (R + 2G + B) / 4 as premultiplied alpha. Mask pixels beyond the mask's own size count as black,
// so a smaller mask leaves the rest transparent. Null unless both bitmaps are 32-bit.
CDIBBitmap* ApplyLuminanceMask(const IBitmap& picture, const IBitmap& mask);

// A new 8-bit grey bitmap of the image's size whose level is the image's alpha.
ISharedBitmap* MakeAlphaMask(const IImage& image);

} // namespace Velto::Graphics
