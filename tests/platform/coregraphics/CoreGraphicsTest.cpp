/*
 * Tests the CoreGraphics calls by drawing into small rasters and reading single pixels back, and
 * ends with the measures of a CoreText line. CBitmap wraps a context over memory the test owns,
 * while CGStandInCreateWindowContext makes one whose pixels come from CGStandInGetPixels. The
 * expected values are either worked out by hand or drawn by cairo from the same input. User space
 * starts with y going up while rows in memory run top down, so several checks depend on which row
 * a coordinate lands in.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "platform/coregraphics/CoreGraphicsTesting.h"
#include "platform/coretext/CoreText.h"

namespace
{

// Read as a 32-bit word on a little-endian machine, a pixel is 0xAARRGGBB, with colours already
// multiplied by alpha.
constexpr CGBitmapInfo kArgb = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst;

// A raster of zeroed bytes together with the context that draws into it. The context is null if
// the layout is refused, which the first test relies on.
struct CBitmap
{
    CBitmap(int w, int h, int bitsPerComponent, std::size_t rowBytes, bool grey, CGBitmapInfo info)
        : pixels(rowBytes * h), width(w), height(h)
    {
        CGColorSpaceRef space = grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        // The context writes straight into pixels, so the vector must not be resized while the
        // context lives.
        context = CGBitmapContextCreate(pixels.data(), w, h, bitsPerComponent, rowBytes, space, info);
        CGColorSpaceRelease(space);
    }
    // The body runs before the members are destroyed, so the context goes while its memory still
    // exists. CGContextRelease accepts the null left by a refused layout.
    ~CBitmap() { CGContextRelease(context); }
    std::vector<unsigned char> pixels;
    int width, height;
    CGContextRef context;
};

TEST(CoreGraphicsContexts, OnlyKnownLayoutsAreMade)
{
    // Each temporary lives to the end of its statement, so the pointer is compared before the
    // context is released. Four pixels need 16 bytes a row at 32 bits, 4 in grey and 8 at 16 bits,
    // which is why 15 is refused. The last two fail on alpha that is not premultiplied and on
    // 16-bit components in a 32-bit layout.
    EXPECT_NE(CBitmap(4, 4, 8, 16, false, kArgb).context, nullptr);
    EXPECT_NE(CBitmap(4, 4, 8, 4, true, kCGImageAlphaNone).context, nullptr);
    EXPECT_NE(CBitmap(4, 4, 5, 8, false, kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst).context, nullptr);
    EXPECT_EQ(CBitmap(4, 4, 8, 15, false, kArgb).context, nullptr) << "rows too short";
    EXPECT_EQ(CBitmap(4, 4, 8, 16, false, kCGImageAlphaLast).context, nullptr);
    EXPECT_EQ(CBitmap(4, 4, 16, 32, false, kArgb).context, nullptr);
}

// The Mac's device space is bottom-up: a context flipped by its owner draws top-down.
TEST(CoreGraphicsContexts, TransformAndClipFollowTheMac)
{
    CBitmap bitmap(8, 6, 8, 32, false, kArgb);
    CGContextRef c = bitmap.context;
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
    const auto* words = reinterpret_cast<const std::uint32_t*>(bitmap.pixels.data());
    // Row 5 is the last of six, and a row is 32 bytes or 8 words long.
    EXPECT_EQ(words[5 * 8], 0xFFFF0000u) << "unflipped (0, 0) is the bottom-left pixel";

    // The order matters: moving up by 6 and then mirroring maps y to 6 - y, so user y 0 becomes
    // the top edge. Hence d is -1 and ty is 6.
    CGContextTranslateCTM(c, 0, 6);
    CGContextScaleCTM(c, 1, -1);
    CGAffineTransform m = CGContextGetCTM(c);
    EXPECT_EQ(m.d, -1);
    EXPECT_EQ(m.ty, 6);
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, 2, 1);
    // After the shift by (2, 1) this clip covers columns 2 to 4 and rows 1 to 2, counted from the
    // top. The box read back is in the shifted user space, so its origin is 0 and not 2.
    CGContextClipToRect(c, CGRectMake(0, 0, 3, 2));
    CGRect clip = CGContextGetClipBoundingBox(c);
    EXPECT_EQ(clip.origin.x, 0);
    EXPECT_EQ(clip.size.width, 3);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    // Far larger than the raster, so only the clip decides which pixels turn blue.
    CGContextFillRect(c, CGRectMake(-10, -10, 100, 100));
    CGContextRestoreGState(c);
    EXPECT_EQ(words[1 * 8 + 2], 0xFF0000FFu);
    EXPECT_EQ(words[2 * 8 + 4], 0xFF0000FFu);
    EXPECT_EQ(words[3 * 8 + 4], 0u) << "clipped";
    EXPECT_EQ(CGContextGetClipBoundingBox(c).size.width, 8) << "the clip is part of the saved state";
    EXPECT_EQ(CGContextGetCTM(c).tx, 0);
}

TEST(CoreGraphicsContexts, TransformsThatCannotBeInvertedAreIgnored)
{
    CBitmap bitmap(2, 2, 8, 8, false, kArgb);
    const double nan = std::nan("");
    // Each of these would leave a matrix without an inverse, through NaN, a zero scale or
    // infinity. A cairo context that is given such a matrix goes into an error state it never
    // leaves and draws nothing more. The fill afterwards covers the whole raster only if every
    // call left the transform as it was.
    CGContextTranslateCTM(bitmap.context, nan, 0);
    CGContextScaleCTM(bitmap.context, 0, 1);
    CGContextScaleCTM(bitmap.context, HUGE_VAL, 1);
    CGContextRotateCTM(bitmap.context, nan);
    CGContextSetRGBFillColor(bitmap.context, 1, 1, 1, 1);
    CGContextFillRect(bitmap.context, CGRectMake(0, 0, 2, 2));
    EXPECT_EQ(bitmap.pixels[0], 255) << "the context still draws";
}

TEST(CoreGraphicsContexts, GreyAndSixteenBitRastersTakeDrawing)
{
    // Five pixels in rows of 8 bytes leave three bytes of padding. Half intensity is 127.5 of 255
    // and is stored as 128.
    CBitmap grey(5, 2, 8, 8, true, kCGImageAlphaNone);
    CGContextSetRGBFillColor(grey.context, 0.5, 0.5, 0.5, 1);
    CGContextFillRect(grey.context, CGRectMake(0, 0, 5, 1)); // bottom row
    EXPECT_EQ(grey.pixels[0], 0);
    EXPECT_EQ(grey.pixels[8], 128);
    EXPECT_EQ(grey.pixels[8 + 4], 128);
    EXPECT_EQ(grey.pixels[8 + 5], 0) << "row padding untouched";

    // Five bits a channel with the top bit unused: full red is 31 << 10 = 0x7C00 and full blue
    // 0x1F, together 0x7C1F. The first pixel lies outside the fill and stays 0.
    CBitmap sixteen(3, 1, 5, 8, false, kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst);
    CGContextSetRGBFillColor(sixteen.context, 1, 0, 1, 1);
    CGContextFillRect(sixteen.context, CGRectMake(1, 0, 2, 1));
    std::uint16_t words[3];
    std::memcpy(words, sixteen.pixels.data(), sizeof words);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0x7C1F);
}

TEST(CoreGraphicsImages, SubImagesShareAndRefuseMisses)
{
    std::vector<std::uint32_t> pixels(4 * 3);
    // Each pixel carries its own index in the low bits, so a drawn pixel tells where in the image
    // it came from.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    // Without a release callback the vector remains the owner of the pixels and must outlive the
    // provider and its images.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * 4, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(4, 3, 8, 32, 16, space, kArgb, provider, nullptr, true, kCGRenderingIntentDefault);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageCreate(4, 4, 8, 32, 16, space, kArgb, provider, nullptr, true, kCGRenderingIntentDefault), nullptr)
        << "the provider holds only three rows";
    // The rectangle counts rows from the top of the image. Its first pixel is row 1, column 1,
    // index 1 * 4 + 1 = 5, and its last is row 2, column 2, index 10.
    CGImageRef part = CGImageCreateWithImageInRect(image, CGRectMake(1, 1, 2, 2));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(CGImageGetWidth(part), 2u);
    // The image ends at column 3, so a rectangle starting at 4 shares nothing with it and gives
    // null.
    EXPECT_EQ(CGImageCreateWithImageInRect(image, CGRectMake(4, 0, 2, 2)), nullptr);

    CGContextRef view = CGStandInCreateWindowContext(2, 2);
    CGContextDrawImage(view, CGRectMake(0, 0, 2, 2), part);
    int stride = 0;
    const std::uint32_t* drawn = CGStandInGetPixels(view, &stride);
    EXPECT_EQ(drawn[0], pixels[5]) << "the image's first row lands on top";
    // The stride counts pixels, not bytes, so this is the second pixel of the second row.
    EXPECT_EQ(drawn[stride + 1], pixels[10]);
    CGContextRelease(view);
    CGImageRelease(part);
    CGImageRelease(image);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
}

// An image drawn pixel for pixel onto whole pixels is composited without cairo's set-up: the
// pixels must be those cairo draws itself (source over, within the clip), whatever the clip,
// the image's alpha and how much of it lies off the context.
TEST(CoreGraphicsImages, OnWholePixelsAnImageDrawsWhatCairoDraws)
{
    constexpr int kWidth = 9;
    constexpr int kHeight = 7;
    struct SCase
    {
        const char* name;
        CGBitmapInfo info;      // of the 4 x 3 image
        CGRect place;           // where it is drawn (user space)
        std::vector<CGRect> clip; // none: no clip
        double shift;           // a translation of the whole drawing
    };
    const CGBitmapInfo kXrgb = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;
    // In the first four cases image and clip edges fall on whole pixels. The other three depart
    // from that: a clip edge at x 1.5, a shift of half a pixel, and a 4-pixel image drawn 8 wide.
    // The third case lies at columns -2 to 1 and reaches past the seventh row, so only part of it
    // can land.
    const SCase cases[] = {
        {"see-through, no clip", kArgb, CGRectMake(2, 1, 4, 3), {}, 0},
        {"see-through, two clips that overlap", kArgb, CGRectMake(1, 2, 4, 3),
         {CGRectMake(0, 0, 3, 4), CGRectMake(2, 3, 5, 3)}, 0},
        {"opaque, partly off the context", kXrgb, CGRectMake(-2, 5, 4, 3), {}, 0},
        {"opaque, clipped away", kXrgb, CGRectMake(2, 2, 4, 3), {CGRectMake(7, 0, 2, 2)}, 0},
        {"clip between pixels", kArgb, CGRectMake(2, 2, 4, 3), {CGRectMake(1.5, 0.25, 4, 5)}, 0},
        {"between pixels", kArgb, CGRectMake(2, 2, 4, 3), {CGRectMake(0, 0, 5, 5)}, 0.5},
        {"stretched", kArgb, CGRectMake(1, 1, 8, 3), {CGRectMake(0, 0, 6, 5)}, 0},
    };
    std::vector<std::uint32_t> image(4 * 3);
    for (std::size_t i = 0; i < image.size(); ++i)
    {
        // No colour may exceed alpha, as the pixels are premultiplied; each channel is therefore a
        // fraction of a. For i = 1, a is 0x50 = 80, giving red 20, green 40 and blue 80, or
        // 0x50142850.
        const std::uint32_t a = i % 3 == 0 ? 0xFF : 0x40 + 0x10 * static_cast<std::uint32_t>(i);
        image[i] = a << 24 | (a * (i % 4) / 4) << 16 | (a / 2) << 8 | (a * (i % 2));
    }
    for (const SCase& c : cases)
    {
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, image.data(), image.size() * 4, nullptr);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGImageRef picture = CGImageCreate(4, 3, 8, 32, 16, space, c.info, provider, nullptr, true,
                                           kCGRenderingIntentDefault);
        ASSERT_NE(picture, nullptr) << c.name;
        // The same backdrop under both: half see-through stripes.
        std::vector<std::uint32_t> backdrop(kWidth * kHeight);
        // The width is odd, so the two colours alternate down the columns as well as along the
        // rows.
        for (std::size_t i = 0; i < backdrop.size(); ++i)
            backdrop[i] = i % 2 == 0 ? 0x80402010u : 0xFF204060u;

        CGContextRef view = CGStandInCreateWindowContext(kWidth, kHeight);
        int stride = 0;
        auto* drawn = const_cast<std::uint32_t*>(CGStandInGetPixels(view, &stride));
        // With no gap between rows the backdrop can be copied in as one block and compared by
        // plain index later.
        ASSERT_EQ(stride, kWidth);
        std::memcpy(drawn, backdrop.data(), backdrop.size() * 4);
        // Taken before the shift and clip, so that cairo can start from the same transform and
        // apply the same steps itself.
        const CGAffineTransform ctm = CGContextGetCTM(view);
        CGContextTranslateCTM(view, c.shift, 0);
        if (!c.clip.empty())
            CGContextClipToRects(view, c.clip.data(), c.clip.size());
        CGContextDrawImage(view, c.place, picture);
        drawn = const_cast<std::uint32_t*>(CGStandInGetPixels(view, &stride));

        // What cairo draws itself, as the context drew every image before.
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(backdrop.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
        // RGB24 ignores the top byte of each pixel, which matches an image whose alpha is skipped:
        // the varied alpha values must then have no effect.
        cairo_surface_t* source = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(image.data()), c.info == kArgb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
            4, 3, 16);
        cairo_t* cr = cairo_create(target);
        // The Mac's bottom-up device space on cairo's top-down one.
        cairo_matrix_t m{ctm.a, -ctm.b, ctm.c, -ctm.d, ctm.tx, kHeight - ctm.ty};
        // Device y becomes kHeight - y, which negates b and d and turns ty into kHeight - ty. A
        // transform with d = -1 and ty = 7, for instance, becomes the identity.
        cairo_set_matrix(cr, &m);
        cairo_translate(cr, c.shift, 0);
        if (!c.clip.empty())
        {
            // Under the winding rule a point inside both rectangles stays inside the clip. The
            // even-odd rule would cut out the overlap of the second case, the pixel at (2, 3).
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            for (const CGRect& r : c.clip)
                cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_clip(cr);
        }
        // Moves to the edge with the larger y and mirrors, so that image row 0 lies there. For the
        // place (2, 1, 4, 3) the origin becomes (2, 4) and the rows run from y 4 down to 1.
        cairo_translate(cr, c.place.origin.x, c.place.origin.y + c.place.size.height);
        cairo_scale(cr, c.place.size.width / 4, -c.place.size.height / 3);
        cairo_set_source_surface(cr, source, 0, 0);
        // Padding repeats the edge pixels, so a filter reaching over the border does not blend in
        // transparency. It also extends the image without end, which is why the clip to 4 x 3 has
        // to come before the paint.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, 4, 3);
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(source);
        // cairo may hold back drawing until a flush, and backdrop is read directly below.
        cairo_surface_flush(target);
        cairo_surface_destroy(target);

        // Compared bit for bit, without tolerance, so rounding in the blend has to agree as well.
        for (int i = 0; i < kWidth * kHeight; ++i)
            EXPECT_EQ(drawn[i], backdrop[static_cast<std::size_t>(i)]) << c.name << ", pixel " << i % kWidth << ", "
                                                                       << i / kWidth;
        CGContextRelease(view);
        CGImageRelease(picture);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(provider);
    }
}

// Images drawn one after the other as clips are set and given back: each is cut by the clip in
// force when it is drawn, never by one an earlier image was cut by.
TEST(CoreGraphicsImages, EachImageIsCutByTheClipInForce)
{
    constexpr int kWidth = 9;
    // One action on the context. For a clip, left and right are the column edges; a draw uses only
    // the expected columns.
    struct SStep
    {
        enum { kSave, kRestore, kClip, kClipTwo, kShift, kDraw } action;
        double left = 0, right = 0; // of the clip (a second one right of it), or the shift
        const char* shown = "";     // after a draw: the letter of the image each column shows
    };
    // Clips narrow each other within a saved state. After the clip to 4..9, the one to 6..9 leaves
    // columns 6 to 8 for D, and the restore brings back 4 to 8 for E. Clipping that to 0..5 leaves
    // just column 4 for F. Later, the pair 0..2 and 4..6 cut by 1..9 leaves columns 1, 4 and 5 for
    // J.
    const SStep steps[] = {
        {SStep::kSave},
        {SStep::kClip, 0, 3},
        {SStep::kDraw, 0, 0, "AAA......"},
        {SStep::kRestore},
        {SStep::kDraw, 0, 0, "BBBBBBBBB"},
        {SStep::kSave},
        {SStep::kClip, 4, 9},
        {SStep::kDraw, 0, 0, "BBBBCCCCC"},
        {SStep::kSave},
        {SStep::kClip, 6, 9},
        {SStep::kDraw, 0, 0, "BBBBCCDDD"},
        {SStep::kRestore},
        {SStep::kDraw, 0, 0, "BBBBEEEEE"},
        {SStep::kSave},
        {SStep::kClip, 0, 5},
        {SStep::kDraw, 0, 0, "BBBBFEEEE"},
        {SStep::kRestore},
        {SStep::kRestore},
        {SStep::kDraw, 0, 0, "GGGGGGGGG"},
        {SStep::kSave},
        {SStep::kShift, 2},
        {SStep::kClip, 0, 3},
        {SStep::kDraw, 0, 0, "GGHHHGGGG"},
        {SStep::kRestore},
        {SStep::kSave},
        {SStep::kClipTwo, 0, 2},
        {SStep::kDraw, 0, 0, "IIHHIIGGG"},
        {SStep::kClip, 1, 9},
        {SStep::kDraw, 0, 0, "IJHHJJGGG"},
        {SStep::kRestore},
        {SStep::kDraw, 0, 0, "KKKKKKKKK"},
    };
    CGContextRef view = CGStandInCreateWindowContext(kWidth, 1);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::vector<std::uint32_t> image(kWidth);
    // The provider refers to the vector and does not copy it, so the letter written before each
    // draw shows up in the same picture.
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, image.data(), image.size() * 4, nullptr);
    CGImageRef picture = CGImageCreate(kWidth, 1, 8, 32, kWidth * 4, space, kArgb, provider, nullptr, true,
                                       kCGRenderingIntentDefault);
    ASSERT_NE(picture, nullptr);
    char letter = 'A';
    int index = 0;
    for (const SStep& step : steps)
    {
        ++index;
        switch (step.action)
        {
        case SStep::kSave: CGContextSaveGState(view); break;
        case SStep::kRestore: CGContextRestoreGState(view); break;
        case SStep::kClip: CGContextClipToRect(view, CGRectMake(step.left, 0, step.right - step.left, 1)); break;
        case SStep::kClipTwo:
        {
            // The second rectangle starts at twice the right edge: 0 and 2 give columns 0 to 1 and
            // 4 to 5, with a gap between them.
            const CGRect two[] = {CGRectMake(step.left, 0, step.right - step.left, 1),
                                  CGRectMake(2 * step.right, 0, step.right - step.left, 1)};
            CGContextClipToRects(view, two, 2);
            break;
        }
        // The shift moves the image as well as later clips: with 2, a clip from 0 to 3 covers
        // columns 2 to 4.
        case SStep::kShift: CGContextTranslateCTM(view, step.left, 0); break;
        case SStep::kDraw:
        {
            // Opaque, the letter in its blue byte: what a column shows is the last image drawn there.
            for (std::uint32_t& pixel : image)
                pixel = 0xFF000000u | static_cast<std::uint32_t>(letter);
            CGContextDrawImage(view, CGRectMake(0, 0, kWidth, 1), picture);
            int stride = 0;
            const std::uint32_t* drawn = CGStandInGetPixels(view, &stride);
            std::string shown;
            // A column that has not been drawn on has alpha 0 and shows as a dot, as columns 3 to
            // 8 do after the first image.
            for (int x = 0; x < kWidth; ++x)
                shown += (drawn[x] & 0xFF000000u) != 0 ? static_cast<char>(drawn[x] & 0xFF) : '.';
            EXPECT_EQ(shown, step.shown) << "step " << index;
            // Advances on draws only, so each image has a letter of its own and leftovers of
            // earlier ones can be told apart.
            ++letter;
            break;
        }
        }
    }
    CGImageRelease(picture);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    CGContextRelease(view);
}

TEST(CoreText, LinesMeasureAndInk)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, "DejaVu Sans", kCFStringEncodingUTF8);
    CTFontRef font = CTFontCreateWithName(name, 15.0, nullptr);
    CFStringRef family = CTFontCopyFamilyName(font);
    // The name is read back from the font, so a substitute of another family would be noticed
    // here.
    EXPECT_STREQ(CFStringGetCStringPtr(family, kCFStringEncodingUTF8), "DejaVu Sans");
    const void* keys[] = {kCTFontAttributeName};
    const void* values[] = {font};
    CFDictionaryRef attributes =
        CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef text = CFStringCreateWithCString(nullptr, "Hg", kCFStringEncodingUTF8);
    CFAttributedStringRef string = CFAttributedStringCreate(nullptr, text, attributes);
    CTLineRef line = CTLineCreateWithAttributedString(string);
    // Leading starts at -1 so that the later check for 0 shows that the call wrote it.
    CGFloat ascent = 0, descent = 0, leading = -1;
    const double width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    EXPECT_GT(width, 10);
    // The bound works out to 20 * 0.7 = 14.
    EXPECT_GT(ascent, 15.0 / 0.75 * 0.7);
    EXPECT_GT(descent, 2);
    EXPECT_EQ(leading, 0);
    // The box is relative to the baseline with y going up, so a negative origin means ink below
    // it.
    const CGRect ink = CTLineGetImageBounds(line, nullptr);
    EXPECT_LT(ink.origin.y, 0) << "the g reaches below the baseline";
    EXPECT_GT(ink.origin.y + ink.size.height, 10) << "the H rises above it";
    // All seven came from Create or Copy calls, so each is released once.
    for (CFTypeRef object : {static_cast<CFTypeRef>(line), static_cast<CFTypeRef>(string), static_cast<CFTypeRef>(text),
                             static_cast<CFTypeRef>(attributes), static_cast<CFTypeRef>(family),
                             static_cast<CFTypeRef>(font), static_cast<CFTypeRef>(name)})
        CFRelease(object);
}

} // namespace
