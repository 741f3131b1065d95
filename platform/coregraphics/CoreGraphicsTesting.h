#pragma once

// Test hooks of the CoreGraphics stand-in, in the test-only library platform_coregraphics_testing:
// a context that is not a bitmap context (what a view hands out while it draws), and read-back of
// its pixels.

#include <cstdint>

#include "platform/coregraphics/CoreGraphics.h"

extern "C"
{

    // A window-kind context of width x height over 32-bit premultiplied pixels, cleared to
    // transparent black, in the Mac's bottom-up device space. The caller releases it.
    CGContextRef CGStandInCreateWindowContext(int width, int height);
    // The pixels of any 32-bit context as 0xAARRGGBB words, rows top to bottom; null otherwise.
    const std::uint32_t* CGStandInGetPixels(CGContextRef context, int* wordsPerRow);

} // extern "C"
