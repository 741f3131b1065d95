// A full redraw of a 560 x 420 window of 40 buttons and 40 labels, timed in alternation with one
// plain cairo paint of the same area in the same iterations (the goal: within 10 times the paint),
// and the redraw of one control after it changed (the goal: within 50 microseconds): a click's
// looks, which the control has seen before, and a new title, which it draws from scratch.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <string>

#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace
{

constexpr int kWidth = 560;
constexpr int kHeight = 420;
// Four pairs 140 apart fill the width of 560, and ten rows 42 apart fill the height of 420. The
// steps are written out in the constructor, so a change here needs a change there.
constexpr int kPairsAcross = 4;
constexpr int kRows = 10;

struct Controls
{
    Controls()
    {
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, kWidth, kHeight), NSBorderlessWindowMask,
                                                        NSBackingStoreBuffered, true);
        NSView* root = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, kWidth, kHeight));
        window->setContentView(root);
        // The window retains its content view, so `root` stays usable below after this reference
        // is given up.
        root->release();
        for (int row = 0; row < kRows; ++row)
        {
            for (int pair = 0; pair < kPairsAcross; ++pair)
            {
                // The last pair starts at x = 426 and its button ends at 426 + 70 + 62 = 558, just
                // inside the window. The last row's buttons end at y = 387 + 24 = 411.
                const double x = pair * 140 + 6;
                const double y = row * 42 + 9;
                const std::string number = std::to_string(row * kPairsAcross + pair + 1);
                auto* label = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(x, y + 3, 64, 18)));
                label->setEditable(false);
                label->setBordered(false);
                label->setStringValue(("Gain " + number).c_str());
                root->addSubview(label);
                label->release();
                auto* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(x + 70, y, 62, 24)));
                button->setTitle(("Mute " + number).c_str());
                button->setButtonType(NSPushOnPushOffButton);
                root->addSubview(button);
                button->release();
                // A plain pointer without a reference of its own: the button lives as long as its
                // superview keeps it.
                buttons.push_back(button);
            }
        }
        // Draws everything once before any timing, so the single-control benchmarks do not pay for
        // the first full draw.
        window->display();
    }
    // Initialised before the constructor body runs, so objects autoreleased while the window is
    // built already have a pool.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    NSWindow* window = nullptr;
    std::vector<NSButton*> buttons;
};

Controls& GetControls()
{
    // Built on first use and never destroyed, so no window teardown runs at exit. The three
    // benchmarks share it: titles and button states left by one carry over to the next.
    static Controls* controls = new Controls();
    return *controls;
}

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void BM_ControlsFullRedrawAgainstPlainPaint(benchmark::State& state)
{
    NSWindow* window = GetControls().window;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    double redraw = 0;
    double paint = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        window->display();
        benchmark::ClobberMemory();
        // One reading both ends the redraw and starts the paint, so nothing between the two goes
        // unmeasured.
        const auto middle = std::chrono::steady_clock::now();
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_paint(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        redraw += Seconds(middle - start);
        paint += Seconds(end - middle);
        // Only the redraw is reported as the iteration's time. The paint shows up in the counters
        // alone.
        state.SetIterationTime(Seconds(middle - start));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const double n = static_cast<double>(state.iterations());
    state.counters["redraw_us"] = redraw / n * 1e6;
    state.counters["paint_us"] = paint / n * 1e6;
    // A ratio of the totals, not a mean of per-iteration ratios: 900 us against 100 us per
    // iteration gives 9, within the goal of 10.
    state.counters["redraw_per_paint"] = redraw / paint;
}
BENCHMARK(BM_ControlsFullRedrawAgainstPlainPaint)->UseManualTime();

void BM_OneControlRedraw(benchmark::State& state)
{
    Controls& controls = GetControls();
    int next = 0;
    for (auto _ : state)
    {
        // A click's worth of change: the on/off button turns on or off, and is drawn again.
        NSButton* button = controls.buttons[static_cast<std::size_t>(next)];
        // The buttons take turns, so each one flips again only after the other 39 have, and every
        // redraw follows a real change of state.
        button->setState(button->state() == 0 ? 1 : 0);
        controls.window->displayIfNeeded();
        next = (next + 1) % static_cast<int>(controls.buttons.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneControlRedraw);

void BM_OneControlNewTitle(benchmark::State& state)
{
    Controls& controls = GetControls();
    int next = 0;
    int count = 0;
    for (auto _ : state)
    {
        NSButton* button = controls.buttons[static_cast<std::size_t>(next)];
        // The count goes up before the remainder is taken, so titles run from "Mute 1" to "Mute
        // 999", then "Mute 0". A button's next turn comes 40 counts later, so its new title
        // differs from the one it got last.
        button->setTitle(("Mute " + std::to_string(++count % 1000)).c_str());
        controls.window->displayIfNeeded();
        next = (next + 1) % static_cast<int>(controls.buttons.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneControlNewTitle);

} // namespace
