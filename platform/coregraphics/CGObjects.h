#pragma once

// Inside of the CoreGraphics stand-in: the objects behind the opaque references and the cairo
// surfaces they draw on. For platform stand-ins only (CoreText draws its lines through it).

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "platform/corefoundation/CFRuntime.h"
#include "platform/coregraphics/CoreGraphics.h"

struct CGColorSpaceObject : CFStandIn::CFRuntimeObject
{
    explicit CGColorSpaceObject(std::size_t componentCount) : components(componentCount) {}
    std::size_t components;
};

struct CGColorObject : CFStandIn::CFRuntimeObject
{
    CGFloat rgba[4] = {0, 0, 0, 1};
};

struct CGDataProviderObject : CFStandIn::CFRuntimeObject
{
    ~CGDataProviderObject() override;
    void* info = nullptr;
    const void* data = nullptr;
    std::size_t size = 0;
    CGDataProviderReleaseDataCallback release = nullptr;
};

namespace CGStandIn
{

// The pixel layouts the stand-in knows.
enum class Layout
{
    Unsupported,
    Grey8,       // one grey byte
    Rgb555,      // 16-bit little-endian word, bits 10-14 R, 5-9 G, 0-4 B
    Rgb24,       // bytes R, G, B
    Argb32,      // 32-bit little-endian word 0xAARRGGBB, premultiplied (cairo's ARGB32)
    Xrgb32,      // the same, alpha ignored (cairo's RGB24)
    Rgba32Big,   // bytes R, G, B, A, premultiplied
    Xrgb32Big    // bytes R, G, B, X
};

Layout LayoutOf(std::size_t bitsPerComponent, std::size_t bitsPerPixel, std::size_t components,
                CGBitmapInfo info);

// Whether pixels of this layout are read where they lie (by cairo and by pixman): 32-bit words in
// rows that start on whole words, a row length an int holds.
bool ReadableInPlace(Layout layout, const unsigned char* data, std::size_t bytesPerRow);

// A cairo image surface showing pixels of any known layout: the pixels themselves when cairo can
// read them in place, else a converted copy. The caller destroys the surface.
cairo_surface_t* SurfaceForPixels(Layout layout, const unsigned char* data, int width, int height,
                                  std::size_t bytesPerRow);

struct GState
{
    CGFloat stroke[4] = {0, 0, 0, 1};
    CGFloat fill[4] = {0, 0, 0, 1};
    CGFloat alpha = 1.0;
    CGFloat lineWidth = 1.0;
    bool antialias = true;
    CGAffineTransform textMatrix = {1, 0, 0, 1, 0, 0};
    // Which clip is in force: a number the context gives each clip it sets (0, none), restored
    // with the rest of the state as cairo restores the clip.
    std::uint64_t clip = 0;
    // While every clip set was a rectangle of whole device pixels, what is left of them (left,
    // top, right, bottom in cairo's device space); cairo's own list otherwise.
    bool clipIsBox = true;
    double clipBox[4] = {-1e9, -1e9, 1e9, 1e9};
};

} // namespace CGStandIn

struct CGImageObject : CFStandIn::CFRuntimeObject
{
    ~CGImageObject() override;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bitsPerComponent = 0;
    std::size_t bitsPerPixel = 0;
    std::size_t bytesPerRow = 0;
    std::size_t components = 0;
    CGBitmapInfo bitmapInfo = 0;
    bool interpolate = true;
    CGStandIn::Layout layout = CGStandIn::Layout::Unsupported;
    CGDataProviderRef provider = nullptr; // retained
    CGImageRef parent = nullptr;          // retained by sub-images, which share its pixels
    const unsigned char* pixels = nullptr;
};

// A context draws through cairo on an ARGB32 image surface. 32-bit contexts draw straight into
// the caller's memory; 8- and 16-bit ones keep their own raster in the caller's memory and draw
// through a 32-bit mirror that is filled from it before and written back after each operation.
struct CGContextObject : CFStandIn::CFRuntimeObject
{
    ~CGContextObject() override;

    // The cairo context ready for one drawing operation; End() after it. Whoever clips the cairo
    // context it gives restores the clip before End().
    cairo_t* Begin();
    void End();

    // The clip in force as device rectangles (its status tells whether cairo could give it so),
    // copied from cairo once per clip rather than for every image drawn through it.
    const cairo_rectangle_list_t* DeviceClip();
    // A clip was set on the cairo context: the next DeviceClip() reads it anew.
    void ClipChanged() { state.clip = ++clipsSet; }
    // The same for a clip to `rect` (user space) only: kept as a box while it is one.
    void ClippedTo(CGRect rect);

    int type = kCGContextTypeBitmap;
    unsigned char* data = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bitsPerComponent = 0;
    std::size_t bitsPerPixel = 0;
    std::size_t bytesPerRow = 0;
    CGBitmapInfo bitmapInfo = 0;
    CGStandIn::Layout layout = CGStandIn::Layout::Unsupported;
    std::vector<unsigned char> ownPixels; // window and layer contexts
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    pixman_image_t* pixmanTarget = nullptr; // the same pixels for pixman, made when first needed
    bool mirrored = false;
    CGStandIn::GState state;
    std::vector<CGStandIn::GState> saved;
    CGPoint textPosition = {0, 0};
    std::uint64_t clipsSet = 0;
    cairo_rectangle_list_t* deviceClip = nullptr; // that of the clip numbered deviceClipOf
    std::uint64_t deviceClipOf = 0;
    cairo_rectangle_t deviceBox = {0, 0, 0, 0};
    cairo_rectangle_list_t deviceBoxList = {CAIRO_STATUS_SUCCESS, &deviceBox, 0};
};

struct CGLayerObject : CFStandIn::CFRuntimeObject
{
    ~CGLayerObject() override;
    CGContextRef context = nullptr;
    CGSize size = {0, 0};
};

namespace CGStandIn
{

// A context of the given kind over its own 32-bit pixels, cleared to transparent black.
CGContextRef CreateOwnContext(int type, int width, int height);
// Draws a surface of width x height so that its first row lies at the top of rect in the
// context's user space, the way CoreGraphics draws images.
void DrawSurfaceInRect(CGContextRef context, cairo_surface_t* source, int width, int height, CGRect rect,
                       bool interpolate);

} // namespace CGStandIn
