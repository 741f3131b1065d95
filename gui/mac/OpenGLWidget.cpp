/*
 * Keeps the camera state of a 3D view, records the OpenGL calls that draw it and lets the mouse
 * change it. Setters store a value and ask for a redraw; those for translation and rotation then
 * notify. Setup fixes the projection, and each render builds the model-view matrix anew from
 * translation, rotation and scale. The matrix helpers repeat the same projection in plain
 * arithmetic, so that drags can be mapped between window points and the scene. Angles are kept in
 * radians and converted to and from degrees at the public methods.
 */
#include "gui/mac/OpenGLWidget.h"

#include "scripting/glrender/GLRecorder.h"

#include <GL/gl.h>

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

// Worked out in double and rounded once at the end: 90 degrees is stored as about 1.5707964. A
// value set in degrees may therefore read back with a tiny difference.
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
    // Offsets from the centre are scaled so that half the view is 1: in a view 101 wide with its
    // centre at 50, x = 100 gives 1. Y is negated because view points count downwards and the
    // scene upwards. Width and height must not be 1, which Trackball ensures.
    CVector v{(point.GetX() - centreX) * 2.0 / (width - 1), (point.GetY() - centreY) * -2.0 / (height - 1), 0.0};
    // Negative when the point lies outside the unit circle. Its z is then 0, and the division by
    // the length pulls it back to the rim: (2, 0, 0) becomes (1, 0, 0).
    const double rest = 1.0 - v.x * v.x - v.y * v.y;
    v.z = rest > 0.0 ? std::sqrt(rest) : 0.0;
    const double length = v.Length();
    if (length > kTinyLength)
        return CVector{v.x / length, v.y / length, v.z / length};
    return CVector{0.0, 0.0, 0.0};
}

// 4 x 4 matrices in OpenGL's column order, worked out here as OpenGL and GLU work them out: the
// host makes no OpenGL call, and the view's camera is the same whoever draws it.
using CMatrix4 = std::array<double, 16>;

// Returns a times b. Applied to a column vector, b acts first and a second, so the order of the
// arguments matters.
CMatrix4 Multiply(const CMatrix4& a, const CMatrix4& b)
{
    CMatrix4 m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    return m;
}

// gluPerspective's matrix.
CMatrix4 Perspective(double fovy, double aspect, double nearPlane, double farPlane)
{
    // The factor 360 rather than 180 halves the angle: for 45 degrees this is 1 / tan(22.5
    // degrees), about 2.414.
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    CMatrix4 m{};
    m[0] = f / aspect;
    m[5] = f;
    // Together with the two entries below this takes the near plane to depth -1 and the far plane
    // to 1. With 0.1 and 100 the entries are about -1.002 and -0.2002: at z = -0.1 that gives
    // -0.1, divided by w = 0.1, so -1.
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    // Makes w the distance in front of the eye (-z), which is what shrinks distant things once x
    // and y are divided by it.
    m[11] = -1;
    m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

// glRotate's matrix: `degrees` about the axis (x, y, z).
CMatrix4 RotationAbout(double degrees, double x, double y, double z)
{
    // The axis may have any length, as it is normalised here. A zero axis names no direction and
    // yields the identity instead of a division by zero.
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(degrees * M_PI / 180.0);
    const double s = std::sin(degrees * M_PI / 180.0);
    const double t = 1 - c;
    // Listed column by column, so the first three values are where the x axis goes. For 90 degrees
    // about z they are 0, 1, 0.
    return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0, x * y * t - z * s, y * y * t + c,
            y * z * t + x * s, 0, x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0, 0, 0, 0, 1};
}

// The inverse of a matrix, false when it has none (as gluUnProject finds it).
bool Invert(const CMatrix4& m, CMatrix4& inverse)
{
    // Collects the cofactors, already transposed, in a separate matrix. The result is therefore
    // left untouched when there is no inverse, and may be the same object as the input.
    CMatrix4 inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first column of the matrix times the first row of the cofactors. The test is for exactly
    // 0, so a nearly singular matrix is still inverted, with large values.
    const double determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (determinant == 0)
        return false;
    for (int n = 0; n < 16; ++n)
        inverse[n] = inv[n] / determinant;
    return true;
}

std::array<double, 4> Transform(const CMatrix4& m, const std::array<double, 4>& v)
{
    // The result keeps its w undivided. Callers divide by it themselves, after checking that it is
    // not 0.
    std::array<double, 4> out{};
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return out;
}

// gluProject and gluUnProject with an identity model-view matrix.
bool Project(const CMatrix4& projection, const double (&viewport)[4], double x, double y, double z, double& windowX,
             double& windowY)
{
    // A w of 0 means the point lies in the plane of the eye and has no place in the window. The
    // outputs then keep the values the caller gave them.
    const std::array<double, 4> clip = Transform(projection, {x, y, z, 1});
    if (clip[3] == 0)
        return false;
    // From -1..1 to window units counted from the bottom left: in a view 200 wide, 0 lands at 100.
    windowX = viewport[0] + viewport[2] * (clip[0] / clip[3] + 1) / 2;
    windowY = viewport[1] + viewport[3] * (clip[1] / clip[3] + 1) / 2;
    return true;
}

bool UnProject(const CMatrix4& projection, const double (&viewport)[4], double windowX, double windowY, double windowZ,
               double (&at)[3])
{
    // Depth 0 asks for the point on the near plane and 1 for the one on the far plane. On failure
    // the output array is not written.
    CMatrix4 inverse{};
    if (!Invert(projection, inverse))
        return false;
    // The reverse of the window mapping in Project: x = 150 in a view 200 wide becomes 0.5.
    const std::array<double, 4> ndc = {(windowX - viewport[0]) * 2 / viewport[2] - 1,
                                       (windowY - viewport[1]) * 2 / viewport[3] - 1, windowZ * 2 - 1, 1};
    const std::array<double, 4> object = Transform(inverse, ndc);
    if (object[3] == 0)
        return false;
    for (int n = 0; n < 3; ++n)
        at[n] = object[n] / object[3];
    return true;
}

// The view's projection: 45 degrees high, from 0.1 to 100.
CMatrix4 ViewProjection(const C2DSize& size)
{
    // A view without height still gets a usable projection.
    const double aspect = static_cast<double>(static_cast<float>(size.GetWidth()) /
                                              static_cast<float>(std::max(size.GetHeight(), 1)));
    // SetupView and Trackball both take their projection from here, so what is drawn and what the
    // pointer is measured against agree. Change the angle or the planes here only.
    return Perspective(45.0, aspect, static_cast<double>(0.1f), 100.0);
}

} // namespace

COpenGLWidget::COpenGLWidget() = default;

COpenGLWidget::~COpenGLWidget() = default;

// Stores, asks for a redraw and notifies last, so a listener already reads the new value.
// Returning early on an equal value also ends the loop when a listener writes the same value back.
// The axis must be 0, 1 or 2.
void COpenGLWidget::SetTranslation(int axis, float value)
{
    if (m_translation[axis] == value)
        return;
    m_translation[axis] = value;
    Invalidate();
    m_translationChanged[axis].Notify();
}

// Takes radians, unlike the public setters, which convert first. The comparison is thus between
// converted values.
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
// Defaults only take effect at the next ResetView: setting one neither redraws nor notifies.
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

// Both arrays are replaced before the first event goes out, so no listener sees a default
// translation beside an old rotation. The scale factors are left as they are.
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

// The product of a turn about x, one about y and one about z, in that order. On a column vector
// the z turn therefore acts first. Each turn runs opposite to glRotate for the same angle: 90
// degrees about z takes (1, 0, 0) to (0, -1, 0). AnglesOfMatrix depends on this order and these
// signs, so change both together.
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
    // The product is held by rows and OpenGL wants columns, hence the swapped indices. The last
    // row and column stay those of the identity.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m[column * 4 + row] = static_cast<float>(abc[row][column]);
    m[15] = 1.0f;
    return m;
}

// Expects a pure rotation, without scale. The angles need not be those the matrix was built from,
// only ones giving the same orientation: 0, 120, 0 degrees comes back as 180, 60, 180, because the
// y angle is taken from an arcsine and stays within -90..90.
std::array<float, 3> COpenGLWidget::AnglesOfMatrix(const CMatrix& m)
{
    // Products of rotations read back from OpenGL can stray just past 1, where asin has no answer
    // and the view would be left with angles that are not numbers.
    const float sine = std::clamp(m[8], -1.0f, 1.0f);
    if (sine != -1.0f && sine != 1.0f)
    {
        // In RotationMatrix's product m[8] is -sin(ry), m[9] and m[10] are sin(rx) and cos(rx)
        // times cos(ry), and m[4] and m[0] are the same for rz. The common factor drops out in
        // atan2. For ry = 30 degrees m[8] is -0.5, and the negated arcsine gives 30 again.
        return {static_cast<float>(std::atan2(m[9], m[10])), static_cast<float>(-std::asin(sine)),
                static_cast<float>(std::atan2(m[4], m[0]))};
    }
    // Gimbal lock: the turn about z merges into the one about x.
    return {static_cast<float>(std::atan2(m[1], m[2])), static_cast<float>(sine * M_PI / 2), 0.0f};
}

void COpenGLWidget::SetupView()
{
    using GLStream::GLRecordMatrix;
    const C2DSize size = GetSize();
    TESSELLAR_GL(glViewport, 0, 0, size.GetWidth(), size.GetHeight());
    // Loads the identity first because the matrix is multiplied onto the current one; without it,
    // repeated setups would pile up.
    TESSELLAR_GL(glMatrixMode, GL_PROJECTION);
    TESSELLAR_GL(glLoadIdentity);
    const CMatrix4 projection = ViewProjection(size);
    double matrix[16];
    std::copy(projection.begin(), projection.end(), matrix);
    GLRecordMatrix(GLStream::kGLOpMultMatrixd, matrix);
    TESSELLAR_GL(glHint, GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Leaves the model-view matrix selected, so that later matrix calls do not alter the
    // projection.
    TESSELLAR_GL(glMatrixMode, GL_MODELVIEW);
    TESSELLAR_GL(glLoadIdentity);
    TESSELLAR_GL(glClearDepth, 1.0);
    TESSELLAR_GL(glEnable, GL_DEPTH_TEST);
    // Less-or-equal lets a later shape at the same depth draw over an earlier one.
    TESSELLAR_GL(glDepthFunc, GL_LEQUAL);
    TESSELLAR_GL(glClearColor, 0.0f, 0.0f, 0.0f, 0.0f);
    TESSELLAR_GL(glEnable, GL_BLEND);
    // Weights by the source's alpha: at 0.25 the result is a quarter new colour and three quarters
    // of what was there.
    TESSELLAR_GL(glBlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TESSELLAR_GL(glShadeModel, GL_SMOOTH);
    TESSELLAR_GL(glEnable, GL_LINE_SMOOTH);
    TESSELLAR_GL(glEnable, GL_POINT_SMOOTH);
    TESSELLAR_GL(glEnable, GL_POLYGON_SMOOTH);
    TESSELLAR_GL(glHint, GL_LINE_SMOOTH_HINT, GL_NICEST);
    TESSELLAR_GL(glHint, GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    TESSELLAR_GL(glHint, GL_POINT_SMOOTH_HINT, GL_NICEST);
    TESSELLAR_GL(glEnable, GL_MULTISAMPLE);
}

void COpenGLWidget::Render()
{
    // Depth is cleared with the colour, or the depths of the previous frame would hide parts of
    // this one.
    TESSELLAR_GL(glClear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TESSELLAR_GL(glMatrixMode, GL_MODELVIEW);
    // Paired with the pop at the end, so whatever DrawScene does to the model-view matrix at this
    // level is gone afterwards.
    TESSELLAR_GL(glPushMatrix);
    TESSELLAR_GL(glLoadIdentity);
    // Vertices go through these steps in reverse: scaled, then turned, then moved. The scene thus
    // turns about its own origin, and the translation runs along the view's axes, which
    // Trackball's panning relies on.
    TESSELLAR_GL(glTranslatef, m_translation[0], m_translation[1], m_translation[2]);
    const CMatrix rotation = RotationMatrix(m_rotation[0], m_rotation[1], m_rotation[2]);
    double matrix[16];
    std::copy(rotation.begin(), rotation.end(), matrix);
    GLStream::GLRecordMatrix(GLStream::kGLOpMultMatrixd, matrix);
    TESSELLAR_GL(glScalef, m_scale[0], m_scale[1], m_scale[2]);
    // Runs with the camera already applied, so a subclass draws in the scene's own coordinates.
    DrawScene();
    TESSELLAR_GL(glPopMatrix);
}

// The moves add up: the pyramid stands at x = -1.5, and 3 further on the cube stands at 1.5.
// Render's pop undoes both.
void COpenGLWidget::DrawScene()
{
    // A pyramid of red apexes over green and blue corners...
    TESSELLAR_GL(glTranslatef, -1.5f, 0.0f, 0.0f);
    TESSELLAR_GL(glBegin, GL_TRIANGLES);
    // The two base corners of each side. Each side starts where the one before ended, and the last
    // ends where the first began. The base itself is not drawn.
    const float base[4][2][3] = {{{-1, -1, 1}, {1, -1, 1}},
                                 {{1, -1, 1}, {1, -1, -1}},
                                 {{1, -1, -1}, {-1, -1, -1}},
                                 {{-1, -1, -1}, {-1, -1, 1}}};
    for (int side = 0; side < 4; ++side)
    {
        // Alternating the order gives a shared corner the same colour on both its sides: (1, -1,
        // 1) is blue as the second corner of side 0 and as the first of side 1.
        const bool greenFirst = side % 2 == 0;
        TESSELLAR_GL(glColor3f, 1.0f, 0.0f, 0.0f);
        TESSELLAR_GL(glVertex3f, 0.0f, 1.0f, 0.0f);
        TESSELLAR_GL(glColor3f, 0.0f, greenFirst ? 1.0f : 0.0f, greenFirst ? 0.0f : 1.0f);
        TESSELLAR_GL(glVertex3f, base[side][0][0], base[side][0][1], base[side][0][2]);
        TESSELLAR_GL(glColor3f, 0.0f, greenFirst ? 0.0f : 1.0f, greenFirst ? 1.0f : 0.0f);
        TESSELLAR_GL(glVertex3f, base[side][1][0], base[side][1][1], base[side][1][2]);
    }
    TESSELLAR_GL(glEnd);

    // ... and a cube with one colour per face.
    TESSELLAR_GL(glTranslatef, 3.0f, 0.0f, 0.0f);
    TESSELLAR_GL(glColor3f, 0.5f, 0.5f, 1.0f);
    struct CFace
    {
        float colour[3];
        float corners[4][3];
    };
    // Each row holds a colour and then the four corners in order around the face, as GL_QUADS
    // needs them.
    static const CFace faces[6] = {
        {{0, 1, 0}, {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}},
        {{1, 0.5f, 0}, {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
        {{1, 0, 0}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
        {{1, 1, 0}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
        {{0, 0, 1}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
        {{1, 0, 1}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}}}};
    TESSELLAR_GL(glBegin, GL_QUADS);
    for (const CFace& face : faces)
    {
        TESSELLAR_GL(glColor3f, face.colour[0], face.colour[1], face.colour[2]);
        for (const auto& corner : face.corners)
            TESSELLAR_GL(glVertex3f, corner[0], corner[1], corner[2]);
    }
    TESSELLAR_GL(glEnd);
}

void COpenGLWidget::Trackball(const C2DPoint& from, const C2DPoint& to, bool pan)
{
    // SphereMapping divides by width - 1 and height - 1, so a view less than 2 wide or high is
    // left alone.
    const C2DSize size = GetSize();
    if (size.GetWidth() < 2 || size.GetHeight() < 2)
        return;
    const double viewport[4] = {0, 0, static_cast<double>(size.GetWidth()), static_cast<double>(size.GetHeight())};
    const CMatrix4 projection = ViewProjection(size);

    if (pan)
    {
        const double depth = m_translation[2];
        // The point of the plane z = translation z under a window point.
        auto onPlane = [&](const C2DPoint& point, double& x, double& y)
        {
            // A window point stands for a line through the scene. Its ends on the near and far
            // planes are found first, then the place where it crosses the plane.
            double n[3] = {0, 0, 0};
            double f[3] = {0, 0, 0};
            UnProject(projection, viewport, point.GetX(), point.GetY(), 0.0, n);
            UnProject(projection, viewport, point.GetX(), point.GetY(), 1.0, f);
            // Also covers a failed unprojection, which leaves both ends at 0. Both drag points
            // then map to the origin and nothing moves.
            if (n[2] == f[2])
            {
                x = 0.0;
                y = 0.0;
                return;
            }
            // How far along the line the plane lies, 0 at the near end and 1 at the far end. For a
            // depth of -5 between -0.1 and -100 it is 4.9 / 99.9, about 0.049.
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

    double windowX = 0, windowY = 0;
    Project(projection, viewport, m_translation[0], m_translation[1], m_translation[2], windowX, windowY);
    const double centreX = windowX;
    // Project counts y from the bottom and mouse points count from the top: 150 in a view 200 high
    // becomes 50.
    const double centreY = size.GetHeight() - windowY;
    const CVector u1 = SphereMapping(from, centreX, centreY, size.GetWidth(), size.GetHeight());
    const CVector u2 = SphereMapping(to, centreX, centreY, size.GetWidth(), size.GetHeight());
    // The cross product of the two sphere points is the axis of the turn from one to the other.
    // From (0, 0, 1) to (1, 0, 0) it is (0, 1, 0) with an angle of 90 degrees: the front of the
    // scene follows the pointer to the right.
    CVector axis{u1.y * u2.z - u1.z * u2.y, u1.z * u2.x - u1.x * u2.z, u1.x * u2.y - u1.y * u2.x};
    const double length = axis.Length();
    // Points that coincide give no axis, so the view stays as it is and no event goes out.
    if (length <= kTinyLength)
        return;
    // Rounding can carry the product of two unit vectors just past 1, where acos gives no number.
    const double dot = std::clamp(u1.x * u2.x + u1.y * u2.y + u1.z * u2.z, -1.0, 1.0);
    const double angle = std::acos(dot) * 180.0 / M_PI;
    axis = CVector{axis.x / length, axis.y / length, axis.z / length};

    // As OpenGL turns it: the new turn, then the current rotation, in single precision.
    const CMatrix current = RotationMatrix(m_rotation[0], m_rotation[1], m_rotation[2]);
    CMatrix4 currentWide{};
    std::copy(current.begin(), current.end(), currentWide.begin());
    // The new turn stands on the left and so acts after the current rotation: a drag turns the
    // scene about the view's axes, however it is already turned.
    const CMatrix4 turnedWide =
        Multiply(RotationAbout(static_cast<float>(angle), static_cast<float>(axis.x), static_cast<float>(axis.y),
                               static_cast<float>(axis.z)),
                 currentWide);
    CMatrix turned{};
    for (int n = 0; n < 16; ++n)
        turned[n] = static_cast<float>(turnedWide[n]);
    // Set as a whole rather than through SetRotation, since the three angles only make sense
    // together. This gives one redraw, and all three events even if an angle stayed the same.
    m_rotation = AnglesOfMatrix(turned);
    Invalidate();
    for (auto& event : m_rotationChanged)
        event.Notify();
}

void COpenGLWidget::Zoom(int delta, bool fine)
{
    // A wheel step has no end of its own, so each one is a complete gesture, also when the limit
    // is reached and nothing changes.
    m_capture.StartCapture();
    const float step = fine ? 0.03f : 0.3f;
    // A positive delta moves the scene away: from -5 a delta of 1 leads to -5.3, or -5.03 in fine
    // steps. The result is held within -10..0, so a translation set to -20 beforehand jumps to -10
    // at the first step.
    SetTranslation(2, std::clamp(m_translation[2] - static_cast<float>(delta) * step, -10.0f, 0.0f));
    m_capture.StopCapture();
}

// The capture stays open until the button comes up, so the whole drag is one gesture.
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
    // Only a left press seen here starts a drag; moves with just the right button held are
    // ignored.
    if (!m_dragging)
        return;
    // Decided anew for each move, so pressing or releasing Control in the middle of a drag
    // switches between panning and turning.
    const bool pan = event.IsModifierKeyPressed(2) || (event.IsButtonPressed(0) && event.IsButtonPressed(1));
    m_widget.Trackball(m_last, event.GetPosition(), pan);
    // Each move is measured from the one before, not from the press, because Trackball adds its
    // result to the current view.
    m_last = event.GetPosition();
}

void COpenGLWidget::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    m_widget.Zoom(event.GetDelta(), event.IsModifierKeyPressed(1));
}

} // namespace Velto::GUI::OpenGL
