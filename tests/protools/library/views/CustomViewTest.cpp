/*
 * Checks how a custom view gets its plate settings from layout text, which colour style and
 * background pattern it then uses, and what it draws. Settings enter through ReadLayout or
 * directly through SetPlate. Style and pattern can also depend on the parent view, so several
 * tests change the parent and look at the child. Patterns are shared between views and come from a
 * resource file the fixture opens, while the drawing tests render into an offscreen port and read
 * the pixels back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ViewTestSupport.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/CustomView.h"
#include "protools/library/views/LayoutReader.h"

using CarbonStandIn::MakeCheckerPNG;
using CarbonStandIn::TestResource;
using ViewTest::OffscreenPort;

namespace
{

// Gives the code of a thrown CDAEError, or 0 when the action completes, so accepted and refused
// layouts fit in one table.
std::int32_t CustomErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CDAEError& e)
    {
        return e.GetCode();
    }
    return 0;
}

// A custom view configured from the first argument list of a layout text.
std::int32_t ReadCustomLayout(CCustomView& view, const std::string& arguments)
{
    // The caller passes the inner list with its own parentheses; this adds the outer pair that
    // holds the argument lists.
    const auto item = ViewTest::Item(8, {0, 0, 10, 10}, "!Background (" + arguments + ")");
    LayoutReader reader;
    reader.item = item.data();
    if (!ReadLayoutDescription(reader))
    {
        // A nonzero result keeps text that cannot be parsed from passing as a successful read.
        return 1;
    }
    reader.current = reader.current->next->next->List();
    return CustomErrorOf([&] { view.ReadLayout(reader); });
}

// The fields after the error are compared only when the error is 0, so rows that expect a failure
// leave them at zero or false.
struct CustomLayoutCase
{
    const char* arguments;
    std::int32_t error;
    OSType id;
    bool plate;
    bool inverse;
    SInt16 color;
};

class CustomLayoutTest : public ::testing::TestWithParam<CustomLayoutCase>
{
};

TEST_P(CustomLayoutTest, TheFirstListGivesIdPlateAndColour)
{
    const CustomLayoutCase& c = GetParam();
    CCustomView view;
    EXPECT_EQ(ReadCustomLayout(view, c.arguments), c.error) << c.arguments;
    if (c.error == 0)
    {
        EXPECT_EQ(view.GetID(), c.id);
        EXPECT_EQ(view.IsPlate(), c.plate);
        EXPECT_EQ(view.IsInverse(), c.inverse);
        EXPECT_EQ(view.GetColor(), c.color);
    }
}

// The list must start with a four-character id, and the plate word and colour are optional. The
// word inversePlate sets both the plate and inverse flags. Colours 0 to 6 are valid, so 7 and -1
// mark the first refused value on each side.
INSTANTIATE_TEST_SUITE_P(
    Lists, CustomLayoutTest,
    ::testing::Values(CustomLayoutCase{"('slid' plate 2)", 0, FourCC("slid"), true, false, 2},
                      CustomLayoutCase{"('bk01' inversePlate 6)", 0, FourCC("bk01"), true, true, 6},
                      CustomLayoutCase{"('bk01')", 0, FourCC("bk01"), false, false, 0},
                      CustomLayoutCase{"('x' inversePlate)", kDAEErrAssertion, 0, false, false, 0},
                      CustomLayoutCase{"('abcd' \"text\")", kDAEErrAssertion, 0, false, false, 0},
                      CustomLayoutCase{"(plate)", kDAEErrAssertion, 0, false, false, 0},
                      // A colour outside the table would be read past its end when drawn.
                      CustomLayoutCase{"('bk01' plate 7)", kDAEErrAssertion, 0, false, false, 0},
                      CustomLayoutCase{"('bk01' plate -1)", kDAEErrAssertion, 0, false, false, 0}));

// An empty list differs from one that starts with the wrong kind of entry: here the id is missing
// altogether, which is a null pointer error and not an assertion.
TEST(CustomViewTest, AnEmptyFirstListLacksTheId)
{
    CCustomView view;
    const auto item = ViewTest::Item(8, {0, 0, 10, 10}, "!Background (())");
    LayoutReader reader;
    reader.item = item.data();
    ASSERT_TRUE(ReadLayoutDescription(reader));
    reader.current = reader.current->next->next->List();
    EXPECT_EQ(CustomErrorOf([&] { view.ReadLayout(reader); }), kDAEErrNullPointer);
}

// A control view whose highlight can be set, as the parent of a plate.
TEST(CustomViewTest, TheColourStyleFollowsPressedAndHighlight)
{
    CControlView control;
    auto* plate = new CCustomView;
    control.AddSubView(plate, false);
    plate->SetPlate(true, 4, 0);
    EXPECT_EQ(plate->GetColorStyle(), 4);
    control.SetHighlighted(true);
    // Highlights 0 to 3 map to styles 2, 5, 3 and 6. Values outside that range, 4 and -1, fall
    // back to the plate's own colour, which is 4 here.
    const std::pair<SInt16, SInt16> highlights[] = {{0, 2}, {1, 5}, {2, 3}, {3, 6}, {4, 4}, {-1, 4}};
    for (const auto& [highlight, style] : highlights)
    {
        control.SetHighlightInfo(highlight, 0, "");
        EXPECT_EQ(plate->GetColorStyle(), style) << highlight;
    }
    // Pressed wins over the highlight, which is still switched on at this point.
    plate->SetPressed(true);
    EXPECT_EQ(plate->GetColorStyle(), 1);
}

class SharedPatternTest : public ::testing::Test
{
protected:
    // Two patterns with different greys, so a plate that picks the wrong one can be told apart. As
    // a fixture member the file stays open for the whole test, which the reload after the last
    // view is deleted depends on.
    ViewTest::ResourceFile m_resources{
        {TestResource{FourCC("ppat"), 1001,
                      MakeCheckerPNG(2, 2, {0xAAAA, 0xAAAA, 0xAAAA}, {0x9999, 0x9999, 0x9999})},
         TestResource{FourCC("ppat"), 1002,
                      MakeCheckerPNG(2, 2, {0x7777, 0x7777, 0x7777}, {0x6666, 0x6666, 0x6666})}}};
};

// Views hand out one common handle and do not own it individually: deleting the first view must
// leave it usable for the second. Once the last view is gone the old handle must not be used, and
// a new view has to load the patterns again.
TEST_F(SharedPatternTest, PatternsLiveWhileAnyCustomViewDoes)
{
    ASSERT_TRUE(m_resources.IsOpen());
    auto* first = new CCustomView;
    auto* second = new CCustomView;
    first->SetPlate(true, 0, 0);
    second->SetPlate(true, 0, 0);
    const PixPatHandle shared = first->GetBackPattern();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->GetBackPattern(), shared);
    delete first;
    EXPECT_EQ(second->GetBackPattern(), shared) << "still held by the other view";
    delete second;
    // Loaded again for the next view.
    CCustomView third;
    third.SetPlate(true, 3, 0);
    EXPECT_NE(third.GetBackPattern(), nullptr);
}

TEST_F(SharedPatternTest, APlateChoosesItsPatternByColourAndOtherViewsAskTheParent)
{
    CCustomView parent;
    auto* child = new CCustomView;
    parent.AddSubView(child, false);
    child->SetPlate(true, 0, 0);
    const PixPatHandle light = child->GetBackPattern();
    ASSERT_NE(light, nullptr);
    child->SetPlate(true, 3, 0);
    const PixPatHandle dark = child->GetBackPattern();
    ASSERT_NE(dark, nullptr);
    EXPECT_NE(dark, light);
    // With its plate off, the child ignores its own colour 3 and takes whatever its parent uses,
    // so changing only the parent switches the child from light to dark.
    child->SetPlate(false, 3, 0);
    parent.SetPlate(true, 0, 0);
    EXPECT_EQ(child->GetBackPattern(), light);
    parent.SetPlate(true, 3, 0);
    EXPECT_EQ(child->GetBackPattern(), dark);
}

TEST(PlateDrawingTest, GripRidgesNeedNinePixelsOfHeight)
{
    // One horizontal ridge in a plate 9 high; none in a plate 8 high. The ridge's dark line sits
    // at inset + 1 in shade 3.
    for (const auto& [height, ridges] : {std::pair{9, true}, std::pair{8, false}})
    {
        OffscreenPort port(30, 12);
        CCustomView plate;
        plate.SetRect({0, 0, static_cast<SInt16>(height), 30});
        plate.SetPlate(true, 0, 1);
        plate.SetPort(port);
        plate.Redraw(nullptr);
        const std::uint32_t ridge = ViewTest::RGB(CCustomView::PlateColor(0, 0));
        // Row 4 must have the ridge colour at height 9 and a different one at height 8, so the
        // check also relies on the plate's face not sharing that colour.
        EXPECT_EQ(port.Pixel(10, 4) == ridge, ridges) << height;
    }
}

TEST(PlateDrawingTest, PlatesMatchTheGoldenImage)
{
    OffscreenPort port(96, 40);
    CCustomView top;
    top.SetRect({0, 0, 40, 96});
    // SetPlate has no argument for the inverse flag, so sunken plates go through layout text
    // instead, and grip has no effect for them.
    auto add = [&top](Rect r, SInt16 color, SInt16 grip, bool sunken)
    {
        auto* plate = new CCustomView;
        plate->SetRect(r);
        if (sunken)
        {
            ReadCustomLayout(*plate, "('sunk' inversePlate " + std::to_string(color) + ")");
            // The layout item used for reading is only 10 by 10, so the intended rectangle is set
            // again afterwards.
            plate->SetRect(r);
        }
        else
        {
            plate->SetPlate(true, color, grip);
        }
        top.AddSubView(plate, false);
    };
    add({4, 4, 36, 24}, 0, 1, false);  // grey, horizontal ridges
    add({4, 28, 36, 60}, 2, 0, true);  // red, sunken
    add({4, 64, 20, 92}, 5, 2, false); // blue, vertical ridges
    add({24, 64, 36, 92}, 6, 0, false);
    top.SetPort(port);
    top.Redraw(nullptr);
    EXPECT_TRUE(ViewTest::MatchesGolden(port, "plates", 0));
}

} // namespace
