// The product's window worked from the keyboard alone, on a real display with the factory skin and
// real keys (XTest): Tab goes from nothing to the first control and through every control in
// reading order, the drawn ones among the native ones, and shows where it is; the keys of a
// control work it; what Return opens on a slot opens under it; the settings' tab bar shows the
// keyboard on it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProductWindowOnDisplay.h"
#include "gui/LightWidgetAdapter.h"
#include "platform/appkit/NSMenu.h"

namespace ProductWindowKeysX11Tests
{
namespace
{

using namespace ProductWindowTests;

constexpr int kMix = 3;
// The stops of the factory skin: the presets' four buttons, the three drop-downs and the three
// sliders of the header, and per row of the grid its three check boxes, its two gain sliders and
// its eight slots.
constexpr int kStops = 4 + 3 + 3 + 8 * (3 + 2 + 8);

// Where the keys are: the first responder, and the light widget that has them when it is a tree of
// light widgets.
struct SStop
{
    NSObject* view = nullptr;
    GUI::CLightWidget* light = nullptr;
    bool operator==(const SStop&) const = default;
};

class ProductWindowKeys : public ProductWindowOnDisplay
{
protected:
    SStop Current() const
    {
        SStop stop;
        stop.view = Product()->firstResponder();
        if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(GUI::CWidgetBase::GetWidgetFromHandle(stop.view)))
            stop.light = adapter->GetInputManager().GetFocus();
        return stop;
    }
    // Where the stop shows in the window's content (top-down).
    NSRect Place(const SStop& stop) const
    {
        auto* view = static_cast<NSView*>(stop.view);
        NSRect base = view->convertRectToView(view->bounds(), nullptr);
        if (stop.light != nullptr)
        {
            const Core::C2DRectangle rect = GUI::GetVisibleRectInHost(*stop.light);
            const double height = view->bounds().size.height;
            base = view->convertRectToView(
                NSMakeRect(rect.GetX(), height - rect.GetY() - rect.GetHeight(), rect.GetWidth(), rect.GetHeight()),
                nullptr);
        }
        const double contentHeight = Product()->contentRectForFrameRect(Product()->frame()).size.height;
        return NSMakeRect(base.origin.x, contentHeight - NSMaxY(base), base.size.width, base.size.height);
    }
    // A key as the hand types it; true once the keys have moved off `from`.
    bool TabFrom(const SStop& from, bool back = false)
    {
        const KeyCode shift = XKeysymToKeycode(user->Get(), XK_Shift_L);
        if (back)
            XTestFakeKeyEvent(user->Get(), shift, True, CurrentTime);
        user->Type(XK_Tab);
        if (back)
            XTestFakeKeyEvent(user->Get(), shift, False, CurrentTime);
        XFlush(user->Get());
        return Handled([&] { return !(Current() == from); });
    }
    static bool Handled(const std::function<bool()>& done)
    {
        return CXvfbDisplay::Settle(done, [] { NSApp->standInRunPending(); });
    }
};

TEST_F(ProductWindowKeys, TabGoesFromNothingThroughEveryControlInReadingOrder)
{
    ASSERT_EQ(Current().light, nullptr);
    ASSERT_EQ(Current().view, Product()) << "nothing has the keys yet";
    std::vector<SStop> stops;
    SStop at = Current();
    for (int i = 0; i < kStops + 1; ++i)
    {
        ASSERT_TRUE(TabFrom(at)) << "Tab " << i + 1 << " moved nothing";
        at = Current();
        stops.push_back(at);
    }
    EXPECT_EQ(stops.front(), stops.back()) << "round the end after " << kStops << " stops";
    stops.pop_back();
    for (std::size_t i = 0; i < stops.size(); ++i)
        for (std::size_t j = i + 1; j < stops.size(); ++j)
            ASSERT_FALSE(stops[i] == stops[j]) << "stops " << i << " and " << j << " are one";
    // Reading order: along a line from the left, then the line below.
    for (std::size_t i = 1; i < stops.size(); ++i)
    {
        const NSRect before = Place(stops[i - 1]);
        const NSRect now = Place(stops[i]);
        const bool sameLine = std::abs(NSMidY(now) - NSMidY(before)) < 12;
        EXPECT_TRUE(sameLine ? now.origin.x > before.origin.x : NSMidY(now) > NSMidY(before))
            << "stop " << i << " at " << now.origin.x << "," << now.origin.y << " after " << before.origin.x << ","
            << before.origin.y;
    }
    // Where the keys are shows: the drawn controls carry a ring, in the native controls' focus
    // colour.
    const SStop slot = stops[10 + 4];
    ASSERT_NE(slot.light, nullptr) << "row 1's first slot";
    while (!(Current() == slot))
        ASSERT_TRUE(TabFrom(Current()));
    Product()->displayIfNeeded();
    const NSRect place = Place(slot);
    ASSERT_TRUE(Settle([&] { return user->Pixel(CX11Bridge::GetXWindow(Product()), static_cast<int>(place.origin.x),
                                                static_cast<int>(NSMidY(place))) == 0x4080F3u; }))
        << "the slot's ring";
    CXvfbServer::SaveScreenshot(user->Get(), Picture("product_keys_ring.png").c_str());
    const SStop back = Current();
    ASSERT_TRUE(TabFrom(back, true));
    EXPECT_EQ(Current(), stops[10 + 3]) << "Shift-Tab goes back to row 1's Pre Gain slider";
}

// The keys of the control that has them work it: the arrows a slider, Return a slot, whose menu
// opens under it (where the keys are: the pointer is elsewhere).
TEST_F(ProductWindowKeys, TheKeysOfAControlWorkItAndWhatReturnOpensOpensUnderIt)
{
    SStop at = Current();
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(TabFrom(at));
        at = Current();
    }
    ASSERT_NE(at.light, nullptr) << "the second stop is the Mix slider";
    const double mix = Param(kMix).GetValue();
    user->Type(XK_Left);
    ASSERT_TRUE(Handled([&] { return Param(kMix).GetValue() < mix; })) << "Left moves the slider down";
    user->Type(XK_Right);
    ASSERT_TRUE(Handled([&] { return Param(kMix).GetValue() == mix; })) << "and Right back";

    // On to row 1's first slot, past the header's last six stops and the row's check boxes and
    // Pre Gain slider.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(TabFrom(Current()));
    const SStop slot = Current();
    ASSERT_NE(slot.light, nullptr) << "row 1's first slot";
    user->MoveTo(5, 5); // the pointer far from it
    NSRect shownAt = NSMakeRect(0, 0, 0, 0);
    std::string first;
    NSMenu::standInSetTrackingHook(
        [&](NSMenu& menu, NSWindow& shown) -> NSMenuItem*
        {
            shownAt = shown.frame();
            first = menu.numberOfItems() > 0 ? menu.itemAtIndex(0)->title() : "";
            return nullptr;
        });
    user->Type(XK_Return);
    const bool opened = Handled([&] { return !first.empty(); });
    NSMenu::standInSetTrackingHook(nullptr);
    ASSERT_TRUE(opened) << "Return opens the slot's menu";
    EXPECT_EQ(first, "Load VST...");
    // Its top-left corner at the slot's bottom-left one, on the screen (top-down).
    const NSRect place = Place(slot);
    int x = 0;
    int y = 0;
    ContentOnScreen(Product(), place.origin.x, NSMaxY(place), x, y);
    const double screenHeight = NSScreen::mainScreen()->frame().size.height;
    EXPECT_NEAR(shownAt.origin.x, x, 2);
    EXPECT_NEAR(screenHeight - NSMaxY(shownAt), y, 2);
}

// In the settings, Tab reaches the tab bar, which then shows the keyboard on its selected tab; the
// arrows go from tab to tab.
TEST_F(ProductWindowKeys, TheSettingsTabBarShowsTheKeyboardOnIt)
{
    bool reached = false;
    bool ringed = false;
    bool moved = false;
    int phase = 0;
    int ticks = 0;
    auto script = std::make_unique<CTimerScript>(
        NSModalPanelRunLoopMode, 0.05,
        [&](double) -> bool
        {
            NSWindow* modal = NSApp->modalWindow();
            if (modal == nullptr)
                return true;
            // Bounded: whatever goes wrong, the dialog goes and the test ends.
            if (++ticks > 200)
            {
                ADD_FAILURE() << "stuck in phase " << phase;
                NSApp->abortModal();
                return false;
            }
            auto* tabs = FindView<NSTabView>(modal->contentView(), [](NSTabView&) { return true; });
            if (tabs == nullptr)
                return true;
            switch (phase)
            {
            case 0:
                if (modal->firstResponder() == tabs)
                {
                    reached = true;
                    phase = 1;
                }
                else if (ticks % 5 == 1 && ticks < 60)
                {
                    user->Type(XK_Tab);
                }
                return true;
            case 1:
            {
                modal->displayIfNeeded();
                // The selected tab's label is ringed with the focus colour (the tab's rectangle is
                // top-down in the tab bar).
                const NSRect tab = tabs->standInTabRect(0);
                const NSRect bar = tabs->convertRectToView(tabs->bounds(), nullptr);
                const double height = modal->contentRectForFrameRect(modal->frame()).size.height;
                const int x = static_cast<int>(bar.origin.x + tab.origin.x) + 3;
                const int y = static_cast<int>(height - NSMaxY(bar) + tab.origin.y + tab.size.height / 2);
                int width = 0;
                const std::uint32_t* pixels = modal->standInPixels(&width, nullptr);
                ringed = pixels != nullptr && (pixels[y * width + x] & 0xFFFFFF) == 0x4080F3u;
                CXvfbServer::SaveScreenshot(user->Get(), Picture("product_keys_settings_tabs.png").c_str());
                user->Type(XK_Right);
                phase = 2;
                return true;
            }
            case 2:
                if (tabs->indexOfTabViewItem(tabs->selectedTabViewItem()) == 1)
                {
                    moved = true;
                    user->Type(XK_Escape);
                    phase = 3;
                }
                return true;
            default: return true;
            }
        });
    FromTheMenu("Global Settings...");
    EXPECT_TRUE(reached) << "Tab reaches the tab bar";
    EXPECT_TRUE(ringed) << "the selected tab shows the keyboard";
    EXPECT_TRUE(moved) << "Right selects the next tab";
}

} // namespace
} // namespace ProductWindowKeysX11Tests
