/*
 * Checks how a native check box and a native pop-up list stay in step with the parameter they are
 * bound to. NativeScene supplies a real window for simulated clicks, and a tracking hook stands in
 * for the user's choice from a menu. CLoggingParam records each write and each start and end of a
 * gesture in order, so a test clears the record, clicks once and compares the exact sequence. For
 * the lists, the tests read the item titles from the native menu, to see when items are rebuilt
 * and which one is selected.
 */
#include "gui/widgets/GUISysParamCheckBox.h"

#include "WidgetsTestSupport.h"
#include "gui/CustomWidget.h"
#include "gui/mac/Window.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::DataModel::GUIWidgets::CGUISysParamCheckBox;
using Velto::DataModel::GUIWidgets::CGUISysParamDropDownList;
using WidgetsTest::kBoolean;
using WidgetsTest::kInteger;
using WidgetsTest::kReal;
using WidgetsTest::MakeParam;

namespace
{

// A window whose content widget the native controls are made in.
struct NativeScene
{
    // The native window must exist before the content is created in it. Test widgets are declared
    // after the scene, so they are destroyed before it.
    NativeScene()
    {
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(240, 120 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(240, 120));
        content.Create(window);
        window.SetVisible(true);
    }
    // The hook is a static of NSMenu and outlasts the scene. Without this reset, the choice set by
    // one test would still answer the menus of the next.
    ~NativeScene() { NSMenu::standInSetTrackingHook(nullptr); }

    // Sets a position but no size: the check box test expects the native control to bring its own.
    template <class W> bool Place(W& widget, int x, int y)
    {
        widget.SetPosition(C2DPoint(x, y));
        return widget.Create(content);
    }
    void Click(int x, int y)
    {
        TessellarTest::SendMouse(window.GetHandle(), NSLeftMouseDown, x, y);
        TessellarTest::SendMouse(window.GetHandle(), NSLeftMouseUp, x, y);
    }

    TessellarTest::CPoolScope pool;
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
};

// A parameter that keeps every write and gesture bracket, also writes of the value it holds.
class CLoggingParam : public virtual Velto::DataModel::ICaptureParam
{
public:
    CLoggingParam(std::int32_t type, double min, double max, double value) : info(type, min, max, value), value(value)
    {
    }
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    double GetValue() const override { return value; }
    void SetValue(double v) override
    {
        // Stores, records and notifies without comparing with the old value, so a repeated write
        // of the same value shows in the record. The value is stored before Notify, so listeners
        // that read it back get the new one.
        value = v;
        // The cast drops the fraction, so 0.5 is recorded as "value 0", and the value has to fit
        // an int. The largest used here, 2e9, still does.
        entries.push_back("value " + std::to_string(static_cast<int>(v)));
        changed.Notify();
    }
    const Velto::DataModel::Objects::IConstParamInfo& GetInfo() const override { return info; }
    Velto::Core::IEventProvider& GetCaptureStartedEvent() const override { return started; }
    Velto::Core::IEventProvider& GetCaptureEndedEvent() const override { return ended; }
    bool IsCapturing() const override { return capturing; }
    // The bracket is kept in the flag and in the record. Tests that use this class read gestures
    // from entries, not from the started and ended events.
    void StartCapture() override
    {
        capturing = true;
        entries.push_back("start");
    }
    void StopCapture() override
    {
        capturing = false;
        entries.push_back("end");
    }

    Velto::DataModel::Objects::CParamInfo info;
    double value;
    bool capturing = false;
    std::vector<std::string> entries;
    // Mutable because the const getters above hand out non-const references to these.
    mutable Velto::Core::CEventProvider changed, started, ended;
};

// Reads the titles from the native menu, so a comparison covers what the user would see. The list
// must already be placed, since the handle is used without a check, and the menu must hold at
// least as many items as the list reports.
std::vector<std::string> Items(CGUISysParamDropDownList& list)
{
    std::vector<std::string> items;
    auto* popUp = static_cast<NSPopUpButton*>(list.GetHandle());
    for (int i = 0; i < list.GetItemsCount(); ++i)
        items.push_back(popUp->menu()->itemAtIndex(i)->title());
    return items;
}

} // namespace

TEST(GUISysParamCheckBox, OnAboveHalfWayAndAClickIsOneGestureOfTwoWrites)
{
    NativeScene scene;
    // Half way between 0 and 100 is 50, which counts as off. 51 is enough to switch the box on.
    CLoggingParam logged(kReal, 0, 100, 50);
    CLoggingParam* param = &logged;
    CGUISysParamCheckBox box(*param);
    ASSERT_TRUE(scene.Place(box, 20, 20));
    EXPECT_EQ(box.GetSize(), C2DSize(18, 18)) << "the native box's own size";
    EXPECT_FALSE(box.IsChecked()) << "exactly half way is off";
    param->SetValue(51);
    EXPECT_TRUE(box.IsChecked());
    param->SetValue(0);
    EXPECT_FALSE(box.IsChecked());

    param->entries.clear();
    // The middle of the box: it stands at 20 and is 18 wide and high, so 20 + 9 = 29.
    scene.Click(29, 29);
    EXPECT_TRUE(box.IsChecked());
    // The click first writes the end of the range that matches the old state and then the other
    // end, all inside one bracket. The second click below does the same in the opposite order.
    EXPECT_EQ(param->entries, (std::vector<std::string>{"start", "value 0", "value 100", "end"}));
    param->entries.clear();
    scene.Click(29, 29);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(param->entries, (std::vector<std::string>{"start", "value 100", "value 0", "end"}));
}

TEST(GUISysParamDropDownList, AutomaticItemsFollowThePositionsAndAChoiceIsOneGesture)
{
    NativeScene scene;
    CLoggingParam logged(kInteger, 0, 3, 1);
    CLoggingParam* param = &logged;
    CGUISysParamDropDownList list(*param, true);
    ASSERT_TRUE(scene.Place(list, 20, 20));
    // The default text pattern leaves a space behind each number. Setting the content to "{value}"
    // below removes it, and that the titles change shows that the list rebuilt its items.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0 ", "1 ", "2 ", "3 "}));
    list.GetTextViewer().GetConverter().SetValueFormat("%.0f");
    list.GetTextViewer().GetConverter().SetContent("{value}");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "1", "2", "3"})) << "rebuilt when the value texts change";
    EXPECT_EQ(list.GetSelectedItem(), 1);
    param->SetValue(3);
    EXPECT_EQ(list.GetSelectedItem(), 3);

    list.GetControl().SetReverse(true);
    // Item index and value run in opposite directions when reversed: the value is still 3, which
    // was item 3 and is now item 0.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"3", "2", "1", "0"})) << "rebuilt in position order";
    EXPECT_EQ(list.GetSelectedItem(), 0) << "and the current value reselected";
    list.GetControl().SetReverse(false);
    list.GetControl().SetPositionsCount(2);
    // Two positions lie at the two ends of the range, so the items stand for 0 and 3 and nothing
    // between.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"0", "3"})) << "rebuilt when the positions count changes";

    param->entries.clear();
    // Stands in for the user: whichever menu opens, its first item is chosen. The hook stays set
    // for both clicks that follow.
    NSMenu::standInSetTrackingHook([](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(0); });
    scene.Click(50, 30);
    EXPECT_EQ(param->entries, (std::vector<std::string>{"start", "value 0", "end"}));
    param->entries.clear();
    scene.Click(50, 30);
    EXPECT_EQ(param->entries, (std::vector<std::string>{"start", "value 0", "end"}))
        << "choosing the selected item writes it again";
}

// A skin may put a list over an integer parameter of any range: one item per value would take
// the load minutes (200,000 values) or never end (two thousand million).
TEST(GUISysParamDropDownList, AWideRangeGetsAMenusWorthOfItemsSpreadOverIt)
{
    NativeScene scene;
    CLoggingParam logged(kInteger, 0, 2e9, 5e8);
    CGUISysParamDropDownList list(logged, true);
    list.GetTextViewer().GetConverter().SetValueFormat("%.0f");
    list.GetTextViewer().GetConverter().SetContent("{value}");
    ASSERT_TRUE(scene.Place(list, 20, 20));
    const std::vector<std::string> items = Items(list);
    // An ASSERT, because front and back below are undefined on an empty vector.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(CGUISysParamDropDownList::kMaxAutomaticItems));
    EXPECT_EQ(items.front(), "0");
    EXPECT_EQ(items.back(), "2000000000");
    // 5e8 of 2e9 is a quarter of the range. With n items spread evenly, item i stands at i / (n -
    // 1), so the nearest index is (n - 1) / 4 rounded, not the value itself.
    EXPECT_EQ(list.GetSelectedItem(), 256) << "the item nearest a quarter of the way";
}

TEST(GUISysParamDropDownList, ContinuousAndOwnerFilledListsAreNotRebuilt)
{
    NativeScene scene;
    auto boolean = MakeParam(kBoolean, 0, 1, 0);
    CLoggingParam loggedReal(kReal, 0, 1, 0);
    CLoggingParam* real = &loggedReal;
    CGUISysParamDropDownList two(*boolean, true);
    CGUISysParamDropDownList continuous(*real, true);
    CGUISysParamDropDownList owned(*real, false);
    ASSERT_TRUE(scene.Place(two, 10, 10));
    ASSERT_TRUE(scene.Place(continuous, 10, 40));
    ASSERT_TRUE(scene.Place(owned, 10, 70));
    EXPECT_EQ(two.GetItemsCount(), 2);
    EXPECT_EQ(continuous.GetItemsCount(), 0);
    owned.AddItem("only");
    // An automatic list would be rebuilt by a new positions count, as the test above shows. This
    // one was made with false, so its owner's single item must survive.
    owned.GetControl().SetPositionsCount(5);
    EXPECT_EQ(Items(owned), (std::vector<std::string>{"only"}));
    NSMenu::standInSetTrackingHook([](NSMenu& menu, NSWindow&) { return menu.itemAtIndex(0); });
    // Moves the parameter off 0, so the click has a different value to replace, and the record is
    // cleared so that it holds only the click.
    real->SetValue(0.5);
    real->entries.clear();
    // Falls on the third list, placed at (10, 70). The other two stand higher up and are not
    // touched.
    scene.Click(40, 80);
    EXPECT_EQ(real->entries, (std::vector<std::string>{"start", "value 0", "end"})) << "one item stands for position 0";
}
