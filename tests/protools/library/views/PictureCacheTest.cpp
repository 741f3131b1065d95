/*
 * Checks the sharing and lifetime of cached pictures, then the picture view that uses them. A
 * cache entry is acquired, loaded by its user and released; it can be shared once it is loaded and
 * goes away with its last release. Picture views reach one common cache through
 * CPictureView::Cache(), which exists as long as a view uses it. The drawing tests read a layout
 * into a view and look at one pixel, red for PICT 128 and green for 129.
 */
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/CachedPicture.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/PictureView.h"

using CarbonStandIn::MakePictureResource;
using CarbonStandIn::MakeSolidPNG;
using CarbonStandIn::TestResource;
using ViewTest::OffscreenPort;

namespace
{

const RGBColor kPictureRed{0xFFFF, 0, 0};
const RGBColor kPictureGreen{0, 0xFFFF, 0};

class PictureCacheTest : public ::testing::Test
{
protected:
    ViewTest::ResourceFile m_resources{
        {TestResource{FourCC("PICT"), 128,
                      MakePictureResource(MakeSolidPNG(4, 4, kPictureRed), {0, 0, 4, 4})},
         TestResource{FourCC("PICT"), 129,
                      MakePictureResource(MakeSolidPNG(4, 4, kPictureGreen), {0, 0, 4, 4})}}};
};

TEST_F(PictureCacheTest, UsersOfOneIdShareAnEntryUntilTheLastRelease)
{
    ASSERT_TRUE(m_resources.IsOpen());
    CCachedPictureManager cache;
    EXPECT_EQ(cache.GetCount(), 0);
    CCachedPicture* first = cache.Acquire(128);
    // Acquire does not load. Without this call the entry would not yet carry ID 128, and the next
    // Acquire would make a second one.
    first->Load(128);
    CCachedPicture* second = cache.Acquire(128);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetUseCount(), 2);
    EXPECT_EQ(cache.GetCount(), 1);
    cache.Release(first);
    EXPECT_EQ(cache.GetCount(), 1);
    cache.Release(second);
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(PictureCacheTest, AnEntryIsFoundOnlyOnceLoaded)
{
    CCachedPictureManager cache;
    CCachedPicture* first = cache.Acquire(128);
    CCachedPicture* second = cache.Acquire(128);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetPictureID(), -1);
    EXPECT_EQ(cache.GetCount(), 2);

    // This picture lives on the stack, so a Release that deleted whatever it was given would break
    // here.
    CCachedPicture stranger;
    cache.Release(&stranger); // not the cache's: nothing happens
    EXPECT_EQ(cache.GetCount(), 2);
}

TEST_F(PictureCacheTest, LoadingAMissingIdEmptiesThePicture)
{
    CCachedPicture picture;
    picture.Load(128);
    EXPECT_NE(picture.GetPicture(), nullptr);
    picture.Load(999);
    EXPECT_EQ(picture.GetPicture(), nullptr);
    EXPECT_EQ(picture.GetPictureID(), -1);
}

TEST_F(PictureCacheTest, PictureViewsShareTheCacheAndDeleteItWithTheLast)
{
    auto* a = new CPictureView;
    auto* b = new CPictureView;
    a->SetPicture(0, 128);
    b->SetPicture(0, 128);
    ASSERT_NE(CPictureView::Cache(), nullptr);
    // One entry for 128 and one empty entry for each missing companion 10128.
    EXPECT_EQ(CPictureView::Cache()->Find(128)->GetUseCount(), 2);
    delete a;
    EXPECT_NE(CPictureView::Cache(), nullptr);
    delete b;
    EXPECT_EQ(CPictureView::Cache(), nullptr);
}

TEST_F(PictureCacheTest, APictureViewDrawsThePictureOfItsState)
{
    OffscreenPort port(8, 8);
    CPictureView view;
    view.SetRect({0, 0, 8, 8});
    view.SetEnabled(true);
    const auto item = ViewTest::Item(64, {0, 0, 8, 8}, "!Picture (('pic1') (normal 128 clicked 129))");
    LayoutReader reader;
    reader.item = item.data();
    ASSERT_TRUE(ReadLayoutDescription(reader));
    // ReadLayout starts at the first argument list, not at the marker. The two steps pass the
    // marker and the class, and List() enters the outer list; a view read without this move would
    // start on the wrong token.
    reader.current = reader.current->next->next->List();
    view.ReadLayout(reader);
    EXPECT_EQ(view.GetPictureID(0), 128);
    EXPECT_EQ(view.GetPictureID(1), 129);
    view.SetPort(port);
    view.Redraw(nullptr);
    EXPECT_EQ(port.Pixel(3, 3), 0xFF0000u);
    view.SetPressed(true);
    // No Redraw comes between, so SetPressed itself has to draw the new state.
    EXPECT_EQ(port.Pixel(3, 3), 0x00FF00u);
    view.SetPicture(1, -1); // the clicked state lets the normal picture show
    view.Redraw(nullptr);
    EXPECT_EQ(port.Pixel(3, 3), 0xFF0000u);
    view.SetEnabled(false); // no disabled picture: the normal one
    EXPECT_EQ(port.Pixel(3, 3), 0xFF0000u);
}

TEST_F(PictureCacheTest, PictureLayoutsAcceptStatesWithIdsOrStrings)
{
    // Just the first text is good: a state may be followed by an ID or a string. The others have
    // an unknown state word, a state with nothing after it, and a four-character code instead of
    // an ID.
    for (const auto& [text, ok] : {std::pair{"(normal \"x\")", true}, std::pair{"(pressed 128)", false},
                                   std::pair{"(normal)", false}, std::pair{"(clicked 'abcd')", false}})
    {
        CPictureView view;
        const auto item = ViewTest::Item(64, {0, 0, 8, 8}, std::string("!Picture (('pic1') ") + text + ")");
        LayoutReader reader;
        reader.item = item.data();
        if (!ReadLayoutDescription(reader))
        {
            // An unknown word ends its list early, so such a text is no description at all.
            EXPECT_FALSE(ok) << text;
            continue;
        }
        reader.current = reader.current->next->next->List();
        bool threw = false;
        try
        {
            view.ReadLayout(reader);
        }
        catch (const CDAEError& e)
        {
            // An error with another code leaves threw false, so a bad text that fails for the
            // wrong reason does not pass the comparison below.
            threw = e.GetCode() == kDAEErrAssertion;
        }
        EXPECT_EQ(!threw, ok) << text;
        // This holds for the accepted text as well: a picture given by a string sets no ID.
        EXPECT_EQ(view.GetPictureID(0), -1) << text;
    }
}

} // namespace
