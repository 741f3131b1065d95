// The product's window as a user's hands work it, on a real display with the factory skin and real
// input (XTest): the wheel turns the control under the pointer, whatever was clicked before, and
// moves nothing where no control lies; a right click and a Control-click do the same everywhere:
// a slot's menu on a slot, a reset on a control that resets, and the main menu (the skin's
// right-click action) on a check box, a drop-down, a button and the background.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "ProductWindowOnDisplay.h"
#include "platform/appkit/NSMenu.h"

namespace ProductWindowHandsX11Tests
{
namespace
{

using namespace ProductWindowTests;

// The chain's parameters by their skin numbers ("dsp.input3" is Mix).
constexpr int kRows = 2;
constexpr int kMix = 3;
constexpr int kInGain = 4;
constexpr int kOutGain = 5;
constexpr int kFirstPower = 8;
constexpr int kFirstPreGain = 16;

// Where the factory skin lays its controls out, in the window's content (top-down).
struct SPlace
{
    const char* name;
    int x;
    int y;
};
constexpr SPlace kMixSlider{"the Mix slider", 917, 58};
constexpr SPlace kInGainSlider{"the In Gain slider", 917, 88};
constexpr SPlace kOutGainSlider{"the Out Gain slider", 917, 120};
constexpr SPlace kPreGain3{"row 3's Pre Gain slider", 220, 288};
constexpr SPlace kEmptySlot{"the empty slot of row 3's first column", 359, 288};
constexpr SPlace kPower3{"row 3's Power check box", 61, 288};
constexpr SPlace kRowsDropDown{"the Rows drop-down", 766, 58};
constexpr SPlace kPreviousPreset{"the previous-preset button", 285, 85};
constexpr SPlace kBackground{"the header's background", 640, 30};
constexpr SPlace kCaption{"the legend's caption", 330, 487};

class ProductWindowHands : public ProductWindowOnDisplay
{
protected:
    void SetUp() override
    {
        ProductWindowOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        NSMenu::standInSetTrackingHook(
            [this](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                menus.push_back(menu.numberOfItems() > 0 ? menu.itemAtIndex(0)->title() : std::string());
                return nullptr;
            });
    }
    void TearDown() override
    {
        NSMenu::standInSetTrackingHook(nullptr);
        ProductWindowOnDisplay::TearDown();
    }

    void PointAt(const SPlace& place)
    {
        int x = 0;
        int y = 0;
        ContentOnScreen(Product(), place.x, place.y, x, y);
        user->MoveTo(x, y);
    }
    // Notches of the wheel where the pointer is: up (positive) or down.
    void Wheel(int notches)
    {
        for (int i = 0; i < std::abs(notches); ++i)
        {
            XTestFakeButtonEvent(user->Get(), notches > 0 ? 4 : 5, True, CurrentTime);
            XTestFakeButtonEvent(user->Get(), notches > 0 ? 4 : 5, False, CurrentTime);
        }
        XFlush(user->Get());
    }
    // A right click, or a left click with Control held.
    void ContextClick(const SPlace& place, bool control)
    {
        PointAt(place);
        const KeyCode controlKey = XKeysymToKeycode(user->Get(), XK_Control_L);
        if (control)
            XTestFakeKeyEvent(user->Get(), controlKey, True, CurrentTime);
        XTestFakeButtonEvent(user->Get(), control ? Button1 : Button3, True, CurrentTime);
        XTestFakeButtonEvent(user->Get(), control ? Button1 : Button3, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(user->Get(), controlKey, False, CurrentTime);
        XFlush(user->Get());
    }
    // Lets the display and the GUI's posted work (a menu that a click's action opens) run until
    // the condition holds (bounded).
    static bool Handled(const std::function<bool()>& done)
    {
        return CXvfbDisplay::Settle(done, [] { NSApp->standInRunPending(); });
    }
    std::vector<double> Values(const std::vector<int>& indices)
    {
        std::vector<double> values;
        for (const int index : indices)
            values.push_back(Param(index).GetValue());
        return values;
    }

    // The first item of each menu that opened.
    std::vector<std::string> menus;
};

TEST_F(ProductWindowHands, TheWheelTurnsTheControlUnderThePointerAndNothingWhereNoneIs)
{
    const std::vector<int> watched = {kMix, kInGain, kOutGain, kFirstPreGain + 2};
    const auto moved = [&](const std::vector<double>& before)
    {
        const std::vector<double> now = Values(watched);
        std::vector<int> which;
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (now[i] != before[i])
                which.push_back(watched[i]);
        return which;
    };
    struct SStep
    {
        SPlace place;
        int notches;
        int turned; // the parameter that moves; -1: none
    };
    // A place where nothing takes the wheel goes before one that does: the second turn shows that
    // the first one's events were handled, and moved nothing.
    const SStep steps[] = {
        {kInGainSlider, 3, kInGain},    {kMixSlider, -2, kMix}, {kBackground, 3, -1},
        {kOutGainSlider, -1, kOutGain}, {kCaption, 2, -1},      {kPreGain3, 2, kFirstPreGain + 2},
    };
    for (const bool afterClickOnMix : {false, true})
    {
        if (afterClickOnMix)
        {
            // A click gives Mix the keyboard focus (and jumps its value): the wheel elsewhere
            // still turns what lies under the pointer.
            const std::vector<double> before = Values(watched);
            int x = 0;
            int y = 0;
            ContentOnScreen(Product(), kMixSlider.x - 20, kMixSlider.y, x, y);
            user->ClickAt(x, y);
            ASSERT_TRUE(Handled([&] { return moved(before) == std::vector<int>{kMix}; }))
                << "the click moved Mix";
        }
        for (const SStep& step : steps)
        {
            SCOPED_TRACE(std::string(step.place.name) + (afterClickOnMix ? ", after a click on Mix" : ""));
            const std::vector<double> before = Values(watched);
            PointAt(step.place);
            Wheel(step.notches);
            if (step.turned < 0)
                continue;
            const double was = Param(step.turned).GetValue();
            ASSERT_TRUE(Handled([&] { return !moved(before).empty(); })) << "the wheel turned nothing";
            EXPECT_EQ(moved(before), std::vector<int>{step.turned}) << "the wheel turned another control";
            EXPECT_EQ(Param(step.turned).GetValue() > was, step.notches > 0) << "turned the wrong way";
        }
    }
}

TEST_F(ProductWindowHands, ARightClickAndAControlClickDoTheSameEverywhere)
{
    const std::string kSlotMenu = "Load VST...";
    const std::string kMainMenu = "Presets";
    struct SCase
    {
        SPlace place;
        std::string menu; // the first item of the menu that opens ("": none)
        int reset;        // the parameter set back to its default (-1: none)
    };
    const SCase cases[] = {
        {kEmptySlot, kSlotMenu, -1},      {kPower3, kMainMenu, -1},     {kRowsDropDown, kMainMenu, -1},
        {kPreviousPreset, kMainMenu, -1}, {kBackground, kMainMenu, -1}, {kPreGain3, "", kFirstPreGain + 2},
    };
    const std::vector<int> watched = {kRows, kMix, kInGain, kFirstPower + 2, kFirstPreGain + 2};
    for (const SCase& c : cases)
    {
        for (const bool control : {false, true})
        {
            SCOPED_TRACE(std::string(control ? "Control-click on " : "right click on ") + c.place.name);
            // Every watched value away from its default, so that a reset shows.
            Param(kFirstPreGain + 2).SetValue(6.0);
            Param(kInGain).SetValue(3.0);
            ASSERT_TRUE(Handled([] { return true; }));
            menus.clear();
            std::vector<double> expected = Values(watched);
            ContextClick(c.place, control);
            if (c.reset >= 0)
            {
                ASSERT_TRUE(Handled(
                    [&] { return Param(c.reset).GetValue() == Param(c.reset).GetInfo().GetDefault(); }))
                    << "no reset";
                for (std::size_t i = 0; i < watched.size(); ++i)
                    if (watched[i] == c.reset)
                        expected[i] = Param(c.reset).GetInfo().GetDefault();
                // The next click's menu shows that this one opened none.
                ContextClick(kBackground, control);
                ASSERT_TRUE(Handled([&] { return !menus.empty(); }));
                EXPECT_EQ(menus, std::vector<std::string>{kMainMenu});
            }
            else
            {
                ASSERT_TRUE(Handled([&] { return !menus.empty(); })) << "no menu opened";
                EXPECT_EQ(menus, std::vector<std::string>{c.menu});
            }
            EXPECT_EQ(Values(watched), expected) << "a value changed";
        }
    }
}

} // namespace
} // namespace ProductWindowHandsX11Tests
