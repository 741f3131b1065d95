/*
 * Exercises the path a control value takes between editors, the control view they share and the
 * process instance behind it, along with the slider, radio group, dial and scroll controls built
 * on that path. Tests build a small view tree, open it so that editors bind to control views by
 * id, connect a fake instance where one is needed, and then set values or play scripted mouse
 * samples. A value set through an editor goes to the control view and on to the instance, whose
 * answer comes back as an update to the bound editors. Opening must come before any check of a
 * binding, and scripted mouse samples must be queued before the click that consumes them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "ViewTestSupport.h"
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacMouse.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/DialControlEditor.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/ProcessControls.h"
#include "protools/library/views/SliderControlEditor.h"
#include "protools/library/views/StaticTextView.h"
#include "protools/library/views/ViewServices.h"
#include "support/TestValues.h"

using ViewTest::OffscreenPort;

namespace
{

using TessellarTest::kLowest;
using TessellarTest::kHighest;

// Runs the action and turns a thrown CDAEError into its code, so a refusal can be compared like
// any other value. A result of 0 means nothing was thrown; exceptions of other types pass through
// to the test framework.
std::int32_t EditorErrorOf(const std::function<void()>& action)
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

// An instance with a few controls; a requested value comes back as a control change, as the
// host answers one.
class FakeInstance : public IProcessControls
{
public:
    // One row of the fake's control table. The id is used only to find the matching view when a
    // value is echoed; the instance calls themselves address controls by index.
    struct Control
    {
        OSType id;
        SInt32 steps;
        SInt32 value;
        SInt32 defaultValue;
    };
    // Position 0 here is control index 1. Tests fill this before connecting, because the step
    // count and values are answered from it.
    std::vector<Control> controls;
    // Root of the tree searched for the view to notify. While it is null a requested value is
    // stored but no editor hears of it, which suits tests that only look at the stored value.
    CPlugInView* top = nullptr;
    // Touches and releases in the order they arrive, so that a test can check both their pairing
    // and their sequence.
    std::vector<std::string> log;
    // Counts requests even when the index is out of range or the value is unchanged, so it shows
    // what reached the instance rather than what changed.
    int requests = 0;

    // Translates the 1-based control index to a table entry: index 1 gives controls[0], while 0 or
    // anything past the end gives null. The pointer goes stale if the table is reassigned, so
    // callers use it at once.
    Control* At(std::int32_t index)
    {
        return index >= 1 && index <= static_cast<std::int32_t>(controls.size()) ? &controls[index - 1]
                                                                                 : nullptr;
    }
    std::int32_t GetControlNumSteps(std::int32_t index, std::int32_t& count) override
    {
        count = At(index) != nullptr ? At(index)->steps : 0;
        return 0;
    }
    std::int32_t GetControlValue(std::int32_t index, std::int32_t& value) override
    {
        value = At(index) != nullptr ? At(index)->value : 0;
        return 0;
    }
    std::int32_t GetControlDefaultValue(std::int32_t index, std::int32_t& value) override
    {
        value = At(index) != nullptr ? At(index)->defaultValue : 0;
        return 0;
    }
    // Stores the value first and only then updates the editors, since an editor that reads the
    // value during its update must see the new one. The view is looked up by id on each request,
    // so it may be created or replaced after the instance is set up.
    std::int32_t RequestControlValue(std::int32_t index, std::int32_t value) override
    {
        ++requests;
        if (Control* c = At(index))
        {
            c->value = value;
            if (top != nullptr)
            {
                // The cast filters out both a missing view and a view of another class that
                // carries the same id.
                if (auto* view = dynamic_cast<CControlView*>(top->FindSubView(c->id)))
                {
                    view->UpdateEditors();
                }
            }
        }
        return 0;
    }
    std::int32_t GetControlValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                       std::int32_t) override
    {
        // Writes a Pascal string: a length byte, then the characters, with no terminator. The
        // longest text is 28 characters (5 for the prefix, 11 for each number, 1 for the colon),
        // so it fits the length byte and the limit argument is ignored. The index and value in the
        // text let a test see which control was asked and with what.
        const std::string s = "host " + std::to_string(index) + ":" + std::to_string(value);
        text[0] = static_cast<unsigned char>(s.size());
        std::memcpy(text + 1, s.data(), s.size());
        return 0;
    }
    std::int32_t ControlTextToValue(std::int32_t, std::int32_t& value, const char* text) override
    {
        // Text that does not start with a number gives 0 and still reports success.
        value = std::atoi(text);
        return 0;
    }
    std::int32_t IsControlCharacterValid(std::int32_t, char character, bool& valid) override
    {
        // Digits alone pass, so a minus sign is refused here although ControlTextToValue would
        // accept one.
        valid = character >= '0' && character <= '9';
        return 0;
    }
    void TouchControl(std::int32_t index) override { log.push_back("touch " + std::to_string(index)); }
    void ReleaseControl(std::int32_t index) override { log.push_back("release " + std::to_string(index)); }
    void ServiceHostEvents() override {}
};

// An editor that records what it was told.
class EditorProbe : public CControlEditor
{
public:
    // The id is set at construction because binding happens when the tree opens; the probe only
    // has to be in the tree by then.
    explicit EditorProbe(OSType controlID) { SetControlID(controlID); }
    // Replaces the inherited reaction completely, so a probe counts notifications without doing
    // anything else on a change.
    void ValueChanged() override { ++changes; }
    int changes = 0;
};

// The step-to-value and value-to-step directions are checked with separate inputs, since many
// values share one step and the mapping cannot simply be reversed.
struct StepCase
{
    SInt32 steps;
    SInt32 step;
    SInt32 value;     // StepToValue(step)
    SInt32 probe;     // a value ...
    SInt32 probeStep; // ... and ValueToStep of it
};

class StepTableTest : public ::testing::TestWithParam<StepCase>
{
};

// The step count comes from the instance through Connect, not from the view itself, so this also
// covers the connected path of GetNumSteps.
TEST_P(StepTableTest, StepsMapOntoTheWholeRange)
{
    const StepCase& c = GetParam();
    FakeInstance instance;
    instance.controls = {{FourCC("gain"), c.steps, 0, 0}};
    CProcessControlView view;
    view.Connect(&instance, 1, false);
    EXPECT_EQ(view.StepToValue(c.step), c.value);
    EXPECT_EQ(view.ValueToStep(c.probe), c.probeStep);
}

// The first and last step land on the ends of the range, so with three steps step 1 is 0. With
// four steps 0 lies midway between steps 1 and 2 and goes to 2. A step past the end, 5 of 4, is
// held at the last one, and a single step gives the lowest value and takes any probe back to step
// 0.
INSTANTIATE_TEST_SUITE_P(Steps, StepTableTest,
                         ::testing::Values(StepCase{3, 0, kLowest, 0, 1}, StepCase{3, 1, 0, kLowest, 0},
                                           StepCase{3, 2, kHighest, kHighest, 2},
                                           StepCase{4, 0, kLowest, 0, 2},
                                           StepCase{4, 3, kHighest, kLowest, 0},
                                           StepCase{4, 5, kHighest, kHighest, 3},
                                           StepCase{1, 0, kLowest, kHighest, 0}));

class BindingTest : public ::testing::Test
{
protected:
    // Builds a tree that holds a 'gain' control view but is not yet open, so each test can add its
    // editors first. Nothing in the fixture deletes the added views; they are left to the tree.
    BindingTest()
    {
        m_top.SetRect({0, 0, 100, 100});
        m_gain = new CProcessControlView;
        m_gain->SetID(FourCC("gain"));
        m_top.AddSubView(m_gain, false);
    }

    // The editor covers 10 to 20 in both directions, which is why the click tests aim at (15, 15).
    // Call this before m_top.Open(), which does the binding.
    EditorProbe* AddEditor(OSType id)
    {
        auto* editor = new EditorProbe(id);
        editor->SetRect({10, 10, 20, 20});
        m_top.AddSubView(editor, false);
        return editor;
    }

    CCustomView m_top;
    CProcessControlView* m_gain;
};

// Editors with the same id form a chain on their control view in the order they were added. The id
// 'NONE' binds to nothing: such an editor reports a single step and keeps the value set on it by
// itself. Detaching the tree must clear both ends of the link, the editor's view and the view's
// chain.
TEST_F(BindingTest, EditorsBindByIdAndShareTheirControlView)
{
    EditorProbe* a = AddEditor(FourCC("gain"));
    EditorProbe* b = AddEditor(FourCC("gain"));
    EditorProbe* none = AddEditor(FourCC("NONE"));
    m_top.Open();
    EXPECT_EQ(a->GetControlView(), m_gain);
    EXPECT_EQ(b->GetControlView(), m_gain);
    EXPECT_EQ(m_gain->GetFirstEditor(), a);
    EXPECT_EQ(a->GetNextEditor(), b);
    EXPECT_EQ(none->GetControlView(), nullptr);
    EXPECT_EQ(none->GetNumSteps(), 1);
    none->SetValue(1234);
    EXPECT_EQ(none->GetValue(), 1234);

    // A bound editor refuses another view and keeps its binding.
    CControlView other;
    EXPECT_EQ(EditorErrorOf([&] { a->SetControlView(&other); }), kDAEErrAssertion);
    EXPECT_EQ(a->GetControlView(), m_gain);

    m_top.Detach();
    EXPECT_EQ(a->GetControlView(), nullptr);
    EXPECT_EQ(m_gain->GetFirstEditor(), nullptr);
}

// When no view has the requested id, opening the first editor makes a CProcessControlView, and the
// second editor must find that one instead of making its own. Its rectangle is empty, so it takes
// no room in the window.
TEST_F(BindingTest, AMissingControlViewIsMadeOnceAndShared)
{
    EditorProbe* a = AddEditor(FourCC("freq"));
    EditorProbe* b = AddEditor(FourCC("freq"));
    m_top.Open();
    ASSERT_NE(a->GetControlView(), nullptr);
    EXPECT_EQ(a->GetControlView(), b->GetControlView());
    EXPECT_NE(dynamic_cast<CProcessControlView*>(a->GetControlView()), nullptr);
    const Rect r = a->GetControlView()->GetRect();
    EXPECT_TRUE(EmptyRect(&r));
}

TEST_F(BindingTest, AValueSetThroughOneEditorUpdatesEveryEditor)
{
    EditorProbe* a = AddEditor(FourCC("gain"));
    EditorProbe* b = AddEditor(FourCC("gain"));
    m_top.Open();
    FakeInstance instance;
    instance.controls = {{FourCC("gain"), 11, 0, 0}};
    // Needed for the echo: without the tree the fake would store 5000 but could not notify the two
    // editors.
    instance.top = &m_top;
    const OSType ids[] = {FourCC("gain")};
    ConnectProcessControlViews(m_top, &instance, ids, 1);
    // Opening and connecting may already have notified the editors, so the counts start again from
    // zero here.
    a->changes = b->changes = 0;
    a->SetValue(5000);
    EXPECT_EQ(instance.controls[0].value, 5000);
    // One notification each, so the update comes from the instance's answer alone. If SetValue
    // also told the editors directly, these counts would be 2.
    EXPECT_EQ(a->changes, 1);
    EXPECT_EQ(b->changes, 1);
    // The same value again still reaches the instance.
    a->SetValue(5000);
    EXPECT_EQ(instance.requests, 2);
}

// A connected view asks the instance for its text, with index 1 because 'gain' is first in the id
// list. Connecting to null disconnects the view but keeps its value, and it then formats the whole
// part itself: 327680 / 65536 = 5.
TEST_F(BindingTest, ConnectedViewsShowTheHostTextAndTheirOwnOnceDisconnected)
{
    FakeInstance instance;
    instance.controls = {{FourCC("gain"), 11, 327680, 0}};
    const OSType ids[] = {FourCC("gain")};
    ConnectProcessControlViews(m_top, &instance, ids, 1);
    // Room for the length byte and the 255 characters allowed in the calls below.
    unsigned char text[256];
    m_gain->GetValueString(m_gain->GetValue(), text, 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "host 1:327680");
    ConnectProcessControlViews(m_top, nullptr, ids, 1);
    m_gain->GetValueString(m_gain->GetValue(), text, 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "5");
}

// A control's index is its place in the id list, counted from 1, whether or not earlier ids had a
// usable view. Here 'freq' names a text view and 'NONE' names no view, yet 'gain' still gets index
// 3 and the step count of the third table entry.
TEST_F(BindingTest, ConnectingSkipsViewsOfOtherClassesUnderAControlId)
{
    auto* label = new CStaticTextView;
    label->SetID(FourCC("freq"));
    m_top.AddSubView(label, false);
    FakeInstance instance;
    instance.controls = {{FourCC("freq"), 2, 0, 0}, {FourCC("NONE"), 2, 0, 0}, {FourCC("gain"), 3, 0, 0}};
    const OSType ids[] = {FourCC("freq"), FourCC("NONE"), FourCC("gain")};
    ConnectProcessControlViews(m_top, &instance, ids, 3);
    EXPECT_EQ(m_gain->GetIndex(), 3);
    EXPECT_EQ(m_gain->GetNumSteps(), 3);
}

TEST_F(BindingTest, OptionClickResetsToTheDefaultAndEveryClickTouchesOnce)
{
    OffscreenPort port(100, 100);
    EditorProbe* a = AddEditor(FourCC("gain"));
    a->SetEnabled(true);
    m_top.Open();
    FakeInstance instance;
    instance.controls = {{FourCC("gain"), 11, 1000, 77}};
    const OSType ids[] = {FourCC("gain")};
    ConnectProcessControlViews(m_top, &instance, ids, 1);
    m_top.SetPort(port);
    EventRecord click{};
    click.what = 1;
    click.where = {15, 15};
    // The option key, which turns the click into a reset: the value goes from 1000 to the default
    // of 77.
    click.modifiers = 0x0800;
    // Each sample is a mouse position and whether the button is down. The sample with the button
    // up ends the tracking loop, so a script needs one at its end.
    CarbonStandIn::ScriptMouseForTesting({{{15, 15}, true}, {{15, 15}, false}});
    m_top.MouseDown(click);
    EXPECT_EQ(instance.controls[0].value, 77);
    click.modifiers = 0;
    CarbonStandIn::ScriptMouseForTesting({{{15, 15}, true}, {{15, 15}, true}, {{15, 15}, false}});
    m_top.MouseDown(click);
    // A plain click that is held for an extra sample still gives one touch and one release, so the
    // pair belongs to the click and not to each pass of the tracking loop.
    EXPECT_EQ(instance.log, (std::vector<std::string>{"touch 1", "release 1", "touch 1", "release 1"}));
}

// Global so that the instance can destroy the tree from inside a call the tree itself started, and
// so that the test can see that it did.
CCustomView* g_closingTree = nullptr;

// The host closes the plug-in window while serving its events during a click.
class ClosingInstance : public FakeInstance
{
public:
    // Clearing the pointer makes a second call harmless, because deleting null does nothing.
    void ServiceHostEvents() override
    {
        delete g_closingTree;
        g_closingTree = nullptr;
    }
};

// The tree is deleted while its own MouseDown is still on the call stack, so after serving the
// host the click code must check that its views still exist before touching them. The instance
// outlives the tree here and must still get the release that matches its touch.
TEST(EditorLivenessTest, AClickEndsWhenServingTheHostDestroysTheTree)
{
    OffscreenPort port(100, 100);
    g_closingTree = new CCustomView;
    g_closingTree->SetRect({0, 0, 100, 100});
    auto* gain = new CProcessControlView;
    gain->SetID(FourCC("gain"));
    g_closingTree->AddSubView(gain, false);
    auto* editor = new EditorProbe(FourCC("gain"));
    editor->SetRect({10, 10, 20, 20});
    editor->SetEnabled(true);
    g_closingTree->AddSubView(editor, false);
    g_closingTree->Open();
    ClosingInstance instance;
    instance.controls = {{FourCC("gain"), 11, 0, 0}};
    const OSType ids[] = {FourCC("gain")};
    ConnectProcessControlViews(*g_closingTree, &instance, ids, 1);
    g_closingTree->SetPort(port);
    EventRecord click{};
    click.what = 1;
    click.where = {15, 15};
    click.modifiers = 0x0800; // option: the control view is served while the button is held
    CarbonStandIn::ScriptMouseForTesting(
        {{{15, 15}, true}, {{15, 15}, true}, {{15, 15}, true}, {{15, 15}, false}});
    g_closingTree->MouseDown(click);
    // The click may end before all samples are used, and leftovers would feed the next test that
    // tracks the mouse.
    CarbonStandIn::ScriptMouseForTesting({});
    EXPECT_EQ(g_closingTree, nullptr);
    EXPECT_EQ(instance.log, (std::vector<std::string>{"touch 1", "release 1"}));
}

// A global lets the callback record commands without capturing anything.
std::vector<std::int32_t> g_utilityCommands;

// Each Idle call sends command 16 to the host with both other arguments zero, connected or not,
// which gives two entries for the two calls. The callback is removed before the result is checked
// so that later tests do not reach it.
TEST(ProcessControlIdleTest, IdleServesTheInstanceAndTellsTheHostUtility)
{
    SetViewHostUtilityCallback(
        [](std::int32_t command, std::intptr_t zero, std::intptr_t argument)
        {
            g_utilityCommands.push_back(command);
            EXPECT_EQ(zero, 0);
            EXPECT_EQ(argument, 0);
        });
    CProcessControlView view;
    view.Idle(0); // not connected: the host is still told
    FakeInstance instance;
    instance.controls = {{FourCC("gain"), 2, 0, 0}};
    view.Connect(&instance, 1, false);
    view.Idle(0);
    SetViewHostUtilityCallback(nullptr);
    EXPECT_EQ(g_utilityCommands, (std::vector<std::int32_t>{16, 16}));
}

struct ControlLayoutCase
{
    const char* arguments;
    std::int32_t error;
};

class ControlLayoutTest : public ::testing::TestWithParam<ControlLayoutCase>
{
};

TEST_P(ControlLayoutTest, AControlViewReadsNameStepsValueAndDefault)
{
    CControlView view;
    // The reader holds a raw pointer into this item, so the item has to stay alive for as long as
    // the reader is used.
    const auto item = ViewTest::Item(8, {0, 0, 10, 10},
                                     std::string("!ProcessControl (('gain') ") + GetParam().arguments + ")");
    LayoutReader reader;
    reader.item = item.data();
    ASSERT_TRUE(ReadLayoutDescription(reader));
    // The argument lists sit two nodes after the start of the description. ReadLayout expects to
    // begin there, so the reader is moved by hand.
    reader.current = reader.current->next->next->List();
    EXPECT_EQ(EditorErrorOf([&] { view.ReadLayout(reader); }), GetParam().error);
    if (GetParam().error == 0)
    {
        unsigned char name[64];
        view.GetName(name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Gain");
        EXPECT_EQ(view.GetNumSteps(), 128);
        EXPECT_EQ(view.GetValue(), kLowest);
        EXPECT_EQ(view.GetDefaultValue(), 0);
    }
}

// The list takes a name, a step count and a value, with an optional default that is 0 when left
// out. Stopping before the value is a null pointer error, while a fifth entry or a number in place
// of the name is an assertion. The value 0x80000000 is the lowest one, not a large positive
// number.
INSTANTIATE_TEST_SUITE_P(Lists, ControlLayoutTest,
                         ::testing::Values(ControlLayoutCase{"(\"Gain\" 128 0x80000000)", 0},
                                           ControlLayoutCase{"(\"Gain\" 128)", kDAEErrNullPointer},
                                           ControlLayoutCase{"(\"Gain\" 128 0 0 0)", kDAEErrAssertion},
                                           ControlLayoutCase{"(128 128 0)", kDAEErrAssertion}));

// ---- Slider and radio group ----

class SliderTest : public ::testing::Test
{
protected:
    // Removes unused mouse samples even when a test stops early, so they cannot leak into the next
    // one.
    void TearDown() override { CarbonStandIn::ScriptMouseForTesting({}); }

    // A slider in a top view, bound to a plain control view 'gain'.
    CSliderControlEditor* MakeSlider(Rect r)
    {
        m_top.SetRect({0, 0, 200, 200});
        m_control = new CControlView;
        m_control->SetID(FourCC("gain"));
        m_top.AddSubView(m_control, false);
        auto* slider = new CSliderControlEditor;
        slider->SetRect(r);
        slider->SetControlID(FourCC("gain"));
        slider->SetEnabled(true);
        m_top.AddSubView(slider, false);
        slider->Open();
        m_top.Open();
        return slider;
    }

    CCustomView m_top;
    CControlView* m_control = nullptr;
};

// The lowest value puts the knob at the bottom and the highest at the top, against the direction
// of the coordinates. In a 100 pixel slider the 15 pixel knob therefore has 85 pixels to travel.
TEST_F(SliderTest, AVerticalSliderRunsItsKnobOverTheTravel)
{
    CSliderControlEditor* slider = MakeSlider({0, 0, 100, 20});
    EXPECT_TRUE(slider->IsVertical());
    Rect knob;
    m_control->SetValue(kLowest);
    slider->GetKnobRect(knob);
    EXPECT_EQ(knob.bottom - knob.top, 15);
    EXPECT_EQ(knob.bottom, 100);
    m_control->SetValue(kHighest);
    slider->GetKnobRect(knob);
    EXPECT_EQ(knob.top, 0);
    EXPECT_EQ(slider->GetKnob()->GetGrip(), 1);
}

// Only a slider that is higher than wide is vertical, so equal sides fall to horizontal. The
// knob's grip follows the orientation: 1 for vertical, 2 for horizontal.
TEST_F(SliderTest, ASquareSliderIsHorizontal)
{
    CSliderControlEditor* slider = MakeSlider({0, 0, 40, 40});
    EXPECT_FALSE(slider->IsVertical());
    EXPECT_EQ(slider->GetKnob()->GetGrip(), 2);
}

TEST_F(SliderTest, DraggingTheKnobFollowsTheMouseAndCommandMakesItFine)
{
    // Horizontal: 100 wide, 20 high, knob 15 wide, 85 pixels of travel.
    for (const auto& [modifiers, expectedTravel] : {std::pair{UInt16{0}, 85}, std::pair{UInt16{0x0100}, 510}})
    {
        // A new tree for each pass, so the second drag starts from the lowest value with no state
        // left by the first.
        CCustomView top;
        top.SetRect({0, 0, 50, 200});
        auto* control = new CControlView;
        control->SetID(FourCC("gain"));
        top.AddSubView(control, false);
        auto* slider = new CSliderControlEditor;
        slider->SetRect({0, 0, 20, 100});
        slider->SetControlID(FourCC("gain"));
        slider->SetEnabled(true);
        top.AddSubView(slider, false);
        slider->Open();
        top.Open();
        control->SetValue(kLowest);
        slider->ValueChanged();
        const Rect knob = slider->GetKnob()->GetRect();
        EventRecord click{};
        click.what = 1;
        // The knob is grabbed 2 pixels from its left edge and dragged to 12, so the movement is
        // 10. If the grab offset were lost the knob would jump and the result would correspond to
        // 12.
        click.where = {10, static_cast<SInt16>(knob.left + 2)};
        click.modifiers = modifiers;
        CarbonStandIn::ScriptMouseForTesting({{{10, static_cast<SInt16>(knob.left + 2)}, true},
                                              {{10, static_cast<SInt16>(knob.left + 12)}, true},
                                              {{10, static_cast<SInt16>(knob.left + 12)}, false}});
        slider->TrackMouse(click, false);
        // Ten pixels out of 85 move the value by about 12 percent of the range. With command held
        // the same movement counts against 510, six times the travel, which gives about 2 percent.
        EXPECT_EQ(control->GetValue(), LongToControlValue(10, 0, expectedTravel)) << modifiers;
        EXPECT_FALSE(slider->GetKnob()->IsPressed());
    }
}

// At the lowest value the knob covers the first 15 pixels, so a press at 80 misses it. Neither the
// press nor the following move to 90 may change the value.
TEST_F(SliderTest, AClickInTheGrooveLeavesTheValue)
{
    CSliderControlEditor* slider = MakeSlider({0, 0, 20, 100});
    m_control->SetValue(kLowest);
    slider->ValueChanged();
    EventRecord click{};
    click.where = {10, 80};
    CarbonStandIn::ScriptMouseForTesting({{{10, 80}, true}, {{10, 90}, true}, {{10, 90}, false}});
    slider->TrackMouse(click, false);
    EXPECT_EQ(m_control->GetValue(), kLowest);
}

TEST(RadioGroupTest, ButtonsSelectStepsAndStepsWithoutButtonsPressNone)
{
    CCustomView top;
    top.SetRect({0, 0, 20, 100});
    auto* control = new CControlView;
    control->SetID(FourCC("mode"));
    top.AddSubView(control, false);
    const auto item =
        ViewTest::Item(4, {0, 0, 20, 60}, "!RadioGroup (('grp1') ('mode') (\"EnableHighlight\"))");
    bool handled = false;
    auto* group = dynamic_cast<CRadioGroupControlEditor*>(CreateViewFromItem(item.data(), handled));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsHighlightEnabled());
    top.AddSubView(group, false);
    std::vector<CPlugInView*> buttons;
    // Three buttons, each 20 wide, fill the 60 pixel group. The order in which they are added
    // decides their step, so the click at 50 hits the third button and selects step 2.
    for (SInt16 i = 0; i < 3; ++i)
    {
        auto* button = new CCustomView;
        button->SetRect({0, static_cast<SInt16>(i * 20), 20, static_cast<SInt16>(i * 20 + 20)});
        group->AddSubView(button, false);
        buttons.push_back(button);
    }
    // Five steps, as the control layout gives them.
    const auto controlItem = ViewTest::Item(4, {0, 0, 0, 0}, "!ProcessControl (('mode') (\"Mode\" 5 0))");
    top.Open();
    LayoutReader reader;
    reader.item = controlItem.data();
    ASSERT_TRUE(ReadLayoutDescription(reader));
    reader.current = reader.current->next->next->List();
    control->ReadLayout(reader);
    control->SetID(FourCC("mode"));

    CarbonStandIn::ScriptMouseForTesting({{{10, 50}, true}, {{10, 50}, false}});
    EventRecord click{};
    click.where = {10, 50};
    group->TrackMouse(click, false);
    EXPECT_EQ(control->GetStepIndex(), 2);
    group->ValueChanged();
    EXPECT_EQ(group->GetSelected(), buttons[2]);
    EXPECT_TRUE(buttons[2]->IsPressed());
    // Step 4 is valid for the control but has no button, so the group must drop its earlier
    // selection instead of leaving button 2 pressed.
    control->SetStepIndex(4);
    group->ValueChanged();
    EXPECT_EQ(group->GetSelected(), nullptr);
    for (CPlugInView* button : buttons)
    {
        EXPECT_FALSE(button->IsPressed());
    }
    CarbonStandIn::ScriptMouseForTesting({});
}

TEST(RadioGroupTest, TheHighlightFrameFollowsTheHostAndIsErasedByAnUpdate)
{
    OffscreenPort port(100, 40);
    CCustomView top;
    top.SetRect({0, 0, 40, 100});
    auto* control = new CControlView;
    control->SetID(FourCC("mode"));
    top.AddSubView(control, false);
    const auto item =
        ViewTest::Item(4, {10, 10, 30, 70}, "!RadioGroup (('grp1') ('mode') (\"EnableHighlight\"))");
    bool handled = false;
    CPlugInView* group = CreateViewFromItem(item.data(), handled);
    ASSERT_NE(group, nullptr);
    top.AddSubView(group, false);
    top.Open();
    top.SetPort(port);
    control->SetHighlightInfo(3, 0, "");
    control->SetHighlighted(true);
    // This pixel is on the group's left edge, where the highlight frame is drawn at once.
    EXPECT_EQ(port.Pixel(10, 20), 0xFFCC00u);
    // Empties the invalid area collected so far, so the rectangle taken below comes only from
    // switching the highlight off.
    CarbonStandIn::TakeInvalidRectForTesting(port);
    control->SetHighlighted(false);
    // Removing the highlight does not repaint directly; it invalidates the group's area and leaves
    // the erasing to the next update.
    const Rect invalid = CarbonStandIn::TakeInvalidRectForTesting(port);
    EXPECT_EQ(invalid.left, 10);
    EXPECT_EQ(invalid.bottom, 30);
    top.SetPort(nullptr);
}

// ---- Dial ----

struct DialCase
{
    const char* name;
    const char* options;
    SInt16 h; // mouse position around a dial centred at (50, 50)
    SInt16 v;
    SInt32 expected;
};

class DialTrackingTest : public ::testing::TestWithParam<DialCase>
{
};

// The dial is built from layout text so that its options are read the way a real layout gives
// them. Starting at 0, the tracked angle must set the value on its own.
TEST_P(DialTrackingTest, TheMouseAngleGivesTheValue)
{
    const DialCase& c = GetParam();
    CCustomView top;
    top.SetRect({0, 0, 100, 100});
    auto* control = new CControlView;
    control->SetID(FourCC("gain"));
    top.AddSubView(control, false);
    const auto item =
        ViewTest::Item(4, {0, 0, 100, 100}, std::string("!Dial (('dl01') ('gain') (") + c.options + "))");
    bool handled = false;
    auto* dial = dynamic_cast<CDialControlEditor*>(CreateViewFromItem(item.data(), handled));
    ASSERT_NE(dial, nullptr);
    top.AddSubView(dial, false);
    top.Open();
    control->SetValue(0);
    EventRecord click{};
    // A Point stores the vertical coordinate first, hence the swapped order.
    click.where = {c.v, c.h};
    CarbonStandIn::ScriptMouseForTesting({{{c.v, c.h}, true}, {{c.v, c.h}, true}, {{c.v, c.h}, false}});
    dial->TrackMouse(click, false);
    CarbonStandIn::ScriptMouseForTesting({});
    EXPECT_EQ(control->GetValue(), c.expected);
    EXPECT_FALSE(dial->IsPressed());
}

// Straight up is 0, and the normal range ends 144 degrees to either side. A quarter turn right
// therefore gives about 0.62 of the positive half, or half of it when cyclical, where the range
// spans the full circle. Reversing flips the sign. The point (60, 90) is about 166 degrees from
// up, past the end, so it is held at the top value.
INSTANTIATE_TEST_SUITE_P(
    Angles, DialTrackingTest,
    ::testing::Values(DialCase{"Right", "", 90, 50, 1336188744},
                      DialCase{"RightCyclical", "cyclical", 90, 50, 16384 * 65536 + 32768},
                      DialCase{"RightReversed", "reverse", 90, 50, -20388 * 65536},
                      DialCase{"FarRightClamps", "", 60, 90, 0x7FFFFFFE},
                      DialCase{"FarLeftClamps", "", 40, 90, kLowest}, DialCase{"Up", "", 50, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The outer end lies 42 pixels from the centre of a dial 100 wide, so at value 0 its vertical
// position is 50 - 42 = 8. At the lowest value the horizontal position is 50 - 24.7, which
// truncates to 25.
TEST(DialTest, ThePointerShowsTheValue)
{
    CCustomView top;
    top.SetRect({0, 0, 100, 100});
    auto* control = new CControlView;
    control->SetID(FourCC("gain"));
    top.AddSubView(control, false);
    auto* dial = new CDialControlEditor;
    dial->SetRect({0, 0, 100, 100});
    dial->SetControlID(FourCC("gain"));
    top.AddSubView(dial, false);
    top.Open();
    control->SetValue(0);
    dial->ValueChanged();
    Point inner;
    Point outer;
    dial->GetPointer(inner, outer);
    // Straight up; the angle's constant is a hair off a right angle, so the point truncates to 49.
    EXPECT_EQ(outer.h, static_cast<SInt16>(50 + std::cos(-1.5707963269) * 42));
    EXPECT_LE(std::abs(outer.h - 50), 1);
    EXPECT_EQ(outer.v, 8);
    control->SetValue(kLowest);
    dial->ValueChanged();
    dial->GetPointer(inner, outer);
    // 144 degrees to the left of up: below and left of the centre.
    EXPECT_LT(outer.h, 50);
    EXPECT_GT(outer.v, 50);
    EXPECT_EQ(outer.h, static_cast<SInt16>(50 + std::cos(-0.8 * 3.1415926538 - 1.5707963269) * 42));
}

// The option list must be there even when it is empty, and an unknown word in it is an error. A
// refused dial yields no view and also leaves the item unhandled.
TEST(DialTest, TheDialNeedsItsOwnArgumentList)
{
    for (const auto& [text, ok] :
         {std::pair{"!Dial (('dl01') ('gain') ())", true}, std::pair{"!Dial (('dl01') ('gain'))", false},
          std::pair{"!Dial (('dl01') ('gain') (plate))", false}})
    {
        const auto item = ViewTest::Item(4, {0, 0, 40, 40}, text);
        bool handled = false;
        CPlugInView* view = CreateViewFromItem(item.data(), handled);
        EXPECT_EQ(view != nullptr, ok) << text;
        EXPECT_EQ(handled, ok) << text;
        delete view;
    }
}

// ---- Scroll control ----

TEST(ScrollControlTest, PagesComeFromContentAndVisibleExtents)
{
    struct Case
    {
        SInt16 viewHeight;
        SInt16 contentHeight;
        SInt32 pages;
    };
    // A list with no height of its own has a single page instead of dividing by zero.
    for (const Case& c : {Case{30, 100, 4}, Case{30, 30, 1}, Case{0, 100, 1}})
    {
        CCustomView top;
        top.SetRect({0, 0, 200, 200});
        auto* list = new CItemListView;
        list->SetRect({0, 0, c.viewHeight, 50});
        top.AddSubView(list, false);
        auto* content = new CCustomView;
        content->SetRect({0, 0, c.contentHeight, 50});
        list->AddSubView(content, false);
        CScrollControlView scroll;
        scroll.SetTarget(list, 2);
        EXPECT_EQ(scroll.GetNumSteps(), c.pages) << c.viewHeight << " " << c.contentHeight;
        if (c.pages == 1)
        {
            EXPECT_EQ(scroll.GetValue(), kLowest);
        }
        scroll.SetValue(kHighest);
        scroll.SetTarget(nullptr, 2);
    }
}

// The highest value shows the end of the content, not a whole number of pages: three pages of 30
// would move it 90 pixels, but it stops at 100 - 30 = 70. BeginFocus and EndFocus must stay paired
// around the scroll.
TEST(ScrollControlTest, TheValueScrollsTheListContent)
{
    OffscreenPort port(50, 200);
    CCustomView top;
    top.SetRect({0, 0, 200, 50});
    auto* list = new CItemListView;
    list->SetRect({0, 0, 30, 50});
    top.AddSubView(list, false);
    auto* content = new CCustomView;
    content->SetRect({0, 0, 100, 50});
    list->AddSubView(content, false);
    top.SetPort(port);
    CScrollControlView scroll;
    scroll.SetTarget(list, 2);
    list->BeginFocus(nullptr);
    scroll.SetValue(kHighest);
    list->EndFocus();
    EXPECT_EQ(content->GetRect().top, -70); // the last 30 pixels of 100 show
    scroll.SetTarget(nullptr, 2);
}

} // namespace
