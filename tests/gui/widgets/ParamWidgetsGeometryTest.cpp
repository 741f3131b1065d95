// Knob and meter frames, the linear meter's geometry and the slider's jump to the pressed point.

#include <gtest/gtest.h>

#include "WidgetInputEvents.h"
#include "WidgetsTestSupport.h"
#include "graphics/Simple2DRegion.h"
#include "graphics/TestPictures.h"
#include "gui/InputTargets.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/ImageParamLinearMeter.h"
#include "gui/widgets/ImageParamMeter.h"
#include "gui/widgets/SkinLinearParamSlider.h"

#include <memory>
#include <vector>

using namespace WidgetsTest;
using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::DataModel::Objects::kParamTypeInteger;
using Velto::DataModel::Objects::kParamTypeReal;

namespace
{

std::uint32_t Opaque(int, int, int, int)
{
    return 0xFF808080u;
}

std::unique_ptr<Velto::Graphics::ISharedImage> Picture(int width, int height)
{
    return GraphicsTest::MakeImage(width, height, &Opaque);
}

} // namespace

TEST(ParamKnob, FrameFollowsThePositionAndTheBoundParametersCount)
{
    // The frame is the normalised position times the last frame index, rounded to the nearest: 64
    // / 127 * 63 = 31.75 gives frame 32, and the value 2 of 0 to 9 gives 2 / 9 * 63 = 14.
    // Positions and frames are separate counts, so ten integer steps pick ten of the 64 frames.
    // With a single frame the last index is 0, and so is every result.
    struct
    {
        const char* name;
        int frames;
        int positions; // 0: as the frames give
        bool integerZeroToNine;
        std::vector<double> values;
        std::vector<int> expectedFrames;
        int expectedPositions;
    } const cases[] = {
        {"64 frames on a real parameter", 64, 0, false, {0.0, 1.0 / 63, 32.0 / 63, 1.0}, {0, 1, 32, 63}, 64},
        {"a positions count over the frames", 64, 128, false, {64.0 / 127}, {32}, 128},
        {"an integer parameter gives its own count", 64, 0, true, {0, 1, 2, 8, 9}, {0, 7, 14, 56, 63}, 10},
        {"the default two frames", 2, 0, false, {0.0, 0.4, 0.6, 1.0}, {0, 0, 1, 1}, 2},
        {"one frame", 1, 0, false, {0.0, 0.7, 1.0}, {0, 0, 0}, 1},
    };
    for (const auto& c : cases)
    {
        // Built on a real placeholder and connected afterwards, as skins bind their knobs.
        auto placeholder = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
        auto bound =
            c.integerZeroToNine ? MakeParam(kParamTypeInteger, 0, 9, 0) : MakeParam(kParamTypeReal, 0, 1, 0);
        CGUIImageParamKnob knob(*placeholder);
        EXPECT_TRUE(knob.GetKnobGraphics().SetImagesCount(c.frames));
        // Requested before connecting, so the case with 128 also checks that the request survives
        // the move to another real parameter.
        if (c.positions != 0)
            knob.GetControl().SetPositionsCount(c.positions);
        knob.GetControl().Connect(*bound);
        EXPECT_EQ(knob.GetControl().GetPositionsCount(), c.expectedPositions) << c.name;
        EXPECT_EQ(knob.GetKnobGraphics().GetImagesCount(), c.frames) << c.name << ": the frames stay";
        for (std::size_t i = 0; i < c.values.size(); ++i)
        {
            bound->SetValue(c.values[i]);
            EXPECT_EQ(knob.GetKnobGraphics().GetFrameIndex(), c.expectedFrames[i])
                << c.name << " at " << c.values[i];
        }
    }
}

TEST(ParamKnob, AFrameCountBelowOneLeavesTheKnobBlank)
{
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 1.0);
    CGUIImageParamKnob knob(*param);
    auto strip = GraphicsTest::MakeFilmStrip(8, 8, 4);
    knob.GetKnobGraphics().SetImage(PushableWidget::kNormal, *strip, nullptr);
    knob.GetKnobGraphics().SetImagesCount(4);
    knob.GetKnobGraphics().UpdateSize();
    EXPECT_TRUE(knob.GetGraphics().HitTest(C2DPoint(1, 7)));
    // A count below one is refused, but it is not ignored: it blanks the knob, and hit testing and
    // drawing stop until a valid count arrives. The frame index must read 0 even though the value
    // is at its maximum.
    for (int bad : {0, -3})
    {
        EXPECT_FALSE(knob.GetKnobGraphics().SetImagesCount(bad));
        EXPECT_TRUE(knob.GetKnobGraphics().IsBlank());
        EXPECT_EQ(knob.GetKnobGraphics().GetFrameIndex(), 0) << "no division by a zero frame count";
        EXPECT_FALSE(knob.GetGraphics().HitTest(C2DPoint(1, 7)));
        GraphicsTest::CDrawRecorder recorder;
        knob.GetGraphics().Draw(recorder, nullptr);
        EXPECT_TRUE(recorder.draws.empty()) << "nothing is drawn";
    }
    // A valid count alone brings the knob back, with no image set again; the value 1.0 then
    // selects the last of four frames, index 3.
    EXPECT_TRUE(knob.GetKnobGraphics().SetImagesCount(4));
    EXPECT_FALSE(knob.GetKnobGraphics().IsBlank());
    EXPECT_EQ(knob.GetKnobGraphics().GetFrameIndex(), 3);
}

TEST(ParamKnob, ShowsTheStripOfItsState)
{
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 1.0);
    CGUIImageParamKnob knob(*param);
    EXPECT_EQ(knob.GetKnobGraphics().GetImageIndex(), PushableWidget::kNormal);
    knob.GetMouseTarget().OnLeftButtonDown(CMouse(1, 1));
    EXPECT_EQ(knob.GetKnobGraphics().GetImageIndex(), PushableWidget::kPushed);
    knob.GetMouseTarget().OnLeftButtonUp(CMouse(1, 1));
    knob.SetEnabled(false);
    EXPECT_EQ(knob.GetKnobGraphics().GetImageIndex(), PushableWidget::kDisabled);
    EXPECT_EQ(knob.GetKnobGraphics().GetFrameIndex(), 1) << "the frame of the position in the disabled strip";
}

TEST(ParamMeter, FramesOfAnIntegerParameterAndTheEnabledState)
{
    auto placeholder = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
    auto level = MakeParam(kParamTypeInteger, 0, 5, 0);
    CGUIImageParamMeter meter(*placeholder);
    EXPECT_FALSE(meter.AcceptsMouse());
    meter.GetMeterGraphics().SetImagesCount(3);
    meter.GetViewer().Connect(*level);
    EXPECT_EQ(meter.GetViewer().GetPositionsCount(), 6);
    // Six positions share three frames: value / 5 * 2 gives 0, 0.4, 0.8, 1.2, 1.6 and 2, each
    // rounded to the nearest frame.
    const int expected[] = {0, 0, 1, 1, 2, 2};
    for (int value = 0; value <= 5; ++value)
    {
        level->SetValue(value);
        EXPECT_EQ(meter.GetMeterGraphics().GetFrameIndex(), expected[value]) << value;
    }

    CEventLog log;
    log.Listen(meter.GetInactiveState().GetValueChangedEvent(), "state");
    meter.GetLightMouseTarget().OnMouseEnter(Velto::GUI::CEvent());
    meter.GetLightMouseTarget().OnMouseLeave(Velto::GUI::CEvent());
    EXPECT_TRUE(log.events.empty()) << "hovering costs a meter nothing";
    meter.SetEnabled(false);
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(meter.GetMeterGraphics().GetImageIndex(), InactiveWidget::kInactive);
    EXPECT_EQ(meter.GetMeterGraphics().GetFrameIndex(), 2) << "the same frame in the disabled strip";
}

TEST(LinearMeterGeometry, MinimumSize)
{
    // The thumb may stick out past the track by its length less one pixel, shared between the
    // ends, with the odd pixel at the right or bottom. A margin absorbs the overhang at its own
    // end only. A vertical 6-pixel thumb overhangs 2 above and 3 below: with margin 1 before and 3
    // after, the top is absorbed and 3 - 1 = 2 remain below, so the height is 100 + 2 = 102.
    // Across the travel the larger of track and thumb counts.
    struct
    {
        const char* name;
        bool horizontal;
        C2DSize track;
        C2DSize thumb; // 0 x 0: no thumb image
        int marginBefore;
        int marginAfter;
        C2DSize expected;
    } const cases[] = {
        {"horizontal, overhang at both ends", true, {100, 10}, {10, 10}, 0, 0, {109, 10}},
        {"horizontal, margins absorb the overhang", true, {100, 10}, {10, 10}, 4, 5, {100, 10}},
        {"margins larger than the thumb add nothing", true, {100, 10}, {10, 10}, 20, 20, {100, 10}},
        {"horizontal, a thumb taller than the track", true, {100, 10}, {11, 20}, 0, 0, {110, 20}},
        {"vertical, a thumb wider than the track", false, {10, 100}, {20, 6}, 0, 0, {20, 105}},
        // The top end is the end of the travel: margin after above, margin before below.
        {"vertical, unequal margins", false, {10, 100}, {20, 6}, 1, 3, {20, 102}},
        {"vertical, margin before below the thumb", false, {10, 100}, {20, 6}, 3, 0, {20, 102}},
        {"horizontal, no thumb", true, {100, 10}, {0, 0}, 3, 3, {100, 10}},
        {"vertical, no thumb", false, {10, 100}, {0, 0}, 0, 0, {10, 100}},
    };
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
    for (const auto& c : cases)
    {
        CGUIImageParamLinearMeter meter(*param);
        CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
        g.SetHorizontal(c.horizontal);
        g.SetMarginBefore(c.marginBefore);
        g.SetMarginAfter(c.marginAfter);
        auto track = Picture(c.track.GetWidth(), c.track.GetHeight());
        g.SetTrackImage(1, *track, nullptr, false);
        // Declared outside the branch so that the image outlives it and still exists while the
        // meter is measured and resized.
        std::unique_ptr<Velto::Graphics::ISharedImage> thumb;
        if (c.thumb.GetWidth() > 0)
        {
            thumb = Picture(c.thumb.GetWidth(), c.thumb.GetHeight());
            g.SetThumbImage(1, *thumb, nullptr, false);
        }
        g.SizeDrawersToImages();
        EXPECT_EQ(g.ComputeMinimumSize(), c.expected) << c.name;
        g.SetSize(g.ComputeMinimumSize());
        EXPECT_EQ(g.GetTrack().GetSize(), c.track)
            << c.name << ": the track keeps its length at the minimum size";
    }
}

TEST(LinearMeterGeometry, ThumbTravelsBetweenTheMargins)
{
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
    CGUIImageParamLinearMeter meter(*param);
    CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
    g.SetHorizontal(true);
    auto track = Picture(100, 10);
    auto thumb = Picture(11, 10);
    g.SetTrackImage(1, *track, nullptr, false);
    g.SetThumbImage(1, *thumb, nullptr, false);
    g.SizeDrawersToImages();
    g.SetSize(g.ComputeMinimumSize());
    // The 11-pixel thumb overhangs by 5 on each side, which gives 100 + 10 = 110 and puts the
    // track at x = 5. The thumb's left edge travels 99 pixels, the track length less one, so its
    // centre goes from the first track pixel to the last.
    EXPECT_EQ(g.GetSize(), C2DSize(110, 10));
    EXPECT_EQ(g.Origin(), C2DPoint(5, 0));
    EXPECT_EQ(g.ThumbPosition(), C2DPoint(0, 0));
    param->SetValue(1.0);
    EXPECT_EQ(g.ThumbPosition(), C2DPoint(99, 0));
    g.SetSize(C2DSize(210, 10));
    EXPECT_EQ(g.GetTrack().GetSize(), C2DSize(200, 10)) << "the track's length follows the graphics";

    // A vertical bar grows upwards: value 0 puts the thumb at the bottom.
    g.SetHorizontal(false);
    auto vtrack = Picture(10, 100);
    g.SetTrackImage(1, *vtrack, nullptr, false);
    g.SizeDrawersToImages();
    param->SetValue(0.0);
    // The thumb's centre column is (11 - 1) / 2 = 5 and the track's is 4 after integer division,
    // so the track starts at x = 1. Above it, the 10-pixel thumb needs 4 pixels.
    EXPECT_EQ(g.Origin(), C2DPoint(1, 4)) << "centre lines aligned: the thumb is one pixel wider";
    EXPECT_EQ(g.ThumbPosition(), C2DPoint(0, 99));
}

TEST(LinearMeterGeometry, APositionChangeRedrawsTheThumbAndTheTrackOnly)
{
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
    CGUIImageParamLinearMeter meter(*param);
    CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
    g.SetHorizontal(true);
    auto track = Picture(100, 10);
    auto thumb = Picture(11, 30);
    g.SetTrackImage(1, *track, nullptr, false);
    g.SetThumbImage(1, *thumb, nullptr, false);
    g.SizeDrawersToImages();
    g.SetSize(g.ComputeMinimumSize());
    std::vector<Velto::Core::C2DRectangle> rects;
    struct CRecorder
    {
        std::vector<Velto::Core::C2DRectangle>* rects;
        void Hit(const Velto::Core::C2DRectangle& r) { rects->push_back(r); }
    } recorder{&rects};
    Velto::Core::TArgCommand<CRecorder, const Velto::Core::C2DRectangle&> listener{&recorder,
                                                                                   &CRecorder::Hit};
    g.GetRedrawEvent().AddListener(listener);
    param->SetValue(0.5);
    // The listener is a local that is destroyed before the meter, so it is detached first, by the
    // address it was added with.
    g.GetRedrawEvent().DetachListener(&listener);
    // The thumb moves to 0.5 * 99 = 49.5, rounded to 50, and its old place needs a redraw as well
    // or its image would remain there. The track lies at y = 10 because its centre row 4 is
    // aligned with the thumb's row 14. Comparing the whole list also rejects any extra rectangle.
    const std::vector<Velto::Core::C2DRectangle> expected = {
        {C2DPoint(0, 0), C2DSize(11, 30)},   // the thumb where it was
        {C2DPoint(50, 0), C2DSize(11, 30)},  // the thumb where it is
        {C2DPoint(5, 10), C2DSize(100, 10)}, // the track
    };
    EXPECT_EQ(rects, expected);
}

namespace
{

// A slider with a 200-pixel track, margins 10 and 10 and a thumb 21 pixels long, at value 0.
struct CSliderFixture
{
    explicit CSliderFixture(bool horizontal)
    {
        // The default 0.3 differs from the starting value 0, so a reset can be told from a slider
        // that did not move.
        param = MakeParam(kParamTypeReal, 0.0, 1.0, 0.3);
        param->SetValue(horizontal ? 0.0 : 0.0);
        slider = std::make_unique<CSkinLinearParamSlider>(*param);
        slider->GetControl().SetPositionsCount(-1);
        slider->SetHorizontal(horizontal);
        CSkinParamLinearSliderGraphics& g = slider->GetSliderGraphics();
        // A 21-pixel thumb overhangs by (21 - 1) / 2 = 10 at each end, exactly what these margins
        // absorb. The minimum size is therefore the track's own, and the travel is 200 - 20 = 180
        // pixels.
        g.SetMarginBefore(10);
        g.SetMarginAfter(10);
        track = horizontal ? Picture(200, 10) : Picture(10, 200);
        thumb = horizontal ? Picture(21, 10) : Picture(10, 21);
        g.SetTrackImage(1, *track, nullptr, false);
        g.SetThumbImage(1, *thumb, nullptr, false);
        g.SizeDrawersToImages();
        g.SetSize(g.ComputeMinimumSize());
    }
    // Declared before the slider, which is built on it, so that the parameter is destroyed after
    // the slider.
    std::unique_ptr<Velto::DataModel::Objects::CCaptureParam> param;
    std::unique_ptr<CSkinLinearParamSlider> slider;
    std::unique_ptr<Velto::Graphics::ISharedImage> track;
    std::unique_ptr<Velto::Graphics::ISharedImage> thumb;
};

} // namespace

TEST(LinearSlider, APressOffTheThumbJumpsThere)
{
    CSliderFixture f(true);
    EXPECT_EQ(f.slider->GetMouseControl().GetPixelRange(), 180.0) << "the track less both margins";
    EXPECT_EQ(f.slider->GetKeyboardControl().GetStepsCount(), 180.0);
    EXPECT_EQ(f.slider->GetSliderGraphics().Origin(), C2DPoint(0, 0));
    Velto::GUI::IMouseTarget& mouse = f.slider->GetMouseTarget();
    // At value 0 the thumb covers x = 0 to 20, so 100 is off the thumb. The travel starts after
    // the margin of 10, which gives (100 - 10) / 180 = 0.5. The drag then adds 18 / 180 = 0.1.
    mouse.OnLeftButtonDown(CMouse(100, 5));
    EXPECT_NEAR(f.param->GetValue(), 0.5, 1e-9);
    EXPECT_TRUE(f.slider->GetPushableState().IsPushed());
    mouse.OnMouseDrag(CMouse(118, 5));
    EXPECT_NEAR(f.param->GetValue(), 0.6, 1e-9) << "and drags from there";
    mouse.OnLeftButtonUp(CMouse(118, 5));
    EXPECT_FALSE(f.slider->GetControl().IsCapturing());

    f.param->SetValue(0.0);
    // The press is inside the thumb but off its centre at 10; a jump would shift the value at
    // once. The drag of 90 pixels adds 90 / 180 = 0.5.
    mouse.OnLeftButtonDown(CMouse(5, 5));
    EXPECT_EQ(f.param->GetValue(), 0.0) << "a press on the thumb does not move it";
    mouse.OnMouseDrag(CMouse(95, 5));
    EXPECT_NEAR(f.param->GetValue(), 0.5, 1e-9) << "dragging moves it relative to the press";
    mouse.OnLeftButtonUp(CMouse(95, 5));

    // With the thumb centred at 100, this press is off it and a jump would give (150 - 10) / 180,
    // about 0.78. The modifier has to be handled ahead of the jump for the default 0.3 to come
    // out.
    mouse.OnLeftButtonDown(CMouse(150, 5, {0}));
    EXPECT_NEAR(f.param->GetValue(), 0.3, 1e-9) << "Option resets, and does not jump";
    mouse.OnLeftButtonUp(CMouse(150, 5, {0}));
}

TEST(LinearSlider, AVerticalPressAtTheTopOfTheTravelGivesOne)
{
    CSliderFixture f(false);
    // The margin after lies at the top of a vertical slider, so y = 10 is already the end of the
    // travel, not y = 0.
    f.slider->GetMouseTarget().OnLeftButtonDown(CMouse(5, 10));
    EXPECT_NEAR(f.param->GetValue(), 1.0, 1e-9);
    f.slider->GetMouseTarget().OnLeftButtonUp(CMouse(5, 10));
}

TEST(LinearSlider, AResizeReplacesAnExplicitPixelRange)
{
    CSliderFixture f(true);
    f.slider->SetPixelRange(50);
    EXPECT_EQ(f.slider->GetMouseControl().GetPixelRange(), 50.0);
    // The range is derived again from the new track length, 300 - 20 = 280, so an explicit range
    // lasts only until the next resize. The keyboard steps follow along.
    f.slider->SetSize(C2DSize(300, 10));
    EXPECT_EQ(f.slider->GetMouseControl().GetPixelRange(), 280.0);
    EXPECT_EQ(f.slider->GetKeyboardControl().GetStepsCount(), 280.0);
}

namespace
{

// This colour and the two below differ, so a single pixel tells which of the three images was
// drawn last at that point.
std::uint32_t Track(int, int, int, int)
{
    return 0xFF303030u;
}
std::uint32_t Covered(int, int, int, int)
{
    return 0xFF30C030u;
}
std::uint32_t Thumb(int, int, int, int)
{
    return 0xFFFF8000u;
}

TessellarTest::CPixels DrawMeter(Velto::Graphics::I2DGraphics& graphics,
                                 const Velto::Core::C2DRectangle* part)
{
    const C2DSize size = graphics.GetSize();
    auto canvas = GraphicsTest::MakeCanvas(size.GetWidth(), size.GetHeight());
    {
        // The inner scope ends the draw surface before the canvas is read back for the snapshot.
        std::unique_ptr<Velto::Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
        if (part == nullptr)
        {
            graphics.Draw(*surface, nullptr);
        }
        else
        {
            // The clip keeps pixels outside the part untouched, while the region tells the
            // graphics what needs drawing; a partial redraw gets both.
            surface->ClipToRect(*part);
            Velto::Graphics::CSimple2DRegion region(*part);
            graphics.Draw(*surface, &region);
        }
    }
    return GraphicsTest::Snapshot(*canvas);
}

} // namespace

TEST(LinearMeterGeometry, DrawsTheCoveredTrackAndTheThumbAtThePosition)
{
    auto param = MakeParam(kParamTypeReal, 0.0, 1.0, 0.0);
    CGUIImageParamLinearMeter meter(*param);
    CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
    g.SetHorizontal(true);
    auto track = GraphicsTest::MakeImage(40, 6, &Track);
    auto covered = GraphicsTest::MakeImage(40, 6, &Covered);
    auto thumb = GraphicsTest::MakeImage(5, 6, &Thumb);
    g.SetTrackImage(1, *track, nullptr, false);
    g.SetSelectedImage(1, *covered, nullptr, false);
    g.SetThumbImage(1, *thumb, nullptr, false);
    g.SizeDrawersToImages();
    g.SetSize(g.ComputeMinimumSize());
    // Stops the test on a mismatch, because the pixel comparison at the end uses 44 as the row
    // width.
    ASSERT_EQ(g.GetSize(), C2DSize(44, 6));
    // A 5-pixel thumb overhangs the 40-pixel track by 2 at each end, so the track occupies x = 2
    // to 41. At 0.5 the thumb starts at 0.5 * 39 = 19.5, rounded to 20, and its centre, 22, is 20
    // pixels from the origin, where the covered image ends.
    struct
    {
        double value;
        int thumbLeft;
        int coveredUpTo; // track pixels from the origin (2) that show the covered image
    } const cases[] = {{0.0, 0, 0}, {0.5, 20, 20}, {1.0, 39, 40}};
    for (const auto& c : cases)
    {
        param->SetValue(c.value);
        const TessellarTest::CPixels full = DrawMeter(g, nullptr);
        auto at = [&](int x) { return full.argb[static_cast<std::size_t>(3 * full.width + x)]; };
        EXPECT_EQ(at(c.thumbLeft), 0xFFFF8000u) << c.value;
        EXPECT_EQ(at(c.thumbLeft + 4), 0xFFFF8000u) << c.value;
        if (c.thumbLeft > 2)
        {
            EXPECT_EQ(at(2), 0xFF30C030u) << c.value << ": covered from the start";
        }
        // Pixel 41 is the last one of the track. It is checked only while the thumb is clear of it
        // and the covered image does not reach it, which leaves out the value 1.0.
        if (c.coveredUpTo < 40 && c.thumbLeft + 5 < 41)
        {
            EXPECT_EQ(at(41), 0xFF303030u) << c.value << ": plain at the end";
        }
        // A redraw of a part shows what the full picture shows there.
        const Velto::Core::C2DRectangle part(C2DPoint(15, 0), C2DSize(12, 6));
        // The part spans x = 15 to 26. At 0.5 it holds covered track, the whole thumb at 20 to 24
        // and plain track, so a piece skipped or misplaced in a partial redraw shows up.
        const TessellarTest::CPixels partial = DrawMeter(g, &part);
        for (int y = 0; y < 6; ++y)
            for (int x = 15; x < 27; ++x)
                ASSERT_EQ(partial.argb[static_cast<std::size_t>(y * 44 + x)],
                          full.argb[static_cast<std::size_t>(y * 44 + x)])
                    << c.value << " at " << x << "," << y;
    }
}
