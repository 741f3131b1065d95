// The parameter text control's colours by push state and its size order, and the editable string
// field's reset by a right press.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "datamodel/CaptureString.h"
#include "gui/NativeHandles.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/GUIStringEditableViewer.h"

#include <memory>
#include <string>
#include <vector>

namespace TextControlsTest
{

using Velto::DataModel::GUIWidgets::CGUIParamTextControl;
using Velto::DataModel::GUIWidgets::CGUIStringEditableViewer;
using Velto::Graphics::CColor;
namespace State = Velto::DataModel::GUIWidgets::PushableWidget;

// Black is also the expected fallback for a state that was never given a colour. Red and green are
// told apart from it and from each other.
const CColor kBlack(0, 0, 0);
const CColor kRed(255, 0, 0);
const CColor kGreen(0, 255, 0);

} // namespace TextControlsTest

using namespace TextControlsTest;

TEST(GUIParamTextControl, StateColoursApplyWhenTheirStateIsEntered)
{
    auto param = WidgetsTest::MakeParam(WidgetsTest::kReal, 0.0, 10.0, 2.0);
    CGUIParamTextControl control(*param, false);
    auto& state = control.GetPushableState();
    const CColor system = Velto::GUI::GetSystemColor(0);
    EXPECT_EQ(control.GetDrawer().GetTextColor(), system) << "built in code: the system text colour";

    // Setting the colour of a state that is not the current one changes nothing drawn.
    control.GetTextGraphics().SetStateTextColor(State::kPushed, kRed);
    EXPECT_EQ(control.GetDrawer().GetTextColor(), system) << "a state colour set while in another state";
    // The colour stored for the pushed state while it was not current is picked up by the change
    // of state, not by the setter.
    state.SetPushed(true);
    EXPECT_EQ(state.GetValue(), State::kPushed);
    EXPECT_EQ(control.GetDrawer().GetTextColor(), kRed);
    state.SetPushed(false);
    // Leaving the pushed state does not bring back the system colour seen at the start. Once a
    // state has been entered, the colour comes from the state's own entry, and that is black until
    // it is set.
    EXPECT_EQ(control.GetDrawer().GetTextColor(), kBlack) << "the states without a colour are black";

    // Setting the current state's colour shows at once; indexes outside 0..4 are ignored.
    control.GetTextGraphics().SetStateTextColor(state.GetValue(), kGreen);
    EXPECT_EQ(control.GetDrawer().GetTextColor(), kGreen);
    // 5 and -1 lie just outside the two ends of the valid indexes, and the green of the current
    // state must survive both.
    control.GetTextGraphics().SetStateTextColor(5, kRed);
    control.GetTextGraphics().SetStateTextColor(-1, kRed);
    EXPECT_EQ(control.GetDrawer().GetTextColor(), kGreen);
}

TEST(GUIParamTextControl, TheDrawerHasTheNewSizeWhenTheControlsSizeEventFires)
{
    auto param = WidgetsTest::MakeParam(WidgetsTest::kReal, 0.0, 10.0, 2.0);
    CGUIParamTextControl control(*param, true);
    auto& graphics = control.GetTextGraphics();
    std::vector<Velto::Core::C2DSize> drawerSizes;
    // Reads the drawer's size at the moment the event fires. If the event were sent before the
    // drawer had been resized, the old size would be recorded, which a check after SetSize could
    // not notice.
    struct CRecorder final : Velto::Core::ICommand
    {
        CGUIParamTextControl* control = nullptr;
        std::vector<Velto::Core::C2DSize>* sizes = nullptr;
        void Execute() override { sizes->push_back(control->GetDrawer().GetSize()); }
    } recorder;
    recorder.control = &control;
    recorder.sizes = &drawerSizes;
    graphics.GetSizeChangedEvent().AddListener(recorder);
    graphics.SetSize(Velto::Core::C2DSize(70, 18));
    graphics.SetSize(Velto::Core::C2DSize(70, 18));
    // The recorder is declared after the control and so is destroyed first. Detaching it keeps the
    // event from holding a listener that no longer exists.
    graphics.GetSizeChangedEvent().DetachListener(&recorder);
    ASSERT_EQ(drawerSizes.size(), 1u) << "the same size again fires nothing";
    EXPECT_EQ(drawerSizes[0], Velto::Core::C2DSize(70, 18));
    EXPECT_TRUE(graphics.UsesAlpha()) << "a transparent control lets the background through";
}

TEST(GUIStringEditableViewer, ARightPressPutsTheDefaultBackInOneGesture)
{
    Velto::DataModel::Objects::CCaptureString text;
    text.GetStringInfo().SetDefaultValue("Init");
    text.SetValue("Init");
    WidgetsTest::CEventLog log;
    log.Listen(text.GetCaptureStartedEvent(), "start");
    log.Listen(text.GetCaptureEndedEvent(), "end");
    log.Listen(text.GetValueChangedEvent(), "value");
    CGUIStringEditableViewer field(text, true);
    // Already at its default: still one gesture, and the same text written.
    field.GetMouseTarget().OnRightButtonDown(WidgetsTest::CMouse(3, 3));
    EXPECT_EQ(log.Count("start"), 1);
    EXPECT_EQ(log.Count("end"), 1);
    EXPECT_STREQ(text.GetValue(), "Init");

    // A direct write is not a gesture: the counts only go from 1 to 2 through the press that
    // follows. They are totals over the whole test.
    text.SetValue("Changed");
    field.GetMouseTarget().OnRightButtonDown(WidgetsTest::CMouse(3, 3));
    EXPECT_STREQ(text.GetValue(), "Init");
    EXPECT_EQ(log.Count("start"), 2);
    EXPECT_EQ(log.Count("end"), 2);

    // Not hosted anywhere: a click has nowhere to open its panel.
    field.GetMouseTarget().OnLeftClick(WidgetsTest::CMouse(3, 3));
    // The click must be harmless without a host window, and no dialog object may be left behind by
    // the failed attempt.
    EXPECT_EQ(field.GetDialog(), nullptr);
}
