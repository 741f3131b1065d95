// A wheel tilted sideways over the factory skin's sliders, sent to the product's window as the
// display's sideways scroll reaches it: the sliders take the wheel only up and down, so the tilt
// is no gesture (no capture of the slider's value, as a turn of nothing would be), moves no value
// and leaves no undo step, on the thumb or beside it. A turn at the same place does all three, so
// that the events are known to reach the slider.

#include "ProductGUITestSupport.h"
#include "gui/widgets/SkinLinearParamSlider.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

namespace ProductGUISidewaysWheelTests
{
namespace
{

using namespace ProductGUITest;
using Velto::Core::C2DPoint;
using Velto::Core::ICommand;
using Velto::DataModel::IConstCaptureParam;
using Velto::DataModel::GUIWidgets::CSkinLinearParamSlider;

const IConstCaptureParam* BoundParam(CSkinLinearParamSlider& slider)
{
    return &slider.GetControl().GetCapturedObject();
}

// A wheel event at a content point (top-down): deltaY turns, deltaX tilts.
void Scroll(CProductGUI& rig, C2DPoint at, double deltaY, double deltaX)
{
    NSWindow* window = rig.Window();
    const double height = window->contentRectForFrameRect(window->frame()).size.height;
    window->sendEvent(
        NSEvent::scrollEvent(NSMakePoint(at.GetX(), height - 1 - at.GetY()), 0, window, deltaY, deltaX));
    rig.Run();
}

TEST(ProductGUISidewaysWheel, ATiltOverASliderIsNoGestureMovesNothingAndLeavesNoUndoStep)
{
    struct SPlace
    {
        const char* slider;
        bool onThumb;
    };
    // Mix, In Gain and Out Gain.
    const SPlace places[] = {
        {"dsp.input3", true}, {"dsp.input3", false}, {"dsp.input4", true}, {"dsp.input5", false}};
    CProductGUI rig;
    ASSERT_TRUE(rig.IsOpen());
    auto& history = rig.Core().GetUndoHistory();
    for (const SPlace& place : places)
    {
        SCOPED_TRACE(std::string(place.slider) + (place.onThumb ? " on its thumb" : " beside its thumb"));
        auto* slider = rig.FindWidget<CSkinLinearParamSlider>(place.slider, &BoundParam);
        ASSERT_NE(slider, nullptr);
        C2DPoint at = rig.Centre(*slider);
        if (place.onThumb)
        {
            const auto& graphics = slider->GetSliderGraphics();
            const C2DPoint corner = graphics.ThumbPosition();
            at = rig.ContentPoint(*slider, C2DPoint(corner.GetX() + graphics.GetThumbSize().GetWidth() / 2,
                                                    corner.GetY() + graphics.GetThumbSize().GetHeight() / 2));
        }
        const IConstCaptureParam& param = *BoundParam(*slider);
        TessellarTest::CCounter captures;
        param.GetCaptureStartedEvent().AddListener(captures);
        const CValues before = rig.Values();
        const int steps = history.GetCount();
        for (const double tilt : {1.0, -1.0, 2.5, -0.5})
            Scroll(rig, at, 0, tilt);
        EXPECT_EQ(captures.count, 0) << "a tilt is no gesture";
        EXPECT_EQ(rig.Values(), before);
        EXPECT_EQ(history.GetCount(), steps) << "a tilt left an undo step";

        Scroll(rig, at, -1, 0);
        EXPECT_EQ(captures.count, 1) << "a turn is one gesture";
        EXPECT_NE(rig.Values(), before) << "a turn moves the slider";
        EXPECT_EQ(history.GetCount(), steps + 1) << "and is one undo step";
        ICommand* listener = &captures;
        param.GetCaptureStartedEvent().RemoveListener(listener, false);
    }
}

} // namespace
} // namespace ProductGUISidewaysWheelTests
