#pragma once

// Stand-in for ImageIO's image sources: reads the first image of a file as a CoreGraphics image.
// PNG is the one format this platform reads (through libpng); others give no image. Opaque
// pictures come as 24-bit RGB, pictures with transparency as 32-bit premultiplied ARGB.

#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFURL.h"
#include "platform/coregraphics/CoreGraphics.h"

extern "C"
{

    typedef struct CGImageSourceObject* CGImageSourceRef;

    extern const CFStringRef kCGImageSourceShouldCache;

    // A source on the file (null when the URL is null); the file is read when an image is asked for.
    CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef options);
    std::size_t CGImageSourceGetCount(CGImageSourceRef source);
    // The image at the index (only 0 exists), or null when the file cannot be read, is not a
    // picture this platform reads or is larger than PngDecoder.h accepts. Options are accepted and
    // change nothing.
    CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef options);

} // extern "C"
