// The knob's mouse and keyboard controls: what each gesture does to the parameter, the capture
// that brackets it and the fine-edit dialog the controls own.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "gui/widgets/ImageParamKnob.h"

#include <functional>
#include <memory>

using namespace WidgetsTest;
using Velto::DataModel::GUIWidgets::CGUIImageParamKnob;
using Velto::GUI::kKeyCharacter;

namespace
{

// The same numbers choose the reset key in SetResetModifierKey and stand in the modifier lists of
// the mouse, wheel and key events, so a case can hold exactly the key that resets, or another one.
constexpr int kOption = 0;
constexpr int kShift = 1;
constexpr int kControl = 2;

// The setups below name just the fields in which they differ. Designated initializers must follow
// the declaration order, so moving a field can stop them from compiling.
struct CKnobSetup
{
    double start = 0.25;
    int positions = -1; // continuous
    bool horizontal = false;
    int resetModifier = kOption;
    // The drag distance that covers the whole range: 30 of 60 pixels change the value by 0.5. On a
    // continuous knob it also gives the key and wheel step, 1 / 60, so with 0 neither drag, key
    // nor wheel moves the value.
    int pixelRange = 60;
    bool reversed = false;
};

// A knob on a real parameter 0..1 with default 0.5.
struct CKnobFixture
{
    explicit CKnobFixture(const CKnobSetup& setup = {})
    {
        param = MakeParam(Velto::DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.5);
        knob = std::make_unique<CGUIImageParamKnob>(*param);
        knob->GetControl().SetPositionsCount(setup.positions);
        knob->SetHorizontalDrag(setup.horizontal);
        knob->GetMouseControl().SetResetModifierKey(setup.resetModifier);
        knob->SetPixelRange(setup.pixelRange);
        knob->GetControl().SetReverse(setup.reversed);
        // Written to the parameter and not as a control position, so a reversed knob also starts
        // at the value 0.25. The start differs from the default 0.5, which makes a reset visible.
        param->SetValue(setup.start);
        log.Listen(param->GetCaptureStartedEvent(), "start");
        log.Listen(param->GetCaptureEndedEvent(), "end");
    }
    Velto::GUI::IMouseTarget& Mouse() { return knob->GetMouseTarget(); }
    Velto::GUI::IKeyboardTarget& Keys() { return knob->GetKeyboardTarget(); }
    void Drag(CMouse from, CMouse to)
    {
        Mouse().OnLeftButtonDown(from);
        Mouse().OnMouseDrag(to);
        Mouse().OnLeftButtonUp(to);
    }
    // Down and up together make a whole gesture: the capture that an arrow opens stays open until
    // the key-up.
    void Press(const CKey& key)
    {
        Keys().OnKeyDown(key);
        Keys().OnKeyUp(key);
    }

    std::unique_ptr<Velto::DataModel::Objects::CCaptureParam> param;
    std::unique_ptr<CGUIImageParamKnob> knob;
    CEventLog log;
};

struct CGestureCase
{
    const char* name;
    CKnobSetup setup;
    std::function<void(CKnobFixture&)> gesture;
    double expected;
};

// These setups are copied into kGestures when it is initialised, so they have to stay above it in
// the file.
const CKnobSetup kContinuous{};
const CKnobSetup kHorizontal{.horizontal = true};
const CKnobSetup kCtrlResets{.resetModifier = kControl};
// 0.2 is one of the 11 positions, which are 0.1 apart; the usual start of 0.25 lies between two of
// them.
const CKnobSetup kElevenPositions{.start = 0.2, .positions = 11};
const CKnobSetup kReversed{.reversed = true};
const CKnobSetup kNoRange{.pixelRange = 0};
constexpr double kStep = 1.0 / 60;

// Expected values start from the setup's start value. Up 30 pixels gives 0.25 + 30 / 60 = 0.75,
// down 30 stops at 0, and Shift makes it 30 / 600 = 0.05. A key or wheel step is 1 / 60 or one
// position, and a page is five steps: Page Up on 11 positions gives 0.2 + 0.5 = 0.7. On a reversed
// knob Up raises the position from 0.75, so the value falls, while + and - work on the value
// itself.
const CGestureCase kGestures[] = {
    {"drag up 30 pixels", kContinuous, [](CKnobFixture& f) { f.Drag(CMouse(10, 50), CMouse(10, 20)); }, 0.75},
    {"drag down 30 pixels", kContinuous, [](CKnobFixture& f) { f.Drag(CMouse(10, 20), CMouse(10, 50)); },
     0.0},
    {"fine drag up 30 pixels", kContinuous,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50, {kShift}), CMouse(10, 20, {kShift})); }, 0.30},
    {"vertical knob ignores a sideways drag", kContinuous,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 10), CMouse(40, 10)); }, 0.25},
    {"horizontal knob follows a drag to the right", kHorizontal,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 10), CMouse(40, 10)); }, 0.75},
    {"Shift during a drag continues without a jump", kContinuous,
     [](CKnobFixture& f)
     {
         // The first 30 pixels add 0.5 at the full rate and the last 10 add 10 / 600 at the fine
         // rate, which gives about 0.7667. Applying the fine rate to all 40 pixels from the press
         // would make the value jump back to about 0.3167.
         f.Mouse().OnLeftButtonDown(CMouse(0, 60));
         f.Mouse().OnMouseDrag(CMouse(0, 30));
         f.Mouse().OnMouseDrag(CMouse(0, 20, {kShift}));
         f.Mouse().OnLeftButtonUp(CMouse(0, 20, {kShift}));
     },
     0.75 + 0.1 * 10 / 60},
    {"Option click resets and does not drag", kContinuous,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50, {kOption}), CMouse(10, 20, {kOption})); }, 0.5},
    {"Control click drags when Option resets", kContinuous,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50, {kControl}), CMouse(10, 20, {kControl})); }, 0.75},
    {"Control click resets when Control is the reset key", kCtrlResets,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50, {kControl}), CMouse(10, 20, {kControl})); }, 0.5},
    {"Option click drags when Control is the reset key", kCtrlResets,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50, {kOption}), CMouse(10, 20, {kOption})); }, 0.75},
    {"right press resets", kContinuous,
     [](CKnobFixture& f)
     {
         f.Mouse().OnRightButtonDown(CMouse(1, 1));
         f.Mouse().OnRightButtonUp(CMouse(1, 1));
     },
     0.5},
    {"wheel 3 on 11 positions", kElevenPositions, [](CKnobFixture& f) { f.Mouse().OnMouseWheel(CWheel(3)); },
     0.5},
    {"wheel -1 on 11 positions", kElevenPositions,
     [](CKnobFixture& f) { f.Mouse().OnMouseWheel(CWheel(-1)); }, 0.1},
    {"wheel 1 continuous", kContinuous, [](CKnobFixture& f) { f.Mouse().OnMouseWheel(CWheel(1)); },
     0.25 + kStep},
    {"fine wheel 1 continuous", kContinuous,
     [](CKnobFixture& f) { f.Mouse().OnMouseWheel(CWheel(1, {kShift})); }, 0.25 + kStep / 10},
    {"Up arrow", kContinuous, [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyUp)); }, 0.25 + kStep},
    {"Right arrow", kContinuous, [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyRight)); }, 0.25 + kStep},
    {"Left arrow", kContinuous, [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyLeft)); }, 0.25 - kStep},
    {"Shift Up arrow", kContinuous, [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyUp, -1, {kShift})); },
     0.25 + kStep / 10},
    {"Page Down", kContinuous, [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyPageDown)); },
     0.25 - 5 * kStep},
    {"Page Up on 11 positions", kElevenPositions,
     [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyPageUp)); }, 0.7},
    {"Down arrow on 11 positions", kElevenPositions,
     [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyDown)); }, 0.1},
    {"+ raises the value of a reversed knob", kReversed, [](CKnobFixture& f) { f.Press(CKey::Char('+')); },
     0.25 + kStep},
    {"- lowers the value of a reversed knob", kReversed, [](CKnobFixture& f) { f.Press(CKey::Char('-')); },
     0.25 - kStep},
    {"Up arrow follows the screen on a reversed knob", kReversed,
     [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyUp)); }, 0.25 - kStep},
    {"d resets", kContinuous, [](CKnobFixture& f) { f.Press(CKey::Char('d')); }, 0.5},
    {"D resets", kContinuous, [](CKnobFixture& f) { f.Press(CKey::Char('D')); }, 0.5},
    {"a drag without pixel range does nothing", kNoRange,
     [](CKnobFixture& f) { f.Drag(CMouse(10, 50), CMouse(10, 20)); }, 0.25},
    {"a key without step count does nothing", kNoRange,
     [](CKnobFixture& f) { f.Press(CKey(Velto::GUI::kKeyUp)); }, 0.25},
    {"a wheel without pixel range does nothing", kNoRange,
     [](CKnobFixture& f) { f.Mouse().OnMouseWheel(CWheel(2)); }, 0.25},
};

} // namespace

TEST(ParamKnobControls, GesturesGiveTheirValues)
{
    for (const CGestureCase& c : kGestures)
    {
        // A new knob for each case, so neither the value nor the settings of one case reach the
        // next.
        CKnobFixture f(c.setup);
        c.gesture(f);
        EXPECT_NEAR(f.param->GetValue(), c.expected, 1e-9) << c.name;
        EXPECT_FALSE(f.knob->GetControl().IsCapturing()) << c.name << ": the gesture's capture is closed";
    }
}

TEST(ParamKnobControls, EachGestureIsOneCapture)
{
    CKnobFixture f;
    f.Mouse().OnLeftButtonDown(CMouse(0, 60));
    EXPECT_TRUE(f.knob->GetPushableState().IsPushed()) << "the knob shows its pushed image while held";
    // These are 19 moves of one pixel, from 59 to 41. The release at 40 adds no twentieth pixel,
    // because the value follows the moves; the sum further down therefore has 19 / 60.
    for (int y = 59; y > 40; --y)
        f.Mouse().OnMouseDrag(CMouse(0, y));
    f.Mouse().OnLeftButtonUp(CMouse(0, 40));
    EXPECT_FALSE(f.knob->GetPushableState().IsPushed());
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"})) << "a whole drag";

    f.log.events.clear();
    const CKey up(Velto::GUI::kKeyUp);
    // Repeated key-downs without a key-up, as a held key sends them. Each one moves the value a
    // step, but just the first opens the capture.
    for (int i = 0; i < 5; ++i)
        f.Keys().OnKeyDown(up);
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start"})) << "a held arrow keeps its capture open";
    f.Keys().OnKeyUp(up);
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"}));
    EXPECT_NEAR(f.param->GetValue(), 0.25 + 19.0 / 60 + 5.0 / 60, 1e-9);

    f.log.events.clear();
    // A wheel step has no release event to end it, so capture and fine mode must both be closed
    // again within the call. Fine mode left on would also shrink the plain step that follows.
    f.Mouse().OnMouseWheel(CWheel(1, {kShift}));
    EXPECT_FALSE(f.knob->GetControl().IsFineMode()) << "fine mode ends with each wheel step";
    f.Mouse().OnMouseWheel(CWheel(1));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end", "start", "end"}))
        << "one per wheel step";

    f.log.events.clear();
    f.Mouse().OnRightButtonDown(CMouse(0, 0));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start"})) << "a right press holds the reset's capture";
    f.Mouse().OnRightButtonUp(CMouse(0, 0));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"}));
}

TEST(ParamKnobControls, AKeyGestureEndsWhenTheFocusGoes)
{
    CKnobFixture f;
    const CKey up(Velto::GUI::kKeyUp);
    f.knob->GetLightKeyboardTarget().OnKeyDown(up);
    f.knob->GetLightKeyboardTarget().OnKeyDown(up);
    EXPECT_TRUE(f.param->IsCapturing()) << "a held arrow keeps its gesture open";
    // The key-up will go to the widget that took the focus (a click on another control, or
    // another window made key).
    f.knob->GetLightKeyboardTarget().OnFocusLost(Velto::GUI::CEvent());
    EXPECT_FALSE(f.param->IsCapturing());
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"}));
    // Losing the focus closes the capture but keeps the two steps already made.
    EXPECT_NEAR(f.param->GetValue(), 0.25 + 2 * kStep, 1e-9);

    f.log.events.clear();
    // The same loss of focus in the middle of a drag. The button is still held, so its release has
    // to close the capture, not the focus change.
    f.Mouse().OnLeftButtonDown(CMouse(0, 60));
    f.knob->GetLightKeyboardTarget().OnFocusLost(Velto::GUI::CEvent());
    f.Mouse().OnMouseDrag(CMouse(0, 30));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start"})) << "a drag is not a key gesture";
    f.Mouse().OnLeftButtonUp(CMouse(0, 30));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"}));
}

TEST(ParamKnobControls, ShiftPressedAndReleasedDuringADragKeepsItsGesture)
{
    // Shift reaches the focused knob as a key of its own: its release must not end the drag's
    // capture, or the rest of the drag is written outside any gesture.
    CKnobFixture f;
    const CKey shift(Velto::GUI::kKeyShift, -1, {kShift});
    const CKey shiftUp(Velto::GUI::kKeyShift);
    f.Mouse().OnLeftButtonDown(CMouse(0, 60));
    f.Mouse().OnMouseDrag(CMouse(0, 50));
    f.Keys().OnKeyDown(shift);
    f.Mouse().OnMouseDrag(CMouse(0, 40, {kShift}));
    f.Keys().OnKeyUp(shiftUp);
    EXPECT_TRUE(f.param->IsCapturing()) << "the drag goes on";
    f.Mouse().OnMouseDrag(CMouse(0, 30));
    f.Mouse().OnLeftButtonUp(CMouse(0, 30));
    EXPECT_EQ(f.log.events, (std::vector<std::string>{"start", "end"}));
    // Three moves of 10 pixels: full rate, fine while Shift is held, then full again. The sum is
    // 0.25 + 0.1667 + 0.0167 + 0.1667 = 0.6.
    EXPECT_NEAR(f.param->GetValue(), 0.25 + 10.0 / 60 + 10.0 / 600 + 10.0 / 60, 1e-9);
}

TEST(ParamKnobControls, AcceptsItsKeysOnly)
{
    CKnobFixture f;
    struct
    {
        // The accepted keys are those that move or reset the value or open the dialog, and Shift,
        // which arrives as a key of its own. Letters count in either case, as e and E show.
        CKey key;
        bool accepted;
    } const cases[] = {
        {CKey(Velto::GUI::kKeyUp), true},
        {CKey(Velto::GUI::kKeyDown), true},
        {CKey(Velto::GUI::kKeyLeft), true},
        {CKey(Velto::GUI::kKeyRight), true},
        {CKey(Velto::GUI::kKeyPageUp), true},
        {CKey(Velto::GUI::kKeyPageDown), true},
        {CKey(Velto::GUI::kKeyShift), true},
        {CKey::Char('+'), true},
        {CKey::Char('-'), true},
        {CKey::Char('e'), true},
        {CKey::Char('E'), true},
        {CKey::Char('d'), true},
        {CKey::Char('x'), false},
        {CKey(Velto::GUI::kKeyReturn), false},
        {CKey(Velto::GUI::kKeyTab), false},
        {CKey(Velto::GUI::kKeyEscape), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.Keys().AcceptsKeyEvent(c.key), c.accepted)
            << c.key.GetKeyCode() << " " << c.key.GetCharacter();
}

namespace
{

// The maker is a plain function with no pointer to the test, so it reports through static members.
// open rises and falls with the dialogs' lifetimes, while made counts creations and does not drop
// on deletion. Static values outlast a test, so both counters are set to 0 before use.
struct CDialogCounter
{
    static inline int open = 0;
    static inline int made = 0;
    static inline Velto::Core::C2DPoint lastPoint;
};

class CCountedDialog final : public Velto::DataModel::GUIWidgets::IParamFineEditDialog
{
public:
    CCountedDialog() { ++CDialogCounter::open; }
    ~CCountedDialog() override { --CDialogCounter::open; }
};

std::unique_ptr<Velto::DataModel::GUIWidgets::IParamFineEditDialog>
MakeCountedDialog(Velto::DataModel::Controls::IParamControl&, Velto::GUI::CLightWidget&,
                  const Velto::Core::C2DPoint& point)
{
    ++CDialogCounter::made;
    CDialogCounter::lastPoint = point;
    return std::make_unique<CCountedDialog>();
}

} // namespace

TEST(ParamKnobControls, EachControlKeepsOneFineEditDialog)
{
    using namespace Velto::DataModel::GUIWidgets;
    SetParamFineEditDialogMaker(&MakeCountedDialog);
    CDialogCounter::open = CDialogCounter::made = 0;
    {
        CKnobFixture f;
        // A position other than (0, 0) tells the two coordinate systems apart: with the knob's
        // position added, (5, 6) would arrive as (35, 46).
        f.knob->SetPosition(Velto::Core::C2DPoint(30, 40));
        f.Mouse().OnLeftDoubleClick(CMouse(5, 6));
        EXPECT_EQ(CDialogCounter::lastPoint, Velto::Core::C2DPoint(5, 6))
            << "no host: the widget's own point";
        f.Mouse().OnLeftDoubleClick(CMouse(7, 8));
        // made reaches 2 while open stays at 1, so the first dialog was really deleted and not
        // just forgotten.
        EXPECT_EQ(CDialogCounter::made, 2);
        EXPECT_EQ(CDialogCounter::open, 1) << "the second dialog replaced the first";
        // The key goes to the keyboard control, which owns a dialog apart from the mouse
        // control's. A single shared dialog would be replaced here and leave open at 1.
        f.Press(CKey::Char('e'));
        EXPECT_EQ(CDialogCounter::open, 2) << "the keyboard control keeps its own";
        EXPECT_TRUE(f.knob->GetKeyboardControl().HasDialog());
    }
    // Checked after the block, when the fixture and its knob have been destroyed.
    EXPECT_EQ(CDialogCounter::open, 0) << "destroying the knob deletes both";
    // The maker applies to knobs in general, not to one of them. Clearing it keeps it away from
    // later tests and sets up the last check, a double click with no maker.
    SetParamFineEditDialogMaker(nullptr);
    CKnobFixture f;
    f.Mouse().OnLeftDoubleClick(CMouse(1, 1));
    EXPECT_FALSE(f.knob->GetMouseControl().HasDialog()) << "without a maker nothing opens";
}
