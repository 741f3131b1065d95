// Draw cost of the skin's parameter widgets, each beside a baseline measured in the same run:
// - one frame of a knob, a slider and a linear meter after a position change, against one copy of
//   an image of the same size (BM_BaselineImageCopy/<width>/<height>);
// - a window of 64 film-strip meters updating at 30 Hz: every tick one posted update sets the 64
//   levels, and the window redraws only the rectangles the meters invalidated, through the light
//   widget tree. Against one copy of an image the size of the whole window per tick.
// Goal: the 64 meters at 30 Hz under 5% of one core (the "core_percent" counter).

#include "core/Command.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/ParamInfo.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "graphics/Image.h"
#include "graphics/Simple2DRegion.h"
#include "graphics/SimpleGraphics.h"
#include "graphics/toolkit/GraphicsLightWidget.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/ImageParamLinearMeter.h"
#include "gui/widgets/ImageParamMeter.h"
#include "gui/widgets/SkinLinearParamSlider.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace Velto;
using namespace Velto::DataModel::GUIWidgets;
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{

std::unique_ptr<Graphics::CDIBBitmap> MakeBitmap(int width, int height, std::uint32_t seed)
{
    auto bitmap = std::make_unique<Graphics::CDIBBitmap>(C2DSize(width, height), 32);
    auto* words = static_cast<std::uint32_t*>(bitmap->GetBits());
    for (int i = 0; words != nullptr && i < width * height; ++i)
        words[i] = 0xFF000000u | ((seed + static_cast<std::uint32_t>(i) * 2654435761u) & 0xFFFFFFu);
    return bitmap;
}

std::unique_ptr<Graphics::ISharedImage> MakeImage(int width, int height, std::uint32_t seed = 1)
{
    return std::unique_ptr<Graphics::ISharedImage>(MakeBitmap(width, height, seed)->CreateImage());
}

std::unique_ptr<DataModel::Objects::CCaptureParam> MakeParam()
{
    auto param = std::make_unique<DataModel::Objects::CCaptureParam>();
    param->GetParamInfo().SetMin(0.0);
    param->GetParamInfo().SetMax(1.0);
    return param;
}

// The values a widget walks through: every step moves at least one frame.
double Step(std::size_t i)
{
    return static_cast<double>((i * 37) % 101) / 100.0;
}

void BM_BaselineImageCopy(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto image = MakeImage(width, height);
    auto canvas = MakeBitmap(width, height, 7);
    std::unique_ptr<Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
    for (auto _ : state)
    {
        surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(width, height));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineImageCopy)->Args({48, 48})->Args({24, 208})->Args({208, 12})->Args({768, 544});

void BM_KnobFrame(benchmark::State& state)
{
    auto param = MakeParam();
    CGUIImageParamKnob knob(*param);
    auto strip = MakeImage(48, 48 * 64);
    knob.GetKnobGraphics().SetImage(PushableWidget::kNormal, *strip, nullptr);
    knob.GetKnobGraphics().SetImagesCount(64);
    knob.GetKnobGraphics().UpdateSize();
    auto canvas = MakeBitmap(48, 48, 7);
    std::unique_ptr<Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
    std::size_t i = 0;
    for (auto _ : state)
    {
        param->SetValue(Step(i++));
        knob.GetGraphics().Draw(*surface, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KnobFrame);

// Frames of a track widget (the slider, the linear meter): track, covered track and thumb images,
// the widget at its minimum size, the parameter moved before every frame.
template <class TrackGraphics>
void DrawTrackFrames(benchmark::State& state, DataModel::Objects::CCaptureParam& param, TrackGraphics& g,
                     const C2DSize& track, const C2DSize& thumb)
{
    auto trackImage = MakeImage(track.GetWidth(), track.GetHeight(), 1);
    auto covered = MakeImage(track.GetWidth(), track.GetHeight(), 2);
    auto thumbImage = MakeImage(thumb.GetWidth(), thumb.GetHeight(), 3);
    g.SetTrackImage(1, *trackImage, nullptr, false);
    g.SetSelectedImage(1, *covered, nullptr, false);
    g.SetThumbImage(1, *thumbImage, nullptr, false);
    g.SizeDrawersToImages();
    g.SetSize(g.ComputeMinimumSize());
    const C2DSize size = g.GetSize();
    auto canvas = MakeBitmap(size.GetWidth(), size.GetHeight(), 7);
    std::unique_ptr<Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
    std::size_t i = 0;
    for (auto _ : state)
    {
        param.SetValue(Step(i++));
        g.Draw(*surface, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["width"] = size.GetWidth();
    state.counters["height"] = size.GetHeight();
}

void BM_SliderFrame(benchmark::State& state)
{
    auto param = MakeParam();
    CSkinLinearParamSlider slider(*param);
    slider.GetControl().SetPositionsCount(-1);
    DrawTrackFrames(state, *param, slider.GetSliderGraphics(), C2DSize(12, 200), C2DSize(24, 9));
}
BENCHMARK(BM_SliderFrame);

void BM_LinearMeterFrame(benchmark::State& state)
{
    auto param = MakeParam();
    CGUIImageParamLinearMeter meter(*param);
    meter.GetMeterGraphics().SetHorizontal(true);
    DrawTrackFrames(state, *param, meter.GetMeterGraphics(), C2DSize(200, 12), C2DSize(9, 12));
}
BENCHMARK(BM_LinearMeterFrame);

// The native widget under a light-widget tree: collects what the tree asks to redraw.
class CDirtyHost final : public GUI::ILightWidgetHost
{
public:
    bool IsShown() const override { return true; }
    void InvalidateRect(const C2DRectangle& rectangle) override { dirty.push_back(rectangle); }
    bool IsInKeyWindow() const override { return false; }
    void ConvertToScreen(C2DPoint&) const override {}
    std::vector<C2DRectangle> dirty;
};

// Seconds per tick x 30 ticks x 100: the share of one core that 30 ticks a second take.
benchmark::Counter CorePercentAt30Hz(const benchmark::State& state)
{
    return benchmark::Counter(static_cast<double>(state.iterations()) / 3000.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int kMeters = 64;
constexpr int kColumns = 16;
constexpr int kMeterWidth = 40;
constexpr int kFrameHeight = 128;
constexpr int kFrames = 32;
constexpr int kGap = 8;
constexpr int kWindowWidth = kColumns * (kMeterWidth + kGap);
constexpr int kWindowHeight = (kMeters / kColumns) * (kFrameHeight + kGap);

void BM_BaselineWindowCopyPerTick(benchmark::State& state)
{
    auto image = MakeImage(kWindowWidth, kWindowHeight);
    auto canvas = MakeBitmap(kWindowWidth, kWindowHeight, 7);
    std::unique_ptr<Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
    for (auto _ : state)
    {
        surface->DrawImage(*image, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(kWindowWidth, kWindowHeight));
        benchmark::ClobberMemory();
    }
    state.counters["core_percent"] = CorePercentAt30Hz(state);
}
BENCHMARK(BM_BaselineWindowCopyPerTick);

void BM_SixtyFourMetersTick(benchmark::State& state)
{
    CDirtyHost host;
    GUI::LightWidgets::CGraphicsLightWidget root(
        new Graphics::CColorDrawer(Graphics::CColor(32, 32, 32), true), Core::kOwned);
    root.SetSize(C2DSize(kWindowWidth, kWindowHeight));
    root.SetHost(&host, nullptr);
    auto strip = MakeImage(kMeterWidth, kFrameHeight * kFrames);
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> levels;
    for (int m = 0; m < kMeters; ++m)
    {
        levels.push_back(MakeParam());
        auto* meter = new CGUIImageParamMeter(*levels.back());
        meter->GetMeterGraphics().SetImage(InactiveWidget::kActive, *strip, nullptr);
        meter->GetMeterGraphics().SetImagesCount(kFrames);
        meter->GetMeterGraphics().UpdateSize();
        meter->SetPosition(
            C2DPoint((m % kColumns) * (kMeterWidth + kGap), (m / kColumns) * (kFrameHeight + kGap)));
        root.AddChild(*meter, true);
    }
    auto canvas = MakeBitmap(kWindowWidth, kWindowHeight, 7);
    std::unique_ptr<Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
    std::size_t tick = 0;
    double dirtyRectangles = 0;
    for (auto _ : state)
    {
        // The posted update of one tick: every level moves.
        ++tick;
        for (int m = 0; m < kMeters; ++m)
            levels[static_cast<std::size_t>(m)]->SetValue(Step(tick * 7 + static_cast<std::size_t>(m)));
        // The window's one display pass of the tick: the union of what was invalidated.
        if (!host.dirty.empty())
        {
            Graphics::CSimple2DRegion region(host.dirty.front());
            for (const C2DRectangle& rectangle : host.dirty)
                region.UnionWith(rectangle);
            root.GetRecursiveGraphics().Draw(*surface, &region);
        }
        dirtyRectangles += static_cast<double>(host.dirty.size());
        host.dirty.clear();
        benchmark::ClobberMemory();
    }
    root.RemoveAllChildren();
    state.counters["core_percent"] = CorePercentAt30Hz(state);
    state.counters["dirty_per_tick"] =
        benchmark::Counter(dirtyRectangles, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SixtyFourMetersTick);

} // namespace
