#include "gui/mac/OpenGLWidget.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace Velto::GUI::OpenGL
{

using Core::C2DPoint;
using Core::C2DSize;

namespace
{

// Below this a vector counts as zero (single precision's resolution near 1, halved).
constexpr double kTinyLength = 4.37114e-5;

float ToRadians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
}

float ToDegrees(float radians)
{
    return static_cast<float>(static_cast<double>(radians) * 180.0 * 0.3183098861837907);
}

struct CVector
{
    double x, y, z;
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// The point on the unit hemisphere over the view under a top-down view point, around a centre.
CVector SphereMapping(const C2DPoint& point, double centreX, double centreY, int width, int height)
{
    CVector v{(point.GetX() - centreX) * 2.0 / (width - 1), (point.GetY() - centreY) * -2.0 / (height - 1), 0.0};
    const double rest = 1.0 - v.x * v.x - v.y * v.y;
    v.z = rest > 0.0 ? std::sqrt(rest) : 0.0;
    const double length = v.Length();
    if (length > kTinyLength)
        return CVector{v.x / length, v.y / length, v.z / length};
    return CVector{0.0, 0.0, 0.0};
}

const GLdouble kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

COpenGLWidget::COpenGLWidget() = default;

COpenGLWidget::~COpenGLWidget() = default;

void COpenGLWidget::SetTranslation(int axis, float value)
{
    if (m_translation[axis] == value)
        return;
    m_translation[axis] = value;
    Invalidate();
    m_translationChanged[axis].Notify();
}

void COpenGLWidget::SetRotation(int axis, float radians)
{
    if (m_rotation[axis] == radians)
        return;
    m_rotation[axis] = radians;
    Invalidate();
    m_rotationChanged[axis].Notify();
}

void COpenGLWidget::SetTranslationX(float value) { SetTranslation(0, value); }
void COpenGLWidget::SetTranslationY(float value) { SetTranslation(1, value); }
void COpenGLWidget::SetTranslationZ(float value) { SetTranslation(2, value); }
void COpenGLWidget::SetRotationX(float degrees) { SetRotation(0, ToRadians(degrees)); }
void COpenGLWidget::SetRotationY(float degrees) { SetRotation(1, ToRadians(degrees)); }
void COpenGLWidget::SetRotationZ(float degrees) { SetRotation(2, ToRadians(degrees)); }
float COpenGLWidget::GetRotationX() const { return ToDegrees(m_rotation[0]); }
float COpenGLWidget::GetRotationY() const { return ToDegrees(m_rotation[1]); }
float COpenGLWidget::GetRotationZ() const { return ToDegrees(m_rotation[2]); }
void COpenGLWidget::SetDefaultRotationX(float degrees) { m_defaultRotation[0] = ToRadians(degrees); }
void COpenGLWidget::SetDefaultRotationY(float degrees) { m_defaultRotation[1] = ToRadians(degrees); }
void COpenGLWidget::SetDefaultRotationZ(float degrees) { m_defaultRotation[2] = ToRadians(degrees); }

void COpenGLWidget::SetScaleX(float value)
{
    if (m_scale[0] != value)
    {
        m_scale[0] = value;
        Invalidate();
    }
}

void COpenGLWidget::SetScaleY(float value)
{
    if (m_scale[1] != value)
    {
        m_scale[1] = value;
        Invalidate();
    }
}

void COpenGLWidget::SetScaleZ(float value)
{
    if (m_scale[2] != value)
    {
        m_scale[2] = value;
        Invalidate();
    }
}

void COpenGLWidget::ResetView()
{
    m_rotation = m_defaultRotation;
    m_translation = m_defaultTranslation;
    Invalidate();
    for (auto& event : m_translationChanged)
        event.Notify();
    for (auto& event : m_rotationChanged)
        event.Notify();
}

COpenGLWidget::CMatrix COpenGLWidget::RotationMatrix(float rx, float ry, float rz)
{
    const double cx = std::cos(rx), sx = std::sin(rx);
    const double cy = std::cos(ry), sy = std::sin(ry);
    const double cz = std::cos(rz), sz = std::sin(rz);
    // By rows.
    const double a[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double b[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const double c[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    double ab[3][3] = {};
    double abc[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                ab[i][j] += a[i][k] * b[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                abc[i][j] += ab[i][k] * c[k][j];
    CMatrix m{};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m[column * 4 + row] = static_cast<float>(abc[row][column]);
    m[15] = 1.0f;
    return m;
}

std::array<float, 3> COpenGLWidget::AnglesOfMatrix(const CMatrix& m)
{
    // Products of rotations read back from OpenGL can stray just past 1, where asin has no answer
    // and the view would be left with angles that are not numbers.
    const float sine = std::clamp(m[8], -1.0f, 1.0f);
    if (sine != -1.0f && sine != 1.0f)
    {
        return {static_cast<float>(std::atan2(m[9], m[10])), static_cast<float>(-std::asin(sine)),
                static_cast<float>(std::atan2(m[4], m[0]))};
    }
    // Gimbal lock: the turn about z merges into the one about x.
    return {static_cast<float>(std::atan2(m[1], m[2])), static_cast<float>(sine * M_PI / 2), 0.0f};
}

void COpenGLWidget::SetupView()
{
    const C2DSize size = GetSize();
    glViewport(0, 0, size.GetWidth(), size.GetHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A view without height still gets a usable projection.
    const float aspect = static_cast<float>(size.GetWidth()) / static_cast<float>(std::max(size.GetHeight(), 1));
    gluPerspective(45.0, aspect, 0.1f, 100.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_MULTISAMPLE);
}

void COpenGLWidget::Render()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(m_translation[0], m_translation[1], m_translation[2]);
    const CMatrix rotation = RotationMatrix(m_rotation[0], m_rotation[1], m_rotation[2]);
    glMultMatrixf(rotation.data());
    glScalef(m_scale[0], m_scale[1], m_scale[2]);
    DrawScene();
    glPopMatrix();
}

void COpenGLWidget::DrawScene()
{
    // A pyramid of red apexes over green and blue corners...
    glTranslatef(-1.5f, 0.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    const float base[4][2][3] = {{{-1, -1, 1}, {1, -1, 1}},
                                 {{1, -1, 1}, {1, -1, -1}},
                                 {{1, -1, -1}, {-1, -1, -1}},
                                 {{-1, -1, -1}, {-1, -1, 1}}};
    for (int side = 0; side < 4; ++side)
    {
        const bool greenFirst = side % 2 == 0;
        glColor3f(1.0f, 0.0f, 0.0f);
        glVertex3f(0.0f, 1.0f, 0.0f);
        glColor3f(0.0f, greenFirst ? 1.0f : 0.0f, greenFirst ? 0.0f : 1.0f);
        glVertex3fv(base[side][0]);
        glColor3f(0.0f, greenFirst ? 0.0f : 1.0f, greenFirst ? 1.0f : 0.0f);
        glVertex3fv(base[side][1]);
    }
    glEnd();

    // ... and a cube with one colour per face.
    glTranslatef(3.0f, 0.0f, 0.0f);
    glColor3f(0.5f, 0.5f, 1.0f);
    struct CFace
    {
        float colour[3];
        float corners[4][3];
    };
    static const CFace faces[6] = {
        {{0, 1, 0}, {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}},
        {{1, 0.5f, 0}, {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
        {{1, 0, 0}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
        {{1, 1, 0}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
        {{0, 0, 1}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
        {{1, 0, 1}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}}}};
    glBegin(GL_QUADS);
    for (const CFace& face : faces)
    {
        glColor3fv(face.colour);
        for (const auto& corner : face.corners)
            glVertex3fv(corner);
    }
    glEnd();
}

void COpenGLWidget::Trackball(const C2DPoint& from, const C2DPoint& to, bool pan)
{
    const C2DSize size = GetSize();
    // Without a context there is no projection to follow the pointer with.
    if (size.GetWidth() < 2 || size.GetHeight() < 2 || GetContext() == nullptr)
        return;
    GLint viewport[4] = {0, 0, size.GetWidth(), size.GetHeight()};
    GLdouble projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MakeCurrent();
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    ClearCurrent();

    if (pan)
    {
        const double depth = m_translation[2];
        // The point of the plane z = translation z under a window point.
        auto onPlane = [&](const C2DPoint& point, double& x, double& y)
        {
            GLdouble n[3] = {0, 0, 0};
            GLdouble f[3] = {0, 0, 0};
            gluUnProject(point.GetX(), point.GetY(), 0.0, kIdentity, projection, viewport, &n[0], &n[1], &n[2]);
            gluUnProject(point.GetX(), point.GetY(), 1.0, kIdentity, projection, viewport, &f[0], &f[1], &f[2]);
            if (n[2] == f[2])
            {
                x = 0.0;
                y = 0.0;
                return;
            }
            const double t = (n[2] - depth) / (n[2] - f[2]);
            x = n[0] + (f[0] - n[0]) * t;
            y = n[1] + (f[1] - n[1]) * t;
        };
        double fromX = 0, fromY = 0, toX = 0, toY = 0;
        onPlane(from, fromX, fromY);
        onPlane(to, toX, toY);
        // Window y runs the other way from the top-down points: the scene follows the pointer.
        SetTranslation(0, static_cast<float>(m_translation[0] + (toX - fromX)));
        SetTranslation(1, static_cast<float>(m_translation[1] + (fromY - toY)));
        return;
    }

    GLdouble windowX = 0, windowY = 0, windowZ = 0;
    gluProject(m_translation[0], m_translation[1], m_translation[2], kIdentity, projection, viewport, &windowX,
               &windowY, &windowZ);
    const double centreX = windowX;
    const double centreY = size.GetHeight() - windowY;
    const CVector u1 = SphereMapping(from, centreX, centreY, size.GetWidth(), size.GetHeight());
    const CVector u2 = SphereMapping(to, centreX, centreY, size.GetWidth(), size.GetHeight());
    CVector axis{u1.y * u2.z - u1.z * u2.y, u1.z * u2.x - u1.x * u2.z, u1.x * u2.y - u1.y * u2.x};
    const double length = axis.Length();
    if (length <= kTinyLength)
        return;
    const double dot = std::clamp(u1.x * u2.x + u1.y * u2.y + u1.z * u2.z, -1.0, 1.0);
    const double angle = std::acos(dot) * 180.0 / M_PI;
    axis = CVector{axis.x / length, axis.y / length, axis.z / length};

    const CMatrix current = RotationMatrix(m_rotation[0], m_rotation[1], m_rotation[2]);
    CMatrix turned{};
    MakeCurrent();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(static_cast<float>(angle), static_cast<float>(axis.x), static_cast<float>(axis.y),
              static_cast<float>(axis.z));
    glMultMatrixf(current.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, turned.data());
    glPopMatrix();
    ClearCurrent();
    m_rotation = AnglesOfMatrix(turned);
    Invalidate();
    for (auto& event : m_rotationChanged)
        event.Notify();
}

void COpenGLWidget::Zoom(int delta, bool fine)
{
    m_capture.StartCapture();
    const float step = fine ? 0.03f : 0.3f;
    SetTranslation(2, std::clamp(m_translation[2] - static_cast<float>(delta) * step, -10.0f, 0.0f));
    m_capture.StopCapture();
}

void COpenGLWidget::CMouseTarget::OnLeftButtonDown(const IMouseEvent& event)
{
    m_widget.m_capture.StartCapture();
    m_last = event.GetPosition();
    m_dragging = true;
}

void COpenGLWidget::CMouseTarget::OnLeftButtonUp(const IMouseEvent&)
{
    m_dragging = false;
    m_widget.m_capture.StopCapture();
}

void COpenGLWidget::CMouseTarget::OnRightButtonDown(const IMouseEvent&)
{
    m_widget.m_capture.StartCapture();
    m_widget.ResetView();
    m_widget.m_capture.StopCapture();
}

void COpenGLWidget::CMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    if (!m_dragging)
        return;
    const bool pan = event.IsModifierKeyPressed(2) || (event.IsButtonPressed(0) && event.IsButtonPressed(1));
    m_widget.Trackball(m_last, event.GetPosition(), pan);
    m_last = event.GetPosition();
}

void COpenGLWidget::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    m_widget.Zoom(event.GetDelta(), event.IsModifierKeyPressed(1));
}

} // namespace Velto::GUI::OpenGL
