/*
 * Checks drawing by reading back the memory behind a surface. A test makes a CView, whose surface
 * draws on a window context, or a CDIBBitmap, draws through the surface and then compares single
 * pixels, sets of alpha values or a whole picture. Pixels are 32-bit words with alpha in the top
 * byte, then red, green and blue, the colours already multiplied by alpha, so an untouched pixel
 * is 0 and half-covered white is 0x80808080. Coordinates run top-down in drawing and in reading
 * alike. The surface keeps its own copy of a font, so a font changed later has to be set again.
 */
#include <algorithm>
// The draw surface on a view's context (not a bitmap) and on bitmaps: shapes, images, text and
// state, checked by pixels and against golden pictures.

#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Font.h"
#include "graphics/FontManager.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"
#include "graphics/TextFormat.h"
#include "platform/coregraphics/CoreGraphicsTesting.h"

using namespace Velto::Graphics;
using Velto::Core::C2DFloatPoint;
using Velto::Core::C2DPoint;

namespace
{

// What a view hands out while it draws: a window context, flipped to top-down by its owner.
struct CView
{
    CView(int w, int h) : width(w), height(h)
    {
        CGContextRef context = CGStandInCreateWindowContext(w, h);
        // The shift must come before the flip: together they map y to h - y, so with h = 8 the
        // drawing row edge 2 lands at 6 in the bottom-up space. The other order would give -y - h,
        // outside the canvas.
        CGContextTranslateCTM(context, 0, h);
        CGContextScaleCTM(context, 1, -1);
        // Glyphs would hang upside down in the flipped space; this second flip, for text alone,
        // turns them upright again.
        CGContextSetTextMatrix(context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
        surface.reset(CreateDrawSurface(context));
    }
    // x and y must lie inside the canvas, as nothing is checked here. Row 0 is the top row in
    // memory, so the coordinates match those used for drawing.
    std::uint32_t At(int x, int y)
    {
        int stride = 0;
        const std::uint32_t* p = CGStandInGetPixels(surface->GetNativeContext(), &stride);
        // The stride counts pixels, not bytes, and may differ from the width, so it has to be
        // asked for on each read.
        return p[y * stride + x];
    }
    GraphicsTest::CPixels Pixels()
    {
        int stride = 0;
        const std::uint32_t* p = CGStandInGetPixels(surface->GetNativeContext(), &stride);
        return GraphicsTest::CopyPixels(p, width, height, stride);
    }
    // The distinct alpha values in the rectangle from (x0, y0) up to but not including (x1, y1).
    // {0} means that nothing was drawn there, {0, 255} that edges are hard, and more than two
    // values that some pixels are partly covered, which is how the tests recognise antialiasing.
    std::set<int> Alphas(int x0, int y0, int x1, int y1)
    {
        std::set<int> alphas;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                alphas.insert(static_cast<int>(At(x, y) >> 24));
        return alphas;
    }

    int width, height;
    std::unique_ptr<IAdaptedDrawSurface> surface;
};

// A 32-bit image of w x h whose pixel (x, y) is opaque (x * 40, y * 40, 200).
std::unique_ptr<ISharedImage> GradientImage(int w, int h)
{
    CDIBBitmap bitmap(C2DSize(w, h), 32);
    std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
    // The factor 40 keeps the colours distinct only up to index 6 (240); 7 * 40 = 280 would wrap
    // to 24 in an unsigned char. The tests use 5 x 4, whose last pixel is (160, 120, 200).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            access->SetPixel(C2DPoint(x, y), CColor(static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 40), 200));
    // The bitmap goes when this function returns, so the image has to live on without it.
    return std::unique_ptr<ISharedImage>(bitmap.CreateImage());
}

CFont DejaVu(int height)
{
    CFontDescription d;
    d.SetFaceName("DejaVu Sans");
    d.SetHeight(height);
    // The cast picks the constructor that takes a description through its interface.
    return CFont(static_cast<const IFontDescription&>(d));
}

TEST(DrawSurface, SurfaceKindFollowsTheContext)
{
    // A window context has no bitmap behind it, so the surface is of another class and GetBitmap
    // gives null. Without a context there is no surface at all, and callers get null back.
    CView view(4, 4);
    EXPECT_EQ(dynamic_cast<CBitmapSurface*>(view.surface.get()), nullptr);
    EXPECT_EQ(view.surface->GetBitmap(), nullptr);
    EXPECT_EQ(CreateDrawSurface(nullptr), nullptr);

    CDIBBitmap bitmap(C2DSize(4, 4), 32);
    std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface(0));
    ASSERT_NE(surface->GetBitmap(), nullptr);
    // The bitmap's surface draws on the bitmap's own context, not on a copy, which is why drawing
    // shows up in its bits.
    EXPECT_EQ(surface->GetBitmap()->GetNativeContext(), bitmap.GetNativeContext());
    surface->Translate(C2DVector(3, 4));
    EXPECT_EQ(surface->GetTranslation(), C2DVector(3, 4));
}

TEST(DrawSurface, DetachingLeavesTheContextToItsOwner)
{
    CGContextRef context = CGStandInCreateWindowContext(4, 4);
    // A second reference keeps the context alive whatever the surface does, so that its count can
    // still be read after the surface is deleted.
    CGContextRetain(context);
    auto* surface = CreateDrawSurface(context);
    // Still 2: the surface adds no reference of its own when it is created. Once detached it has
    // none to give up either, and deleting it leaves the count alone.
    EXPECT_EQ(CFGetRetainCount(context), 2);
    EXPECT_EQ(surface->DetachNativeContext(), context);
    delete surface;
    EXPECT_EQ(CFGetRetainCount(context), 2);
    // One release answers the creation, the other the extra retain.
    CGContextRelease(context);
    CGContextRelease(context);
}

TEST(DrawSurface, PenColourIsSavedAndTheFontIsNot)
{
    CView view(4, 4);
    // A cast to a reference throws if the class is wrong, so the test stops here instead of going
    // on with a null pointer.
    auto& surface = dynamic_cast<CDrawSurface&>(*view.surface);
    surface.SetColor(CColor(0, 0, 255));
    surface.SaveState();
    surface.SetColor(CColor(255, 0, 0));
    CFont font = DejaVu(12);
    surface.SetFont(font);
    surface.RestoreState();
    EXPECT_EQ(surface.GetPenColor(), CColor(0, 0, 255));
    // The font was set between save and restore and is still there afterwards, while the red pen
    // has given way to the blue one from before the save.
    ASSERT_NE(surface.GetFont(), nullptr);
    EXPECT_EQ(surface.GetFont()->GetHeight(), 12);
    surface.RestoreState(); // an empty pen stack only restores the context
    EXPECT_EQ(surface.GetPenColor(), CColor(0, 0, 255));

    // The surface's own copy given back to it must survive (it is cloned before being let go).
    surface.SetFont(*surface.GetFont());
    EXPECT_EQ(surface.GetFont()->GetHeight(), 12);
}

TEST(DrawSurface, LinesSitOnPixelCentres)
{
    CView view(8, 8);
    IDrawSurface& s = *view.surface;
    s.SetColor(CColor(255, 255, 255));
    // The ends are moved to pixel centres: the line runs from (1.5, 2.5) to (6.5, 2.5), one pixel
    // thick, and so fills row 2 exactly. On whole coordinates it would straddle rows 1 and 2 and
    // leave both half covered.
    s.DrawLine(C2DPoint(1, 2), C2DPoint(6, 2));
    for (int x = 2; x <= 5; ++x)
        EXPECT_EQ(view.At(x, 2), 0xFFFFFFFFu) << x;
    // Butt ends: the segment runs from centre to centre, so the end pixels are half covered.
    EXPECT_EQ(view.At(1, 2), 0x80808080u);
    EXPECT_EQ(view.At(6, 2), 0x80808080u);
    EXPECT_EQ(view.At(1, 1) | view.At(1, 3), 0u);
    // Width 0 and height 3: an empty rectangle draws nothing, not even a vertical line.
    s.DrawRectangle(C2DRectangle(3, 4, 0, 3));
    EXPECT_EQ(view.Alphas(0, 3, 8, 8), std::set<int>{0});
}

TEST(DrawSurface, ImagesAreDrawnUprightWholeInPartsAndWithOpacity)
{
    auto image = GradientImage(5, 4);
    CView view(12, 12);
    IDrawSurface& s = *view.surface;
    // The first point is the corner within the image, the second the place on the surface. Without
    // an opacity argument the image is drawn opaque.
    s.DrawImage(*image, C2DPoint(0, 0), C2DPoint(1, 1), C2DSize(5, 4));
    EXPECT_EQ(view.At(1, 1), 0xFF0000C8u);
    EXPECT_EQ(view.At(5, 4), 0xFFA078C8u) << "bottom-right pixel (4, 3) stays bottom-right";

    // The part starts at image pixel (3, 2), whose colour is (120, 80, 200) or 0x7850C8, and is 2
    // x 2, so (9, 9) shows image pixel (4, 3) and (10, 10) stays empty.
    s.DrawImage(*image, C2DPoint(3, 2), C2DPoint(8, 8), C2DSize(2, 2));
    EXPECT_EQ(view.At(8, 8), 0xFF7850C8u);
    EXPECT_EQ(view.At(9, 9), 0xFFA078C8u);
    EXPECT_EQ(view.At(10, 10), 0u);

    s.DrawImage(*image, C2DPoint(20, 20), C2DPoint(0, 8), C2DSize(2, 2));
    EXPECT_EQ(view.At(0, 8), 0u) << "a part outside the image draws nothing";

    CView faded(6, 6);
    faded.surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(5, 4), 128);
    // One step either way is allowed for rounding when the opacity is applied.
    EXPECT_NEAR(static_cast<int>(faded.At(0, 0) >> 24), 128, 1);
    // Neither a size without width nor an image without a native image may cause trouble. Row 5
    // lies below the four rows painted above, so it is still 0 unless the empty image paints
    // something.
    faded.surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(0, 4));
    CSharedImage empty(static_cast<CGImageRef>(nullptr));
    faded.surface->DrawImage(empty, C2DPoint(0, 0), C2DPoint(0, 5), C2DSize(1, 1));
    EXPECT_EQ(faded.At(0, 5), 0u);
}

// Grey and 16-bit bitmaps reach a 32-bit surface through their own pixel layouts.
TEST(DrawSurface, BitmapsOfEveryDepthDrawTheirColours)
{
    // 16-bit bitmaps keep five bits a channel, so colours come back rounded: green 64 is stored as
    // 8 and widened to 66 (0x42), blue 128 is stored as 16 and widened to 132 (0x84). Red 16
    // happens to survive unchanged.
    const struct
    {
        int depth;
        CColor written;
        std::uint32_t shown;
    } cases[] = {
        {8, CColor(200, 200, 200), 0xFFC8C8C8u},
        {16, CColor(255, 0, 255), 0xFFFF00FFu},
        {16, CColor(16, 64, 128), 0xFF104284u},
        {32, CColor(1, 2, 3), 0xFF010203u},
    };
    for (const auto& c : cases)
    {
        CDIBBitmap bitmap(C2DSize(3, 2), c.depth);
        // The pixel access is a temporary and is gone at the end of this statement, before the
        // bitmap is drawn.
        std::unique_ptr<IRGBPixelAccess>(bitmap.CreatePixelAccess())->SetPixel(C2DPoint(2, 1), c.written);
        CDIBBitmap target(C2DSize(3, 2), 32);
        std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface(0));
        surface->DrawBitmap(bitmap, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(3, 2));
        // In rows of three pixels, (2, 1) is index 1 * 3 + 2 = 5.
        EXPECT_EQ(static_cast<const std::uint32_t*>(target.GetBits())[5], c.shown) << c.depth;
        // Pixel 0 was never written. At 32 bits its alpha is 0 and the target stays empty; the
        // 8-bit and 16-bit layouts carry no alpha, so there it arrives as opaque black.
        EXPECT_EQ(static_cast<const std::uint32_t*>(target.GetBits())[0], c.depth == 32 ? 0u : 0xFF000000u) << c.depth;
    }
}

TEST(DrawSurface, TextNeedsAFontAndValidText)
{
    CView view(40, 20);
    IDrawSurface& s = *view.surface;
    s.DrawText("abc", C2DPoint(0, 0));
    EXPECT_EQ(view.Alphas(0, 0, 40, 20), std::set<int>{0}) << "no font, no text";
    s.SetFont(DejaVu(14));
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. Such text is dropped
    // whole, with size 0 x 0, and a null text is ignored too.
    s.DrawText("\xC3\x28", C2DPoint(0, 0));
    s.DrawText(nullptr, C2DPoint(0, 0));
    EXPECT_EQ(view.Alphas(0, 0, 40, 20), std::set<int>{0});
    EXPECT_EQ(s.GetTextSize("\xC3\x28"), C2DSize(0, 0));
    EXPECT_EQ(s.GetTextSize("\xC3\x28", CTextFormat(0, 0, 0), 100), C2DSize(0, 0));
    // The same call as at the start, now with a font, leaves ink. That shows the empty results
    // above came from the missing font and the bad text.
    s.DrawText("abc", C2DPoint(0, 0));
    EXPECT_GT(view.Alphas(0, 0, 40, 20).size(), 2u);
}

TEST(DrawSurface, TextSizesFollowTheFontAndItsRotation)
{
    CView view(4, 4);
    IDrawSurface& s = *view.surface;
    CFont font = DejaVu(17);
    s.SetFont(font);
    const C2DSize size = s.GetTextSize("Tessellar");
    // A line is somewhat taller than the font's nominal 17 pixels; the range leaves room for
    // rounding.
    EXPECT_GE(size.GetHeight(), 19);
    EXPECT_LE(size.GetHeight(), 21);
    EXPECT_GT(size.GetWidth(), 60);
    EXPECT_EQ(MeasureText("Tessellar", &font), size);
    CFont twice = DejaVu(34);
    // Widths are rounded to whole pixels, so doubling may be off by up to two.
    EXPECT_NEAR(MeasureText("Tessellar", &twice).GetWidth(), 2 * size.GetWidth(), 2);

    font.SetEscapement(90);
    s.SetFont(font);
    // A quarter turn swaps the sides of the text's box.
    EXPECT_EQ(s.GetTextSize("Tessellar"), C2DSize(size.GetHeight(), size.GetWidth()));
}

// Text drawn one after the other in changing colours, underlines and faces takes those it is
// drawn with, never those of a text drawn before it.
TEST(DrawSurface, EachTextTakesTheColourUnderlineAndFaceItIsDrawnWith)
{
    struct SCase
    {
        CColor colour;
        bool underline;
        int height;
    };
    // The order matters: each case differs from the one before in colour, underline or height, so
    // anything kept from the previous text shows up as a wrong result. Going back to earlier
    // values, as the fifth and seventh cases do, also catches state that is only ever switched on.
    const SCase cases[] = {
        {CColor(255, 0, 0), false, 14}, {CColor(0, 0, 255), false, 14}, {CColor(0, 0, 255), true, 14},
        {CColor(255, 0, 0), true, 14},  {CColor(255, 0, 0), false, 14}, {CColor(0, 255, 0), false, 28},
        {CColor(0, 255, 0), false, 14}, {CColor(255, 0, 0), false, 28},
    };
    constexpr int kCell = 40;
    // Fonts of a font manager, as a skin's are: one CoreText font for a face (the surface's copy
    // of the last one goes before the manager).
    CFontManager manager;
    CView view(kCell * static_cast<int>(std::size(cases)), kCell);
    IDrawSurface& s = *view.surface;
    int index = 0;
    for (const SCase& c : cases)
    {
        CSharedFont font(manager, DejaVu(c.height));
        // The underline is not part of what the manager tells fonts apart by, so underlined and
        // plain fonts of one height can share a native font, and the underline has to come from
        // the font being drawn.
        font.SetUnderline(c.underline);
        s.SetFont(font);
        s.SetColor(c.colour);
        // Each case has its own 40-pixel column. The index has already moved on when the messages
        // below print it, so they count cases from 1.
        const int left = kCell * index++;
        s.DrawText("H", C2DPoint(left, 0));
        // The ink's rows and the colour of its opaque pixels.
        int bottom = -1;
        int width = 0;
        std::set<std::uint32_t> opaque;
        for (int y = 0; y < kCell; ++y)
            for (int x = left; x < left + kCell; ++x)
            {
                const std::uint32_t pixel = view.At(x, y);
                if ((pixel >> 24) == 0)
                    continue;
                bottom = y;
                // Measured from the cell's left edge to the last inked column, so the gap before
                // the letter counts too.
                width = std::max(width, x - left + 1);
                // Partly covered edge pixels hold darker, premultiplied colours; only opaque ones
                // show the pen colour unchanged.
                if ((pixel >> 24) == 255)
                    opaque.insert(pixel);
            }
        const std::uint32_t expected = 0xFF000000u | std::uint32_t{c.colour.GetRed()} << 16 |
                                       std::uint32_t{c.colour.GetGreen()} << 8 | c.colour.GetBlue();
        EXPECT_EQ(opaque, std::set<std::uint32_t>{expected}) << "case " << index;
        // An underline runs below the letter's foot, and a face twice the height draws twice as wide.
        const int foot = c.height == 14 ? 12 : 25;
        // Compared as two truths, so a missing underline fails just like an unwanted one.
        EXPECT_EQ(bottom > foot, c.underline) << "case " << index << ", ink to row " << bottom;
        EXPECT_EQ(width > 12, c.height == 28) << "case " << index << ", ink " << width << " wide";
    }
}

TEST(DrawSurface, UnantialiasedTextLeavesAntialiasingOffUntilRestore)
{
    CView view(40, 40);
    IDrawSurface& s = *view.surface;
    CFont font = DejaVu(14);
    font.SetQuality(3);
    s.SetColor(CColor(255, 255, 255));
    // Drawing text of quality 3 switches antialiasing off on the context and leaves it off. The
    // saved state is what brings it back.
    s.SaveState();
    s.SetFont(font);
    s.DrawText("x", C2DPoint(0, 0));
    EXPECT_LE(view.Alphas(0, 0, 20, 20).size(), 2u) << "glyphs without antialiasing";
    // A slanted line would normally have partly covered pixels along its edges. The same slope is
    // drawn ten rows lower after the restore, in an area still empty, to show the difference.
    s.DrawLine(C2DFloatPoint(20.0f, 20.0f), C2DFloatPoint(38.0f, 27.0f));
    EXPECT_EQ(view.Alphas(20, 20, 40, 30), (std::set<int>{0, 255}));
    s.RestoreState();
    s.DrawLine(C2DFloatPoint(20.0f, 30.0f), C2DFloatPoint(38.0f, 37.0f));
    EXPECT_GT(view.Alphas(20, 30, 40, 40).size(), 2u);
}

// Fills, lines, images (whole, part, scaled, faded), a bitmap and a layer on a view.
TEST(DrawSurface, ShapesAndImagesMatchGolden)
{
    CView view(64, 40);
    IDrawSurface& s = *view.surface;
    s.SetFillColor(CColor(240, 240, 235));
    s.FillRectangle(C2DRectangle(0, 0, 64, 40));
    s.SetFillColor(CColor(40, 90, 160));
    s.FillRectangle(C2DRectangle(2, 2, 20, 12));
    s.SetColor(CColor(200, 30, 30));
    s.DrawRectangle(C2DRectangle(1, 1, 22, 14));
    const C2DPoint steps[] = {{26, 2}, {34, 2}, {34, 10}, {42, 10}};
    s.DrawPolyline(steps, 4);

    auto image = GradientImage(5, 4);
    s.DrawImage(*image, C2DPoint(0, 0), C2DPoint(2, 20), C2DSize(5, 4));
    s.DrawImage(*image, C2DPoint(1, 1), C2DPoint(10, 20), C2DSize(3, 2));
    // From 5 x 4 to 15 x 12, so each image pixel becomes a 3 x 3 block.
    s.DrawImage(*image, C2DRectangle(0, 0, 5, 4), C2DRectangle(16, 18, 15, 12));
    s.DrawImage(*image, C2DPoint(0, 0), C2DPoint(34, 20), C2DSize(5, 4), 100);

    CDIBBitmap bitmap(C2DSize(6, 6), 32);
    {
        // The surface is closed by the end of this block, before the bitmap is drawn. Only the
        // upper three rows are filled; the lower three stay transparent and let the background
        // through.
        std::unique_ptr<IDrawSurface> inner(bitmap.CreateDrawSurface(0));
        inner->SetFillColor(CColor(20, 160, 60));
        inner->FillRectangle(C2DRectangle(0, 0, 6, 3));
    }
    s.DrawBitmap(bitmap, C2DPoint(0, 0), C2DPoint(44, 20), C2DSize(6, 6));

    CGLayerRef layer = CGLayerCreateWithContext(s.GetNativeContext(), CGSizeMake(6, 6), nullptr);
    CGContextRef layerContext = CGLayerGetContext(layer);
    CGContextSetRGBFillColor(layerContext, 0.9, 0.6, 0.1, 1.0);
    CGContextFillRect(layerContext, CGRectMake(0, 3, 6, 3)); // the layer's own space is bottom-up
    // DrawLayer takes an IImage, so the layer is passed off as its native image by a cast. The
    // pointer is still a CGLayer, which makes this handle fit for DrawLayer only. It holds no
    // reference, so the layer is released after both draws.
    struct CLayerImage : IImage
    {
        CGLayerRef layer;
        CGImageRef GetNativeImage() const override { return reinterpret_cast<CGImageRef>(layer); }
        CGImageRef GetNativeImage() override { return reinterpret_cast<CGImageRef>(layer); }
        C2DSize GetSize() const override { return C2DSize(6, 6); }
        int GetBitsPerPixel() const override { return 32; }
    } layerHandle;
    layerHandle.layer = layer;
    s.DrawLayer(layerHandle, C2DPoint(54, 20));
    s.DrawLayer(layerHandle, C2DRectangle(54, 30, 6, 6));
    CGLayerRelease(layer);

    EXPECT_TRUE(GraphicsTest::MatchesGolden(view.Pixels(), "surface-shapes", 2));
}

TEST(DrawSurface, TextMatchesGolden)
{
    CView view(160, 96);
    IDrawSurface& s = *view.surface;
    s.SetFillColor(CColor(255, 255, 255));
    s.FillRectangle(C2DRectangle(0, 0, 160, 96));
    CFont font = DejaVu(17);
    s.SetFont(font);
    s.SetColor(CColor(20, 20, 20));
    s.DrawText("Tessellar", C2DPoint(4, 2));

    font.SetWeight(700);
    font.SetUnderline(true);
    s.SetFont(font);
    s.SetColor(CColor(180, 20, 20));
    // The opaque background is meant for this one text and is switched back right after it, before
    // the texts drawn in boxes.
    s.SetTransparentBackground(false);
    s.SetFillColor(CColor(255, 230, 150));
    s.DrawText("Bold", C2DPoint(4, 24));
    s.SetTransparentBackground(true);

    CFont small = DejaVu(12);
    small.SetItalic(true);
    s.SetFont(small);
    s.SetColor(CColor(20, 60, 160));
    s.SetFillColor(CColor(220, 220, 220));
    s.FillRectangle(C2DRectangle(4, 48, 100, 20));
    // After the flags come the vertical and then the horizontal alignment, in the order the
    // wrapping test passes kTop and kLeft; 1, 1 centres the text both ways.
    s.DrawText("centred", C2DRectangle(4, 48, 100, 20), CTextFormat(CTextFormat::kSingleLine, 1, 1));
    s.DrawText("right", C2DRectangle(4, 72, 100, 20), CTextFormat(CTextFormat::kSingleLine, 2, 2));

    CFont upwards = DejaVu(14);
    upwards.SetEscapement(90);
    s.SetFont(upwards);
    s.SetColor(CColor(0, 120, 60));
    // This box is filled with the grey set for the "centred" box, as the fill colour has not
    // changed since; SetColor affects only the text.
    s.FillRectangle(C2DRectangle(120, 4, 24, 88));
    s.DrawText("upwards", C2DRectangle(120, 4, 24, 88), CTextFormat(CTextFormat::kSingleLine, 0, 0));

    EXPECT_TRUE(GraphicsTest::MatchesGolden(view.Pixels(), "surface-text", 24));
}

} // namespace

TEST(DrawSurface, MultiLineTextWrapsBetweenWordsAtTheBoxWidth)
{
    CView view(200, 80);
    IDrawSurface& s = *view.surface;
    s.SetFont(DejaVu(14));
    // All expected sizes are built from measurements of the same font, so the test does not depend
    // on its exact metrics.
    const int line = s.GetTextSize(" ").GetHeight();
    const int firstTwo = s.GetTextSize("Output level").GetWidth();
    const int last = s.GetTextSize("meter").GetWidth();
    const int whole = s.GetTextSize("Output level meter").GetWidth();
    ASSERT_GT(line, 0);
    struct Case
    {
        const char* text;
        int flags;
        int width;
        C2DSize size;
    };
    // Two pixels beyond "Output level" leave no room for "meter", so the first case takes two
    // lines, as wide as the wider one, without the space at the break. Width 0 means no limit, a
    // missing kWordBreak ignores the width, and kSingleLine wins over kWordBreak even at width 10.
    // Line feeds break without any flag, and empty text has no height either.
    const Case cases[] = {
        {"Output level meter", CTextFormat::kWordBreak, firstTwo + 2, C2DSize(std::max(firstTwo, last), 2 * line)},
        {"Output level meter", CTextFormat::kWordBreak, 0, C2DSize(whole, line)},
        {"Output level meter", 0, firstTwo + 2, C2DSize(whole, line)},
        {"Output level meter", CTextFormat::kSingleLine | CTextFormat::kWordBreak, 10, C2DSize(whole, line)},
        {"Output\nlevel\nmeter", 0, 0, C2DSize(std::max({s.GetTextSize("Output").GetWidth(), s.GetTextSize("level").GetWidth(), last}), 3 * line)},
        {"", CTextFormat::kWordBreak, 50, C2DSize(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.GetTextSize(c.text, CTextFormat(c.flags, 0, 0), c.width), c.size) << c.text << " " << c.flags;

    s.SetColor(CColor(255, 255, 255));
    s.DrawText("Output level meter", C2DRectangle(0, 0, firstTwo + 2, 80),
               CTextFormat(CTextFormat::kWordBreak, CTextFormat::kTop, CTextFormat::kLeft));
    EXPECT_GT(view.Alphas(0, 0, firstTwo + 2, line).size(), 2u) << "first line";
    EXPECT_GT(view.Alphas(0, line, last + 1, 2 * line).size(), 2u) << "second line";
    // One column past the measured width is left out of the check, for an antialiased edge that
    // reaches over it.
    EXPECT_EQ(view.Alphas(last + 1, line, 200, 2 * line), std::set<int>{0}) << "nothing after \"meter\"";
    EXPECT_EQ(view.Alphas(0, 2 * line, 200, 80), std::set<int>{0}) << "no third line";
}
