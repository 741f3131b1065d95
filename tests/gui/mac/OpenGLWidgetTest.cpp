// The OpenGL widget and the rotating 3D view, drawn by the render process: the test scene in the
// view's picture and the window's pixels, and, against OpenGL and GLU of a context of the test's
// own, the rotation matrix, the trackball, panning, zoom and reset.

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "gui/mac/OpenGLWidget.h"
#include "platform/appkit/opengl/NSOpenGL.h"
#include "support/CountingCommand.h"
#include "support/GLViewsDrawn.h"
#include "support/GoldenImage.h"

using namespace TessellarTest;
using Velto::GUI::IMouseEvent;
using Velto::GUI::IMouseWheelEvent;
using Velto::GUI::OpenGL::COpenGLWidget;

namespace OpenGLWidgetTests
{

constexpr int kWidth = 200;
constexpr int kHeight = 120;

class CRecordingGLWidget final : public COpenGLWidget
{
public:
    int setups = 0;
    int renders = 0;

protected:
    void DrawScene() override
    {
        ++renders;
        COpenGLWidget::DrawScene();
    }

    void SetupView() override
    {
        ++setups;
        COpenGLWidget::SetupView();
    }
};

class CMouse final : public IMouseEvent
{
public:
    CMouse(int x, int y, bool control = false, bool both = false) : m_position(x, y), m_control(control), m_both(both) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    C2DPoint GetPosition() const override { return m_position; }
    bool IsModifierKeyPressed(int modifier) const override { return modifier == 2 && m_control; }
    bool IsButtonPressed(int button) const override { return button == 0 || (button == 1 && m_both); }
    bool IsAnyButtonPressed() const override { return true; }

private:
    C2DPoint m_position;
    bool m_control;
    bool m_both;
};

class CWheel final : public IMouseWheelEvent
{
public:
    CWheel(int delta, bool shift) : m_delta(delta), m_shift(shift) {}
    Velto::GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetDelta() const override { return m_delta; }
    bool IsModifierKeyPressed(int modifier) const override { return modifier == 1 && m_shift; }

private:
    int m_delta;
    bool m_shift;
};

// A window whose whole content is a 3D view, drawn once.
struct GLScene
{
    GLScene() : root(log, "root", Velto::Graphics::CColor(90, 90, 90)), window(log)
    {
        window.SetPosition(C2DPoint(50, 50));
        window.SetSize(C2DSize(kWidth, kHeight + 22));
        window.Create(nullptr);
        root.SetSize(C2DSize(kWidth, kHeight));
        root.Create(window);
        view.SetSize(C2DSize(kWidth, kHeight));
        view.SetTranslationZ(-6.0f);
        EXPECT_TRUE(view.Create(root));
        window.SetVisible(true);
        DrawUntilGLViewsDrawn(Native());
    }
    NSWindow* Native() { return window.GetHandle(); }
    void Redraw()
    {
        view.GetHandle()->setNeedsDisplay(true);
        DrawUntilGLViewsDrawn(Native());
    }

    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CRecordingGLWidget view;
    CTestFrameWindow window;
};

struct CWindowPoint
{
    double x, y;
};

// A context of the test's own, current while it lives, in which OpenGL and GLU work out what the
// view should have worked out.
class CReferenceGL
{
public:
    CReferenceGL()
    {
        const NSOpenGLPixelFormatAttribute plain[] = {NSOpenGLPFADepthSize, 24, 0};
        NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(plain);
        m_context = format != nullptr ? NSOpenGLContext::alloc()->initWithFormat(format, nullptr) : nullptr;
        if (format != nullptr)
            format->release();
        EXPECT_NE(m_context, nullptr) << "no OpenGL of the test's own";
        if (m_context != nullptr)
            m_context->makeCurrentContext();
    }
    ~CReferenceGL()
    {
        NSOpenGLContext::clearCurrentContext();
        if (m_context != nullptr)
            m_context->release();
    }
    CReferenceGL(const CReferenceGL&) = delete;
    CReferenceGL& operator=(const CReferenceGL&) = delete;

private:
    NSOpenGLContext* m_context = nullptr;
};

// Where a scene point lands in the view's window coordinates (bottom-up), with the projection and
// viewport the view's size asks for (gluPerspective's) and the given model-view matrix.
CWindowPoint Project(COpenGLWidget& view, const GLdouble modelView[16], double x, double y, double z)
{
    const CReferenceGL reference;
    const C2DSize size = view.GetSize();
    GLdouble projection[16];
    const GLint viewport[4] = {0, 0, size.GetWidth(), size.GetHeight()};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(size.GetWidth()) / static_cast<float>(size.GetHeight()), 0.1f, 100.0);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    CWindowPoint point{};
    GLdouble depth = 0;
    EXPECT_EQ(gluProject(x, y, z, modelView, projection, viewport, &point.x, &point.y, &depth), GL_TRUE);
    return point;
}

const GLdouble kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A pixel of the view's last picture at a window point (bottom-up), as RGBA.
std::array<std::uint8_t, 4> ReadPixel(COpenGLWidget& view, const CWindowPoint& at)
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t>& picture = view.GetPicture(&width, &height);
    const int x = static_cast<int>(at.x);
    const int y = height - 1 - static_cast<int>(at.y);
    if (x < 0 || y < 0 || x >= width || y >= height)
    {
        ADD_FAILURE() << "no pixel " << x << ", " << y << " in a picture of " << width << " x " << height;
        return {};
    }
    const std::uint32_t p = picture[static_cast<std::size_t>(y) * width + x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
            static_cast<std::uint8_t>(p >> 24)};
}

void ExpectColour(const std::array<std::uint8_t, 4>& rgba, int r, int g, int b, int a, const char* what)
{
    constexpr int kTolerance = 6;
    EXPECT_NEAR(rgba[0], r, kTolerance) << what;
    EXPECT_NEAR(rgba[1], g, kTolerance) << what;
    EXPECT_NEAR(rgba[2], b, kTolerance) << what;
    EXPECT_NEAR(rgba[3], a, kTolerance) << what;
}

COpenGLWidget::CMatrix GLProduct(const std::vector<std::array<float, 4>>& rotations,
                                 const COpenGLWidget::CMatrix* then = nullptr)
{
    COpenGLWidget::CMatrix m{};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const auto& r : rotations)
        glRotatef(r[0], r[1], r[2], r[3]);
    if (then != nullptr)
        glMultMatrixf(then->data());
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    glPopMatrix();
    return m;
}

void ExpectSameMatrix(const COpenGLWidget::CMatrix& actual, const COpenGLWidget::CMatrix& expected, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

COpenGLWidget::CMatrix MatrixOfView(COpenGLWidget& view)
{
    const float toRadians = static_cast<float>(M_PI / 180);
    return COpenGLWidget::RotationMatrix(view.GetRotationX() * toRadians, view.GetRotationY() * toRadians,
                                         view.GetRotationZ() * toRadians);
}

TEST(OpenGLWidget, TheTestSceneIsRenderedOffScreenAndShownInTheWindow)
{
    GLScene scene;
    EXPECT_NE(std::string(scene.view.GetGLVersion()), "");
    EXPECT_NE(std::string(scene.view.GetGLRenderer()), "");
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr) << "the host makes no OpenGL call for the view";

    // The cube's front face (red), the pyramid's front face at its centroid (an even mix of its red
    // apex and its green and blue corners), and the cleared background.
    const CWindowPoint cube = Project(scene.view, kIdentity, 1.5, 0.0, -5.0);
    const CWindowPoint pyramid = Project(scene.view, kIdentity, -1.5, -1.0 / 3, -6.0 + 2.0 / 3);
    ExpectColour(ReadPixel(scene.view, cube), 255, 0, 0, 255, "cube front");
    ExpectColour(ReadPixel(scene.view, pyramid), 85, 85, 85, 255, "pyramid front");
    ExpectColour(ReadPixel(scene.view, CWindowPoint{2, 2}), 0, 0, 0, 0, "background");

    // Turned half round about the scene's centre, the cube stands on the left and shows its back
    // face (yellow).
    scene.view.SetRotationY(180);
    scene.Redraw();
    ExpectColour(ReadPixel(scene.view, Project(scene.view, kIdentity, -1.5, 0.0, -5.0)), 255, 255, 0, 255,
                 "cube back");

    // The flushed picture reaches the window: top-down, over the view's grey parent where the GL
    // picture is transparent.
    scene.view.SetRotationY(0);
    scene.Redraw();
    EXPECT_EQ(PixelAt(scene.Native(), static_cast<int>(cube.x), kHeight - 1 - static_cast<int>(cube.y)), 0xFF0000u);
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels, width, height, width), "gui/mac/opengl_scene", 24));
}

// Each frame is a stream of its own: the set-up is recorded with every one, at the view's size.
TEST(OpenGLWidget, EveryFrameRecordsTheSetUpAtTheViewsSize)
{
    GLScene scene;
    EXPECT_EQ(scene.view.setups, scene.view.renders);
    scene.view.SetSize(C2DSize(120, 90));
    scene.Redraw();
    EXPECT_EQ(scene.view.setups, scene.view.renders);
    int width = 0;
    int height = 0;
    scene.view.GetPicture(&width, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
    ExpectColour(ReadPixel(scene.view, Project(scene.view, kIdentity, 1.5, 0.0, -5.0)), 255, 0, 0, 255,
                 "cube front at the new size");
}

// A scene's objects may be drawn by scripts, each run costing time the window waits for: the view
// renders when its picture changed (it was invalidated, or its surface made again at a new size),
// and shows its last picture again when only the window around it is drawn.
TEST(OpenGLWidget, AViewRendersAgainOnlyOnceInvalidatedOrResized)
{
    GLScene scene;
    ASSERT_EQ(scene.view.renders, 1);
    const auto inWindow = [&](double x) {
        const CWindowPoint at = Project(scene.view, kIdentity, x, 0.0, -5.0);
        return PixelAt(scene.Native(), static_cast<int>(at.x), kHeight - 1 - static_cast<int>(at.y));
    };
    const auto cubeInWindow = [&] { return inWindow(1.5); };
    ASSERT_EQ(cubeInWindow(), 0xFF0000u);

    // The view's parent painted again (grey all over), and the view asked to draw: the same picture
    // over it, not rendered again.
    scene.root.Invalidate();
    scene.Redraw();
    EXPECT_EQ(scene.view.renders, 1);
    EXPECT_EQ(cubeInWindow(), 0xFF0000u);

    scene.view.SetRotationY(180);
    scene.Native()->displayIfNeeded();
    EXPECT_EQ(scene.view.renders, 2);
    EXPECT_EQ(inWindow(-1.5), 0xFFFF00u) << "the cube's back, turned to the left";

    scene.view.SetSize(C2DSize(120, 90));
    scene.Redraw();
    EXPECT_EQ(scene.view.renders, 3);
    int width = 0;
    int height = 0;
    scene.view.GetPicture(&width, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
    scene.Redraw();
    EXPECT_EQ(scene.view.renders, 3);
}

// A view whose surfaces a budget holds (a skin's 3D view, which a script may resize) is charged for
// each new size, its context included, before it is made in the renderer: a size the budget
// refuses leaves it drawing nothing, and what it held goes back; back within the budget, it draws
// again.
TEST(OpenGLWidget, ASurfaceTheBudgetRefusesIsNotMade)
{
    GLScene scene;
    const auto bytes = [](std::size_t width, std::size_t height) { return COpenGLWidget::ViewBytes(width, height); };
    const std::size_t room = bytes(150, 100);
    std::size_t charged = 0;
    std::vector<std::size_t> asked;
    const auto charger = [&](std::size_t bytes) -> std::shared_ptr<void>
    {
        asked.push_back(bytes);
        if (charged + bytes > room)
            return nullptr;
        charged += bytes;
        return std::shared_ptr<void>(new char, [&charged, bytes](void* token)
                                     {
                                         delete static_cast<char*>(token);
                                         charged -= bytes;
                                     });
    };
    // The first size was charged when the view was made, elsewhere.
    scene.view.SetSurfaceCharger(charger, std::make_shared<int>(0), bytes(kWidth, kHeight));

    scene.view.SetSize(C2DSize(120, 90));
    scene.Redraw();
    EXPECT_EQ(charged, bytes(120, 90));
    const int renders = scene.view.renders;

    scene.view.SetSize(C2DSize(4000, 3000));
    scene.view.Invalidate();
    scene.Redraw();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), bytes(4000, 3000));
    EXPECT_EQ(charged, 0u) << "the old size's charge goes back, the new one is refused";
    EXPECT_EQ(scene.view.renders, renders) << "nothing rendered at the refused size";
    EXPECT_EQ(scene.view.GetRefusal(), "") << "the view is not refused, only its size";

    scene.view.SetSize(C2DSize(100, 80));
    scene.Redraw();
    EXPECT_EQ(charged, bytes(100, 80));
    EXPECT_EQ(scene.view.renders, renders + 1);
    int width = 0;
    int height = 0;
    scene.view.GetPicture(&width, &height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
}

// The stand-in's pixel formats, which the test's own reference contexts use: samples are a
// minimum, as on the Mac, and two are satisfied by four.
TEST(OpenGLWidget, PixelFormatSamplesAreAMinimum)
{
    const NSOpenGLPixelFormatAttribute two[] = {NSOpenGLPFASampleBuffers, 1, NSOpenGLPFASamples, 2, 0};
    NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(two);
    ASSERT_NE(format, nullptr);
    std::int32_t samples = 0;
    format->getValues(&samples, NSOpenGLPFASamples, 0);
    EXPECT_GE(samples, 2);
    format->release();
}

TEST(RotatingView, TheRotationMatrixIsTheProductOfOpenGLRotations)
{
    GLScene scene;
    const std::array<float, 3> cases[] = {{0, 0, 0}, {90, 0, 0}, {0, 45, 0}, {0, 0, -30}, {20, -35, 70}, {-120, 10, 200}};
    std::optional<CReferenceGL> reference(std::in_place);
    for (const auto& degrees : cases)
    {
        const float toRadians = static_cast<float>(M_PI / 180);
        const COpenGLWidget::CMatrix ours =
            COpenGLWidget::RotationMatrix(degrees[0] * toRadians, degrees[1] * toRadians, degrees[2] * toRadians);
        // Each factor turns the other way about its axis.
        const COpenGLWidget::CMatrix gl =
            GLProduct({{-degrees[0], 1, 0, 0}, {-degrees[1], 0, 1, 0}, {-degrees[2], 0, 0, 1}});
        ExpectSameMatrix(ours, gl, 1e-5);
        if (std::fabs(degrees[1]) < 90)
        {
            const auto angles = COpenGLWidget::AnglesOfMatrix(ours);
            ExpectSameMatrix(COpenGLWidget::RotationMatrix(angles[0], angles[1], angles[2]), ours, 1e-5);
        }
    }
    reference.reset();

    scene.view.SetRotationX(90);
    EXPECT_NEAR(scene.view.GetRotationX(), 90.0f, 1e-4);
}

TEST(RotatingView, AnglesOfAMatrixJustPastTheGimbalLockStayNumbers)
{
    for (float sine : {std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f), 1.0f})
    {
        COpenGLWidget::CMatrix m = COpenGLWidget::RotationMatrix(0.3f, static_cast<float>(-M_PI / 2), 0.0f);
        m[8] = sine;
        const auto angles = COpenGLWidget::AnglesOfMatrix(m);
        for (float angle : angles)
            EXPECT_TRUE(std::isfinite(angle)) << sine;
        EXPECT_NEAR(angles[1], sine > 0 ? M_PI / 2 : -M_PI / 2, 1e-6);
        EXPECT_EQ(angles[2], 0.0f);
    }
}

TEST(RotatingView, TheTrackballTurnsAboutAnAxisInTheViewPlane)
{
    struct CCase
    {
        C2DPoint to;
        std::array<float, 3> axis; // of the expected turn
        double amount;             // its sine
    };
    // From the projected centre (100, 60): right turns about +y, up about -x.
    const CCase cases[] = {{C2DPoint(130, 60), {0, 1, 0}, 30 * 2.0 / (kWidth - 1)},
                           {C2DPoint(100, 40), {-1, 0, 0}, 20 * 2.0 / (kHeight - 1)},
                           {C2DPoint(70, 60), {0, -1, 0}, 30 * 2.0 / (kWidth - 1)}};
    for (const CCase& c : cases)
    {
        GLScene scene;
        scene.view.SetRotationX(20);
        scene.view.SetRotationY(-30);
        scene.view.SetRotationZ(10);
        const COpenGLWidget::CMatrix before = MatrixOfView(scene.view);
        CCounter rotated;
        scene.view.GetRotationYEvent().AddListener(&rotated);

        Velto::GUI::IMouseTarget& target = *scene.view.GetMouseTarget();
        target.OnLeftButtonDown(CMouse(100, 60));
        target.OnMouseDrag(CMouse(c.to.GetX(), c.to.GetY()));
        target.OnLeftButtonUp(CMouse(c.to.GetX(), c.to.GetY()));
        EXPECT_EQ(rotated.count, 1);

        const float degrees = static_cast<float>(std::asin(c.amount) * 180 / M_PI);
        COpenGLWidget::CMatrix expected{};
        {
            const CReferenceGL reference;
            expected = GLProduct({{degrees, c.axis[0], c.axis[1], c.axis[2]}}, &before);
        }
        ExpectSameMatrix(MatrixOfView(scene.view), expected, 1e-4);
        scene.view.GetRotationYEvent().DetachListener(&rotated);
    }
}

TEST(RotatingView, AControlDragPansTheSceneUnderThePointer)
{
    struct CCase
    {
        bool control;
        bool bothButtons;
    };
    for (const CCase& c : {CCase{true, false}, CCase{false, true}})
    {
        GLScene scene;
        scene.view.SetTranslationX(0.25f);
        const CWindowPoint before =
            Project(scene.view, kIdentity, scene.view.GetTranslationX(), scene.view.GetTranslationY(), -6);
        Velto::GUI::IMouseTarget& target = *scene.view.GetMouseTarget();
        target.OnLeftButtonDown(CMouse(100, 60));
        target.OnMouseDrag(CMouse(115, 50, c.control, c.bothButtons));
        target.OnMouseDrag(CMouse(130, 40, c.control, c.bothButtons));
        target.OnLeftButtonUp(CMouse(130, 40));
        const CWindowPoint after =
            Project(scene.view, kIdentity, scene.view.GetTranslationX(), scene.view.GetTranslationY(), -6);
        // 30 to the right and 20 up (window y grows upwards).
        EXPECT_NEAR(after.x - before.x, 30.0, 1e-3);
        EXPECT_NEAR(after.y - before.y, 20.0, 1e-3);
        EXPECT_FLOAT_EQ(scene.view.GetTranslationZ(), -6.0f);
        EXPECT_FLOAT_EQ(scene.view.GetRotationX(), 0.0f);
    }
}

// Through the window, as the user does it: a left drag with Control held is the view's pan, not
// the right click a Control-click is elsewhere (which would put the view back to its defaults),
// whether Control is still down at the release or not.
TEST(RotatingView, AControlDragThroughTheWindowPansAndRestoresNothing)
{
    for (const bool controlAtRelease : {true, false})
    {
        SCOPED_TRACE(controlAtRelease ? "Control held to the release" : "Control let go before the release");
        GLScene scene;
        scene.view.SetTranslationX(0.25f);
        const CWindowPoint before =
            Project(scene.view, kIdentity, scene.view.GetTranslationX(), scene.view.GetTranslationY(), -6);
        SendMouse(scene.Native(), NSLeftMouseDown, 100, 60, 1, NSControlKeyMask);
        SendMouse(scene.Native(), NSLeftMouseDragged, 115, 50, 1, NSControlKeyMask);
        SendMouse(scene.Native(), NSLeftMouseDragged, 130, 40, 1, NSControlKeyMask);
        SendMouse(scene.Native(), NSLeftMouseUp, 130, 40, 1, controlAtRelease ? NSUInteger{NSControlKeyMask} : NSUInteger{0});
        const CWindowPoint after =
            Project(scene.view, kIdentity, scene.view.GetTranslationX(), scene.view.GetTranslationY(), -6);
        EXPECT_NEAR(after.x - before.x, 30.0, 1e-3);
        EXPECT_NEAR(after.y - before.y, 20.0, 1e-3);
        EXPECT_FLOAT_EQ(scene.view.GetTranslationZ(), -6.0f) << "the defaults were not restored";
        EXPECT_FLOAT_EQ(scene.view.GetRotationY(), 0.0f) << "a pan turns nothing";
    }
}

TEST(RotatingView, TheWheelZoomsWithinItsRange)
{
    struct CCase
    {
        float from;
        int delta;
        bool shift;
        float to;
    };
    const CCase cases[] = {{0.0f, 5, false, -1.5f},  {-9.5f, 5, false, -10.0f}, {0.0f, -3, false, 0.0f},
                           {-1.0f, 5, true, -1.15f}, {-2.0f, -2, false, -1.4f}, {-10.0f, 1, false, -10.0f}};
    for (const CCase& c : cases)
    {
        COpenGLWidget view; // no view needed
        view.SetTranslationZ(c.from);
        CCounter changed;
        CCounter started;
        CCounter ended;
        view.GetTranslationZEvent().AddListener(&changed);
        view.GetCapture().GetCaptureStartedEvent().AddListener(&started);
        view.GetCapture().GetCaptureEndedEvent().AddListener(&ended);
        view.GetMouseTarget()->OnMouseWheel(CWheel(c.delta, c.shift));
        EXPECT_FLOAT_EQ(view.GetTranslationZ(), c.to) << c.from << " " << c.delta;
        EXPECT_EQ(changed.count, c.to != c.from ? 1 : 0) << c.from << " " << c.delta;
        EXPECT_EQ(started.count, 1);
        EXPECT_EQ(ended.count, 1);
        view.GetTranslationZEvent().DetachListener(&changed);
        view.GetCapture().GetCaptureStartedEvent().DetachListener(&started);
        view.GetCapture().GetCaptureEndedEvent().DetachListener(&ended);
    }
}

TEST(RotatingView, TheRightButtonRestoresTheDefaultsAndNotifiesEveryValue)
{
    COpenGLWidget view;
    view.SetDefaultRotationY(30);
    view.SetDefaultTranslationZ(-4);
    view.SetRotationY(30);
    view.SetTranslationZ(-4);
    CCounter events;
    for (auto* event : {&view.GetTranslationXEvent(), &view.GetTranslationYEvent(), &view.GetTranslationZEvent(),
                        &view.GetRotationXEvent(), &view.GetRotationYEvent(), &view.GetRotationZEvent()})
        event->AddListener(&events);
    view.SetRotationY(30); // the same value notifies nothing
    EXPECT_EQ(events.count, 0);
    view.GetMouseTarget()->OnRightButtonDown(CMouse(5, 5));
    EXPECT_EQ(events.count, 6) << "already at the defaults, every value is still notified";
    view.SetRotationX(45);
    view.SetTranslationX(2);
    events.count = 0;
    view.GetMouseTarget()->OnRightButtonDown(CMouse(5, 5));
    EXPECT_EQ(events.count, 6);
    EXPECT_FLOAT_EQ(view.GetRotationX(), 0.0f);
    EXPECT_NEAR(view.GetRotationY(), 30.0f, 1e-4);
    EXPECT_FLOAT_EQ(view.GetTranslationX(), 0.0f);
    EXPECT_FLOAT_EQ(view.GetTranslationZ(), -4.0f);
    for (auto* event : {&view.GetTranslationXEvent(), &view.GetTranslationYEvent(), &view.GetTranslationZEvent(),
                        &view.GetRotationXEvent(), &view.GetRotationYEvent(), &view.GetRotationZEvent()})
        event->DetachListener(&events);
}

TEST(RotatingView, ADragInAViewOnePointHighOnlyRemembersThePointer)
{
    GLScene flat;
    flat.view.SetSize(C2DSize(kWidth, 1));
    Velto::GUI::IMouseTarget& target = *flat.view.GetMouseTarget();
    target.OnLeftButtonDown(CMouse(100, 0));
    target.OnMouseDrag(CMouse(150, 0));
    EXPECT_FLOAT_EQ(flat.view.GetRotationX(), 0.0f);
    EXPECT_FLOAT_EQ(flat.view.GetRotationY(), 0.0f);
    // Once the view has its height again the drag goes on from where the pointer was last.
    flat.view.SetSize(C2DSize(kWidth, kHeight));
    target.OnMouseDrag(CMouse(150, 60));
    target.OnLeftButtonUp(CMouse(150, 60));

    GLScene direct;
    direct.view.GetMouseTarget()->OnLeftButtonDown(CMouse(150, 0));
    direct.view.GetMouseTarget()->OnMouseDrag(CMouse(150, 60));
    direct.view.GetMouseTarget()->OnLeftButtonUp(CMouse(150, 60));
    EXPECT_NE(direct.view.GetRotationX(), 0.0f);
    ExpectSameMatrix(MatrixOfView(flat.view), MatrixOfView(direct.view), 1e-6);
}

TEST(RotatingView, MouseDragsThroughTheWindowTurnTheView)
{
    GLScene scene;
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = scene.Native()->standInPixels(&width, &height);
    const std::vector<std::uint32_t> before(pixels, pixels + width * height);
    SendMouse(scene.Native(), NSLeftMouseDown, 100, 60);
    SendMouse(scene.Native(), NSLeftMouseDragged, 140, 60);
    SendMouse(scene.Native(), NSLeftMouseUp, 140, 60);
    // A turn to the right about the view's up axis: the negative of the angle about y.
    EXPECT_LT(scene.view.GetRotationY(), -10.0f);
    EXPECT_FLOAT_EQ(scene.view.GetRotationZ(), 0.0f);
    scene.Redraw();
    pixels = scene.Native()->standInPixels(&width, &height);
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += pixels[i] != before[i] ? 1 : 0;
    EXPECT_GT(changed, 500);
}

} // namespace OpenGLWidgetTests
