/*
 * Builds text lines from a small spec and turns them into plain pixel arrays, so a test can
 * compare two pictures with ==. A test makes a line, draws it as often as it needs and releases it
 * itself. Each drawing gets a fresh context, so no ink is left over from an earlier one.
 */
#pragma once

// Lines of text for the CoreText stand-in's tests, and their pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/corefoundation/CFNumber.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/coregraphics/CoreGraphicsTesting.h"
#include "platform/coretext/CoreText.h"

namespace TessellarTest
{

struct SLineSpec
{
    // Tests fill the fields by position, as in {"Out Gain", 13.0, true}, so their order matters.
    std::string text;
    CGFloat size = 13.0;
    bool underline = false;
    CGFloat red = 0.0;
};

inline CTLineRef MakeLine(const SLineSpec& spec)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, "DejaVu Sans", kCFStringEncodingUTF8);
    CTFontRef font = CTFontCreateWithName(name, spec.size, nullptr);
    CGColorRef color = CGColorCreateGenericRGB(spec.red, 0.2, 0.4, 1.0);
    const int style = spec.underline ? kCTUnderlineStyleSingle : kCTUnderlineStyleNone;
    CFNumberRef underline = CFNumberCreate(nullptr, kCFNumberIntType, &style);
    const void* keys[] = {kCTFontAttributeName, kCTForegroundColorAttributeName, kCTUnderlineStyleAttributeName};
    const void* values[] = {font, color, underline};
    // The type callbacks make the dictionary retain its entries, which is why the local references
    // can be dropped below. The count of 3 must match both arrays.
    CFDictionaryRef attributes =
        CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef text = CFStringCreateWithCString(nullptr, spec.text.c_str(), kCFStringEncodingUTF8);
    CFAttributedStringRef string = CFAttributedStringCreate(nullptr, text, attributes);
    CTLineRef line = CTLineCreateWithAttributedString(string);
    for (CFTypeRef object : {static_cast<CFTypeRef>(string), static_cast<CFTypeRef>(text),
                             static_cast<CFTypeRef>(attributes), static_cast<CFTypeRef>(underline),
                             static_cast<CFTypeRef>(font), static_cast<CFTypeRef>(name)})
        CFRelease(object);
    CGColorRelease(color);
    // The caller owns this one reference and must CFRelease it.
    return line;
}

// The line drawn at (4.5, 20) of a top-down 120 x 30 view context, as 0xAARRGGBB rows.
inline std::vector<std::uint32_t> Drawn(CTLineRef line, bool antialias)
{
    CGContextRef context = CGStandInCreateWindowContext(120, 30);
    // Together with the scale this maps y to 30 - y: the text position y = 20 lands 10 above the
    // bottom edge.
    CGContextTranslateCTM(context, 0, 30);
    CGContextScaleCTM(context, 1, -1);
    // Turns the glyphs upright again, since the flip above would mirror them. It must come before
    // the text position, which lives in the same matrix.
    CGContextSetTextMatrix(context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
    CGContextSetShouldAntialias(context, antialias);
    CGContextSetTextPosition(context, 4.5, 20);
    CTLineDraw(line, context);
    int stride = 0;
    const std::uint32_t* pixels = CGStandInGetPixels(context, &stride);
    std::vector<std::uint32_t> rows;
    // Rows are copied one by one because the stride, counted in pixels, may exceed 120, and before
    // the context goes, since the pixels belong to it.
    for (int y = 0; y < 30; ++y)
        rows.insert(rows.end(), pixels + y * stride, pixels + y * stride + 120);
    CGContextRelease(context);
    return rows;
}

} // namespace TessellarTest
