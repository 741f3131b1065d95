// Draw time of the graph drawers per frame, beside baselines measured in the same run:
// - the surface colour map of 400 x 300 pixels over a trivial surface ((x + y) / 2, a library
//   function) and over a formula surface, each drawn after its surface changed (it samples the
//   whole grid again; the change itself is not timed) and drawn again unchanged (it stretches the
//   grid it keeps), against one stretched copy of a 400 x 300 bitmap (the blit every frame ends
//   with) and against evaluating the formula alone point by point over the same grid; goal: under
//   5 ms per frame with the formula; a second formula, whose sine depends on both variables, shows
//   the cost when nothing can be computed once per column or row;
// - the curve graph of a formula across 800 pixels, smooth and in whole pixels, against drawing a
//   ready polyline of the same 800 points; goal: under 1 ms.

#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureSurface.h"
#include "graphics/Bitmap.h"
#include "graphics/DrawSurface.h"
#include "gui/widgets/CurveGraphics.h"
#include "gui/widgets/SurfaceColorMapDrawer.h"
#include "math/formula/FormulaCompiler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Velto::DataModel::GUIWidgets;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Graphics::CDIBBitmap;
using Velto::Graphics::IDrawSurface;

namespace
{

struct CCanvas
{
    CCanvas(int width, int height)
        : bitmap(C2DSize(width, height), 32), surface(bitmap.CreateDrawSurface(0))
    {
    }
    CDIBBitmap bitmap;
    std::unique_ptr<IDrawSurface> surface;
};

std::unique_ptr<Velto::DataModel::Objects::CCaptureSurface> MakeSurface(const char* formula)
{
    auto surface = std::make_unique<Velto::DataModel::Objects::CCaptureSurface>();
    for (auto* info : {&surface->GetSurfaceInfo().GetXInfo(), &surface->GetSurfaceInfo().GetYInfo(),
                       &surface->GetSurfaceInfo().GetZInfo()})
    {
        info->SetMin(0);
        info->SetMax(1);
    }
    if (formula != nullptr)
    {
        std::unique_ptr<Velto::Math::IBinaryFunction> function(Velto::Math::BuildBinaryFunction(formula, "x", "y"));
        surface->SetValue(*function);
    }
    return surface;
}

void BM_BlitBaseline400x300(benchmark::State& state)
{
    CCanvas canvas(400, 300);
    CDIBBitmap picture(C2DSize(400, 300), 32);
    for (auto _ : state)
    {
        canvas.surface->DrawBitmap(picture, C2DRectangle(0, 0, 400, 300), C2DRectangle(0, 0, 400, 300));
        benchmark::DoNotOptimize(canvas.bitmap.GetBits());
    }
}
BENCHMARK(BM_BlitBaseline400x300)->Unit(benchmark::kMillisecond);

// The surface alone over the same 400 x 300 grid: what no colour map can do without.
void BM_FormulaSurfaceBaseline400x300(benchmark::State& state)
{
    auto surface = MakeSurface("(sin(x*6.2832)*cos(y*3.1416)+1)/2");
    const Velto::Math::IBinaryFunction& function = surface->GetValue();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int c = 0; c < 400; ++c)
            for (int r = 0; r < 300; ++r)
                sum += function.GetValue(c / 399.0, r / 299.0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FormulaSurfaceBaseline400x300)->Unit(benchmark::kMillisecond);

// With `changed`, the surface takes its function again before each draw (untimed), which tells
// the map to sample anew.
void DrawColorMap(benchmark::State& state, const char* formula, bool changed)
{
    auto surface = MakeSurface(formula);
    CGUISurfaceColorMap map(*surface);
    map.GetDrawer().SetLowColor(Velto::Graphics::CColor(16, 16, 96));
    map.GetDrawer().SetHighColor(Velto::Graphics::CColor(240, 224, 64));
    map.GetDrawer().SetSize(C2DSize(400, 300));
    CCanvas canvas(400, 300);
    std::unique_ptr<Velto::Math::IBinaryFunction> function(surface->GetValue().Clone());
    map.GetDrawer().Draw(*canvas.surface, nullptr);
    for (auto _ : state)
    {
        if (changed)
        {
            state.PauseTiming();
            surface->SetValue(*function);
            state.ResumeTiming();
        }
        map.GetDrawer().Draw(*canvas.surface, nullptr);
        benchmark::DoNotOptimize(canvas.bitmap.GetBits());
    }
}

void BM_SurfaceColorMap400x300Trivial(benchmark::State& state)
{
    DrawColorMap(state, nullptr, true);
}
BENCHMARK(BM_SurfaceColorMap400x300Trivial)->Unit(benchmark::kMillisecond);

void BM_SurfaceColorMap400x300Formula(benchmark::State& state)
{
    DrawColorMap(state, "(sin(x*6.2832)*cos(y*3.1416)+1)/2", true);
}
BENCHMARK(BM_SurfaceColorMap400x300Formula)->Unit(benchmark::kMillisecond);

void BM_SurfaceColorMap400x300FormulaOfBoth(benchmark::State& state)
{
    DrawColorMap(state, "(sin(x*y*12.566)+1)/2", true);
}
BENCHMARK(BM_SurfaceColorMap400x300FormulaOfBoth)->Unit(benchmark::kMillisecond);

void BM_SurfaceColorMap400x300FormulaUnchanged(benchmark::State& state)
{
    DrawColorMap(state, "(sin(x*6.2832)*cos(y*3.1416)+1)/2", false);
}
BENCHMARK(BM_SurfaceColorMap400x300FormulaUnchanged)->Unit(benchmark::kMillisecond);

constexpr const char* kCurveFormula = "0.5+0.45*sin(x*12.566)*exp(-2*x)";

void BM_PolylineBaseline800(benchmark::State& state)
{
    std::unique_ptr<Velto::Math::IFunction> function(Velto::Math::BuildFunction(kCurveFormula, "x"));
    std::vector<Velto::Core::C2DFloatPoint> points;
    for (int x = 0; x < 800; ++x)
        points.emplace_back(float(x), float(199 - 199 * function->GetValue(x / 799.0)));
    CCanvas canvas(800, 200);
    for (auto _ : state)
    {
        canvas.surface->SetColor(Velto::Graphics::CColor(255, 176, 0));
        canvas.surface->DrawPolyline(points.data(), static_cast<int>(points.size()));
        benchmark::DoNotOptimize(canvas.bitmap.GetBits());
    }
}
BENCHMARK(BM_PolylineBaseline800)->Unit(benchmark::kMicrosecond);

// Argument: 1 smooth (float coordinates), 0 whole pixels.
void BM_CurveGraphFormula800(benchmark::State& state)
{
    auto curve = std::make_unique<Velto::DataModel::Objects::CCaptureCurve>();
    for (auto* info : {&curve->GetCurveInfo().GetXInfo(), &curve->GetCurveInfo().GetYInfo()})
    {
        info->SetMin(0);
        info->SetMax(1);
    }
    std::unique_ptr<Velto::Math::IFunction> function(Velto::Math::BuildFunction(kCurveFormula, "x"));
    curve->SetValue(*function);
    CGUICurveViewer graph(*curve);
    graph.GetCurveGraphics().SetColor(Velto::Graphics::CColor(255, 176, 0));
    graph.GetCurveGraphics().SetAntiAlias(state.range(0) != 0);
    graph.GetCurveGraphics().SetSize(C2DSize(800, 200));
    CCanvas canvas(800, 200);
    for (auto _ : state)
    {
        graph.GetCurveGraphics().Draw(*canvas.surface, nullptr);
        benchmark::DoNotOptimize(canvas.bitmap.GetBits());
    }
}
BENCHMARK(BM_CurveGraphFormula800)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
