/*
 * Draws into CoreGraphics bitmap and layer contexts with cairo, keeping the Mac's bottom-up
 * coordinates. 32-bit rasters can be drawn on in place, while 8- and 16-bit ones go through a
 * 32-bit mirror surface. Drawing through cairo is bracketed by Begin, which makes the raster's
 * current pixels known to cairo, and End, which brings the result back. Colours, alpha and the
 * clip record live in the context beside cairo's own state and are saved and restored with it.
 * Each change of the clip must also be recorded there, because the direct pixman path for images
 * takes its clip rectangles from that record.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/coregraphics/CGObjects.h"

namespace
{

// cairo's own limit on image surfaces.
constexpr std::size_t kMaxDimension = 32767;

// The fewest bytes that hold a row: 10 pixels take 10 bytes in grey, 20 in 555 and 40 in 32 bits.
// A layout that cannot be drawn on gives 0, which the caller treats as a refusal.
std::size_t MinimumRowBytes(CGStandIn::Layout layout, std::size_t width)
{
    switch (layout)
    {
    case CGStandIn::Layout::Grey8: return width;
    case CGStandIn::Layout::Rgb555: return width * 2;
    case CGStandIn::Layout::Argb32:
    case CGStandIn::Layout::Xrgb32: return width * 4;
    default: return 0;
    }
}

// Fills the 32-bit mirror from the context's own 8- or 16-bit raster.
void ImportMirror(CGContextObject& context)
{
    // cairo must finish pending work before its memory is written directly, and the mark_dirty at
    // the end tells it that the pixels changed.
    cairo_surface_flush(context.surface);
    unsigned char* mirror = cairo_image_surface_get_data(context.surface);
    const int stride = cairo_image_surface_get_stride(context.surface);
    for (std::size_t y = 0; y < context.height; ++y)
    {
        // Raster and mirror have row lengths of their own, so each row's start is worked out
        // separately and padding is left alone.
        const unsigned char* source = context.data + y * context.bytesPerRow;
        auto* target = reinterpret_cast<std::uint32_t*>(mirror + y * static_cast<std::size_t>(stride));
        if (context.layout == CGStandIn::Layout::Grey8)
        {
            for (std::size_t x = 0; x < context.width; ++x)
            {
                const std::uint32_t g = source[x];
                // Grey goes into all three channels with full alpha: 0x80 becomes 0xFF808080.
                target[x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
        else
        {
            const auto* words = reinterpret_cast<const std::uint16_t*>(source);
            for (std::size_t x = 0; x < context.width; ++x)
            {
                const std::uint32_t v = words[x];
                const std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Widens 5 bits to 8 by repeating the top bits at the bottom, so the range is
                // filled: 0 stays 0, 16 becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255.
                target[x] = 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
            }
        }
    }
    cairo_surface_mark_dirty(context.surface);
}

// Writes the mirror back into the raster; the mirror's pixels stay opaque, so no alpha to undo.
void ExportMirror(CGContextObject& context)
{
    // Pending drawing has to reach the mirror's memory before it is read.
    cairo_surface_flush(context.surface);
    const unsigned char* mirror = cairo_image_surface_get_data(context.surface);
    const int stride = cairo_image_surface_get_stride(context.surface);
    for (std::size_t y = 0; y < context.height; ++y)
    {
        unsigned char* target = context.data + y * context.bytesPerRow;
        const auto* source = reinterpret_cast<const std::uint32_t*>(mirror + y * static_cast<std::size_t>(stride));
        if (context.layout == CGStandIn::Layout::Grey8)
        {
            for (std::size_t x = 0; x < context.width; ++x)
            {
                const std::uint32_t v = source[x];
                const std::uint32_t r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
                // The weights add up to 256, so grey comes back unchanged: 200 in all channels
                // gives (51200 + 128) >> 8 = 200. The 128 rounds to the nearest value.
                target[x] = static_cast<unsigned char>((77 * r + 150 * g + 29 * b + 128) >> 8);
            }
        }
        else
        {
            auto* words = reinterpret_cast<std::uint16_t*>(target);
            for (std::size_t x = 0; x < context.width; ++x)
            {
                const std::uint32_t v = source[x];
                // Keeps the top five bits of each channel, which undoes the widening in
                // ImportMirror exactly (132 >> 3 = 16), so pixels that were not drawn on keep
                // their colour. Bit 15 is written as 0.
                words[x] = static_cast<std::uint16_t>(((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31));
            }
        }
    }
}

// Needs the surface and the height to be set already.
void SetUpCairo(CGContextObject& context)
{
    context.cr = cairo_create(context.surface);
    // The Mac's device space is bottom-up.
    cairo_matrix_t base;
    // Sends user y to device height - y: in a context 100 high, y = 0 is the bottom edge at 100
    // and y = 100 the top edge at 0.
    cairo_matrix_init(&base, 1, 0, 0, -1, 0, static_cast<double>(context.height));
    cairo_set_matrix(context.cr, &base);
    cairo_set_line_cap(context.cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(context.cr, CAIRO_LINE_JOIN_MITER);
}

void ApplyColor(cairo_t* cr, const CGFloat (&rgba)[4], CGFloat alpha)
{
    // The context's alpha scales the colour's own: 0.5 and 0.5 give 0.25. The colour is passed
    // unpremultiplied, as cairo expects.
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
}

// Whether an image placed by `m` (image to device) lands pixel for pixel on whole device pixels.
bool OnWholePixels(const cairo_matrix_t& m)
{
    // The flip of the base matrix and the flip used to place an image cancel out, so an upright
    // image at its natural size has yy = 1 here.
    return m.xx == 1.0 && m.yx == 0.0 && m.xy == 0.0 && m.yy == 1.0 && m.x0 == std::floor(m.x0) &&
           m.y0 == std::floor(m.y0);
}

} // namespace

namespace CGStandIn
{

// Makes a 32-bit context that starts out transparent and owns its pixels. Null for a size that is
// not positive or is beyond cairo's limit; otherwise the caller owns the reference.
CGContextRef CreateOwnContext(int type, int width, int height)
{
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) > kMaxDimension ||
        static_cast<std::size_t>(height) > kMaxDimension)
    {
        return nullptr;
    }
    auto* context = new CGContextObject;
    context->type = type;
    context->width = static_cast<std::size_t>(width);
    context->height = static_cast<std::size_t>(height);
    context->bitsPerComponent = 8;
    context->bitsPerPixel = 32;
    context->bytesPerRow = context->width * 4;
    context->bitmapInfo = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;
    context->layout = Layout::Argb32;
    // `data` and the surface point into this vector, so it must not be resized once they are set.
    context->ownPixels.assign(context->bytesPerRow * context->height, 0);
    context->data = context->ownPixels.data();
    context->surface = cairo_image_surface_create_for_data(context->data, CAIRO_FORMAT_ARGB32, width, height,
                                                           static_cast<int>(context->bytesPerRow));
    SetUpCairo(*context);
    return context;
}

namespace
{

// An image of 32-bit pixels that lands pixel for pixel on whole pixels of a 32-bit context, with
// the context's whole alpha, source-over and a clip of whole pixels (the usual case), composited
// straight by pixman: the pixels cairo makes, without its per-operation set-up. False, having
// drawn nothing, when the drawing is not such a one.
bool CompositeOnWholePixels(CGContextRef context, CGImageRef image, CGRect rect)
{
    if (!ReadableInPlace(image->layout, image->pixels, image->bytesPerRow) || image->width > kMaxDimension ||
        image->height > kMaxDimension)
        return false;
    // The pixman call below has no mask and a fixed operator, so another alpha or operator cannot
    // be expressed there. A mirrored context would need the import and export of Begin and End.
    if (context->mirrored || context->layout != Layout::Argb32 || context->data == nullptr ||
        context->state.alpha != 1.0 || cairo_get_operator(context->cr) != CAIRO_OPERATOR_OVER)
        return false;
    // (Not an image of the context's own pixels: pixman would read what it is writing.)
    const unsigned char* end = image->pixels + image->bytesPerRow * image->height;
    // Two byte ranges overlap when each begins before the other ends.
    if (image->pixels < context->data + context->bytesPerRow * context->height && context->data < end)
        return false;
    const int width = static_cast<int>(image->width);
    const int height = static_cast<int>(image->height);
    // Where the image's first row lands in device space: the placement the general path sets up.
    cairo_matrix_t m;
    cairo_get_matrix(context->cr, &m);
    cairo_matrix_t place;
    // The image's first row belongs at the top edge of the rectangle and rows run downwards, hence
    // y + height and the negative scale. A 10 by 20 image at (5, 30) in a context 100 high starts
    // at user y = 50, which is device row 50.
    cairo_matrix_init_translate(&place, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_matrix_scale(&place, rect.size.width / width, -rect.size.height / height);
    // cairo applies the first matrix first: image to user space, then user to device space.
    cairo_matrix_multiply(&m, &place, &m);
    // The bound on the offsets keeps the conversions to int below in range; a placement farther
    // out goes the general way.
    if (!OnWholePixels(m) || std::fabs(m.x0) > kMaxDimension || std::fabs(m.y0) > kMaxDimension)
        return false;
    // The clip as device rectangles; one cairo cannot give as rectangles goes the general way.
    const cairo_rectangle_list_t* clip = context->DeviceClip();
    if (clip->status != CAIRO_STATUS_SUCCESS)
        return false;
    // Made on first use and kept until the context is destroyed. It wraps the raster without
    // copying it, so `data` must stay where it is.
    if (context->pixmanTarget == nullptr)
        context->pixmanTarget =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(context->width), static_cast<int>(context->height),
                                     reinterpret_cast<std::uint32_t*>(context->data), static_cast<int>(context->bytesPerRow));
    // pixman only reads a source.
    pixman_image_t* source =
        context->pixmanTarget == nullptr
            ? nullptr
            : pixman_image_create_bits(image->layout == Layout::Argb32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                       width, height,
                                       reinterpret_cast<std::uint32_t*>(const_cast<unsigned char*>(image->pixels)),
                                       static_cast<int>(image->bytesPerRow));
    // Also reached when the target could not be made; nothing has been drawn yet, so the general
    // path can still take over.
    if (source == nullptr)
        return false;
    const int x = static_cast<int>(m.x0);
    const int y = static_cast<int>(m.y0);
    // pixman writes the same memory without cairo knowing, so cairo's pending work goes first and
    // the surface is marked dirty afterwards.
    cairo_surface_flush(context->surface);
    // Draws the part of the image inside each clip rectangle. An empty list draws nothing and
    // still counts as done, since everything is clipped away.
    for (int i = 0; i < clip->num_rectangles; ++i)
    {
        const cairo_rectangle_t& r = clip->rectangles[i];
        const double left = std::max<double>(r.x, x);
        const double top = std::max<double>(r.y, y);
        const double right = std::min<double>(r.x + r.width, static_cast<double>(x) + width);
        const double bottom = std::min<double>(r.y + r.height, static_cast<double>(y) + height);
        if (left >= right || top >= bottom)
            continue;
        const int l = static_cast<int>(left);
        const int t = static_cast<int>(top);
        // The source offset is how far the clip cuts into the image: with the image at x = 5 and
        // the clip starting at 8, reading begins at column 3.
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, context->pixmanTarget, l - x, t - y, 0, 0, l, t,
                                 static_cast<int>(right) - l, static_cast<int>(bottom) - t);
    }
    // Frees only the wrapper; the pixels belong to the image.
    pixman_image_unref(source);
    cairo_surface_mark_dirty(context->surface);
    return true;
}

} // namespace

void DrawSurfaceInRect(CGContextRef context, cairo_surface_t* source, int width, int height, CGRect rect,
                       bool interpolate)
{
    // A zero extent would make the scale below impossible to invert, which puts cairo into a
    // lasting error state.
    if (width <= 0 || height <= 0 || rect.size.width == 0 || rect.size.height == 0)
        return;
    cairo_t* cr = context->Begin();
    // The transform, source and clip set here must not leak into later drawing, so each way out
    // restores before End.
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / width, -rect.size.height / height);
    // An image that lands pixel for pixel on whole device pixels (the usual case) is the source
    // rectangle at that place: composited without a transformed pattern or a clip of its own,
    // which cost more than a small image's pixels. The pixels are the same.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The fill in this branch has no place for an alpha, so a translucent context takes the
    // general path.
    if (OnWholePixels(m) && context->state.alpha == 1.0)
    {
        // `m` already holds the device position, so the source and rectangle are given in device
        // pixels.
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, source, m.x0, m.y0);
        // A path left over from earlier would otherwise be filled as well.
        cairo_new_path(cr);
        cairo_rectangle(cr, m.x0, m.y0, width, height);
        cairo_fill(cr);
        cairo_restore(cr);
        context->End();
        return;
    }
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Filtering at the border repeats the edge pixels instead of mixing in transparent ones, which
    // would fade the edges of a scaled image.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_set_antialias(cr, context->state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, 0, width, height);
    // The padded pattern has no bounds, so this clip keeps the paint inside the image's rectangle.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, context->state.alpha);
    cairo_restore(cr);
    context->End();
}

} // namespace CGStandIn

// The pixman image and the surface may wrap `ownPixels`. Members are destroyed after this body, so
// the memory outlives both. The null checks cover a context released before it was fully set up.
CGContextObject::~CGContextObject()
{
    if (deviceClip != nullptr)
        cairo_rectangle_list_destroy(deviceClip);
    if (pixmanTarget != nullptr)
        pixman_image_unref(pixmanTarget);
    if (cr != nullptr)
        cairo_destroy(cr);
    if (surface != nullptr)
        cairo_surface_destroy(surface);
}

// Returns the cairo context ready for drawing; the caller must finish with End, or a mirrored
// raster never receives the result.
cairo_t* CGContextObject::Begin()
{
    if (mirrored)
        ImportMirror(*this);
    else
        cairo_surface_mark_dirty(surface); // the pixels may have been written directly
    return cr;
}

// Records a clip that cairo has already been given, under the same matrix. As long as the clip is
// a box on whole device pixels, `clipBox` holds its left, top, right and bottom. Once it is not,
// later clips leave `clipIsBox` false, and only restoring a saved state brings the box back.
void CGContextObject::ClippedTo(CGRect rect)
{
    ClipChanged();
    if (!state.clipIsBox)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double x[2] = {rect.origin.x, rect.origin.x + rect.size.width};
    double y[2] = {rect.origin.y, rect.origin.y + rect.size.height};
    // Two opposite corners are enough, since a matrix that turns or skews is rejected below.
    for (int i = 0; i < 2; ++i)
        cairo_matrix_transform_point(&m, &x[i], &y[i]);
    const bool whole = std::floor(x[0]) == x[0] && std::floor(x[1]) == x[1] && std::floor(y[0]) == y[0] &&
                       std::floor(y[1]) == y[1];
    if (m.xy != 0.0 || m.yx != 0.0 || !whole)
    {
        state.clipIsBox = false;
        return;
    }
    // The flip swaps the corners, so they are sorted here: user y from 10 to 30 in a context 100
    // high becomes 90 and 70, giving a top of 70 and a bottom of 90. Clips that do not meet leave
    // right below left, which DeviceClip reports as empty.
    double* box = state.clipBox;
    box[0] = std::max(box[0], std::min(x[0], x[1]));
    box[1] = std::max(box[1], std::min(y[0], y[1]));
    box[2] = std::min(box[2], std::max(x[0], x[1]));
    box[3] = std::min(box[3], std::max(y[0], y[1]));
}

// Gives the clip in device pixels without asking cairo while it is a plain box. The list belongs
// to the context and may be changed or freed by the next call, so callers must not destroy or keep
// it.
const cairo_rectangle_list_t* CGContextObject::DeviceClip()
{
    if (state.clipIsBox)
    {
        // What cairo's list holds for such a clip: the box within the surface, if any of it is.
        const double left = std::max(state.clipBox[0], 0.0);
        const double top = std::max(state.clipBox[1], 0.0);
        const double right = std::min(state.clipBox[2], static_cast<double>(width));
        const double bottom = std::min(state.clipBox[3], static_cast<double>(height));
        deviceBox = {left, top, right - left, bottom - top};
        deviceBoxList.num_rectangles = left < right && top < bottom ? 1 : 0;
        return &deviceBoxList;
    }
    // `state.clip` marks which clip the cached list was made for. It is part of the saved state,
    // so a restore is noticed here as well.
    if (deviceClip != nullptr && deviceClipOf == state.clip)
        return deviceClip;
    if (deviceClip != nullptr)
        cairo_rectangle_list_destroy(deviceClip);
    cairo_save(cr);
    // cairo reports the rectangles in user space; with the identity matrix these are device
    // pixels.
    cairo_identity_matrix(cr);
    deviceClip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    deviceClipOf = state.clip;
    return deviceClip;
}

// Completes the pair with Begin: afterwards the raster holds what was drawn.
void CGContextObject::End()
{
    if (mirrored)
        ExportMirror(*this);
    else
        cairo_surface_flush(surface);
}

extern "C"
{

    const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

    // Makes a context over the caller's memory, which must then outlive it, or over zeroed memory
    // of its own when `data` is null. Null is returned for a missing colour space, a size out of
    // range, an unsupported layout or rows too short for the width.
    CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                       std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                       CGColorSpaceRef space, CGBitmapInfo bitmapInfo)
    {
        if (space == nullptr || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
            return nullptr;
        // Pixel size follows from the colour space and component size: grey at 8 bits gives 8,
        // colour at 5 bits gives 16, and other colour gives 32.
        const std::size_t bitsPerPixel = space->components == 1 ? bitsPerComponent : (bitsPerComponent == 5 ? 16 : 32);
        const CGStandIn::Layout layout = CGStandIn::LayoutOf(bitsPerComponent, bitsPerPixel, space->components, bitmapInfo);
        const std::size_t minimum = MinimumRowBytes(layout, width);
        if (minimum == 0 || bytesPerRow < minimum)
            return nullptr;
        auto* context = new CGContextObject;
        context->width = width;
        context->height = height;
        context->bitsPerComponent = bitsPerComponent;
        context->bitsPerPixel = bitsPerPixel;
        context->bytesPerRow = bytesPerRow;
        context->bitmapInfo = bitmapInfo;
        context->layout = layout;
        if (data == nullptr)
        {
            context->ownPixels.assign(bytesPerRow * height, 0);
            data = context->ownPixels.data();
        }
        context->data = static_cast<unsigned char*>(data);
        // cairo needs 32-bit pixels to start on 4-byte boundaries in each row, so both the address
        // and the row length count.
        const bool direct = (layout == CGStandIn::Layout::Argb32 || layout == CGStandIn::Layout::Xrgb32) &&
                            bytesPerRow % 4 == 0 && reinterpret_cast<std::uintptr_t>(data) % 4 == 0;
        if (direct)
        {
            context->surface = cairo_image_surface_create_for_data(
                context->data, layout == CGStandIn::Layout::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                static_cast<int>(width), static_cast<int>(height), static_cast<int>(bytesPerRow));
        }
        else
        {
            context->mirrored = true;
            context->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                          static_cast<int>(height));
        }
        // cairo returns a surface in an error state instead of null. Releasing the context frees
        // it; no cairo context exists yet.
        if (cairo_surface_status(context->surface) != CAIRO_STATUS_SUCCESS)
        {
            context->Release();
            return nullptr;
        }
        SetUpCairo(*context);
        return context;
    }

    void* CGBitmapContextGetData(CGContextRef context)
    {
        // A layer's context has another type, so its pixels are not handed out.
        return context != nullptr && context->type == kCGContextTypeBitmap ? context->data : nullptr;
    }
    std::size_t CGBitmapContextGetWidth(CGContextRef context) { return context != nullptr ? context->width : 0; }
    std::size_t CGBitmapContextGetHeight(CGContextRef context) { return context != nullptr ? context->height : 0; }
    std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef context)
    {
        return context != nullptr ? context->bitsPerPixel : 0;
    }
    std::size_t CGBitmapContextGetBitsPerComponent(CGContextRef context)
    {
        return context != nullptr ? context->bitsPerComponent : 0;
    }
    std::size_t CGBitmapContextGetBytesPerRow(CGContextRef context)
    {
        return context != nullptr ? context->bytesPerRow : 0;
    }
    CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context)
    {
        return context != nullptr ? context->bitmapInfo : 0;
    }

    CGImageRef CGBitmapContextCreateImage(CGContextRef context)
    {
        if (context == nullptr || context->type != kCGContextTypeBitmap)
            return nullptr;
        // Brings drawing still pending in cairo into the raster before it is copied.
        context->End();
        const std::size_t size = context->bytesPerRow * context->height;
        // The image gets a snapshot, so later drawing does not change it. The provider's callback
        // frees the copy when the provider goes away.
        auto* copy = new unsigned char[size];
        std::memcpy(copy, context->data, size);
        CGDataProviderRef provider = CGDataProviderCreateWithData(
            nullptr, copy, size, [](void*, const void* data, std::size_t) { delete[] static_cast<const unsigned char*>(data); });
        CGColorSpaceRef space =
            context->layout == CGStandIn::Layout::Grey8 ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        CGImageRef image = CGImageCreate(context->width, context->height, context->bitsPerComponent,
                                         context->bitsPerPixel, context->bytesPerRow, space, context->bitmapInfo,
                                         provider, nullptr, true, kCGRenderingIntentDefault);
        // The image holds references of its own, so the ones from creation are given up here.
        CGColorSpaceRelease(space);
        CGDataProviderRelease(provider);
        return image;
    }

    int CGContextGetType(CGContextRef context) { return context != nullptr ? context->type : 0; }

    CGContextRef CGContextRetain(CGContextRef context)
    {
        if (context != nullptr)
            context->Retain();
        return context;
    }

    void CGContextRelease(CGContextRef context)
    {
        if (context != nullptr)
            context->Release();
    }

    void CGContextSaveGState(CGContextRef context)
    {
        if (context == nullptr)
            return;
        // The context's state and cairo's are saved as a pair; saving only one would set the two
        // stacks apart for later restores.
        context->saved.push_back(context->state);
        cairo_save(context->cr);
    }

    void CGContextRestoreGState(CGContextRef context)
    {
        // A restore without a matching save is ignored, as cairo_restore would answer it with a
        // lasting error.
        if (context == nullptr || context->saved.empty())
            return;
        context->state = context->saved.back();
        context->saved.pop_back();
        cairo_restore(context->cr);
    }

    // A transform cairo cannot invert puts its context into a lasting error state that stops all
    // later drawing; such requests are ignored instead.
    void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty)
    {
        if (context != nullptr && std::isfinite(tx) && std::isfinite(ty))
            cairo_translate(context->cr, tx, ty);
    }

    void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy)
    {
        if (context != nullptr && sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy))
            cairo_scale(context->cr, sx, sy);
    }

    void CGContextRotateCTM(CGContextRef context, CGFloat angle)
    {
        if (context != nullptr && std::isfinite(angle))
            cairo_rotate(context->cr, angle);
    }

    CGAffineTransform CGContextGetCTM(CGContextRef context)
    {
        if (context == nullptr)
            return CGAffineTransformIdentity;
        // cairo's matrix ends in a top-down device space; the Mac's in a bottom-up one.
        cairo_matrix_t m;
        cairo_get_matrix(context->cr, &m);
        // Flipping the device's y negates the y coefficients and counts the offset from the
        // bottom. A fresh context, with yy = -1 and y0 = height, gives the identity.
        return CGAffineTransform{m.xx, -m.yx, m.xy, -m.yy, m.x0, static_cast<double>(context->height) - m.y0};
    }

    void CGContextSetTextMatrix(CGContextRef context, CGAffineTransform matrix)
    {
        if (context != nullptr)
            context->state.textMatrix = matrix;
    }

    CGAffineTransform CGContextGetTextMatrix(CGContextRef context)
    {
        return context != nullptr ? context->state.textMatrix : CGAffineTransformIdentity;
    }

    void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y)
    {
        // Unlike the text matrix, the position is kept outside `state`, so saving and restoring
        // leave it alone.
        if (context != nullptr)
            context->textPosition = CGPoint{x, y};
    }

    CGPoint CGContextGetTextPosition(CGContextRef context)
    {
        return context != nullptr ? context->textPosition : CGPoint{0, 0};
    }

    void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    {
        if (context != nullptr)
        {
            // cairo has a single source for stroke and fill, so both colours wait here until a
            // drawing call applies one.
            CGFloat* c = context->state.stroke;
            c[0] = red, c[1] = green, c[2] = blue, c[3] = alpha;
        }
    }

    void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    {
        if (context != nullptr)
        {
            CGFloat* c = context->state.fill;
            c[0] = red, c[1] = green, c[2] = blue, c[3] = alpha;
        }
    }

    void CGContextSetAlpha(CGContextRef context, CGFloat alpha)
    {
        // Held to the range 0 to 1, so 1.5 is stored as exactly 1, the value the quick image paths
        // test for.
        if (context != nullptr)
            context->state.alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha);
    }

    void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias)
    {
        if (context != nullptr)
            context->state.antialias = shouldAntialias;
    }

    void CGContextSetLineWidth(CGContextRef context, CGFloat width)
    {
        if (context != nullptr)
            context->state.lineWidth = width;
    }

    void CGContextClipToRect(CGContextRef context, CGRect rect)
    {
        if (context == nullptr)
            return;
        cairo_rectangle(context->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(context->cr);
        // Must follow before the matrix changes, since it maps the rectangle with the current one.
        context->ClippedTo(rect);
    }

    void CGContextClipToRects(CGContextRef context, const CGRect* rects, size_t count)
    {
        if (context == nullptr || (rects == nullptr && count != 0))
            return;
        // Clears any leftover path, which would otherwise widen the clip.
        cairo_new_path(context->cr);
        // Winding fill: rectangles traced the same way add up, so their overlaps stay inside.
        const cairo_fill_rule_t rule = cairo_get_fill_rule(context->cr);
        cairo_set_fill_rule(context->cr, CAIRO_FILL_RULE_WINDING);
        for (size_t i = 0; i < count; ++i)
            cairo_rectangle(context->cr, rects[i].origin.x, rects[i].origin.y, rects[i].size.width,
                            rects[i].size.height);
        // With a count of 0 the path is empty, and clipping to it shuts out all later drawing.
        cairo_clip(context->cr);
        // A single rectangle can still be recorded as a box; the union of several is left to
        // cairo's own list.
        if (count == 1)
        {
            context->ClippedTo(rects[0]);
        }
        else
        {
            context->ClipChanged();
            context->state.clipIsBox = false;
        }
        cairo_set_fill_rule(context->cr, rule);
    }

    CGRect CGContextGetClipBoundingBox(CGContextRef context)
    {
        if (context == nullptr)
            return CGRectMake(0, 0, 0, 0);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // The extents come back in user space, under the current matrix.
        cairo_clip_extents(context->cr, &x1, &y1, &x2, &y2);
        return CGRectMake(x1, y1, x2 - x1, y2 - y1);
    }

    void CGContextFillRect(CGContextRef context, CGRect rect)
    {
        if (context == nullptr)
            return;
        cairo_t* cr = context->Begin();
        ApplyColor(cr, context->state.fill, context->state.alpha);
        cairo_set_antialias(cr, context->state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_fill(cr);
        context->End();
    }

    // Takes the points in pairs, each pair a separate line: 5 points draw 0 to 1 and 2 to 3, and
    // the last is ignored.
    void CGContextStrokeLineSegments(CGContextRef context, const CGPoint* points, std::size_t count)
    {
        if (context == nullptr || points == nullptr || count < 2)
            return;
        cairo_t* cr = context->Begin();
        ApplyColor(cr, context->state.stroke, context->state.alpha);
        cairo_set_antialias(cr, context->state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // cairo reads the width in user units when it strokes, so the current scale applies to it.
        cairo_set_line_width(cr, context->state.lineWidth);
        for (std::size_t i = 0; i + 1 < count; i += 2)
        {
            cairo_move_to(cr, points[i].x, points[i].y);
            cairo_line_to(cr, points[i + 1].x, points[i + 1].y);
        }
        // One stroke for all segments, so a translucent colour is not laid down twice where they
        // cross.
        cairo_stroke(cr);
        context->End();
    }

    void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image)
    {
        if (context == nullptr || image == nullptr || image->pixels == nullptr)
            return;
        if (image->width == 0 || image->height == 0 || rect.size.width == 0 || rect.size.height == 0)
            return;
        // Tries the direct way first. It returns false only when nothing was drawn, so the general
        // path below never draws the image twice.
        if (CGStandIn::CompositeOnWholePixels(context, image, rect))
            return;
        cairo_surface_t* source =
            CGStandIn::SurfaceForPixels(image->layout, image->pixels, static_cast<int>(image->width),
                                        static_cast<int>(image->height), image->bytesPerRow);
        if (source == nullptr)
            return;
        CGStandIn::DrawSurfaceInRect(context, source, static_cast<int>(image->width), static_cast<int>(image->height),
                                     rect, image->interpolate);
        cairo_surface_destroy(source);
    }

    CGLayerRef CGLayerCreateWithContext(CGContextRef context, CGSize size, CFTypeRef)
    {
        if (context == nullptr)
            return nullptr;
        // The given context is only checked for null: the layer is 32-bit whatever that one is.
        // Sizes round up, so 10.2 by 5 gets 11 by 5 pixels.
        CGContextRef own = CGStandIn::CreateOwnContext(kCGContextTypeLayer, static_cast<int>(std::ceil(size.width)),
                                                       static_cast<int>(std::ceil(size.height)));
        if (own == nullptr)
            return nullptr;
        auto* layer = new CGLayerObject;
        // The layer takes over the reference from creation and gives it up in its destructor.
        layer->context = own;
        layer->size = CGSize{std::ceil(size.width), std::ceil(size.height)};
        return layer;
    }

    // The context is lent without a retain and stays valid as long as the layer holds it.
    CGContextRef CGLayerGetContext(CGLayerRef layer) { return layer != nullptr ? layer->context : nullptr; }
    CGSize CGLayerGetSize(CGLayerRef layer) { return layer != nullptr ? layer->size : CGSize{0, 0}; }

    void CGLayerRelease(CGLayerRef layer)
    {
        if (layer != nullptr)
            layer->Release();
    }

    void CGContextDrawLayerInRect(CGContextRef context, CGRect rect, CGLayerRef layer)
    {
        if (context == nullptr || layer == nullptr)
            return;
        // The layer's pending drawing must be in its pixels before they serve as a source.
        cairo_surface_flush(layer->context->surface);
        CGStandIn::DrawSurfaceInRect(context, layer->context->surface, static_cast<int>(layer->size.width),
                                     static_cast<int>(layer->size.height), rect, true);
    }

    void CGContextDrawLayerAtPoint(CGContextRef context, CGPoint point, CGLayerRef layer)
    {
        // Draws at the layer's own size, so `point` is its lower left corner in an unflipped user
        // space.
        if (layer != nullptr)
            CGContextDrawLayerInRect(context, CGRect{point, layer->size}, layer);
    }

} // extern "C"

CGLayerObject::~CGLayerObject()
{
    // Anyone who retained the context separately keeps it alive past the layer.
    CGContextRelease(context);
}

CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key)
{
    switch (key)
    {
    case kCGBaseWindowLevelKey:
        // The lowest 32-bit int. It is written as a difference because 2147483648 does not fit an
        // int before the minus is applied.
        return -2147483647 - 1;
    case kCGNormalWindowLevelKey:
        return 0;
    case kCGFloatingWindowLevelKey:
        return 3;
    case kCGModalPanelWindowLevelKey:
        return 8;
    case kCGScreenSaverWindowLevelKey:
        return 1000;
    // Keys without a case of their own get the normal level.
    default:
        return 0;
    }
}
