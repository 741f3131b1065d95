// The 3D objects and their view, drawn by the render process and read in the view's picture: the
// surface's corner colours and mesh, the grid's lines, the curves' line and ribbon, the polygon
// mode left behind, the relay of changes through visible parents only, and the view's perspective.

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "WidgetsTestSupport.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureSurface.h"
#include "gui/mac/WidgetTestSupport.h"
#include "gui/widgets/3DColorSurface.h"
#include "gui/widgets/3DGrid.h"
#include "gui/widgets/3DXYZCurves.h"
#include "gui/widgets/GUI3DObjectViewer.h"
#include "math/LibraryFunction.h"
#include "scripting/glrender/GLRecorder.h"
#include "support/GLViewsDrawn.h"
#include "support/GoldenImage.h"

namespace ThreeDTests
{

using namespace TessellarTest;
using namespace Velto::GUI::OpenGL;
using Velto::DataModel::Objects::CCaptureCurve;
using Velto::DataModel::Objects::CCaptureSurface;
using Velto::DataModel::Objects::IParamInfo;
using WidgetsTest::CEventLog;

constexpr int kSize = 110;

void SetRange(IParamInfo& info, double min, double max, double defaultValue)
{
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
}

// z = (x + y) / 2 over the unit square.
std::unique_ptr<CCaptureSurface> MakeSurface()
{
    auto surface = std::make_unique<CCaptureSurface>();
    SetRange(surface->GetSurfaceInfo().GetXInfo(), 0, 1, 0);
    SetRange(surface->GetSurfaceInfo().GetYInfo(), 0, 1, 0);
    SetRange(surface->GetSurfaceInfo().GetZInfo(), 0, 1, 0);
    return surface;
}

std::unique_ptr<CCaptureCurve> MakeCurve(bool square)
{
    auto curve = std::make_unique<CCaptureCurve>(); // y = x
    SetRange(curve->GetCurveInfo().GetXInfo(), 0, 1, 0);
    SetRange(curve->GetCurveInfo().GetYInfo(), 0, 1, 0);
    if (square)
        curve->SetValue(*Velto::Math::GetSquareFunction());
    return curve;
}

// A 3D view looking straight down the z axis at the unit square, with a small margin: scene
// point (x, y) lands on pixel ((x + 0.05) / 1.1 * kSize, same for y), rows bottom-up.
class COrthoViewer final : public CGUI3DObjectViewer
{
public:
    using CGUI3DObjectViewer::CGUI3DObjectViewer;
    bool ortho = true;
    // What the view records at the start of each frame.
    void RecordSetUp() { SetupView(); }

protected:
    void SetupView() override
    {
        CGUI3DObjectViewer::SetupView();
        if (!ortho)
            return;
        TESSELLAR_GL(glMatrixMode, GL_PROJECTION);
        TESSELLAR_GL(glLoadIdentity);
        TESSELLAR_GL(glOrtho, -0.05, 1.05, -0.05, 1.05, -10.0, 10.0);
        TESSELLAR_GL(glMatrixMode, GL_MODELVIEW);
    }
};

// Counts its deletions: the scene's objects are deleted with their view.
class CCountedObject final : public C3DCompositeObject
{
public:
    explicit CCountedObject(int& deleted) : m_deleted(deleted) {}
    ~CCountedObject() override { ++m_deleted; }

private:
    int& m_deleted;
};

// A window whose content is one 3D view over a composite root.
struct Scene3D
{
    explicit Scene3D(bool ortho = true) : parent(log, "parent", Velto::Graphics::CColor(90, 90, 90)), window(log)
    {
        root = new C3DCompositeObject;
        view = std::make_unique<COrthoViewer>(*root);
        view->ortho = ortho;
        window.SetPosition(C2DPoint(40, 40));
        window.SetSize(C2DSize(kSize, kSize + 22));
        window.Create(nullptr);
        parent.SetSize(C2DSize(kSize, kSize));
        parent.Create(window);
        view->SetSize(C2DSize(kSize, kSize));
        EXPECT_TRUE(view->Create(parent));
        window.SetVisible(true);
        Draw();
    }
    ~Scene3D() { view.reset(); }

    NSView* Native() { return view->GetHandle(); }
    void Draw() { TessellarTest::DrawUntilGLViewsDrawn(window.GetHandle()); }
    void Redraw()
    {
        Native()->setNeedsDisplay(true);
        Draw();
    }
    int DrawCount() { return Native()->standInDrawCount(); }

    // RGBA at scene point (x, y) of the ortho view, as OpenGL drew it (not premultiplied).
    std::array<int, 4> At(double x, double y)
    {
        const int px = std::min(static_cast<int>((x + 0.05) / 1.1 * kSize), kSize - 1);
        const int py = std::min(static_cast<int>((y + 0.05) / 1.1 * kSize), kSize - 1);
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t>& picture = view->GetPicture(&width, &height);
        if (width != kSize || height != kSize)
        {
            ADD_FAILURE() << "a picture of " << width << " x " << height << (view->GetRefusal().empty() ? "" : ": ")
                          << view->GetRefusal();
            return {};
        }
        const std::uint32_t p = picture[static_cast<std::size_t>(kSize - 1 - py) * kSize + px];
        const int a = static_cast<int>(p >> 24);
        const auto straight = [a](std::uint32_t c) { return a == 0 ? 0 : std::min(255, (static_cast<int>(c) * 255 + a / 2) / a); };
        return {straight((p >> 16) & 0xFF), straight((p >> 8) & 0xFF), straight(p & 0xFF), a};
    }

    // The whole picture, for a person to look at: opaque over black, the way the view shows over
    // a black parent.
    void WritePicture(const char* name)
    {
        CPixels pixels;
        view->GetPicture(&pixels.width, &pixels.height);
        for (const std::uint32_t p : view->GetPicture(nullptr, nullptr))
            pixels.argb.push_back(0xFF000000u | p);
        EXPECT_TRUE(WritePng(pixels, std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string()));
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget parent;
    C3DCompositeObject* root = nullptr; // owned by the view
    std::unique_ptr<COrthoViewer> view;
    CTestFrameWindow window;
};

void ExpectColour(const std::array<int, 4>& rgba, int r, int g, int b, int tolerance, const char* what)
{
    EXPECT_NEAR(rgba[0], r, tolerance) << what;
    EXPECT_NEAR(rgba[1], g, tolerance) << what;
    EXPECT_NEAR(rgba[2], b, tolerance) << what;
}

bool IsBlank(const std::array<int, 4>& rgba)
{
    return rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 0;
}

TEST(ThreeDSurface, CornersTakeTheEndsOfTheHueRampOverTheDefaultMesh)
{
    auto data = MakeSurface();
    Scene3D scene;
    auto* surface = new C3DColorSurface(*data);
    surface->SetLowColor(0, 0, 255);  // hue 4
    surface->SetHighColor(255, 0, 0); // hue 0: the ramp passes green at the middle
    scene.root->AddChild(*surface);
    scene.Draw();

    // Continuous axes: 128 x 128 vertices, each value computed once per frame.
    EXPECT_EQ(surface->GetEvaluationCount(), 128L * 128L);
    // The corner pixels lie a little inside, where the hue has moved a few per cent.
    ExpectColour(scene.At(0.01, 0.01), 0, 0, 255, 20, "low corner");
    ExpectColour(scene.At(0.99, 0.99), 255, 0, 0, 20, "high corner");
    ExpectColour(scene.At(0.99, 0.01), 0, 255, 0, 16, "middle value");
    ExpectColour(scene.At(0.01, 0.99), 0, 255, 0, 16, "middle value");
    EXPECT_TRUE(IsBlank(scene.At(1.04, 0.5))) << "nothing beyond the surface";
    scene.WritePicture("3d-surface-top.png");

    // Counted axes give their own mesh; a single column gives none.
    surface->GetSurfaceViewer().GetXConfig().SetPositionsCount(5);
    surface->GetSurfaceViewer().GetYConfig().SetPositionsCount(3);
    scene.Draw();
    EXPECT_EQ(surface->GetEvaluationCount(), 15L);
    surface->GetSurfaceViewer().GetXConfig().SetPositionsCount(1);
    scene.Draw();
    EXPECT_EQ(surface->GetEvaluationCount(), 0L);
    EXPECT_TRUE(IsBlank(scene.At(0.5, 0.5)));
}

TEST(ThreeDSurface, DrawStyleRedrawsOnChangeAndLeavesNoPolygonModeBehind)
{
    auto data = MakeSurface();
    auto xCurve = MakeCurve(false);
    auto yCurve = MakeCurve(true);
    Scene3D scene;
    auto* surface = new C3DColorSurface(*data);
    surface->SetHighColor(255, 255, 255);
    // The curves' ribbon, drawn after a wireframe surface, must still be filled.
    auto* curves = new C3DXYZCurves(*xCurve, *yCurve);
    curves->SetColor(255, 255, 0);
    curves->SetPositionsCount(8);
    curves->SetPosition(0, 0, 2);
    scene.root->AddChild(*surface);
    scene.root->AddChild(*curves);
    scene.Draw();

    CEventLog events;
    events.Listen(surface->GetChangedEvent(), "changed");
    surface->SetDrawStyle(k3DDrawSolid);
    EXPECT_EQ(events.Count("changed"), 0) << "the same style does not redraw";
    surface->SetDrawStyle(k3DDrawWireframe);
    EXPECT_EQ(events.Count("changed"), 1);
    EXPECT_EQ(surface->GetDrawStyle(), k3DDrawWireframe);
    scene.Draw();

    // Inside one of the ribbon's quads (away from its outline): yellow at half opacity over the
    // grey of the dense wireframe, which an outline-only ribbon would leave grey.
    const std::array<int, 4> ribbon = scene.At(0.524, 0.415);
    EXPECT_GT(ribbon[0], ribbon[2] + 80);
    EXPECT_GT(ribbon[1], ribbon[2] + 80);
    scene.WritePicture("3d-wireframe-and-ribbon.png");
}

// Walks a row of the picture and counts the separate lit runs.
int LitRuns(Scene3D& scene, double y)
{
    int runs = 0;
    bool lit = false;
    for (int i = 0; i < kSize; ++i)
    {
        const bool now = !IsBlank(scene.At(i * 1.1 / kSize - 0.05 + 0.001, y));
        runs += now && !lit ? 1 : 0;
        lit = now;
    }
    return runs;
}

TEST(ThreeDGrid, LinesAtWholeStepsFromTheDefaultAndNoneForASinglePosition)
{
    auto x = WidgetsTest::MakeParam(2, 0, 1, 0.5);
    auto y = WidgetsTest::MakeParam(2, 0, 1, 0.5);
    auto z = WidgetsTest::MakeParam(2, 0, 1, 0.5);
    Scene3D scene;
    auto* grid = new C3DGrid(x->GetParamInfo(), y->GetParamInfo(), z->GetParamInfo());
    scene.root->AddChild(*grid);
    scene.Draw();
    scene.WritePicture("3d-grid-top.png");

    // Continuous axes: a line every tenth, both range ends included.
    EXPECT_EQ(LitRuns(scene, 0.55), 11);
    ExpectColour(scene.At(0.5, 0.55), 225, 225, 225, 40, "line at the default");
    EXPECT_TRUE(IsBlank(scene.At(0.55, 0.55)));

    // Five positions on x: a line every quarter.
    grid->GetXConfig().SetPositionsCount(5);
    scene.Draw();
    EXPECT_EQ(LitRuns(scene, 0.55), 5);

    grid->GetZConfig().SetPositionsCount(1);
    scene.Draw();
    EXPECT_EQ(LitRuns(scene, 0.55), 0);
}

// The lit pixels of the line (opaque) and of the ribbon (half opacity) at a scene point.
enum class ELit
{
    kNone,
    kRibbon,
    kLine,
};

ELit LitAt(Scene3D& scene, double x, double y)
{
    const std::array<int, 4> rgba = scene.At(x, y);
    if (IsBlank(rgba))
        return ELit::kNone;
    return rgba[3] > 200 ? ELit::kLine : ELit::kRibbon;
}

TEST(ThreeDCurves, PositionsCountSetsTheSegmentsOfTheLineAndTheRibbon)
{
    // x = u, y = u * u: the line follows a parabola from (0, 0) to (1, 1), and the ribbon fans
    // out to it from the origin (both output axes' default).
    auto xCurve = MakeCurve(false);
    auto yCurve = MakeCurve(true);
    Scene3D scene;
    auto* curves = new C3DXYZCurves(*xCurve, *yCurve);
    curves->SetColor(255, 255, 255);
    scene.root->AddChild(*curves);
    struct CCase
    {
        int count;
        ELit onChord;    // (0.5, 0.5): on the single segment from the first to the last point
        ELit onVertex;   // (0.5, 0.25): a point of the parabola
        ELit underChord; // (0.5, 0.4): between the parabola and the chord
    };
    const CCase cases[] = {
        {1, ELit::kNone, ELit::kNone, ELit::kNone},
        {0, ELit::kNone, ELit::kNone, ELit::kNone},
        {2, ELit::kLine, ELit::kNone, ELit::kNone},
        {9, ELit::kNone, ELit::kLine, ELit::kRibbon},
    };
    for (const CCase& c : cases)
    {
        curves->SetPositionsCount(c.count);
        scene.Draw();
        EXPECT_EQ(LitAt(scene, 0.5, 0.5), c.onChord) << c.count;
        EXPECT_EQ(LitAt(scene, 0.5, 0.25), c.onVertex) << c.count;
        EXPECT_EQ(LitAt(scene, 0.5, 0.4), c.underChord) << c.count;
    }
    EXPECT_EQ(curves->GetPositionsCount(), 9);
    scene.WritePicture("3d-curves-top.png");
}

TEST(ThreeDObjects, ChangesReachTheViewOnlyThroughVisibleParents)
{
    auto data = MakeSurface();
    Scene3D scene;
    auto* group = new C3DCompositeObject;
    auto* surface = new C3DColorSurface(*data);
    group->AddChild(*surface);
    scene.root->AddChild(*group);
    scene.Draw();
    ExpectColour(scene.At(0.99, 0.99), 255, 255, 255, 12, "surface shown");

    CEventLog events;
    events.Listen(scene.root->GetChangedEvent(), "root");
    const int draws = scene.DrawCount();
    surface->SetOpacity(0.5f);
    scene.Draw();
    EXPECT_EQ(events.Count("root"), 1);
    EXPECT_EQ(scene.DrawCount(), draws + 1) << "a visible change redraws once";

    group->SetVisible(false);
    scene.Draw();
    EXPECT_TRUE(IsBlank(scene.At(0.99, 0.99))) << "a hidden child hides its subtree";
    const int hidden = scene.DrawCount();
    events.events.clear();
    surface->SetOpacity(0.25f);
    surface->SetDrawStyle(k3DDrawPoints);
    scene.Draw();
    EXPECT_EQ(events.Count("root"), 0);
    EXPECT_EQ(scene.DrawCount(), hidden) << "no redraw for a change inside a hidden subtree";

    // Position changes always tell the parent; a hidden object's own opacity does not.
    CEventLog own;
    own.Listen(group->GetChangedEvent(), "group");
    group->SetOpacity(0.3f);
    group->SetPosition(0, 0, 0);
    group->SetVisible(false);
    EXPECT_EQ(own.events, (std::vector<std::string>{"group"}));

    // A hidden root leaves a cleared view; showing it draws the scene again.
    group->SetVisible(true);
    scene.root->SetVisible(false);
    scene.Draw();
    EXPECT_TRUE(IsBlank(scene.At(0.99, 0.99)));
    scene.root->SetVisible(true);
    scene.Draw();
    EXPECT_FALSE(IsBlank(scene.At(0.99, 0.99)));
}

TEST(ThreeDViewer, DrawsThroughTheTextbookPerspectiveAndDeletesItsScene)
{
    int deleted = 0;
    {
        Scene3D scene(false);
        auto* outer = new CCountedObject(deleted);
        outer->AddChild(*new CCountedObject(deleted));
        scene.root->AddChild(*outer);
        scene.root->AddChild(*new CCountedObject(deleted));

        // The view's set-up as it reaches the renderer: the projection multiplied onto an identity.
        Velto::GLStream::CGLFrameRecorder recorder(0, kSize, kSize, 0, nullptr);
        {
            const Velto::GLStream::CGLRecordingScope recording(recorder);
            scene.view->RecordSetUp();
        }
        const std::string commands = recorder.TakeCommands();
        Velto::GLStream::CGLStreamReader reader(commands);
        GLdouble projection[16] = {};
        bool found = false;
        while (!reader.AtEnd() && !found)
        {
            std::uint16_t op = 0;
            ASSERT_TRUE(reader.Op(op));
            if (op == Velto::GLStream::kGLOpMultMatrixd)
            {
                for (GLdouble& value : projection)
                    ASSERT_TRUE(reader.Value(value));
                found = true;
            }
            else
            {
                ASSERT_TRUE(Velto::GLStream::SkipArguments(reader, op));
            }
        }
        ASSERT_TRUE(found);
        // gluPerspective(45, 1, 0.1, 100): f = cot(22.5 degrees).
        const double f = 1.0 / std::tan(M_PI / 8);
        const double n = 0.1, far = 100.0;
        const double expected[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1, 0, 0,
                                     2 * far * n / (n - far), 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(projection[i], expected[i], 1e-5) << i;
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 3);
}

TEST(ThreeDViewer, ASurfaceSeenThroughTheCameraTurnsWithTheView)
{
    auto data = MakeSurface();
    auto x = WidgetsTest::MakeParam(2, 0, 1, 0);
    Scene3D scene(false);
    auto* surface = new C3DColorSurface(*data);
    surface->SetLowColor(0, 0, 255);
    surface->SetHighColor(255, 0, 0);
    surface->SetPosition(-0.5f, -0.5f, -0.5f);
    auto* grid = new C3DGrid(x->GetParamInfo(), x->GetParamInfo(), x->GetParamInfo());
    surface->AddChild(*grid);
    scene.root->AddChild(*surface);
    scene.view->SetTranslationZ(-2.0f);
    scene.view->SetRotationX(-35.0f);
    scene.view->SetRotationZ(-25.0f);
    scene.Draw();
    scene.WritePicture("3d-surface-perspective.png");
    // The centre of the square (value 0.5, green) lies on the axis of the camera.
    const std::array<int, 4> centre = scene.At(0.5, 0.5);
    EXPECT_GT(centre[1], 150);
    EXPECT_LT(centre[0], 120);
}

} // namespace ThreeDTests
