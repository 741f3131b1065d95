// The joystick: its thumb geometry, the ranges that follow its size and margins, and the scratch
// pad's mouse and keyboard handling of its three axes.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "graphics/TestPictures.h"
#include "gui/widgets/ImageParamJoystick.h"

#include <memory>

using namespace WidgetsTest;
using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::DataModel::Objects::kParamTypeReal;

namespace JoystickTest
{

// Pixel source for MakeImage that ignores its arguments, since these tests depend on an image's
// size and not on its content.
std::uint32_t Solid(int, int, int, int)
{
    return 0xFF4080C0u;
}

// A 100 x 100 joystick with margins 10 and a 21 x 21 thumb (centre 10, 10), on three real
// parameters 0..1 with default 0.5.
struct CJoystickFixture
{
    CJoystickFixture()
    {
        // Loops over the addresses of the owning pointers so that it can fill them; this must
        // precede the joystick, which is built on references to the parameters.
        for (auto* p : {&x, &y, &z})
            *p = MakeParam(kParamTypeReal, 0.0, 1.0, 0.5);
        joystick = std::make_unique<CGUIImageParamJoystick>(*x, *y, *z);
        for (auto* control : {&joystick->GetXControl(), &joystick->GetYControl(), &joystick->GetZControl()})
            control->SetPositionsCount(-1);
        thumb = GraphicsTest::MakeImage(21, 21, &Solid);
        joystick->GetJoystickGraphics().SetImage(PushableWidget::kNormal, *thumb, nullptr);
        joystick->SetSize(C2DSize(100, 100));
        joystick->GetJoystickGraphics().SetHMargin(10);
        joystick->GetJoystickGraphics().SetVMargin(10);
    }
    CImageJoystickGraphics& Graphics() { return joystick->GetJoystickGraphics(); }

    // Declared before the joystick so that they are destroyed after it.
    std::unique_ptr<Velto::DataModel::Objects::CCaptureParam> x, y, z;
    std::unique_ptr<CGUIImageParamJoystick> joystick;
    std::unique_ptr<Velto::Graphics::ISharedImage> thumb;
};

} // namespace JoystickTest

using namespace JoystickTest;

TEST(ImageParamJoystick, ThumbTravelsBetweenTheMargins)
{
    CJoystickFixture f;
    struct
    {
        double x, y;
        // Top left corner of the thumb: margin 10 less centre 10, plus the value times the travel
        // of 80. Y grows upwards, so y = 1 gives 0 and y = 0 gives 80.
        C2DPoint expected;
    } const cases[] = {{0, 0, {0, 80}}, {1, 1, {80, 0}}, {0.5, 0.5, {40, 40}}, {1, 0, {80, 80}}};
    for (const auto& c : cases)
    {
        f.x->SetValue(c.x);
        f.y->SetValue(c.y);
        EXPECT_EQ(f.Graphics().ThumbPosition(), c.expected) << c.x << "," << c.y;
    }
    // The last case left the thumb at (80, 80), 21 pixels wide and high, so (85, 85) lies on it
    // while (20, 20) is inside the joystick but off the thumb.
    EXPECT_TRUE(f.joystick->HitTest(C2DPoint(85, 85)));
    EXPECT_FALSE(f.joystick->HitTest(C2DPoint(20, 20))) << "only the thumb takes the mouse";
}

TEST(ImageParamJoystick, RangesFollowTheSizeAndTheMargins)
{
    CJoystickFixture f;
    struct
    {
        C2DSize size;
        int hMargin, vMargin;
        // The extent less both margins: a width of 200 with margin 5 gives 190, a height of 50
        // with margin 10 gives 30. The keyboard is expected to have one step per pixel of that
        // range.
        double xRange, yRange;
    } const cases[] = {{{100, 100}, 10, 10, 80, 80},
                       {{100, 100}, 0, 10, 100, 80},
                       {{200, 50}, 0, 10, 200, 30},
                       {{200, 50}, 5, 0, 190, 50}};
    for (const auto& c : cases)
    {
        // One joystick serves all the rows, so each row sets the size and both margins and
        // inherits nothing from the row before.
        f.joystick->SetSize(c.size);
        f.Graphics().SetHMargin(c.hMargin);
        f.Graphics().SetVMargin(c.vMargin);
        EXPECT_EQ(f.joystick->GetMouseControl().GetXPixelRange(), c.xRange);
        EXPECT_EQ(f.joystick->GetMouseControl().GetYPixelRange(), c.yRange);
        EXPECT_EQ(f.joystick->GetKeyboardControl().GetXStepsCount(), c.xRange);
        EXPECT_EQ(f.joystick->GetKeyboardControl().GetYStepsCount(), c.yRange);
        EXPECT_EQ(f.joystick->GetMouseControl().GetZPixelRange(), 40.0) << "Z keeps its default";
    }
}

TEST(ImageParamJoystick, GesturesMoveTheirAxes)
{
    struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // fixture as their argument.
        void (*gesture)(CJoystickFixture&);
        double x, y, z;
    } const cases[] = {
        {"a drag follows the pointer",
         [](CJoystickFixture& f)
         {
             f.joystick->GetMouseTarget().OnLeftButtonDown(CMouse(50, 50));
             // 8 pixels right is 8/80 = 0.1 and 20 pixels up is 20/80 = 0.25, which takes 0.5 and
             // 0.5 to 0.6 and 0.75.
             f.joystick->GetMouseTarget().OnMouseDrag(CMouse(58, 30));
             f.joystick->GetMouseTarget().OnLeftButtonUp(CMouse(58, 30));
         },
         0.6, 0.75, 0.5},
        {"a fine drag moves a tenth",
         [](CJoystickFixture& f)
         {
             f.joystick->GetMouseTarget().OnLeftButtonDown(CMouse(50, 50, {1}));
             // The same travel as the plain drag, now worth 0.01 and 0.025 instead of 0.1 and
             // 0.25.
             f.joystick->GetMouseTarget().OnMouseDrag(CMouse(58, 30, {1}));
             f.joystick->GetMouseTarget().OnLeftButtonUp(CMouse(58, 30, {1}));
         },
         0.51, 0.525, 0.5},
        {"the wheel moves Z",
         [](CJoystickFixture& f) { f.joystick->GetMouseTarget().OnMouseWheel(CWheel(4)); }, 0.5, 0.5, 0.6},
        {"keys step X, Y and Z",
         [](CJoystickFixture& f)
         {
             // One step each: left takes 1/80 from X, up adds 1/80 to Y, and plus adds 1/40 to Z,
             // whose range is 40 and not 80.
             for (const CKey& key : {CKey(Velto::GUI::kKeyLeft), CKey(Velto::GUI::kKeyUp), CKey::Char('+')})
             {
                 f.joystick->GetKeyboardTarget().OnKeyDown(key);
                 f.joystick->GetKeyboardTarget().OnKeyUp(key);
             }
         },
         0.5 - 1.0 / 80, 0.5 + 1.0 / 80, 0.5 + 1.0 / 40},
        {"an Option click resets all three",
         [](CJoystickFixture& f)
         {
             // Three different values away from the default, so that a parameter left out of the
             // reset would show.
             f.x->SetValue(0.1);
             f.y->SetValue(0.2);
             f.z->SetValue(0.3);
             f.joystick->GetMouseTarget().OnLeftButtonDown(CMouse(1, 1, {0}));
             // As an ordinary drag these 39 pixels would move X by 39/80; the expected 0.5 shows
             // that the pointer no longer steers after the reset.
             f.joystick->GetMouseTarget().OnMouseDrag(CMouse(40, 1, {0}));
             f.joystick->GetMouseTarget().OnLeftButtonUp(CMouse(40, 1, {0}));
         },
         0.5, 0.5, 0.5},
        {"a right press resets all three",
         [](CJoystickFixture& f)
         {
             f.x->SetValue(0.1);
             f.z->SetValue(0.3);
             f.joystick->GetMouseTarget().OnRightButtonDown(CMouse(1, 1));
             f.joystick->GetMouseTarget().OnRightButtonUp(CMouse(1, 1));
         },
         0.5, 0.5, 0.5},
        {"a disabled Z ignores the wheel",
         [](CJoystickFixture& f)
         {
             f.joystick->GetZControl().SetEnabled(false);
             // With Z enabled the same turn adds 4/40 = 0.1, as in the wheel case above.
             f.joystick->GetMouseTarget().OnMouseWheel(CWheel(4));
         },
         0.5, 0.5, 0.5},
    };
    for (const auto& c : cases)
    {
        // A fresh fixture for each case puts the values back to 0.5 and keeps the disabled Z out
        // of other cases.
        CJoystickFixture f;
        c.gesture(f);
        // Compared with a tolerance because values such as 0.6 have no exact binary form.
        EXPECT_NEAR(f.x->GetValue(), c.x, 1e-9) << c.name;
        EXPECT_NEAR(f.y->GetValue(), c.y, 1e-9) << c.name;
        EXPECT_NEAR(f.z->GetValue(), c.z, 1e-9) << c.name;
        for (auto* p : {f.x.get(), f.y.get(), f.z.get()})
            EXPECT_FALSE(p->IsCapturing()) << c.name << ": every capture ended";
    }
}

TEST(ImageParamJoystick, APositionChangeRedrawsTheNormalThumbsOldAndNewPlace)
{
    CJoystickFixture f;
    // Larger than the normal thumb, so a redraw area taken from the wrong image would differ in
    // size from the expected 21 x 21.
    auto pushed = GraphicsTest::MakeImage(31, 31, &Solid);
    f.Graphics().SetImage(PushableWidget::kPushed, *pushed, nullptr);
    std::vector<C2DRectangle> rects;
    struct CRecorder
    {
        std::vector<C2DRectangle>* rects;
        void Hit(const C2DRectangle& r) { rects->push_back(r); }
    } recorder{&rects};
    Velto::Core::TArgCommand<CRecorder, const C2DRectangle&> listener{&recorder, &CRecorder::Hit};
    // Attached after the setup, so that only the value change below is recorded.
    f.Graphics().GetRedrawEvent().AddListener(listener);
    f.x->SetValue(1.0);
    // The listener and recorder are destroyed before the fixture that owns the event, so the event
    // must let go of them first.
    f.Graphics().GetRedrawEvent().DetachListener(&listener);
    // X going from 0.5 to 1 moves the left edge from 40 to 80 while the top stays at 40. The
    // comparison also fixes the order, old place first.
    const std::vector<C2DRectangle> expected = {{C2DPoint(40, 40), C2DSize(21, 21)},
                                                {C2DPoint(80, 40), C2DSize(21, 21)}};
    EXPECT_EQ(rects, expected);
}
