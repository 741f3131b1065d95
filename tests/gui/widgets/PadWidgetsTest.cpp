// The XY pad, the zoom selector and the scratch pad: what the pointer, the wheel and the keys
// write, and that every write is inside a gesture.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "gui/InputTargets.h"
#include "gui/widgets/ParamMouseCoordinates.h"
#include "gui/widgets/ParamScratchPad.h"
#include "gui/widgets/XYZoomSelector.h"

#include <memory>

namespace PadsTest
{

using namespace WidgetsTest;
using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;

// Counts the writes made while no gesture of the parameter was open.
struct CUncapturedWrites
{
    explicit CUncapturedWrites(CCaptureParam& p) : param(p)
    {
        // The command is bound to this object, so the destructor detaches it. In the test the
        // counters are declared after the parameters and are destroyed while those still exist.
        param.GetValueChangedEvent().AddListener(command);
    }
    ~CUncapturedWrites() { param.GetValueChangedEvent().DetachListener(&command); }
    // Runs on the change notification, so IsCapturing tells whether a gesture is open at that
    // moment. A write made before the capture starts or after it stops raises outside.
    void Hit()
    {
        ++writes;
        if (!param.IsCapturing())
            ++outside;
    }
    CCaptureParam& param;
    int writes = 0;
    int outside = 0;
    Velto::Core::TCommand<CUncapturedWrites> command{this, &CUncapturedWrites::Hit};
};

TEST(ParamMouseCoordinates, HoverSetsBothPositionsInsideOneGesture)
{
    auto x = MakeParam(kReal, 0.0, 1.0, 0.3);
    auto y = MakeParam(kReal, 0.0, 1.0, 0.3);
    CGUIParamMouseCoordinates pad(*x, *y);
    pad.SetSize(C2DSize(101, 101));
    CUncapturedWrites xWrites(*x);
    CUncapturedWrites yWrites(*y);
    struct
    {
        // A pad of 101 pixels has 100 pixels of travel, so pixel 50 gives 50 / 100 = 0.5. The y
        // axis runs upwards: pixel 100 gives 0 and pixel 0 gives 1.
        C2DPoint at;
        double x, y;
    } const cases[] = {
        {{0, 100}, 0.0, 0.0}, {{100, 0}, 1.0, 1.0},  {{50, 50}, 0.5, 0.5},
        {{-1, 20}, 0.5, 0.5}, {{101, 20}, 0.5, 0.5}, {{20, 101}, 0.5, 0.5}, // outside: nothing
    };
    for (const auto& c : cases)
    {
        // No button is pressed: a plain move is enough to write. Clamping the outside point (-1,
        // 20) to the edge would give x = 0 and y = 0.8 instead of leaving both at 0.5.
        pad.GetLightMouseTarget().OnMouseMove(CMouse(c.at.GetX(), c.at.GetY()));
        EXPECT_DOUBLE_EQ(x->GetValue(), c.x) << c.at.GetX() << "," << c.at.GetY();
        EXPECT_DOUBLE_EQ(y->GetValue(), c.y) << c.at.GetX() << "," << c.at.GetY();
    }
    EXPECT_EQ(xWrites.writes, 3);
    EXPECT_EQ(xWrites.outside + yWrites.outside, 0) << "every hover write is bracketed by a gesture";
    EXPECT_FALSE(x->IsCapturing());
    EXPECT_FALSE(y->IsCapturing());

    // A pad one pixel wide has no x travel.
    pad.SetSize(C2DSize(1, 101));
    // The point is inside the one-pixel pad, so y is still written. x has 1 - 1 = 0 pixels of
    // travel to divide by and keeps its 0.5.
    pad.GetLightMouseTarget().OnMouseMove(CMouse(0, 0));
    EXPECT_DOUBLE_EQ(x->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(y->GetValue(), 1.0);
}

// An unzoomed 201 x 101 selector; zoom parameters 1..zoomMax, offsets 0..1 at 0.5.
struct CZoomFixture
{
    explicit CZoomFixture(double zoomMax = 100.0)
    {
        x = MakeParam(kReal, 0.0, 1.0, 0.0);
        y = MakeParam(kReal, 0.0, 1.0, 0.0);
        xZoom = MakeParam(kReal, 1.0, zoomMax, 1.0);
        yZoom = MakeParam(kReal, 1.0, zoomMax, 1.0);
        xOffset = MakeParam(kReal, 0.0, 1.0, 0.5);
        yOffset = MakeParam(kReal, 0.0, 1.0, 0.5);
        // Zoom and offset go in axis by axis, not in the order the members are declared. All six
        // arguments have the same type, so swapping two would still compile.
        selector = std::make_unique<CGUIXYZoomSelector>(*x, *y, *xZoom, *xOffset, *yZoom, *yOffset);
        selector->SetSize(C2DSize(201, 101));
        log.Listen(xZoom->GetCaptureStartedEvent(), "start");
        log.Listen(xZoom->GetCaptureEndedEvent(), "end");
    }
    Velto::GUI::IMouseTarget& Mouse() { return selector->GetLightMouseTarget(); }
    void Drag(C2DPoint from, C2DPoint to, CModifiers modifiers = {})
    {
        Mouse().OnLeftButtonDown(CMouse(from.GetX(), from.GetY(), modifiers));
        Mouse().OnMouseDrag(CMouse(to.GetX(), to.GetY(), modifiers));
        Mouse().OnLeftButtonUp(CMouse(to.GetX(), to.GetY(), modifiers));
    }

    // The selector is built on references to the parameters, so they are declared before it and
    // destroyed after it.
    std::unique_ptr<CCaptureParam> x, y, xZoom, yZoom, xOffset, yOffset;
    std::unique_ptr<CGUIXYZoomSelector> selector;
    CEventLog log;
};

TEST(XYZoomSelector, ADraggedRectangleFillsTheView)
{
    CZoomFixture f;
    f.Mouse().OnLeftButtonDown(CMouse(0, 0));
    f.Mouse().OnMouseDrag(CMouse(99, 49));
    // The selection includes the pixels under both ends: 0 to 99 is 100 wide and 0 to 49 is 50
    // high. The zooms below follow from that, 201 / 100 and 101 / 50.
    EXPECT_EQ(f.selector->GetSelectorGraphics().GetSelection(), C2DRectangle(0, 0, 100, 50));
    EXPECT_EQ(f.log.Count("start"), 1) << "the gesture opens at the press";
    f.Mouse().OnLeftButtonUp(CMouse(99, 49));
    EXPECT_NEAR(f.xZoom->GetValue(), 2.01, 1e-9);
    EXPECT_NEAR(f.yZoom->GetValue(), 2.02, 1e-9);
    // The selection's centre is at 50 / 200 = 0.25 in x and, with y upwards, at 1 - 25 / 100 =
    // 0.75 in y. The formula finds the offset that puts this centre in the middle of the zoomed
    // view.
    EXPECT_NEAR(f.xOffset->GetValue(), (0.25 * 2.01 - 0.5) / 1.01, 1e-9);
    EXPECT_NEAR(f.yOffset->GetValue(), (0.75 * 2.02 - 0.5) / 1.02, 1e-9);
    EXPECT_NEAR(f.xOffset->GetValue(), 0.00248, 1e-5);
    EXPECT_NEAR(f.yOffset->GetValue(), 0.99510, 1e-5);
    EXPECT_EQ(f.log.Count("end"), 1) << "and closes at the release";
    EXPECT_EQ(f.selector->GetSelectorGraphics().GetSelection().GetSize(), C2DSize(0, 0)) << "hidden after";
}

TEST(XYZoomSelector, ClicksLimitsAndResets)
{
    {
        CZoomFixture f;
        // Taken as a selection one pixel wide, this click would ask for a zoom of 201 and end at
        // the limit of 100. At zoom 1 the offset formula would divide by zoom - 1 = 0.
        f.Drag(C2DPoint(40, 40), C2DPoint(40, 40));
        EXPECT_DOUBLE_EQ(f.xZoom->GetValue(), 1.0) << "a click on an unzoomed view zooms nothing";
        EXPECT_DOUBLE_EQ(f.xOffset->GetValue(), 0.5) << "and writes no offset";
    }
    {
        CZoomFixture f(8.0);
        // Pixels 100 to 109 are 10 wide, so the wanted zoom is 201 / 10 = 20.1, and the centre is
        // 105 / 200 = 0.525.
        f.Drag(C2DPoint(100, 0), C2DPoint(109, 100));
        EXPECT_DOUBLE_EQ(f.xZoom->GetValue(), 8.0) << "the parameter's range limits the zoom of 20.1";
        EXPECT_NEAR(f.xOffset->GetValue(), (0.525 * 8.0 - 0.5) / 7.0, 1e-9)
            << "the offset is computed with the limited zoom";
    }
    {
        CZoomFixture f;
        f.xZoom->SetValue(4.0);
        f.xOffset->SetValue(0.2);
        f.Drag(C2DPoint(5, 5), C2DPoint(5, 5), CModifiers{kModifierOption});
        EXPECT_DOUBLE_EQ(f.xZoom->GetValue(), 1.0) << "Option-press resets";
        EXPECT_DOUBLE_EQ(f.xOffset->GetValue(), 0.5);
        EXPECT_FALSE(f.selector->GetMouseControl().IsDragging());
        EXPECT_EQ(f.log.Count("start"), 1);
        EXPECT_EQ(f.log.Count("end"), 1);

        f.xZoom->SetValue(3.0);
        f.Mouse().OnRightButtonDown(CMouse(5, 5));
        EXPECT_DOUBLE_EQ(f.xZoom->GetValue(), 3.0) << "a right press only opens the gesture";
        f.Mouse().OnRightButtonUp(CMouse(5, 5));
        // The reset comes with the release: the zoom goes from 3 back to its default of 1.
        EXPECT_DOUBLE_EQ(f.xZoom->GetValue(), 1.0);
        EXPECT_FALSE(f.xZoom->IsCapturing());
    }
}

// A 100 x 100 pad on three real parameters 0..1 at 0.2.
struct CScratchFixture
{
    CScratchFixture()
    {
        // The loop runs over pointers to the members, so it fills x, y and z themselves. They must
        // exist before the pad is built on them.
        for (auto* p : {&x, &y, &z})
            *p = MakeParam(kReal, 0.0, 1.0, 0.2);
        pad = std::make_unique<CParamScratchPad>(*x, *y, *z);
        for (auto* c : {&pad->GetXControl(), &pad->GetYControl(), &pad->GetZControl()})
            c->SetPositionsCount(-1);
        pad->SetSize(C2DSize(100, 100));
    }
    Velto::GUI::IMouseTarget& Mouse() { return pad->GetLightMouseTarget(); }
    Velto::GUI::IKeyboardTarget& Keys() { return pad->GetLightKeyboardTarget(); }

    std::unique_ptr<CCaptureParam> x, y, z;
    std::unique_ptr<CParamScratchPad> pad;
};

TEST(ParamScratchPad, DragsAndTurnsRelatively)
{
    struct
    {
        // 40 pixels cover the whole range: 20 pixels add 20 / 40 = 0.5, and Shift divides that by
        // ten. 40 pixels up would reach 1.2 and stop at 1; the last case leaves the pad and stops
        // there too.
        const char* name;
        C2DPoint to;
        CModifiers modifiers;
        double x, y;
    } const drags[] = {
        {"20 right", {70, 50}, {}, 0.7, 0.2},
        {"20 right with Shift", {70, 50}, CModifiers{kModifierShift}, 0.25, 0.2},
        {"40 up", {50, 10}, {}, 0.2, 1.0},
        {"80 up", {50, -30}, {}, 0.2, 1.0},
    };
    for (const auto& d : drags)
    {
        // A fresh pad makes each drag start from 0.2. The press at the middle does not set 0.5:
        // the result depends on the distance moved.
        CScratchFixture f;
        f.Mouse().OnLeftButtonDown(CMouse(50, 50, d.modifiers));
        f.Mouse().OnMouseDrag(CMouse(d.to.GetX(), d.to.GetY(), d.modifiers));
        f.Mouse().OnLeftButtonUp(CMouse(d.to.GetX(), d.to.GetY(), d.modifiers));
        EXPECT_NEAR(f.x->GetValue(), d.x, 1e-9) << d.name;
        EXPECT_NEAR(f.y->GetValue(), d.y, 1e-9) << d.name;
        EXPECT_FALSE(f.x->IsCapturing()) << d.name;
    }

    CScratchFixture f;
    f.Mouse().OnMouseWheel(CWheel(1));
    EXPECT_NEAR(f.z->GetValue(), 0.225, 1e-9) << "continuous z: one wheel unit is 1 / 40";
    // With 11 positions the step is 1 / 10. z goes back to 0.2 first, because 0.225 is not one of
    // the positions.
    f.pad->GetZControl().SetPositionsCount(11);
    f.z->SetValue(0.2);
    f.Mouse().OnMouseWheel(CWheel(1));
    EXPECT_NEAR(f.z->GetValue(), 0.3, 1e-9) << "11 positions: one wheel unit is one position";

    // 0 is kept as set, not raised to 1. The 40 pixels dragged below would otherwise be enough to
    // take x to its end.
    f.pad->SetXPixelRange(0);
    EXPECT_EQ(f.pad->GetXPixelRange(), 0);
    f.Mouse().OnLeftButtonDown(CMouse(50, 50));
    f.Mouse().OnMouseDrag(CMouse(90, 50));
    f.Mouse().OnLeftButtonUp(CMouse(90, 50));
    EXPECT_DOUBLE_EQ(f.x->GetValue(), 0.2) << "a range of 0 stops dragging on that axis";
}

TEST(ParamScratchPad, AKeyGestureEndsWhenTheFocusGoes)
{
    CScratchFixture f;
    CEventLog log;
    log.Listen(f.y->GetCaptureStartedEvent(), "start");
    log.Listen(f.y->GetCaptureEndedEvent(), "end");
    // Two key-downs without a key-up are what a held arrow sends. Each adds 1 / 40, so 0.2 becomes
    // 0.25 within one gesture.
    f.Keys().OnKeyDown(CKey(Velto::GUI::kKeyUp));
    f.Keys().OnKeyDown(CKey(Velto::GUI::kKeyUp));
    EXPECT_NEAR(f.y->GetValue(), 0.25, 1e-9);
    EXPECT_TRUE(f.y->IsCapturing()) << "a held arrow keeps its gesture open";
    // The key-up will go to the widget that took the focus.
    f.Keys().OnFocusLost(Velto::GUI::CEvent());
    EXPECT_FALSE(f.y->IsCapturing());
    EXPECT_EQ(log.Count("start"), 1);
    EXPECT_EQ(log.Count("end"), 1);
}

namespace
{

// A fine-edit dialog holds its parameter for as long as it is open, as the system's does.
class CHoldingDialog final : public IParamFineEditDialog
{
public:
    // The capture lasts as long as the object: started here, stopped in the destructor. The
    // control is kept by reference and must outlive the dialog.
    explicit CHoldingDialog(Velto::DataModel::Controls::IParamControl& control) : m_control(control)
    {
        m_control.StartCapture();
    }
    ~CHoldingDialog() override { m_control.StopCapture(); }

private:
    Velto::DataModel::Controls::IParamControl& m_control;
};

std::unique_ptr<IParamFineEditDialog> MakeHoldingDialog(Velto::DataModel::Controls::IParamControl& control,
                                                        Velto::GUI::CLightWidget&, const C2DPoint&)
{
    return std::make_unique<CHoldingDialog>(control);
}

} // namespace

TEST(ParamScratchPad, OnlyAKeyGestureEndsWhenTheFocusGoes)
{
    // The fine-edit dialog takes the focus as it opens: what the user types in it is one gesture.
    SetParamFineEditDialogMaker(&MakeHoldingDialog);
    {
        CScratchFixture f;
        f.Mouse().OnLeftDoubleClick(CMouse(50, 50));
        ASSERT_TRUE(f.z->IsCapturing());
        f.Keys().OnFocusLost(Velto::GUI::CEvent());
        EXPECT_TRUE(f.z->IsCapturing()) << "the dialog opened by a double click holds its gesture";
    }
    {
        CScratchFixture f;
        f.Keys().OnKeyDown(CKey::Char('e'));
        f.Keys().OnFocusLost(Velto::GUI::CEvent());
        EXPECT_TRUE(f.z->IsCapturing()) << "the dialog opened by a key holds its gesture";
    }
    // The maker is set by a free function and not per pad, so it would stay in force for pads made
    // afterwards.
    SetParamFineEditDialogMaker(nullptr);

    CScratchFixture f;
    f.Mouse().OnLeftButtonDown(CMouse(50, 50));
    // The focus goes between press and move. If that closed the capture, the 20 pixels that follow
    // would be written outside a gesture.
    f.Keys().OnFocusLost(Velto::GUI::CEvent());
    f.Mouse().OnMouseDrag(CMouse(70, 50));
    EXPECT_TRUE(f.x->IsCapturing()) << "a drag keeps its gesture to the release";
    f.Mouse().OnLeftButtonUp(CMouse(70, 50));
    EXPECT_FALSE(f.x->IsCapturing());
    EXPECT_NEAR(f.x->GetValue(), 0.7, 1e-9);
}

TEST(ParamScratchPad, ShiftPressedAndReleasedDuringADragKeepsItsGesture)
{
    CScratchFixture f;
    f.Mouse().OnLeftButtonDown(CMouse(50, 50));
    f.Keys().OnKeyDown(CKey(Velto::GUI::kKeyShift, -1, {kModifierShift}));
    // The release carries no Shift modifier, as the key is up by then. Handled like an arrow's
    // key-up, it would close the drag's capture.
    f.Keys().OnKeyUp(CKey(Velto::GUI::kKeyShift));
    EXPECT_TRUE(f.x->IsCapturing() && f.y->IsCapturing()) << "the drag goes on";
    f.Mouse().OnMouseDrag(CMouse(70, 50));
    f.Mouse().OnLeftButtonUp(CMouse(70, 50));
    EXPECT_FALSE(f.x->IsCapturing());
    // The move comes after Shift is released, so its 20 pixels add the full 0.5. At the fine rate
    // x would end at 0.25.
    EXPECT_NEAR(f.x->GetValue(), 0.7, 1e-9);
}

} // namespace PadsTest
