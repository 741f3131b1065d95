// The picture caches: shared entries, remembered failures, combinations and masks under their own
// keys, and the purge that keeps what is still in use.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/GraphicResourcesManager.h"
#include "graphics/ImageFiles.h"

using namespace Velto::Graphics;

namespace GraphicResourcesTests
{

// For the 8-wide pictures here columns 0 to 3 are opaque and 4 to 7 are a zero word, so one file
// holds both extremes of alpha.
std::uint32_t HalfTransparent(int x, int, int width, int)
{
    return x < width / 2 ? 0xFFC03020u : 0u;
}

// Used as a mask. Both halves are opaque and differ only in brightness, so any transparency in a
// combination must come from the mask's luminance, not its alpha: white keeps the picture, black
// removes it.
std::uint32_t LeftWhite(int x, int, int width, int)
{
    return x < width / 2 ? 0xFFFFFFFFu : 0xFF000000u;
}

// Each test gets a new fixture, and so a cache that starts empty. The entry counts in the tests
// are therefore totals for that test alone, and adding a request to a test changes them.
class GraphicResourcesManagerTest : public testing::Test
{
protected:
    // The folder is set in the initialiser list because Path, which each Write below goes through,
    // builds on it.
    GraphicResourcesManagerTest() : folder(GraphicsTest::MakeScratchFolder("graphic-resources"))
    {
        Write("opaque.png", 8, 6, &GraphicsTest::Quadrants);
        Write("alpha.png", 8, 6, &HalfTransparent);
        Write("mask.png", 8, 6, &LeftWhite);
    }

    void Write(const char* name, int w, int h, GraphicsTest::PixelFunction f)
    {
        // ASSERT_TRUE returns from the enclosing function, so it needs one returning void and
        // cannot stand in the constructor itself. A failed write ends only this call, but the
        // fatal failure it records keeps googletest from running the test body.
        ASSERT_TRUE(
            GraphicsTest::WritePng(GraphicsTest::Snapshot(*GraphicsTest::MakeBitmap(w, h, f)), Path(name)));
    }
    std::string Path(const char* name) const { return folder + "/" + name; }

    std::string folder;
    CGraphicResourcesManager cache;
};

TEST_F(GraphicResourcesManagerTest, ThePathAskedTwiceIsReadOnceAndShared)
{
    // The flag starts as the opposite of the expected answer, so the check proves that the call
    // wrote it.
    bool alpha = true;
    std::unique_ptr<ISharedImage> first(cache.GetImage(Path("opaque.png").c_str(), &alpha));
    EXPECT_FALSE(alpha);
    std::unique_ptr<ISharedImage> second(cache.GetImage(Path("opaque.png").c_str(), &alpha));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each call returns its own handle for the caller to delete. What is shared is the native
    // image behind the handles, so that is what gets compared.
    EXPECT_EQ(first->GetNativeImage(), second->GetNativeImage());
    EXPECT_EQ(first->GetRefCount(), 3); // two callers and the cache
    EXPECT_EQ(cache.GetImageEntryCount(), 1u);

    std::unique_ptr<ISharedImage> transparent(cache.GetImage(Path("alpha.png").c_str(), &alpha));
    EXPECT_TRUE(alpha);
    // Reset, so that the true expected next has to come from the cache hit and cannot be left over
    // from the miss.
    alpha = false;
    transparent.reset(cache.GetImage(Path("alpha.png").c_str(), &alpha));
    EXPECT_TRUE(alpha); // the stored flag comes back with a hit
}

TEST_F(GraphicResourcesManagerTest, AMissingFileIsRememberedUntilAFullClear)
{
    const std::string late = Path("late.png");
    bool alpha = true;
    EXPECT_EQ(cache.GetImage(late.c_str(), &alpha), nullptr);
    EXPECT_FALSE(alpha);
    // From here on the file exists and is readable, so a null answer can only come from the
    // remembered failure.
    Write("late.png", 4, 4, &GraphicsTest::Quadrants);
    EXPECT_EQ(cache.GetImage(late.c_str(), nullptr), nullptr); // not read again
    cache.Clear(false);
    EXPECT_EQ(cache.GetImage(late.c_str(), nullptr), nullptr); // a purge keeps the failure
    // Only the full clear forgets the failure. The next request then goes back to the disk and
    // finds the file written above.
    cache.Clear(true);
    std::unique_ptr<ISharedImage> image(cache.GetImage(late.c_str(), nullptr));
    EXPECT_NE(image, nullptr);
}

TEST_F(GraphicResourcesManagerTest, NoNameGivesNothingAndCachesNothing)
{
    // The cast gives both elements of the braced list the same type, which the loop needs to
    // deduce it.
    for (const char* name : {static_cast<const char*>(nullptr), ""})
    {
        EXPECT_EQ(cache.GetImage(name, nullptr), nullptr);
        // The mask here is a real file. The zero counts at the end show that a missing picture
        // name stops the request before the mask is loaded and cached.
        EXPECT_EQ(cache.GetCombinedImage(name, Path("mask.png").c_str(), nullptr), nullptr);
        EXPECT_EQ(cache.GetMaskBitmap(name), nullptr);
        EXPECT_EQ(cache.GetAlphaMask(name), nullptr);
    }
    EXPECT_EQ(cache.GetImageEntryCount(), 0u);
    EXPECT_EQ(cache.GetMaskEntryCount(), 0u);
}

// An empty mask name and a mask file that cannot be read both give the plain image, with the plain
// image's alpha flag. Only a readable mask yields a new picture.
TEST_F(GraphicResourcesManagerTest, CombinationsFallBackToThePlainImage)
{
    std::unique_ptr<ISharedImage> plain(cache.GetImage(Path("opaque.png").c_str(), nullptr));
    bool alpha = true;
    std::unique_ptr<ISharedImage> noMask(cache.GetCombinedImage(Path("opaque.png").c_str(), "", &alpha));
    EXPECT_EQ(noMask->GetNativeImage(), plain->GetNativeImage());
    EXPECT_FALSE(alpha);

    // Set back to true, since the previous request left it false and would hide a call that writes
    // nothing.
    alpha = true;
    const std::string missing = Path("missing-mask.png");
    std::unique_ptr<ISharedImage> missingMask(
        cache.GetCombinedImage(Path("opaque.png").c_str(), missing.c_str(), &alpha));
    EXPECT_EQ(missingMask->GetNativeImage(), plain->GetNativeImage());
    EXPECT_FALSE(alpha);
    // The plain image and the missing mask file: no combination is stored.
    EXPECT_EQ(cache.GetImageEntryCount(), 2u);

    std::unique_ptr<ISharedImage> combined(
        cache.GetCombinedImage(Path("opaque.png").c_str(), Path("mask.png").c_str(), &alpha));
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(alpha);
    EXPECT_NE(combined->GetNativeImage(), plain->GetNativeImage());
    // The mask is white in columns 0 to 3 and black from column 4, so pixels 3 and 4 sit on either
    // side of the edge: alpha 255 on the left, 0 on the right.
    CDIBBitmap pixels(C2DSize(8, 6), 32);
    DrawImageOnBitmap(*combined, pixels, C2DPoint(0, 0));
    EXPECT_EQ(GraphicsTest::PixelAt(pixels, 3, 4) >> 24, 255u);
    EXPECT_EQ(GraphicsTest::PixelAt(pixels, 4, 4) >> 24, 0u);

    // The same native image comes back, so the second request was answered from the stored
    // combination and not by combining again.
    std::unique_ptr<ISharedImage> again(
        cache.GetCombinedImage(Path("opaque.png").c_str(), Path("mask.png").c_str(), nullptr));
    EXPECT_EQ(again->GetNativeImage(), combined->GetNativeImage());
}

// One path is used as a picture, a grey mask and an alpha mask at once. If the keys collided, one
// request would return another's result or the counts would come out lower.
TEST_F(GraphicResourcesManagerTest, EachKindOfEntryHasItsOwnKey)
{
    const std::string path = Path("alpha.png");
    std::unique_ptr<ISharedImage> combined(
        cache.GetCombinedImage(path.c_str(), Path("mask.png").c_str(), nullptr));
    std::unique_ptr<ISharedBitmap> grey(cache.GetMaskBitmap(path.c_str()));
    std::unique_ptr<ISharedBitmap> alpha(cache.GetAlphaMask(path.c_str()));
    ASSERT_NE(combined, nullptr);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_NE(grey->GetBits(), alpha->GetBits());
    // Images: the path, the mask path and the combination; masks: the grey mask and the alpha mask.
    EXPECT_EQ(cache.GetImageEntryCount(), 3u);
    EXPECT_EQ(cache.GetMaskEntryCount(), 2u);

    EXPECT_EQ(grey->GetBitsPerPixel(), 8);
    EXPECT_EQ(alpha->GetBitsPerPixel(), 8);
    // At one byte per pixel, indices 0 and 7 are the two ends of the first row: the opaque left
    // half gives 255, the transparent right half 0.
    const auto* alphaLevels = static_cast<const unsigned char*>(alpha->GetBits());
    EXPECT_EQ(alphaLevels[0], 255);
    EXPECT_EQ(alphaLevels[7], 0);

    std::unique_ptr<ISharedBitmap> greyAgain(cache.GetMaskBitmap(path.c_str()));
    EXPECT_EQ(greyAgain->GetBits(), grey->GetBits());
    // The three references are grey, greyAgain and the cache's own.
    EXPECT_EQ(grey->GetRefCount(), 3);
}

// Neither a picture without transparency nor an unreadable file leaves a mask entry behind. Asking
// twice shows that the second request gets the same answer and stores nothing either.
TEST_F(GraphicResourcesManagerTest, AnImageWithoutAlphaHasNoAlphaMask)
{
    EXPECT_EQ(cache.GetAlphaMask(Path("opaque.png").c_str()), nullptr);
    EXPECT_EQ(cache.GetAlphaMask(Path("opaque.png").c_str()), nullptr);
    EXPECT_EQ(cache.GetMaskEntryCount(), 0u);
    EXPECT_EQ(cache.GetMaskBitmap(Path("missing.png").c_str()), nullptr);
    EXPECT_EQ(cache.GetMaskEntryCount(), 0u);
}

TEST_F(GraphicResourcesManagerTest, PurgeDropsOnlyWhatNobodyElseHolds)
{
    std::unique_ptr<ISharedImage> held(cache.GetImage(Path("opaque.png").c_str(), nullptr));
    // Deleting the returned handle at once leaves the cache as the only holder, which is what
    // makes an entry eligible for the purge. For the missing file the result is null, and deleting
    // that does nothing.
    delete cache.GetImage(Path("alpha.png").c_str(), nullptr);
    delete cache.GetImage(Path("missing.png").c_str(), nullptr);
    std::unique_ptr<ISharedBitmap> heldMask(cache.GetMaskBitmap(Path("mask.png").c_str()));
    delete cache.GetAlphaMask(Path("alpha.png").c_str());
    // The four are opaque.png, alpha.png, the failed missing.png and mask.png, which was loaded to
    // build the grey mask.
    ASSERT_EQ(cache.GetImageEntryCount(), 4u);
    ASSERT_EQ(cache.GetMaskEntryCount(), 2u);

    cache.Clear(false);
    // Kept: the held image, the unreadable file's entry, the held mask. Dropped: alpha.png with
    // its alpha mask, and mask.png, which only the dropped mask had needed.
    EXPECT_EQ(cache.GetImageEntryCount(), 2u);
    // The mask left is the grey one in heldMask. It survives on its own reference, although the
    // image entry for mask.png is dropped.
    EXPECT_EQ(cache.GetMaskEntryCount(), 1u);
    // Two references here are held and the cache. After the full clear the count is two again, but
    // then the holders are held and again.
    EXPECT_EQ(held->GetRefCount(), 2);
    std::unique_ptr<ISharedImage> again(cache.GetImage(Path("opaque.png").c_str(), nullptr));
    EXPECT_EQ(again->GetNativeImage(), held->GetNativeImage());

    cache.Clear(true);
    EXPECT_EQ(cache.GetImageEntryCount(), 0u);
    EXPECT_EQ(cache.GetMaskEntryCount(), 0u);
    EXPECT_EQ(held->GetRefCount(), 2); // the callers' handles outlive the cache's
}

// On a file system that ignores case the second write replaces the first file. The test holds
// there too, since each spelling is its own key and is loaded separately.
TEST_F(GraphicResourcesManagerTest, KeysDifferingByCaseAreTwoEntries)
{
    Write("Case.png", 3, 3, &GraphicsTest::Quadrants);
    Write("case.png", 3, 3, &GraphicsTest::Quadrants);
    std::unique_ptr<ISharedImage> upper(cache.GetImage(Path("Case.png").c_str(), nullptr));
    std::unique_ptr<ISharedImage> lower(cache.GetImage(Path("case.png").c_str(), nullptr));
    EXPECT_NE(upper->GetNativeImage(), lower->GetNativeImage());
    EXPECT_EQ(cache.GetImageEntryCount(), 2u);
}

// The static forms use no cache object, so alpha.png, which only they read, adds nothing to the
// final count.
TEST_F(GraphicResourcesManagerTest, UncachedFormsLoadAndCombineWithoutStoring)
{
    bool alpha = false;
    std::unique_ptr<ISharedImage> loaded(
        CGraphicResourcesManager::LoadImage(Path("alpha.png").c_str(), &alpha));
    EXPECT_NE(loaded, nullptr);
    EXPECT_TRUE(alpha);
    std::unique_ptr<ISharedImage> combined(CGraphicResourcesManager::LoadCombinedImage(
        Path("opaque.png").c_str(), Path("mask.png").c_str(), &alpha));
    EXPECT_NE(combined, nullptr);
    EXPECT_TRUE(alpha);
    // With an unreadable mask the static form also falls back to the plain picture, and the flag
    // goes from true to false to match it.
    std::unique_ptr<ISharedImage> alone(CGraphicResourcesManager::LoadCombinedImage(
        Path("opaque.png").c_str(), Path("none.png").c_str(), &alpha));
    EXPECT_NE(alone, nullptr);
    EXPECT_FALSE(alpha);

    bool maskMissing = false;
    std::unique_ptr<ISharedImage> plain(
        cache.CombineImages(Path("opaque.png").c_str(), Path("none.png").c_str(), maskMissing, &alpha));
    EXPECT_NE(plain, nullptr);
    EXPECT_TRUE(maskMissing);
    // maskMissing is still true from the call before, so this one has to clear it. The three
    // entries counted below are opaque.png, the failed none.png and mask.png; the combination
    // itself is handed to the caller and not kept.
    std::unique_ptr<ISharedImage> both(
        cache.CombineImages(Path("opaque.png").c_str(), Path("mask.png").c_str(), maskMissing, &alpha));
    EXPECT_NE(both, nullptr);
    EXPECT_FALSE(maskMissing);
    EXPECT_TRUE(alpha);
    // Only the plain images that CombineImages asked for were cached.
    EXPECT_EQ(cache.GetImageEntryCount(), 3u);
}

} // namespace GraphicResourcesTests
