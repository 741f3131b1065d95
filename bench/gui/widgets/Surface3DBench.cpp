// Frames per second of a 3D view showing a surface on a continuous 128 x 128 mesh (recorded in the
// host, played by the render process with Mesa's software renderer, the picture drawn into the
// view's window), and the surface values computed per frame. The reference, in the same run, draws the same mesh the plain way, asking
// the surface for all four corners of every quad. Compare within one run.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "scripting/glrender/GLRecorder.h"

#include <array>
#include <memory>

#include "datamodel/CaptureSurface.h"
#include "gui/mac/Widget.h"
#include "gui/mac/Window.h"
#include "gui/widgets/3DColorSurface.h"
#include "gui/widgets/GUI3DObjectViewer.h"
#include "gui/widgets/HSVGradient.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using namespace Velto::GUI::OpenGL;

namespace
{

constexpr int kSize = 300;
// With 128 points a side there are 127 x 127 quads, so asking for four corners each costs
// CPlainSurface 127 x 127 x 4 = 64516 values per frame.
constexpr int kMesh = 128;

// The plain way: every quad asks for its four corners.
class CPlainSurface final : public C3DObjectBase
{
public:
    explicit CPlainSurface(const Velto::DataModel::IConstCaptureSurface& surface) : m_viewer(surface)
    {
        m_gradient.SetLowColor(Velto::Graphics::CColor(0, 0, 255));
        m_gradient.SetHighColor(Velto::Graphics::CColor(255, 0, 0));
    }
    long evaluations = 0;

protected:
    void Draw() override
    {
        // Draw restarts the count, so after a display it holds one frame's evaluations, not a
        // running total; Run reports it undivided.
        evaluations = 0;
        // Dividing by the quad count, not the point count, puts the last corner, index 127, at 1,
        // the end of the axis range.
        const double d = 1.0 / (kMesh - 1);
        TESSELLAR_GL(glBegin, GL_QUADS);
        for (int i = 0; i < kMesh - 1; ++i)
            for (int j = 0; j < kMesh - 1; ++j)
            {
                // The corners go round the quad's edge, as GL_QUADS needs; swapping the last two
                // would make the quad cross itself.
                const double corners[4][2] = {{i * d, j * d}, {(i + 1) * d, j * d}, {(i + 1) * d, (j + 1) * d},
                                              {i * d, (j + 1) * d}};
                for (const auto& c : corners)
                {
                    // Nothing is kept between quads, so a point inside the mesh is evaluated four
                    // times, once for each quad that touches it.
                    const double z = m_viewer.GetPosition(c[0], c[1], false);
                    ++evaluations;
                    double r = 0, g = 0, b = 0;
                    // Only the colour lookup clamps z: a value of 1.2 takes the colour of 1, while
                    // its vertex still stands at 1.2.
                    m_gradient.GetColorComponents(z < 0 ? 0 : z > 1 ? 1 : z, r, g, b);
                    TESSELLAR_GL(glColor4d, r, g, b, GetOpacity());
                    TESSELLAR_GL(glVertex3d, c[0], c[1], z);
                }
            }
        TESSELLAR_GL(glEnd);
    }

private:
    Velto::DataModel::Controls::CSurfaceViewer m_viewer;
    Velto::DataModel::GUIWidgets::CHSVGradient m_gradient;
};

class CBlack final : public Velto::GUI::CWidget
{
};

// One variant's surface shown in a real window. Either plainSurface or ourSurface is set, never
// both, and Evaluations chooses by which one is null. The capture surface is declared before the
// view, so it is destroyed after it.
struct Scene
{
    explicit Scene(bool plain)
    {
        auto& info = surface.GetSurfaceInfo();
        for (auto* axis : {&info.GetXInfo(), &info.GetYInfo(), &info.GetZInfo()})
        {
            axis->SetMin(0);
            axis->SetMax(1);
        }
        auto* root = new C3DCompositeObject;
        if (plain)
        {
            plainSurface = new CPlainSurface(surface);
            root->AddChild(*plainSurface);
        }
        else
        {
            ourSurface = new C3DColorSurface(surface);
            ourSurface->SetLowColor(0, 0, 255);
            ourSurface->SetHighColor(255, 0, 0);
            root->AddChild(*ourSurface);
        }
        view = std::make_unique<CGUI3DObjectViewer>(*root);
        window.SetSize(C2DSize(kSize, kSize + 22));
        window.Create(nullptr);
        parent.SetSize(C2DSize(kSize, kSize));
        parent.Create(window);
        view->SetSize(C2DSize(kSize, kSize));
        view->SetTranslationZ(-2.0f);
        view->SetRotationX(-40.0f);
        view->SetRotationZ(-30.0f);
        view->Create(parent);
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
    }
    // Members are destroyed in reverse order, which would take the window before the view; the
    // reset makes the view go first, while its window and parent still exist.
    ~Scene() { view.reset(); }

    void Frame()
    {
        // displayIfNeeded draws just what is marked as needing display, so without this mark a
        // repeated frame would cost next to nothing.
        view->GetHandle()->setNeedsDisplay(true);
        window.GetHandle()->displayIfNeeded();
    }
    long Evaluations() const
    {
        return ourSurface != nullptr ? ourSurface->GetEvaluationCount() : plainSurface->evaluations;
    }

    Velto::DataModel::Objects::CCaptureSurface surface;
    CPlainSurface* plainSurface = nullptr;
    C3DColorSurface* ourSurface = nullptr;
    CBlack parent;
    std::unique_ptr<CGUI3DObjectViewer> view;
    Velto::GUI::CFrameWindow window;
};

void Run(benchmark::State& state, bool plain)
{
    // The inner block ends the scene before the pool drains, so objects autoreleased during its
    // destruction are still collected by this pool.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Scene scene(plain);
        for (auto _ : state)
            scene.Frame();
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["evaluations_per_frame"] = static_cast<double>(scene.Evaluations());
    }
    pool->drain();
}

void BM_Surface128Frame(benchmark::State& state)
{
    Run(state, false);
}

void BM_PlainSurface128Frame_Reference(benchmark::State& state)
{
    Run(state, true);
}

} // namespace

// The render process does part of the work, which this process's CPU time would miss, so time and
// fps use the wall clock.
BENCHMARK(BM_Surface128Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSurface128Frame_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
