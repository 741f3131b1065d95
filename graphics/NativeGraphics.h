#pragma once

// The one place where bitmap contexts and native images are made and image files are read, so
// every native pixel layout of the system is fixed here.
//
// Depth    bitmap info   colour space  row bytes for width w
// 1, 8     0             grey          w rounded up to a multiple of 4
// 16       0x1006        RGB           (w rounded up to even) x 2     (x-5-5-5 little-endian)
// 24, 32   0x2002        RGB           4w                             (premultiplied ARGB)
//
// Called on the GUI thread by the surfaces, bitmaps and image loaders.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Geometry.h"
#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Graphics
{

using Velto::Core::C2DSize;

class CPixelRecord;

// The layout of a bitmap context of the given depth and width. bitsPerComponent is preset by the
// caller (8) and changed only for 16 bits. An unsupported depth answers row bytes 0. The caller
// releases the colour space.
void GetBitmapFormat(int depth, const C2DSize& size, CGBitmapInfo& bitmapInfo, CGColorSpaceRef& colorSpace,
                     std::size_t& rowBytes, std::size_t& bitsPerComponent);

// A new context over new zero-filled pixels (an array the bitmap users delete with delete[]),
// or null for an empty size, an unsupported depth or a size too large to address.
CGContextRef CreateBitmapContext(const C2DSize& size, int depth);
// The same with a top-down user space and upright text.
CGContextRef CreateFlippedBitmapContext(const C2DSize& size, int depth);

void* GetBitmapData(CGContextRef context);
CGContextRef IsBitmapContext(CGContextRef context);
C2DSize GetBitmapContextSize(CGContextRef context);
int GetBitmapContextBitsPerPixel(CGContextRef context);

// A native image over the context's pixels (copied only for depths the table does not cover).
// With release set the image takes over context and pixels.
CGImageRef CreateImageFromBitmapContext(CGContextRef context, bool release,
                                        CGDataProviderReleaseDataCallback callback = nullptr, void* info = nullptr);
// A native image over a bitmap's pixels that holds one reference on the record while it lives.
CGImageRef CreateImageFromPixelRecord(CPixelRecord* record);

C2DSize GetImageSize(CGImageRef image);
int GetImageBitsPerPixel(CGImageRef image);

// Any image file the system reader knows; 24-bit pictures come back as 32-bit images.
CGImageRef LoadImageFile(const char* path, bool* hasAlpha = nullptr);
// A PNG file through libpng as a flipped 32-bit premultiplied context, or null for a file that is
// missing, damaged, truncated or too large, and for anything but a regular file (a FIFO or a
// device is refused without waiting on it).
CGContextRef ReadPngFile(const char* path, bool* hasAlpha = nullptr);
// The same from PNG bytes in memory. accept, when given, is asked about the picture's width and
// height before any pixel memory is taken; false refuses the picture. reason (may be null)
// receives why a picture was refused ("not a PNG file", "tEXt: chunk data is too large"...).
CGContextRef ReadPngBytes(const std::uint8_t* data, std::size_t size, bool* hasAlpha = nullptr,
                          const std::function<bool(int, int)>& accept = {}, std::string* reason = nullptr);

void SafeCFRelease(CFTypeRef object);
void SafeContextRelease(CGContextRef context);

} // namespace Velto::Graphics
