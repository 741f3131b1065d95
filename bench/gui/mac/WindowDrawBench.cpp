// Frame time of an 800 x 600 window of about 200 views: one view changed (only its rectangle is
// drawn again) and a full redraw, against cairo painting the same picture straight into an image
// of the same size, and against one plain cairo paint of that area. Compare within one run.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "graphics/DrawSurface.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WidgetGraphics.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::Graphics::CColor;

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// 800 / 20 and 600 / 10 divide evenly into cells of 40 x 60. A count that leaves a remainder would
// leave a strip without cells at the right or bottom edge.
constexpr int kColumns = 20;
constexpr int kRows = 10;

// Fills its whole rectangle with one colour in its own coordinates, starting at (0, 0). It ignores
// the region passed to Draw, and it relies on SetSize having been called, since nothing else here
// sets `m_size`.
class CFill final : public Velto::GUI::IWidgetGraphics
{
public:
    explicit CFill(CColor color) : m_color(color) {}
    void Draw(Velto::Graphics::IDrawSurface& surface, const Velto::Graphics::ISimple2DRegion*) override
    {
        surface.SetFillColor(m_color);
        surface.FillRectangle(C2DRectangle(C2DPoint(0, 0), m_size));
    }
    bool HitTest(const C2DPoint&) const override { return true; }
    bool UsesAlpha() const override { return false; }
    void SetSize(const C2DSize& size) override { m_size = size; }

private:
    CColor m_color;
    C2DSize m_size;
};

class CFilledWidget final : public Velto::GUI::CWidget
{
public:
    explicit CFilledWidget(CColor color) : m_fill(color) {}
    // Hands out the address of a member: the widget keeps ownership, and the pointer is good only
    // while the widget lives.
    Velto::GUI::IWidgetGraphics* GetGraphics() override { return &m_fill; }

private:
    CFill m_fill;
};

class CBenchWindow final : public Velto::GUI::CFrameWindow
{
};

// The remainders are taken before the multiplications, so the channels peak at 220, 200 and 190
// and fit a byte. Index 8 gives (70, 165, 190). The colours repeat after 7 * 5 * 3 = 105 cells.
CColor CellColor(int index)
{
    return CColor(static_cast<unsigned char>(40 + index % 7 * 30), static_cast<unsigned char>(60 + index % 5 * 35),
                  static_cast<unsigned char>(90 + index % 3 * 50));
}

struct Scene
{
    Scene() : root(CColor(200, 200, 210))
    {
        // The window is made 22 taller than the root view, which keeps the 800 x 600 that the
        // cairo baselines paint.
        window.SetSize(C2DSize(kWidth, kHeight + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(kWidth, kHeight));
        // Parents are created before children, as each Create takes its parent: window, then root,
        // then the cells.
        root.Create(window);
        const int cellWidth = kWidth / kColumns;
        const int cellHeight = kHeight / kRows;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            auto cell = std::make_unique<CFilledWidget>(CellColor(i));
            // Cell 23 is column 3 of row 1, so it sits at (122, 62) with size 36 x 56. The inset
            // of 2 on each side leaves gaps of 4, where the root's colour shows.
            cell->SetPosition(C2DPoint(i % kColumns * cellWidth + 2, i / kColumns * cellHeight + 2));
            cell->SetSize(C2DSize(cellWidth - 4, cellHeight - 4));
            cell->Create(root);
            // Moving the pointer leaves the widget at its address, so growing the vector does not
            // disturb a cell already created under the root.
            cells.push_back(std::move(cell));
        }
        window.GetHandle()->display();
    }
    // First member, so the pool exists before the window and widgets are constructed.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    CBenchWindow window;
    CFilledWidget root;
    std::vector<std::unique_ptr<CFilledWidget>> cells;
};

Scene& GetScene()
{
    // One scene serves both window benchmarks. It is built and displayed on first use, before
    // their loops, and is never destroyed.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_WindowFullRedraw(benchmark::State& state)
{
    NSWindow* window = GetScene().window.GetHandle();
    for (auto _ : state)
    {
        // display draws the whole window whether or not anything is marked, unlike displayIfNeeded
        // in the next benchmark.
        window->display();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowFullRedraw);

void BM_WindowOneViewChange(benchmark::State& state)
{
    Scene& scene = GetScene();
    NSWindow* window = scene.window.GetHandle();
    int next = 0;
    for (auto _ : state)
    {
        // Marks a single cell, and displayIfNeeded then draws what is marked. Taking the cells in
        // turn spreads the measurement over all 200 positions.
        scene.cells[next]->Invalidate();
        window->displayIfNeeded();
        next = (next + 1) % static_cast<int>(scene.cells.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowOneViewChange);

// The same picture painted with cairo directly: the floor any view system pays.
void BM_CairoSamePicture(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const int cellWidth = kWidth / kColumns;
    const int cellHeight = kHeight / kRows;
    for (auto _ : state)
    {
        // This grey coat is completely covered by the fill that follows, but it counts as part of
        // the work, like a window background under a root view.
        cairo_set_source_rgb(cr, 236 / 255.0, 236 / 255.0, 236 / 255.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 200 / 255.0, 200 / 255.0, 210 / 255.0);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            const CColor c = CellColor(i);
            cairo_set_source_rgb(cr, c.GetRed() / 255.0, c.GetGreen() / 255.0, c.GetBlue() / 255.0);
            // Position, size and colour repeat those in Scene's constructor. Both have to change
            // together, or this no longer paints the same picture.
            cairo_rectangle(cr, i % kColumns * cellWidth + 2, i / kColumns * cellHeight + 2, cellWidth - 4,
                            cellHeight - 4);
            cairo_fill(cr);
        }
        // Ends the frame inside the timed loop, so drawing that cairo might still hold back is
        // counted.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoSamePicture);

// One plain cairo paint of the whole area.
void BM_CairoPlainPaint(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state)
    {
        // A single colour over the whole surface, with no paths or cells: the cheapest full frame
        // in the comparison.
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.82);
        cairo_paint(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoPlainPaint);

} // namespace
