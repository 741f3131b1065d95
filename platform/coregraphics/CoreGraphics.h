#pragma once

// Stand-in for the part of CoreGraphics the drawing layer uses: bitmap contexts over caller memory,
// images over data providers, layers, colour spaces and colours, the graphics state (transform,
// clip, colours, alpha, antialiasing, text matrix and position), fills, line segments and image
// drawing. Drawing goes through cairo; contexts keep the Mac's bottom-up device space, so a context
// that wants top-down coordinates flips itself, exactly as on the Mac.
// Only what our code calls is declared, under the names the Mac uses.

#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/CFBase.h"

extern "C"
{

    typedef double CGFloat;

    struct CGPoint
    {
        CGFloat x;
        CGFloat y;
    };
    struct CGSize
    {
        CGFloat width;
        CGFloat height;
    };
    struct CGRect
    {
        CGPoint origin;
        CGSize size;
    };
    struct CGAffineTransform
    {
        CGFloat a, b, c, d, tx, ty;
    };

    extern const CGAffineTransform CGAffineTransformIdentity;

    inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
    inline CGSize CGSizeMake(CGFloat width, CGFloat height) { return CGSize{width, height}; }
    inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
    {
        return CGRect{{x, y}, {width, height}};
    }
    inline CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                                   CGFloat ty)
    {
        return CGAffineTransform{a, b, c, d, tx, ty};
    }

    typedef struct CGColorSpaceObject* CGColorSpaceRef;
    typedef struct CGColorObject* CGColorRef;
    typedef struct CGContextObject* CGContextRef;
    typedef struct CGImageObject* CGImageRef;
    typedef struct CGLayerObject* CGLayerRef;
    typedef struct CGDataProviderObject* CGDataProviderRef;

    typedef std::uint32_t CGBitmapInfo;
    enum : CGBitmapInfo
    {
        kCGImageAlphaNone = 0,
        kCGImageAlphaPremultipliedLast = 1,
        kCGImageAlphaPremultipliedFirst = 2,
        kCGImageAlphaLast = 3,
        kCGImageAlphaFirst = 4,
        kCGImageAlphaNoneSkipLast = 5,
        kCGImageAlphaNoneSkipFirst = 6,
        kCGBitmapAlphaInfoMask = 0x1F,
        kCGBitmapByteOrderDefault = 0,
        kCGBitmapByteOrder16Little = 0x1000,
        kCGBitmapByteOrder32Little = 0x2000,
        kCGBitmapByteOrder16Big = 0x3000,
        kCGBitmapByteOrder32Big = 0x4000,
        kCGBitmapByteOrderMask = 0x7000
    };

    typedef std::int32_t CGColorRenderingIntent;
    enum : CGColorRenderingIntent
    {
        kCGRenderingIntentDefault = 0
    };

    // Colour spaces and colours.
    CGColorSpaceRef CGColorSpaceCreateDeviceGray(void);
    CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
    std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
    void CGColorSpaceRelease(CGColorSpaceRef space); // null allowed
    CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    void CGColorRelease(CGColorRef color); // null allowed

    // Data providers: memory owned by the caller, handed back through the release callback when
    // the last reference goes.
    typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, std::size_t size);
    CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                                   CGDataProviderReleaseDataCallback releaseData);
    void CGDataProviderRelease(CGDataProviderRef provider); // null allowed

    // Images. Supported layouts: 8-bit grey (alpha none); 16-bit RGB 5-5-5 little-endian, skip
    // first; 24-bit RGB; 32-bit ARGB little-endian, premultiplied first or skip first; 32-bit RGBA
    // big-endian, premultiplied last or skip last. Others are refused (null).
    CGImageRef CGImageCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, CGColorSpaceRef space,
                             CGBitmapInfo bitmapInfo, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate, CGColorRenderingIntent intent);
    // Shares the pixels of the image (null when the rectangle misses the image).
    CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
    std::size_t CGImageGetWidth(CGImageRef image);
    std::size_t CGImageGetHeight(CGImageRef image);
    std::size_t CGImageGetBitsPerComponent(CGImageRef image);
    std::size_t CGImageGetBitsPerPixel(CGImageRef image);
    std::size_t CGImageGetBytesPerRow(CGImageRef image);
    CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
    CGImageRef CGImageRetain(CGImageRef image); // null allowed
    void CGImageRelease(CGImageRef image);      // null allowed

    // Bitmap contexts over caller memory: 8-bit grey (alpha none), 16-bit RGB 5-5-5 little-endian
    // skip first, 32-bit ARGB little-endian premultiplied first or skip first. Null for others.
    CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                       std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                       CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
    void* CGBitmapContextGetData(CGContextRef context);
    std::size_t CGBitmapContextGetWidth(CGContextRef context);
    std::size_t CGBitmapContextGetHeight(CGContextRef context);
    std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef context);
    std::size_t CGBitmapContextGetBitsPerComponent(CGContextRef context);
    std::size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
    CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context);
    // A copy of the pixels as an image.
    CGImageRef CGBitmapContextCreateImage(CGContextRef context);

    // The kind of a context; 4 for a bitmap context. Unpublished on the Mac.
    int CGContextGetType(CGContextRef context);
    enum
    {
        kCGContextTypeWindow = 2,
        kCGContextTypeBitmap = 4,
        kCGContextTypeLayer = 5
    };

    CGContextRef CGContextRetain(CGContextRef context); // null allowed
    void CGContextRelease(CGContextRef context);        // null allowed

    // Graphics state. Colours, alpha, antialiasing, line width, text matrix, transform and clip
    // are saved and restored; the text position is not (as on the Mac).
    void CGContextSaveGState(CGContextRef context);
    void CGContextRestoreGState(CGContextRef context);
    void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
    void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
    void CGContextRotateCTM(CGContextRef context, CGFloat angle);
    CGAffineTransform CGContextGetCTM(CGContextRef context);
    void CGContextSetTextMatrix(CGContextRef context, CGAffineTransform matrix);
    CGAffineTransform CGContextGetTextMatrix(CGContextRef context);
    void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y);
    CGPoint CGContextGetTextPosition(CGContextRef context);
    void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    void CGContextSetAlpha(CGContextRef context, CGFloat alpha);
    void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias);
    void CGContextSetLineWidth(CGContextRef context, CGFloat width);
    void CGContextClipToRect(CGContextRef context, CGRect rect);
    // The clip becomes its intersection with the union of the rectangles.
    void CGContextClipToRects(CGContextRef context, const CGRect* rects, size_t count);
    CGRect CGContextGetClipBoundingBox(CGContextRef context);

    // Drawing.
    void CGContextFillRect(CGContextRef context, CGRect rect);
    void CGContextStrokeLineSegments(CGContextRef context, const CGPoint* points, std::size_t count);
    void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

    // Layers: off-screen 32-bit surfaces for repeated drawing.
    CGLayerRef CGLayerCreateWithContext(CGContextRef context, CGSize size, CFTypeRef auxiliaryInfo);
    CGContextRef CGLayerGetContext(CGLayerRef layer);
    CGSize CGLayerGetSize(CGLayerRef layer);
    void CGLayerRelease(CGLayerRef layer); // null allowed
    void CGContextDrawLayerAtPoint(CGContextRef context, CGPoint point, CGLayerRef layer);
    void CGContextDrawLayerInRect(CGContextRef context, CGRect rect, CGLayerRef layer);

    // Window levels by key (the keys and levels of the Mac's window server that our code names).
    typedef std::int32_t CGWindowLevel;
    typedef std::int32_t CGWindowLevelKey;
    enum
    {
        kCGBaseWindowLevelKey = 0,
        kCGNormalWindowLevelKey = 4,
        kCGFloatingWindowLevelKey = 5,
        kCGModalPanelWindowLevelKey = 8,
        kCGScreenSaverWindowLevelKey = 13,
    };
    // 0 for keys not listed above.
    CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);

} // extern "C"
