// The skin's buttons, switches and menu buttons: what each mouse gesture and key writes to the
// parameter or runs of the action, and the gestures they open and close.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "datamodel/Action.h"
#include "gui/InputTargets.h"
#include "gui/widgets/ImageActionButton.h"
#include "gui/widgets/ImageParamButton.h"
#include "gui/widgets/ImageParamDropDownList.h"
#include "gui/widgets/ImageParamToggleSwitch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ButtonsTest
{

using namespace WidgetsTest;
using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DSize;

// The host's side of a light widget: its state bookkeeping around the widget's own handlers.
struct CPointer
{
    explicit CPointer(Velto::GUI::CLightWidget& w) : widget(w) {}
    Velto::GUI::IMouseTarget& Mouse() { return widget.GetLightMouseTarget(); }
    Velto::GUI::IKeyboardTarget& Keys() { return widget.GetLightKeyboardTarget(); }
    void Enter() { Mouse().OnMouseEnter(Velto::GUI::CEvent()); }
    void Leave() { Mouse().OnMouseLeave(Velto::GUI::CEvent()); }
    // The point (5, 5) lies inside the 20 by 10 size the fixtures set. The modifiers matter for
    // the press alone: Up and Double send none, so a modified click ends in a plain release.
    void Down(CModifiers m = {}) { Mouse().OnLeftButtonDown(CMouse(5, 5, m)); }
    // The release reports (5, 5) even after Leave, so the enter and leave events alone tell a
    // widget that the pointer is outside; the coordinates never do.
    void Up() { Mouse().OnLeftButtonUp(CMouse(5, 5)); }
    void Double() { Mouse().OnLeftDoubleClick(CMouse(5, 5)); }
    void Click()
    {
        Down();
        Up();
    }
    // A second call with down true and no key-up in between stands for the repeat of a held key.
    void Key(const CKey& key, bool down) { down ? Keys().OnKeyDown(key) : Keys().OnKeyUp(key); }

    Velto::GUI::CLightWidget& widget;
};

// A sequence of host events over a widget the pointer starts outside of.
struct CGesture
{
    const char* name;
    std::function<void(CPointer&)> run;
};

const CGesture kClick{"click", [](CPointer& p)
                      {
                          p.Enter();
                          p.Click();
                      }};
const CGesture kDragOut{"press, drag out, release outside", [](CPointer& p)
                        {
                            p.Enter();
                            p.Down();
                            p.Leave();
                            p.Up();
                        }};
const CGesture kDragOutAndBack{"press, drag out and back, release", [](CPointer& p)
                               {
                                   p.Enter();
                                   p.Down();
                                   p.Leave();
                                   p.Enter();
                                   p.Up();
                               }};
// Double is the last event and no release follows it, so a widget has to finish its second press
// within the double-click handler to end up unpushed and with its capture closed.
const CGesture kDoubleClick{"double click", [](CPointer& p)
                            {
                                p.Enter();
                                p.Click();
                                p.Double();
                            }};

// Records each value the parameter takes.
struct CValueLog
{
    explicit CValueLog(CCaptureParam& p) : param(p) { param.GetValueChangedEvent().AddListener(command); }
    ~CValueLog() { param.GetValueChangedEvent().DetachListener(&command); }
    // The value is read back from the parameter at the time of the event, so the list holds what
    // was really stored, in order and with repeats.
    void Hit() { values.push_back(param.GetValue()); }

    CCaptureParam& param;
    std::vector<double> values;
    Velto::Core::TCommand<CValueLog> command{this, &CValueLog::Hit};
};

// Owns a parameter, a widget on it and two logs. The order of the members matters: they are
// destroyed in reverse, so the value log detaches first and the parameter goes last, after all
// that refers to it.
template <class Widget> struct CParamWidgetFixture
{
    // The argument is empty once it has been moved into the member, so the body uses the member.
    // The logs attach last and miss whatever building the widget may cause.
    explicit CParamWidgetFixture(std::unique_ptr<CCaptureParam> p) : param(std::move(p))
    {
        widget = std::make_unique<Widget>(*param);
        widget->SetSize(C2DSize(20, 10));
        log.Listen(param->GetCaptureStartedEvent(), "start");
        log.Listen(param->GetCaptureEndedEvent(), "end");
        values = std::make_unique<CValueLog>(*param);
    }

    std::unique_ptr<CCaptureParam> param;
    std::unique_ptr<Widget> widget;
    CEventLog log;
    std::unique_ptr<CValueLog> values;
};

struct CParamGestureCase
{
    CGesture gesture;
    double expected;
    int gestures; // captures opened and closed
    // Values in the order they were taken, without the starting one: a click on a switch from -1
    // to 3 gives 3, then -1.
    std::vector<double> written;
};

// Runs each gesture on a newly made parameter and widget, so no value, capture or pushed state
// carries over between cases. Starts and ends are compared with the same number, which shows that
// every capture opened was closed again.
template <class Widget>
void CheckParamGestures(const std::vector<CParamGestureCase>& cases,
                        const std::function<std::unique_ptr<CCaptureParam>()>& make)
{
    for (const CParamGestureCase& c : cases)
    {
        CParamWidgetFixture<Widget> f(make());
        CPointer pointer(*f.widget);
        c.gesture.run(pointer);
        EXPECT_DOUBLE_EQ(f.param->GetValue(), c.expected) << c.gesture.name;
        EXPECT_EQ(f.log.Count("start"), c.gestures) << c.gesture.name;
        EXPECT_EQ(f.log.Count("end"), c.gestures) << c.gesture.name;
        EXPECT_EQ(f.values->values, c.written) << c.gesture.name;
        EXPECT_FALSE(f.widget->GetControl().IsCapturing()) << c.gesture.name;
        EXPECT_FALSE(f.widget->GetPushableState().IsPushed()) << c.gesture.name;
    }
}

std::unique_ptr<CCaptureParam> MakeBoolean()
{
    return MakeParam(kBoolean, 0.0, 1.0, 0.0);
}

TEST(ImageParamButton, GesturesStepOnlyOnAReleaseOverTheButton)
{
    // The parameter starts at 0. Leaving while pressed closes the capture without a step, and
    // coming back opens a second one, hence two captures but one value for the drag out and back.
    // The double click steps twice, 0 to 1 and round to 0, as the button loops by default.
    const std::vector<CParamGestureCase> cases = {
        {kClick, 1.0, 1, {1.0}},
        {kDragOut, 0.0, 1, {}},
        {kDragOutAndBack, 1.0, 2, {1.0}},
        {kDoubleClick, 0.0, 2, {1.0, 0.0}},
    };
    CheckParamGestures<CGUIImageParamButton>(cases, &MakeBoolean);
    CheckParamGestures<CGUIInvisibleParamButton>(cases, &MakeBoolean);
}

TEST(ImageParamButton, StepsThroughThePositionsAndLoops)
{
    // A step starts from the nearest position. With five positions they are 0.25 apart, so 0.74
    // counts as 0.75: the clicks give 1, then 0 by looping, then 0.25. With three, 0.3 counts as
    // 0.5 and goes to 1. Without the loop, a click at the top stays there.
    struct
    {
        int positions;
        double start;
        bool loop;
        std::vector<double> after; // the position after each click
    } const cases[] = {
        {2, 0.0, true, {1.0, 0.0, 1.0}}, {2, 0.0, false, {1.0, 1.0}}, {5, 0.74, true, {1.0, 0.0, 0.25}},
        {3, 0.3, true, {1.0, 0.0}},      {-1, 0.3, true, {0.3, 0.3}}, // continuous: nothing to step to
    };
    for (const auto& c : cases)
    {
        auto param = MakeParam(kReal, 0.0, 1.0, 0.0);
        CGUIImageParamButton button(*param);
        // The parameter is a real one with no steps of its own, so the count given to the control
        // decides where a click goes.
        button.GetControl().SetPositionsCount(c.positions);
        button.SetLoop(c.loop);
        param->SetValue(c.start);
        CPointer pointer(button);
        pointer.Enter();
        for (double expected : c.after)
        {
            pointer.Click();
            EXPECT_NEAR(param->GetValue(), expected, 1e-6) << c.positions << " positions from " << c.start;
        }
    }
}

TEST(ImageParamButton, ResetsWithoutPushingAndStepsOnceForAHeldKey)
{
    auto param = MakeParam(kInteger, 0.0, 4.0, 2.0);
    CGUIInvisibleParamButton button(*param);
    // Moved away from the default of 2, so that a reset shows as a change.
    param->SetValue(4.0);
    CPointer pointer(button);
    pointer.Enter();
    pointer.Down(CModifiers{kModifierOption});
    EXPECT_DOUBLE_EQ(param->GetValue(), 2.0) << "Option-click resets";
    EXPECT_FALSE(button.GetPushableState().IsPushed());
    pointer.Up();
    EXPECT_DOUBLE_EQ(param->GetValue(), 2.0) << "the release after a reset steps nothing";

    // The reset moves to another modifier, which turns Option into an ordinary click: the value
    // goes from 2 to 3 at the release.
    button.GetUserControl().SetResetModifierKey(kModifierControl);
    pointer.Down(CModifiers{kModifierOption});
    pointer.Up();
    EXPECT_DOUBLE_EQ(param->GetValue(), 3.0) << "with the Control reset, Option-click steps";

    // Down steps forward like every other key, once, on release.
    pointer.Key(CKey(Velto::GUI::kKeyDown), true);
    // The second key-down without a key-up is a repeat. The value must stay at 3 until the
    // release, which makes the single step to 4.
    pointer.Key(CKey(Velto::GUI::kKeyDown), true);
    EXPECT_DOUBLE_EQ(param->GetValue(), 3.0);
    EXPECT_TRUE(button.GetPushableState().IsPushed());
    pointer.Key(CKey(Velto::GUI::kKeyDown), false);
    EXPECT_DOUBLE_EQ(param->GetValue(), 4.0);
    // This key resets on the way down, from 4 to 2, unlike the stepping keys, which wait for the
    // release.
    pointer.Key(CKey::Char('d'), true);
    EXPECT_DOUBLE_EQ(param->GetValue(), 2.0);

    // The key-up of a key held while the focus goes elsewhere never comes back here.
    pointer.Key(CKey(Velto::GUI::kKeyReturn), true);
    EXPECT_TRUE(button.GetControl().IsCapturing());
    pointer.Keys().OnFocusLost(Velto::GUI::CEvent());
    EXPECT_FALSE(button.GetControl().IsCapturing());
    EXPECT_FALSE(button.GetPushableState().IsPushed());
    EXPECT_DOUBLE_EQ(param->GetValue(), 2.0) << "losing the focus steps nothing";
}

TEST(ImageParamToggleSwitch, HoldsTheTopOfTheRangeWhilePressed)
{
    // A range of -1 to 3 keeps the expected ends apart from a plain 0 and 1, so a switch that
    // wrote those instead would fail.
    auto make = [] { return MakeParam(kReal, -1.0, 3.0, -1.0); };
    // A press writes 3 and a release writes -1. Leaving counts as a release, so the later
    // button-up outside adds nothing, and coming back with the button held presses again: two
    // captures and four values.
    const std::vector<CParamGestureCase> cases = {
        {kClick, -1.0, 1, {3.0, -1.0}},
        {kDragOut, -1.0, 1, {3.0, -1.0}},
        {kDragOutAndBack, -1.0, 2, {3.0, -1.0, 3.0, -1.0}},
        {kDoubleClick, -1.0, 2, {3.0, -1.0, 3.0, -1.0}},
    };
    CheckParamGestures<CGUIImageParamToggleSwitch>(cases, make);
    CheckParamGestures<CGUIInvisibleParamToggleSwitch>(cases, make);

    CParamWidgetFixture<CGUIImageParamToggleSwitch> f(make());
    CPointer pointer(*f.widget);
    pointer.Enter();
    pointer.Down();
    EXPECT_DOUBLE_EQ(f.param->GetValue(), 3.0);
    EXPECT_EQ(f.widget->GetPushableState().Get(), PushableWidget::kPushed);
    pointer.Up();
    // The pointer is still over the switch after the release, so it returns to hovered.
    EXPECT_EQ(f.widget->GetPushableState().Get(), PushableWidget::kHovered);

    // Key repeats do nothing more; a focus loss while held releases.
    pointer.Key(CKey(Velto::GUI::kKeyUp), true);
    pointer.Key(CKey(Velto::GUI::kKeyUp), true);
    EXPECT_DOUBLE_EQ(f.param->GetValue(), 3.0);
    // Unlike the buttons, which drop the press without a step, the switch must write its low end
    // here, or it would stay at 3 with no key-up to bring it down.
    pointer.Keys().OnFocusLost(Velto::GUI::CEvent());
    EXPECT_DOUBLE_EQ(f.param->GetValue(), -1.0);
    EXPECT_FALSE(f.widget->GetControl().IsCapturing());
    EXPECT_EQ(f.log.Count("start"), f.log.Count("end"));
}

struct CCounter final : Velto::Core::ICommand
{
    void Execute() override { ++runs; }
    int runs = 0;
};

// The action keeps a pointer to the counter, and the button is built on the action, so the members
// are declared in that order. Captures are heard from the button's control, as there is no
// parameter to report them.
template <class Widget> struct CActionFixture
{
    CActionFixture() : action(&counter)
    {
        button = std::make_unique<Widget>(action);
        button->SetSize(C2DSize(20, 10));
        log.Listen(button->GetControl().GetCaptureStartedEvent(), "start");
        log.Listen(button->GetControl().GetCaptureEndedEvent(), "end");
    }
    CCounter counter;
    Velto::DataModel::CAction action;
    std::unique_ptr<Widget> button;
    CEventLog log;
};

// One number serves for both runs and captures, since a capture surrounds a run and not the press.
// A drag out therefore opens none, and a drag out and back opens one where the parameter buttons
// open two. When the action runs on the press, dragging out comes too late to stop it.
template <class Widget> void CheckActionGestures()
{
    struct
    {
        CGesture gesture;
        bool onDown;
        int runs;
    } const cases[] = {
        {kClick, false, 1},       {kDragOut, false, 0}, {kDragOutAndBack, false, 1},
        {kDoubleClick, false, 2}, {kClick, true, 1},    {kDragOut, true, 1},
    };
    for (const auto& c : cases)
    {
        CActionFixture<Widget> f;
        f.button->GetUserControl().SetExecuteOnMouseDown(c.onDown);
        CPointer pointer(*f.button);
        c.gesture.run(pointer);
        const std::string name = std::string(c.gesture.name) + (c.onDown ? " (runs on press)" : "");
        EXPECT_EQ(f.counter.runs, c.runs) << name;
        EXPECT_EQ(f.log.Count("start"), c.runs) << name << ": one gesture per run";
        EXPECT_EQ(f.log.Count("end"), c.runs) << name;
        EXPECT_FALSE(f.button->GetPushableState().IsPushed()) << name;
    }
}

TEST(ImageActionButton, RunsOncePerCompletedPress)
{
    CheckActionGestures<CGUIImageActionButton>();
    CheckActionGestures<CGUIInvisibleActionButton>();
}

TEST(ImageActionButton, FollowsTheActionsEnabledStateAndTheReturnKey)
{
    CActionFixture<CGUIImageActionButton> f;
    CPointer pointer(*f.button);
    pointer.Enter();
    pointer.Down();
    // Disabled in the middle of a press: the button must drop its pushed state at once, so that
    // the release finds nothing to complete.
    f.action.SetEnabled(false);
    EXPECT_EQ(f.button->GetPushableState().Get(), PushableWidget::kDisabled);
    pointer.Up();
    EXPECT_EQ(f.counter.runs, 0) << "a disabled action does not run at the release";
    f.action.SetEnabled(true);

    // The key pushes the button on the way down and runs the action on the way up, as the mouse
    // does. The count of 1 also shows that enabling the action again did not revive the dropped
    // press.
    pointer.Key(CKey(Velto::GUI::kKeyReturn), true);
    EXPECT_EQ(f.button->GetPushableState().Get(), PushableWidget::kPushed);
    pointer.Key(CKey(Velto::GUI::kKeyReturn), false);
    EXPECT_EQ(f.counter.runs, 1);
}

TEST(ImageParamDropDownList, ListsEveryPositionAndStepsWithKeys)
{
    auto param = MakeParam(kInteger, 0.0, 3.0, 1.0);
    CGUIImageParamDropDownList list(*param);
    CDropDownListButtonAction& action = list.GetAction();
    // Set after the list was built, so the checked item has to follow the parameter and not keep
    // the default of 1.
    param->SetValue(2.0);
    EXPECT_EQ(action.GetItemTexts().size(), 4u);
    EXPECT_EQ(action.GetCheckedItem(), 2);
    EXPECT_TRUE(list.IsEnabled());

    CPointer pointer(list);
    // Each row starts from the value the row before left, beginning at 2, so their order matters.
    // Down and Right go forward, Up and Left go back, and both ends hold without wrapping: 3 stays
    // 3 and 0 stays 0. The 'd' key returns to the default, 1.
    struct
    {
        CKey key;
        double expected;
    } const keys[] = {
        {CKey(Velto::GUI::kKeyDown), 3.0},
        {CKey(Velto::GUI::kKeyRight), 3.0},
        {CKey(Velto::GUI::kKeyUp), 2.0},
        {CKey::Char('-'), 1.0},
        {CKey::Char('+'), 2.0},
        {CKey::Char('d'), 1.0},
        {CKey(Velto::GUI::kKeyLeft), 0.0},
        {CKey(Velto::GUI::kKeyLeft), 0.0},
    };
    for (const auto& k : keys)
    {
        pointer.Key(k.key, true);
        pointer.Key(k.key, false);
        EXPECT_DOUBLE_EQ(param->GetValue(), k.expected) << k.key.GetKeyCode() << " " << k.key.GetCharacter();
        EXPECT_FALSE(list.GetParamControl().IsCapturing());
    }

    param->SetValue(3.0);
    pointer.Mouse().OnRightClick(CMouse(1, 1));
    EXPECT_DOUBLE_EQ(param->GetValue(), 1.0) << "a right click resets";

    // Without a native host there is no menu: the click runs the action, which changes nothing.
    pointer.Enter();
    pointer.Click();
    EXPECT_DOUBLE_EQ(param->GetValue(), 1.0);
    EXPECT_FALSE(action.IsRunning());
}

TEST(ImageParamDropDownList, AKeyGestureEndsWhenTheFocusGoes)
{
    auto param = MakeParam(kInteger, 0.0, 3.0, 1.0);
    CGUIImageParamDropDownList list(*param);
    CPointer pointer(list);
    // The step comes with the key-down here, from the default 1 to 2, where the buttons step on
    // the key-up.
    pointer.Key(CKey(Velto::GUI::kKeyDown), true);
    EXPECT_DOUBLE_EQ(param->GetValue(), 2.0);
    EXPECT_TRUE(param->IsCapturing()) << "a held arrow keeps its gesture open";
    // Its key-up will go to the widget that took the focus.
    pointer.Keys().OnFocusLost(Velto::GUI::CEvent());
    EXPECT_FALSE(param->IsCapturing());
}

TEST(ImageParamDropDownList, ASinglePositionIsOneFixedItem)
{
    auto param = MakeParam(kReal, 0.0, 1.0, 0.0);
    CGUIInvisibleParamDropDownList list(*param);
    CDropDownListButtonAction& action = list.GetAction();
    // Items are spread evenly over the range: three positions give 0/2, 1/2 and 2/2. A single
    // position has no such spacing and gives the low end alone, and a continuous control gives no
    // items.
    struct
    {
        int positions;
        std::vector<double> items;
    } const cases[] = {{1, {0.0}}, {3, {0.0, 0.5, 1.0}}, {-1, {}}};
    for (const auto& c : cases)
    {
        // The same list is used for every case, so its items must be rebuilt whenever the count
        // changes.
        list.GetParamControl().SetPositionsCount(c.positions);
        EXPECT_EQ(action.GetItemPositions(), c.items) << c.positions;
        EXPECT_EQ(action.GetItemTexts().size(), c.items.size()) << c.positions;
        // The checked index is 0 even when the list is empty, so it does not prove that an item
        // exists.
        EXPECT_EQ(action.GetCheckedItem(), 0) << c.positions;
    }
}

} // namespace ButtonsTest
