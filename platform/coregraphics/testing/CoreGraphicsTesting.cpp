/*
 * Gives tests a window-kind context and direct read access to the pixels of contexts that draw
 * straight into 32-bit premultiplied memory.
 */
#include "platform/coregraphics/CoreGraphicsTesting.h"

#include <cairo.h>

#include "platform/coregraphics/CGObjects.h"

extern "C"
{

    CGContextRef CGStandInCreateWindowContext(int width, int height)
    {
        return CGStandIn::CreateOwnContext(kCGContextTypeWindow, width, height);
    }

    const std::uint32_t* CGStandInGetPixels(CGContextRef context, int* wordsPerRow)
    {
        if (context == nullptr || context->layout != CGStandIn::Layout::Argb32 || context->mirrored)
            return nullptr;
        // Cairo may still hold back drawing; flushing completes it before the memory is read.
        cairo_surface_flush(context->surface);
        if (wordsPerRow != nullptr)
            *wordsPerRow = static_cast<int>(context->bytesPerRow / 4);
        return reinterpret_cast<const std::uint32_t*>(context->data);
    }

} // extern "C"
