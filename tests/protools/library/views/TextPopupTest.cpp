/*
 * Opens a popup menu of value texts over a stepped control and checks its placement, choice,
 * drawing and scrolling. The menu tracks the mouse inside the MouseDown call, so each test first
 * loads a script of mouse positions and button states, then sends the click and looks at the
 * result once the call returns. The popup is built from a layout text, as a dialog item would be.
 * Script and screen size are global to the process, so the fixture's destructor resets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ViewTestSupport.h"
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacMouse.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/TextPopupControlEditor.h"

using CarbonStandIn::MouseStep;
using ViewTest::OffscreenPort;

namespace
{

// A stepped control whose value texts are "Mode 0", "Mode 1", ...
class ModeControl : public CControlView
{
public:
    explicit ModeControl(SInt32 steps)
    {
        SetID(FourCC("mode"));
        m_numSteps = steps;
    }
    // Writes a Pascal string cut to maxLength. Step 2 gives "Mode 2" with length byte 6; the long
    // form is 25 characters for a one-digit step, so smaller limits cut it.
    void GetValueString(SInt32 value, unsigned char* text, SInt32 maxLength) override
    {
        // Keeps the smallest limit asked for, which tells the width test how far the popup went in
        // shortening the text.
        shortest = std::min(shortest, maxLength);
        const std::string s =
            (longTexts ? "A rather long mode name " : "Mode ") + std::to_string(ValueToStep(value));
        text[0] =
            static_cast<unsigned char>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(maxLength)));
        std::memcpy(text + 1, s.data(), text[0]);
    }
    void Idle(std::intptr_t) override { ++idles; }
    int idles = 0;
    SInt32 shortest = 255;
    bool longTexts = false;
};

class TextPopupTest : public ::testing::Test
{
protected:
    // The step count is a parameter so that a derived fixture can get a longer menu. Step 2 is
    // chosen and passed on with UpdateEditors before the port is attached, so the first drawing
    // already has it.
    explicit TextPopupTest(SInt32 steps = 5) : m_port(120, 60)
    {
        m_top.SetRect({0, 0, 60, 120});
        m_control = new ModeControl(steps);
        m_top.AddSubView(m_control, false);
        const auto item = ViewTest::Item(4, {20, 10, 36, 90}, "!TextPopup (('pop1' plate) ('mode'))");
        bool handled = false;
        m_popup = dynamic_cast<CTextPopupControlEditor*>(CreateViewFromItem(item.data(), handled));
        m_top.AddSubView(m_popup, false);
        m_popup->Open();
        m_top.Open();
        m_control->SetStepIndex(2);
        m_control->UpdateEditors();
        m_top.SetPort(m_port);
        m_top.Redraw(nullptr);
    }
    ~TextPopupTest() override
    {
        // An empty script and the usual screen size are restored here, so a test that changes
        // either needs no cleanup of its own.
        CarbonStandIn::ScriptMouseForTesting({});
        CarbonStandIn::SetScreenSizeForTesting(1024, 768);
        m_top.SetPort(nullptr);
    }

    // The first step is also the click position, so the list must not be empty. The last step
    // needs the button up, so that tracking ends.
    void ClickAndRelease(std::vector<MouseStep> steps)
    {
        CarbonStandIn::ScriptMouseForTesting(steps);
        EventRecord click{};
        click.what = 1;
        click.where = steps.front().where;
        m_top.MouseDown(click);
    }

    OffscreenPort m_port;
    CCustomView m_top;
    ModeControl* m_control;
    CTextPopupControlEditor* m_popup = nullptr;
};

TEST_F(TextPopupTest, TheMenuOpensWithTheCurrentEntryUnderTheMouse)
{
    ASSERT_NE(m_popup, nullptr);
    ASSERT_NE(m_popup->GetMenu(), nullptr);
    // The click at v 28, h 50 lies inside the popup's rectangle, rows 20 to 36 and columns 10 to
    // 90.
    ClickAndRelease({{{28, 50}, true}, {{28, 50}, true}, {{300, 500}, false}});
    const SInt16 h = m_popup->GetItemHeight();
    ASSERT_GT(h, 0);
    // Two thirds into the current entry, entry 3 of 5: with 15-pixel entries 10 + 30 above.
    Rect popup;
    SInt16 fit = 0;
    m_popup->GetPopupRect(popup, {300, 200}, fit);
    EXPECT_EQ(popup.top, 300 - ((2 * h) / 3 + 2 * h));
    EXPECT_EQ(popup.left, 210);
    EXPECT_EQ(popup.bottom - popup.top, 5 * h);
    // The entry is counted from 1, so step index 2 is reported as 3.
    EXPECT_EQ(fit, 3);
    // Near the top of the screen the menu is pushed down inside it.
    EXPECT_EQ(m_popup->GetItemsRect().top, 5);
    EXPECT_EQ(m_control->GetStepIndex(), 2); // released outside the menu: nothing chosen
    EXPECT_FALSE(m_popup->IsPressed());
}

TEST_F(TextPopupTest, ReleasingOnAnEntryChoosesItsStep)
{
    // This first round leaves the step unchanged and yields the menu's geometry. The second click
    // at the same point then opens the menu in the same place, so the computed position of the
    // last entry still holds.
    ClickAndRelease({{{28, 50}, true}, {{28, 50}, true}, {{28, 50}, false}});
    const Rect items = m_popup->GetItemsRect();
    const SInt16 h = m_popup->GetItemHeight();
    // The current entry is under the mouse: choosing it changes nothing.
    EXPECT_EQ(m_control->GetStepIndex(), 2);
    // Two pixels into the fifth entry: with 15-pixel entries that is 4 * 15 + 2 = 62 below the top
    // of the items.
    const Point lastEntry{static_cast<SInt16>(items.top + 4 * h + 2), static_cast<SInt16>(items.left + 5)};
    ClickAndRelease({{{28, 50}, true}, {lastEntry, true}, {lastEntry, false}});
    EXPECT_EQ(m_control->GetStepIndex(), 4);
    EXPECT_GT(m_control->idles, 0); // the control was served while the menu was open
}

TEST_F(TextPopupTest, TheMenuShowsTheValueTexts)
{
    ClickAndRelease({{{28, 50}, true}, {{28, 50}, false}});
    CGrafPtr menuPort = CarbonStandIn::LastMenuPortForTesting();
    ASSERT_NE(menuPort, nullptr);
    const Rect frame = CarbonStandIn::LastMenuFrameForTesting();
    EXPECT_FALSE(EmptyRect(&frame));
    // Some text was drawn on the menu's background inside each entry.
    cairo_surface_t* s = CarbonStandIn::PortSurfaceForTesting(menuPort);
    // The stride is in bytes and may exceed the width times 4, so rows are stepped by it before
    // the cast to 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(s);
    int dark = 0;
    for (int y = frame.top; y < frame.bottom; ++y)
    {
        for (int x = frame.left; x < frame.right; ++x)
        {
            const auto p =
                reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x];
            // The low byte of a pixel is its blue channel; below half strength it counts as dark.
            dark += (p & 0xFF) < 0x80 ? 1 : 0;
        }
    }
    // The count is taken over the whole frame. The low bound keeps the test independent of the
    // exact glyph shapes.
    EXPECT_GT(dark, 20);
}

TEST_F(TextPopupTest, TextsWiderThanTheBoxAreAskedShorterUntilTheyFit)
{
    m_control->longTexts = true;
    // Drawing in the constructor may already have lowered the record, so it starts afresh for this
    // redraw.
    m_control->shortest = 255;
    m_popup->Redraw(nullptr); // the plate's box is 78 pixels wide
    // A limit below 24 really cuts the 25-character text, while one above 1 shows that shortening
    // stopped once the text fitted.
    EXPECT_LT(m_control->shortest, 24);
    EXPECT_GT(m_control->shortest, 1);
}

class TallTextPopupTest : public TextPopupTest
{
protected:
    // The base constructor runs first, so the popup is built on the usual screen and the small one
    // applies when the menu opens. Even at 4 pixels each, 40 entries would need 160 of the 150
    // rows.
    TallTextPopupTest() : TextPopupTest(40) { CarbonStandIn::SetScreenSizeForTesting(200, 150); }
};

TEST_F(TallTextPopupTest, AMenuTallerThanTheScreenScrollsSlowlyOnTheArrowAndFastBeyond)
{
    // The click opens the menu; the mouse rests on the bottom arrow strip, then below it.
    const UInt32 before = CarbonStandIn::DelayedTicksForTesting();
    // A round that chooses the current entry, to learn the frame and arrows of the open menu. The
    // step stays at 2, so later menus open with the same frame.
    ClickAndRelease({{{28, 50}, true}, {{28, 50}, true}, {{28, 50}, false}});
    const Rect frame = m_popup->GetFrameRect();
    // The bottom arrow must be showing, or the points below would not test scrolling.
    ASSERT_NE(m_popup->GetArrows() & 1, 0);
    const Rect itemsBefore = m_popup->GetItemsRect();
    const Point onStrip{static_cast<SInt16>(frame.bottom - 4), static_cast<SInt16>(frame.left + 10)};
    ClickAndRelease({{{28, 50}, true}, {onStrip, true}, {onStrip, true}, {{300, 500}, false}});
    // Scrolling down moves the items up, so their top gets smaller.
    EXPECT_LT(m_popup->GetItemsRect().top, itemsBefore.top);
    const UInt32 slowTicks = CarbonStandIn::DelayedTicksForTesting() - before;
    EXPECT_GE(slowTicks, 20u);

    const Point below{static_cast<SInt16>(frame.bottom + 2), static_cast<SInt16>(frame.left + 10)};
    const UInt32 beforeFast = CarbonStandIn::DelayedTicksForTesting();
    ClickAndRelease({{{28, 50}, true}, {below, true}, {below, true}, {{300, 500}, false}});
    // Below the frame the menu must scroll with no delay at all, so the tick count may not move.
    EXPECT_EQ(CarbonStandIn::DelayedTicksForTesting(), beforeFast);
}

} // namespace
