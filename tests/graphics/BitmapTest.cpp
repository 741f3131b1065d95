/*
 * Exercises bitmaps whose pixels live in a Core Graphics bitmap context: how requested depths map
 * to stored ones, how rows are laid out, what keeps the pixels alive, and what resizing and
 * clearing do. Draw surfaces and pixel access objects made from a bitmap work on the same memory,
 * so the tests write through one, read through another and look at the stored words through
 * GetBits. Shares and images join one reference count and can outlive the bitmap they came from. A
 * bitmap without pixels hands out null instead of a surface or access object.
 */
#include <memory>

#include <gtest/gtest.h>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/NativeGraphics.h"

using namespace Velto::Graphics;
using Velto::Core::C2DPoint;

namespace
{

TEST(BitmapContexts, SizesAndDepths)
{
    EXPECT_EQ(CreateBitmapContext(C2DSize(0, 10), 32), nullptr);
    EXPECT_EQ(CreateBitmapContext(C2DSize(10, 0), 32), nullptr);
    EXPECT_EQ(CreateBitmapContext(C2DSize(10, 10), 12), nullptr);
    // At four bytes per pixel this would take 40,000,000,000 bytes. Even the pixel count,
    // 10,000,000,000, exceeds 32 bits, so the request has to be refused and not wrap to a small
    // buffer.
    EXPECT_EQ(CreateBitmapContext(C2DSize(100000, 100000), 32), nullptr) << "too large to address";

    // Depth 1 is stored as 8 bits and 24 as 32. Rows are padded to a multiple of four bytes: three
    // pixels take 3 bytes and get 4 at 8 bits, take 6 and get 8 at 16 bits, and fill 12 exactly at
    // 32 bits.
    const struct
    {
        int depth;
        std::size_t rowBytes;
        std::size_t bitsPerPixel;
    } cases[] = {{1, 4, 8}, {8, 4, 8}, {16, 8, 16}, {24, 12, 32}, {32, 12, 32}};
    for (const auto& c : cases)
    {
        CGContextRef context = CreateFlippedBitmapContext(C2DSize(3, 1), c.depth);
        ASSERT_NE(context, nullptr) << c.depth;
        EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), c.rowBytes) << c.depth;
        EXPECT_EQ(CGBitmapContextGetBitsPerPixel(context), c.bitsPerPixel) << c.depth;
        EXPECT_EQ(IsBitmapContext(context), context);
        // The pixel buffer is an allocation of its own that the caller frees. Its address comes
        // from the context, so it has to be fetched before the context is released.
        delete[] static_cast<unsigned char*>(GetBitmapData(context));
        CGContextRelease(context);
    }
    EXPECT_EQ(GetBitmapContextSize(nullptr), C2DSize(0, 0));
    EXPECT_EQ(GetBitmapContextBitsPerPixel(nullptr), 0);
    EXPECT_EQ(GetBitmapData(nullptr), nullptr);
}

TEST(Bitmaps, DibBitmapsReportTheirDepthAndStartCleared)
{
    CDIBBitmap bitmap(C2DSize(2, 2), 32);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 32);
    // Two pixels of four bytes fill the row without padding, so words 0 to 3 below are exactly the
    // four pixels.
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(bitmap.GetNativeContext()), 8u);
    const auto* words = static_cast<const std::uint32_t*>(bitmap.GetBits());
    EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0u);

    EXPECT_EQ(CDIBBitmap(C2DSize(4, 4), 24).GetBitsPerPixel(), 32);
    EXPECT_EQ(CDIBBitmap(C2DSize(4, 4), 1).GetBitsPerPixel(), 8);

    // One zero dimension makes the whole size 0 by 0, although the height asked for was 5. The
    // depth is still reported as requested.
    CDIBBitmap empty(C2DSize(0, 5), 16);
    EXPECT_EQ(empty.GetBitsPerPixel(), 16);
    EXPECT_EQ(empty.GetSize(), C2DSize(0, 0));
    EXPECT_EQ(empty.CreateDrawSurface(0), nullptr);
    EXPECT_EQ(empty.CreatePixelAccess(), nullptr);
    EXPECT_EQ(empty.GetBits(), nullptr);
    // Must return quietly although there is no memory to clear.
    empty.Clear();
}

// What SetPixel stores and GetPixel answers, per depth.
TEST(Bitmaps, PixelAccessPerDepth)
{
    // The 8-bit results agree with (red + 2 * green + blue) / 4, rounded down: 255 / 4 is 63 and
    // (10 + 400 + 30) / 4 is 110. At 16 bits a channel keeps its top five bits: 128 is stored as
    // 16 and read back as 16 * 8 + 16 / 4 = 132.
    const struct
    {
        int depth;
        CColor written;
        CColor read;
    } cases[] = {
        {8, CColor(255, 0, 0), CColor(63, 63, 63)},
        {8, CColor(10, 200, 30), CColor(110, 110, 110)},
        // 16-bit reads are scaled to 8 bits, so 16-bit masks can reach the hit threshold.
        {16, CColor(255, 255, 255), CColor(255, 255, 255)},
        {16, CColor(8, 128, 255), CColor(8, 132, 255)},
        {32, CColor(1, 2, 3), CColor(1, 2, 3)},
    };
    for (const auto& c : cases)
    {
        CDIBBitmap bitmap(C2DSize(3, 2), c.depth);
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        ASSERT_TRUE(access) << c.depth;
        access->SetPixel(C2DPoint(2, 1), c.written);
        EXPECT_EQ(access->GetPixel(C2DPoint(2, 1)), c.read) << c.depth;
        // The left neighbour must stay black, which shows that a write touches one pixel even
        // where several share a machine word.
        EXPECT_EQ(access->GetPixel(C2DPoint(1, 1)), CColor(0, 0, 0)) << c.depth;
    }

    CDIBBitmap grey(C2DSize(3, 2), 8);
    std::unique_ptr<IRGBPixelAccess>(grey.CreatePixelAccess())->SetPixel(C2DPoint(2, 1), CColor(255, 0, 0));
    // Rows of three bytes are padded to four, so pixel (2, 1) is byte 4 + 2.
    EXPECT_EQ(static_cast<const unsigned char*>(grey.GetBits())[4 + 2], 63);

    CDIBBitmap sixteen(C2DSize(3, 2), 16);
    std::unique_ptr<IRGBPixelAccess>(sixteen.CreatePixelAccess())->SetPixel(C2DPoint(0, 1), CColor(255, 255, 255));
    // Three channels of five bits, all full, leave the top bit clear.
    EXPECT_EQ(static_cast<const std::uint16_t*>(sixteen.GetBits())[4], 0x7FFF) << "rows are 4 words long";

    CDIBBitmap full(C2DSize(2, 1), 32);
    std::unique_ptr<IRGBPixelAccess>(full.CreatePixelAccess())->SetPixel(C2DPoint(1, 0), CColor(1, 2, 3));
    // The colour fills the low three bytes as red, green, blue, and SetPixel makes the pixel
    // opaque with 0xFF on top.
    EXPECT_EQ(static_cast<const std::uint32_t*>(full.GetBits())[1], 0xFF010203u);
}

TEST(Bitmaps, SharesCountAndKeepThePixels)
{
    // Allocated with new so that it can be deleted below while its shares live on.
    auto* first = new CDIBBitmap(C2DSize(2, 2), 32);
    EXPECT_EQ(first->GetRefCount(), 1);
    std::unique_ptr<ISharedBitmap> second(first->Share());
    std::unique_ptr<ISharedBitmap> third(first->Share());
    EXPECT_EQ(first->GetRefCount(), 3);
    std::unique_ptr<IRGBPixelAccess>(first->CreatePixelAccess())->SetPixel(C2DPoint(1, 1), CColor(9, 8, 7));
    // Drops one of three holders. The pixel set just before must still be readable through a
    // share, so the memory belongs to the count and not to the first bitmap.
    delete first;
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(std::unique_ptr<IRGBPixelAccess>(second->CreatePixelAccess())->GetPixel(C2DPoint(1, 1)), CColor(9, 8, 7));
}

TEST(Bitmaps, ImagesKeepThePixelsAliveAndShowLaterDrawing)
{
    auto* bitmap = new CDIBBitmap(C2DSize(4, 3), 32);
    std::unique_ptr<ISharedImage> image(bitmap->CreateImage());
    ASSERT_NE(image->GetNativeImage(), nullptr);
    EXPECT_EQ(image->GetSize(), C2DSize(4, 3));
    // The bitmap and its image count as one holder each.
    EXPECT_EQ(dynamic_cast<CSharedBitmap*>(bitmap)->GetRefCount(), 2);
    // Written after the image was made: if the image had copied the pixels, the drawing below
    // would miss this colour.
    std::unique_ptr<IRGBPixelAccess>(bitmap->CreatePixelAccess())->SetPixel(C2DPoint(3, 2), CColor(40, 50, 60));
    delete bitmap;
    // The image still shows the bitmap's pixels (ASan reports a use after free otherwise).
    CDIBBitmap target(C2DSize(4, 3), 32);
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface(0));
    surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), image->GetSize());
    EXPECT_EQ(std::unique_ptr<IRGBPixelAccess>(target.CreatePixelAccess())->GetPixel(C2DPoint(3, 2)), CColor(40, 50, 60));
}

TEST(Bitmaps, ResizeGivesNewPixelsOnlyForANewNonEmptySize)
{
    CDIBBitmap bitmap(C2DSize(4, 4), 16);
    ResizeBitmap(bitmap, C2DSize(6, 2));
    EXPECT_EQ(bitmap.GetSize(), C2DSize(6, 2));
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 16);
    ResizeBitmap(bitmap, C2DSize(6, 2));
    EXPECT_EQ(bitmap.GetNativeContext(), nullptr) << "the same size leaves it without pixels";
    // A fresh bitmap, because the one above has already lost its pixels and could not show what an
    // empty size does.
    CDIBBitmap other(C2DSize(4, 4), 32);
    ResizeBitmap(other, C2DSize(0, 10));
    EXPECT_EQ(other.GetNativeContext(), nullptr);
}

// Clearing a rectangle zeroes exactly its pixels that lie on the bitmap, at every depth, rows as
// drawing sees them (top-down).
TEST(Bitmaps, ClearingARectangleZeroesOnlyItsPixels)
{
    // Inside, over the top left corner, over the bottom right corner, the whole bitmap, zero
    // width, beyond the far corner, and left of the bitmap. For example {-3, -2, 5, 4} leaves {0,
    // 0, 2, 2} on the bitmap, and {-8, 0, 4, 5} ends at x = -4 and leaves nothing.
    const C2DRectangle cases[] = {{2, 1, 3, 2}, {-3, -2, 5, 4}, {5, 3, 10, 10}, {0, 0, 7, 5},
                                  {3, 2, 0, 4}, {20, 20, 3, 3}, {-8, 0, 4, 5}};
    for (const int depth : {8, 16, 32})
    {
        for (const C2DRectangle& rect : cases)
        {
            // Seven pixels make padded rows at 8 bits (7 bytes in 8) and at 16 bits (14 in 16), so
            // mistaking the width for the row length would clear the wrong pixels.
            CDIBBitmap bitmap(C2DSize(7, 5), depth);
            {
                std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface(0));
                surface->SetFillColor(CColor(255, 255, 255));
                surface->FillRectangle(C2DRectangle(0, 0, 7, 5));
            }
            std::unique_ptr<IRGBPixelAccess> pixels(bitmap.CreatePixelAccess());
            // Read back instead of assumed, as each depth stores white in its own way. It must not
            // be black, or cleared and untouched pixels would look alike.
            const CColor filled = pixels->GetPixel(C2DPoint(0, 0));
            ASSERT_NE(filled, CColor(0, 0, 0));
            ClearBitmapRect(bitmap, rect);
            const C2DRectangle cleared = rect.GetIntersection(C2DRectangle(0, 0, 7, 5));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                {
                    // Emptiness is tested first, so the coordinates of an empty intersection do
                    // not matter.
                    const bool inside = !cleared.IsEmpty() && x >= cleared.GetX() &&
                                        x < cleared.GetX() + cleared.GetWidth() && y >= cleared.GetY() &&
                                        y < cleared.GetY() + cleared.GetHeight();
                    ASSERT_EQ(pixels->GetPixel(C2DPoint(x, y)), inside ? CColor(0, 0, 0) : filled)
                        << depth << " bits, rectangle " << rect.GetX() << "," << rect.GetY() << " " << rect.GetWidth()
                        << "x" << rect.GetHeight() << ", pixel " << x << "," << y;
                }
        }
    }
    CDIBBitmap none(C2DSize(0, 0), 32);
    ClearBitmapRect(none, C2DRectangle(0, 0, 5, 5)); // no pixels: nothing happens
}

TEST(Bitmaps, ClearZeroesEveryFormat)
{
    for (int depth : {8, 16, 32})
    {
        CDIBBitmap bitmap(C2DSize(5, 3), depth);
        std::unique_ptr<IDrawSurface> surface(bitmap.CreateDrawSurface(0));
        surface->SetFillColor(CColor(200, 100, 50));
        surface->FillRectangle(C2DRectangle(0, 0, 5, 3));
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        // The last pixel of the last row is watched, so a clear that stops short of the end is
        // noticed.
        EXPECT_NE(access->GetPixel(C2DPoint(4, 2)), CColor(0, 0, 0)) << depth;
        bitmap.Clear();
        // Read through the access object made before Clear: the pixels are zeroed in place and the
        // object stays usable.
        EXPECT_EQ(access->GetPixel(C2DPoint(4, 2)), CColor(0, 0, 0)) << depth;
    }
}

} // namespace
