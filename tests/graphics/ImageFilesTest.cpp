// Image files and the pictures derived from them: which reader a path goes to, luminance masks,
// masked images and alpha masks.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/ImageFiles.h"
#include "graphics/NativeGraphics.h"

using namespace Velto::Graphics;

namespace ImageFilesTests
{

// Gives each pixel its own colour, so a misplaced one shows up. Coordinates must stay at 6 or
// below: 6 * 40 = 240 fits its byte, but 7 * 40 = 280 would spill into the next one.
std::uint32_t Opaque(int x, int y, int, int)
{
    return 0xFF000000u | static_cast<std::uint32_t>(x * 40) << 16 | static_cast<std::uint32_t>(y * 40);
}

// Opaque on the left half, half transparent in the next column, transparent beyond.
std::uint32_t LeftOpaque(int x, int, int width, int)
{
    if (x < width / 2)
        return 0xFF2060C0u;
    // The colour is premultiplied: at alpha 0x80 each channel of 0x2060C0 is halved to 0x103060.
    return x == width / 2 ? 0x80103060u : 0u;
}

// A grey ramp from black at the left to white at the right.
std::uint32_t GreyRamp(int x, int, int width, int)
{
    // Dividing by width - 1 lets the last column reach 255 exactly; at width 12, column 11 gives
    // 255 * 11 / 11. The width must be at least 2, or this divides by zero.
    const auto level = static_cast<std::uint32_t>(255 * x / (width - 1));
    return 0xFF000000u | level << 16 | level << 8 | level;
}

// As a mask this is full luminance everywhere, so whatever it covers should come through
// unchanged.
std::uint32_t WhiteWord(int, int, int, int)
{
    return 0xFFFFFFFFu;
}

TEST(LoadNativeImage, PngPathsGoToThePngReaderAndOthersToTheSystemReader)
{
    const std::string folder = GraphicsTest::MakeScratchFolder("load-native-image");
    const auto opaque = GraphicsTest::Snapshot(*GraphicsTest::MakeBitmap(5, 3, &Opaque));
    // A directory whose name ends in .png, for the case of a file inside it that has no extension
    // itself. Only the end of the whole path may choose the reader.
    std::filesystem::create_directories(folder + "/folder.png");
    // The PNG reader reports alpha only for a pixel that is not opaque; the system reader for
    // any 32-bit picture, which an RGBA file is. So the flag tells which reader ran.
    struct CCase
    {
        const char* name;
        bool pngReader;
    };
    const CCase cases[] = {
        {"lower.png", true},         {"upper.PNG", true},    {"mixed.pNg", true},
        {"photo.jpg", false},        {"noextension", false}, {"folder.png/inside", false},
        {"trailing.png.bak", false},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        // Every case gets the same PNG data whatever its name, so the two readers can differ only
        // because of the path.
        ASSERT_TRUE(GraphicsTest::WriteRgbaPng(opaque, path));
        // Starts as the opposite of the expected value, so a reader that leaves the flag alone
        // fails the case.
        bool hasAlpha = !c.pngReader;
        CGImageRef image = LoadNativeImage(path.c_str(), &hasAlpha);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(GetImageSize(image), C2DSize(5, 3));
        EXPECT_EQ(hasAlpha, !c.pngReader);
        // The caller owns the returned image and has to release it.
        CGImageRelease(image);
    }

    const std::string transparent = folder + "/transparent.png";
    ASSERT_TRUE(GraphicsTest::WritePng(GraphicsTest::Snapshot(*GraphicsTest::MakeBitmap(4, 2, &LeftOpaque)),
                                       transparent));
    // The cases above expect false from the PNG reader. This picture has pixels that are not
    // opaque, so the same reader must now answer true.
    bool hasAlpha = false;
    CGImageRef image = LoadNativeImage(transparent.c_str(), &hasAlpha);
    EXPECT_TRUE(hasAlpha);
    CGImageRelease(image);
}

TEST(LoadNativeImage, NothingForNoPathOrAnUnreadableFile)
{
    const std::string folder = GraphicsTest::MakeScratchFolder("load-native-image-bad");
    for (const char* path : {static_cast<const char*>(nullptr), ""})
    {
        bool hasAlpha = true;
        EXPECT_EQ(LoadNativeImage(path, &hasAlpha), nullptr);
        // With no path the function returns before it touches the flag, so callers must not take
        // the flag as an answer in that case.
        EXPECT_TRUE(hasAlpha); // left as it was
    }
    const std::string missing = folder + "/missing.png";
    EXPECT_EQ(LoadNativeImage(missing.c_str(), nullptr), nullptr);
    // The name sends this file to the PNG reader, which has to reject it by its contents. A null
    // flag pointer is accepted here too.
    const std::string text = folder + "/not-a-picture.png";
    FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a picture", file);
    std::fclose(file);
    EXPECT_EQ(LoadNativeImage(text.c_str(), nullptr), nullptr);
}

// The alpha is (red + 2 * green + blue) >> 2, and each picture channel is multiplied by it and
// divided by 255, rounding down. For the mask 0x808080 that is 512 >> 2 = 128, and 192 * 128 / 255
// gives 96, or 0x60.
TEST(ApplyLuminanceMask, TheMasksLuminanceBecomesThePremultipliedAlpha)
{
    struct CCase
    {
        // The first two cases differ only in the mask's alpha byte and expect the same result.
        std::uint32_t mask;
        std::uint32_t expected;
    };
    // The picture pixel is 0xFFC08040 throughout; the mask's own alpha plays no part.
    const CCase cases[] = {
        {0xFFFFFFFFu, 0xFFC08040u}, {0x00FFFFFFu, 0xFFC08040u}, {0xFF000000u, 0x00000000u},
        {0xFF0000FFu, 0x3F2F1F0Fu}, // blue alone: (255 >> 2) = 63; 192, 128, 64 x 63 / 255
        {0xFF00FF00u, 0x7F5F3F1Fu}, // green counts twice: 510 >> 2 = 127
        {0xFF808080u, 0x80604020u},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.mask);
        CDIBBitmap picture(C2DSize(1, 1), 32);
        CDIBBitmap mask(C2DSize(1, 1), 32);
        *static_cast<std::uint32_t*>(picture.GetBits()) = 0xFFC08040u;
        *static_cast<std::uint32_t*>(mask.GetBits()) = c.mask;
        std::unique_ptr<CDIBBitmap> result(ApplyLuminanceMask(picture, mask));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(GraphicsTest::PixelAt(*result, 0, 0), c.expected);
    }
}

TEST(ApplyLuminanceMask, ASmallerMaskLeavesTheRestTransparentWithoutReadingPastIt)
{
    auto picture = GraphicsTest::MakeBitmap(6, 5, &Opaque);
    auto mask = GraphicsTest::MakeBitmap(3, 2, &WhiteWord);
    std::unique_ptr<CDIBBitmap> result(ApplyLuminanceMask(*picture, *mask));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetSize(), C2DSize(6, 5));
    for (int y = 0; y < 5; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            // The white mask covers columns 0 to 2 of rows 0 and 1. There the alpha is 255 and the
            // opaque picture pixel is unchanged; everywhere else the result must be zero.
            const bool covered = x < 3 && y < 2;
            EXPECT_EQ(GraphicsTest::PixelAt(*result, x, y),
                      covered ? GraphicsTest::PixelAt(*picture, x, y) : 0u)
                << x << "," << y;
        }
    }
    // A bitmap of 8 bits per pixel is refused with null on either side, as picture or as mask,
    // even when the sizes match.
    CDIBBitmap grey(C2DSize(6, 5), 8);
    EXPECT_EQ(ApplyLuminanceMask(grey, *mask), nullptr);
    EXPECT_EQ(ApplyLuminanceMask(*picture, grey), nullptr);
}

TEST(CombineImageWithMask, TheMaskImageGivesThePictureItsTransparency)
{
    auto image = GraphicsTest::MakeImage(16, 12, &GraphicsTest::Quadrants);
    // Narrower than the picture: what it does not cover becomes transparent.
    auto mask = GraphicsTest::MakeImage(12, 12, &GreyRamp);
    std::unique_ptr<ISharedImage> combined(CombineImageWithMask(*image, *mask));
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->GetSize(), C2DSize(16, 12));

    // The combination is a native image, so it is drawn onto a bitmap to make its pixels readable.
    CDIBBitmap pixels(C2DSize(16, 12), 32);
    DrawImageOnBitmap(*combined, pixels, C2DPoint(0, 0));
    for (int x = 12; x < 16; ++x)
        EXPECT_EQ(GraphicsTest::PixelAt(pixels, x, 5) >> 24, 0u) << x;
    // In column 11 the ramp is 255 and the picture's colour arrives in full. In column 0 it is 0,
    // which clears the colour along with the alpha because the result is premultiplied.
    EXPECT_EQ(GraphicsTest::PixelAt(pixels, 11, 5), 0xFF20B020u); // white end of the ramp
    EXPECT_EQ(GraphicsTest::PixelAt(pixels, 0, 5), 0u);           // black start

    auto canvas = GraphicsTest::MakeCanvas(16, 12);
    DrawImageOnBitmap(*combined, *canvas, C2DPoint(0, 0));
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "mask-luminance-combined", 2));
}

TEST(MakeAlphaMask, TheGreyLevelIsTheImagesAlpha)
{
    auto image = GraphicsTest::MakeImage(8, 4, &LeftOpaque);
    std::unique_ptr<ISharedBitmap> mask(MakeAlphaMask(*image));
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->GetBitsPerPixel(), 8);
    ASSERT_EQ(mask->GetSize(), C2DSize(8, 4));
    // One byte per pixel. Rows of an 8-wide mask follow each other without a gap, so 2 * 8 + x is
    // pixel x of the third row.
    const auto* grey = static_cast<const unsigned char*>(mask->GetBits());
    for (int x = 0; x < 8; ++x)
    {
        const int expected = x < 4 ? 255 : (x == 4 ? 0x80 : 0);
        // One level of slack allows for rounding when the half transparent column is converted.
        EXPECT_NEAR(grey[2 * 8 + x], expected, 1) << x;
    }

    auto canvas = GraphicsTest::MakeCanvas(8, 4);
    std::unique_ptr<IDrawSurface> surface(canvas->CreateDrawSurface(0));
    surface->DrawBitmap(*mask, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(8, 4));
    // The surface is let go before the canvas is read, so that drawing is over when the snapshot
    // is taken.
    surface.reset();
    EXPECT_TRUE(GraphicsTest::MatchesGolden(GraphicsTest::Snapshot(*canvas), "mask-alpha", 1));

    // A handle without a native image still gives a mask object, but one without bits, so a caller
    // has to check GetBits as well as the pointer.
    CSharedImage empty(static_cast<CGImageRef>(nullptr));
    std::unique_ptr<ISharedBitmap> nothing(MakeAlphaMask(empty));
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->GetBits(), nullptr);
}

} // namespace ImageFilesTests
