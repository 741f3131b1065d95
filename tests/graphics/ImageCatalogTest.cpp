/*
 * Checks a catalog of numbered images, where an entry may carry a mask for hit tests and an
 * opacity for drawing. The pictures and masks are built in memory, so no files are read. Drawing
 * is tested without painting: the catalog draws to a surface that notes the arguments of each
 * image draw, and the tests compare those notes. Reference counts on the shared images show when
 * an entry takes or gives up its hold. Several tests run tables of cases, most of them about edges
 * such as empty entries, indices out of range and positions that are not numbers.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "support/CountingCommand.h"

using namespace Velto::Graphics;
using Velto::Core::C2DPoint;

namespace
{

// Records the image draws a catalog asks of a surface.
class CRecordingSurface : public CDrawSurface
{
public:
    // The image pointer is borrowed from the caller of DrawImage, so it is good only while that
    // image lives. The opacity is an int so that -1 can stand apart from every real value, 0 to
    // 255.
    struct CDraw
    {
        const IImage* image;
        C2DPoint source, destination;
        C2DSize size;
        int opacity; // -1 for the plain form
    };

    // The base gets a null target, which is enough because both overrides only append to draws and
    // paint nothing.
    CRecordingSurface() : CDrawSurface(nullptr) {}
    void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination, const C2DSize& size) override
    {
        draws.push_back({&image, source, destination, size, -1});
    }
    void DrawImage(const IImage& image, const C2DPoint& source, const C2DPoint& destination, const C2DSize& size,
                   unsigned char opacity) override
    {
        draws.push_back({&image, source, destination, size, opacity});
    }
    std::vector<CDraw> draws;
};

using TessellarTest::CCounter;

// The pixels are never set, as the tests look only at size, identity and reference count. The
// bitmap goes when the function returns, so the handle must stand without it.
std::unique_ptr<ISharedImage> Image(int w, int h)
{
    CDIBBitmap bitmap(C2DSize(w, h), 32);
    return std::unique_ptr<ISharedImage>(bitmap.CreateImage());
}

// A mask of the given depth whose pixel (x, 0) has grey level levels[x].
std::unique_ptr<CDIBBitmap> Mask(int depth, std::initializer_list<int> levels)
{
    // One column per level and two rows, so a point with y = 2 is already below the mask although
    // a three-row image still covers it.
    auto mask = std::make_unique<CDIBBitmap>(C2DSize(static_cast<int>(levels.size()), 2), depth);
    std::unique_ptr<IRGBPixelAccess> access(mask->CreatePixelAccess());
    int x = 0;
    for (int level : levels)
    {
        const auto v = static_cast<unsigned char>(level);
        access->SetPixel(C2DPoint(x, 0), CColor(v, v, v));
        // The increment belongs to the second write, so that both rows of a column get the same
        // level before x moves on.
        access->SetPixel(C2DPoint(x++, 1), CColor(v, v, v));
    }
    return mask;
}

// An entry without a mask is hit anywhere inside its image. With a mask the grey level under the
// point decides, and a point off the mask misses.
TEST(ImageCatalog, HitTestsByMaskOrImageBounds)
{
    auto image = Image(4, 3);
    // The levels bracket the threshold of 0.2 used below: 50 / 255 is about 0.196 and misses,
    // while 51 / 255 is 0.2 and hits.
    auto grey = Mask(8, {50, 51, 255, 0});
    auto rgb = Mask(32, {50, 51, 255, 0});
    auto sixteen = Mask(16, {0, 255, 255, 0}); // 5-bit levels must still reach the threshold
    // Five entries, of which 0 to 3 are filled. Index 4 is then an empty entry, and 5 and -1 lie
    // outside the catalog.
    CImageCatalog catalog(5);
    catalog.SetImage(0, *image, nullptr);
    catalog.SetImage(1, *image, grey.get());
    catalog.SetAlphaImage(2, *image, rgb.get(), 128);
    catalog.SetImage(3, *image, sixteen.get());

    const float t = 0.2f;
    const struct
    {
        int index;
        C2DPoint point;
        // The origin is where the image is placed. With origin (10, 10) the point (13, 12) is
        // image pixel (3, 2), the last one of a 4 by 3 image, while (9, 12) falls one column to
        // its left.
        C2DPoint origin;
        // At 1.0 even level 255 misses, though it hits at 0.99. A threshold that is not a number
        // never hits.
        float threshold;
        bool hit;
    } cases[] = {
        {0, {0, 0}, {0, 0}, t, true},         {0, {3, 2}, {0, 0}, t, true},
        {0, {4, 0}, {0, 0}, t, false},        {0, {0, 3}, {0, 0}, t, false},
        {0, {-1, 0}, {0, 0}, t, false},       {0, {13, 12}, {10, 10}, t, true},
        {0, {9, 12}, {10, 10}, t, false},     {1, {0, 0}, {0, 0}, t, false},
        {1, {1, 0}, {0, 0}, t, true},         {1, {2, 1}, {0, 0}, t, true},
        {1, {3, 0}, {0, 0}, t, false},        {1, {4, 0}, {0, 0}, t, false},
        {1, {2, 2}, {0, 0}, t, false},        {1, {1, 0}, {0, 0}, std::numeric_limits<float>::quiet_NaN(), false},
        {1, {2, 0}, {0, 0}, 1.0f, false},     {1, {2, 0}, {0, 0}, 0.99f, true},
        {2, {0, 0}, {0, 0}, t, false},        {2, {1, 1}, {0, 0}, t, true},
        {3, {1, 0}, {0, 0}, t, true},         {3, {0, 0}, {0, 0}, t, false},
        {4, {0, 0}, {0, 0}, t, false},        {5, {0, 0}, {0, 0}, t, false},
        {-1, {0, 0}, {0, 0}, t, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(catalog.HitTest(c.index, c.point, c.threshold, c.origin), c.hit)
            << "entry " << c.index << " at " << c.point.GetX() << "," << c.point.GetY();
    }
}

TEST(ImageCatalog, MissingEntriesAnswerDefaults)
{
    auto image = Image(2, 2);
    CImageCatalog empty(0);
    // A missing entry claims to use alpha, unlike a plain image entry, which answers false further
    // down.
    EXPECT_TRUE(empty.UsesAlpha(0));
    EXPECT_EQ(empty.GetImageSize(0), C2DSize(0, 0));
    EXPECT_FALSE(empty.HitTest(0, C2DPoint(0, 0), 0.2f, C2DPoint(0, 0)));
    empty.SetImage(0, *image, nullptr);
    EXPECT_EQ(image->GetRefCount(), 1) << "an ignored SetImage shares nothing";

    CImageCatalog catalog(2);
    // Null stands both for an entry in range that was never set and for index 7, which is out of
    // range.
    EXPECT_EQ(catalog.GetImage(1), nullptr) << "an empty entry has no image";
    EXPECT_EQ(catalog.GetImage(7), nullptr);
    catalog.SetImage(0, *image, nullptr);
    EXPECT_FALSE(catalog.UsesAlpha(0));
    // An entry set with an opacity reports alpha even though its image and mask are the same as
    // for a plain one.
    catalog.SetAlphaImage(1, *image, nullptr, 10);
    EXPECT_TRUE(catalog.UsesAlpha(1));
    EXPECT_EQ(catalog.GetImageSize(1), C2DSize(2, 2));
    EXPECT_EQ(catalog.GetImage(0)->GetNativeImage(), image->GetNativeImage());
}

TEST(ImageCatalog, EntriesHoldOneReferenceEach)
{
    auto first = Image(2, 2), second = Image(3, 3);
    CCounter changes;
    // The listener sits on the record shared by all handles of the image. Taking the extra share
    // and dropping it are one change each, which makes the count of 2 below.
    dynamic_cast<CImage&>(*first).GetRecord()->GetChangedEvent().AddListener(changes);
    {
        std::unique_ptr<ISharedImage> share(first->Share());
        EXPECT_EQ(first->GetRefCount(), 2);
    }
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(changes.count, 2);

    auto catalog = std::make_unique<CDynamicImageCatalog>(3);
    catalog->SetImage(0, *first, nullptr);
    catalog->SetImage(1, *first, nullptr);
    catalog->SetImage(2, *second, nullptr);
    // Three is the test's own handle plus entries 0 and 1, so an image used twice is counted
    // twice.
    EXPECT_EQ(first->GetRefCount(), 3);
    EXPECT_TRUE(catalog->IsSameImage(0, 1));
    EXPECT_FALSE(catalog->IsSameImage(0, 2));
    EXPECT_FALSE(catalog->IsSameImage(0, 3));
    // Replacing an entry releases the old image. Now first has its own handle and entry 0, while
    // second has its own handle and entries 1 and 2.
    catalog->SetImage(1, *second, nullptr);
    EXPECT_EQ(first->GetRefCount(), 2);
    // Shrinking to one entry drops entries 1 and 2 together, taking second from three references
    // to one.
    catalog->SetImagesCount(1);
    EXPECT_EQ(second->GetRefCount(), 1);
    // Growing again adds empty entries; the images cut off before do not come back.
    catalog->SetImagesCount(3);
    EXPECT_EQ(catalog->GetImagesCount(), 3);
    EXPECT_EQ(catalog->GetImage(2), nullptr);
    EXPECT_FALSE(catalog->IsSameImage(0, 2));
    catalog.reset();
    EXPECT_EQ(first->GetRefCount(), 1);
    // Locals are destroyed in reverse order, so changes goes before first. Detaching here keeps
    // the record from being left with a listener that is gone.
    dynamic_cast<CImage&>(*first).GetRecord()->GetChangedEvent().DetachListener(&changes);
}

TEST(ImageCatalog, DrawsWholeImagesAndClippedParts)
{
    auto image = Image(10, 8);
    CImageCatalog catalog(2);
    catalog.SetImage(0, *image, nullptr);
    catalog.SetAlphaImage(1, *image, nullptr, 77);
    CRecordingSurface surface;
    catalog.Draw(0, surface, C2DPoint(5, 6));
    catalog.Draw(1, surface, C2DPoint(0, 0));
    // The part runs from x = -2 to 3 and from y = 6 to 11. Clipped to the 10 by 8 image it starts
    // at (0, 6) and is 3 wide and 2 high.
    catalog.DrawPart(0, surface, C2DRectangle(-2, 6, 5, 5), C2DPoint(1, 1));
    catalog.DrawPart(1, surface, C2DRectangle(20, 20, 4, 4), C2DPoint(1, 1));
    // Four draws are expected because the part wholly outside the image still reaches the surface,
    // with an empty size. The assertion also guards the indexing below.
    ASSERT_EQ(surface.draws.size(), 4u);
    EXPECT_EQ(surface.draws[0].size, C2DSize(10, 8));
    EXPECT_EQ(surface.draws[0].destination, C2DPoint(5, 6));
    EXPECT_EQ(surface.draws[0].opacity, -1);
    EXPECT_EQ(surface.draws[1].opacity, 77);
    EXPECT_EQ(surface.draws[2].source, C2DPoint(0, 6));
    EXPECT_EQ(surface.draws[2].size, C2DSize(3, 2));
    EXPECT_EQ(surface.draws[2].destination, C2DPoint(1, 1)) << "the position is not moved";
    EXPECT_EQ(surface.draws[3].size, C2DSize(0, 0)) << "a part outside the image is empty";
}

// The whole part of the position picks an entry and the fraction is the weight of the next one. At
// 0.5 entry 0 gets 128 and entry 1 gets 127, together 255. At 1.75 entry 1 keeps a quarter, 64,
// and the share of the empty entry 2 is not drawn. The opacity of 9 stored with entry 1 plays no
// part.
TEST(ImageCatalog, CrossFadesNeighbouringEntries)
{
    auto a = Image(2, 2), b = Image(2, 2);
    CImageCatalog catalog(3);
    catalog.SetImage(0, *a, nullptr);
    catalog.SetAlphaImage(1, *b, nullptr, 9);
    const struct
    {
        float position;
        std::vector<int> opacities;
    } cases[] = {
        {0.0f, {255}},
        {0.5f, {128, 127}},
        {1.0f, {255}},
        {1.75f, {64}}, // entry 2 is empty
        {3.0f, {}},
        {-0.5f, {}},   // would weigh entry 0 above 255
        {-1.0f, {}},   // would read entry -1
        {-7.0f, {}},
        {std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (const auto& c : cases)
    {
        CRecordingSurface surface;
        catalog.DrawBlend(c.position, surface, C2DPoint(3, 4));
        std::vector<int> opacities;
        for (const auto& draw : surface.draws)
            opacities.push_back(draw.opacity);
        EXPECT_EQ(opacities, c.opacities) << c.position;

        // The part form must make as many draws as the whole form. Its rectangle starts at (1, 1)
        // in a 2 by 2 image, so clipping leaves a single pixel.
        CRecordingSurface parts;
        catalog.DrawPartBlend(c.position, parts, C2DRectangle(1, 1, 5, 5), C2DPoint(3, 4));
        EXPECT_EQ(parts.draws.size(), c.opacities.size()) << c.position;
        for (const auto& draw : parts.draws)
            EXPECT_EQ(draw.size, C2DSize(1, 1));
    }
}

TEST(ImageMasks, PixelsAndAlphaOutsideTheBitmap)
{
    auto mask = Mask(8, {10, 20});
    // The pixel's level of 20 comes back in all three channels, hence 60.
    const CMaskPixel inside = GetMaskPixel(*mask, C2DPoint(1, 0));
    EXPECT_EQ(inside.c0 + inside.c1 + inside.c2, 60);
    const CMaskPixel outside = GetMaskPixel(*mask, C2DPoint(2, 0));
    EXPECT_EQ(outside.c0 + outside.c1 + outside.c2, 0);

    CDIBBitmap bitmap(C2DSize(2, 2), 32);
    // Index 3 is pixel (1, 1) of the two-wide bitmap. The top byte is the alpha, 0x33 = 51, or 0.2
    // once scaled.
    static_cast<std::uint32_t*>(bitmap.GetBits())[3] = 0x33000000u;
    EXPECT_FLOAT_EQ(GetBitmapAlpha(bitmap, C2DPoint(1, 1)), 0x33 * 0.003921569f);
    // Outside the bitmap the alpha is 1, whereas a mask pixel outside reads as 0. A bitmap of 8
    // bits per pixel has no alpha to read and also answers 1.
    EXPECT_FLOAT_EQ(GetBitmapAlpha(bitmap, C2DPoint(2, 1)), 1.0f);
    EXPECT_FLOAT_EQ(GetBitmapAlpha(*mask, C2DPoint(0, 0)), 1.0f);
}

} // namespace
