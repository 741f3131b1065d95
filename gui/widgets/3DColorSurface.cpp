/*
 * Draws a surface as coloured quads, sampling the viewer at paint time instead of storing a mesh.
 * The setters and the viewer's change event only ask for a redraw; Draw then reads both axes,
 * computes the values and sends the vertices to OpenGL. The two column buffers link the steps of
 * one Draw: a first pass fills them, then each strip reads them and refills them for the next.
 */
#include "gui/widgets/3DColorSurface.h"

#include "scripting/glrender/GLRecorder.h"

#include <GL/gl.h>

#include <algorithm>

namespace Velto::GUI::OpenGL
{

namespace
{

constexpr int kContinuousSteps = 128;
// An axis over a wide integer range would ask for a vertex per value: a skin cannot make a frame
// draw without end. Beyond this the mesh is sampled at this many points per axis.
constexpr int kMaxSteps = 1024;

// A count of -1 marks a continuous axis, which gets 128 points; a count of 5000 is cut to 1024.
// Counts below 2 pass through for Draw to reject.
int StepsOf(const DataModel::Controls::CParamViewerConfig& config)
{
    const int count = config.GetPositionsCount();
    return count == -1 ? kContinuousSteps : std::min(count, kMaxSteps);
}

// The distance between neighbouring mesh points: the zoomed count sets it when above 1, else the
// given count, so 128 points give 1/127. The caller must have ruled out a count of 1, which would
// divide by zero.
double StepOf(const DataModel::Controls::CParamViewerConfig& config, int count)
{
    const int zoomed = std::min(config.GetZoomedPositionsCount(), kMaxSteps);
    return zoomed > 1 ? 1.0 / (zoomed - 1) : 1.0 / (count - 1);
}

GLenum PolygonModeOf(E3DDrawStyle style)
{
    switch (style)
    {
    case k3DDrawPoints: return GL_POINT;
    case k3DDrawWireframe: return GL_LINE;
    default: return GL_FILL;
    }
}

} // namespace

C3DColorSurface::C3DColorSurface(const DataModel::IConstCaptureSurface& surface) : m_viewer(surface)
{
    m_viewer.GetChangedEvent().AddListener(m_viewerChanged);
}

C3DColorSurface::~C3DColorSurface()
{
    m_viewer.GetChangedEvent().DetachListener(&m_viewerChanged);
}

void C3DColorSurface::SetLowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::array<std::uint8_t, 3> color{r, g, b};
    if (color == m_lowColor)
        return;
    m_lowColor = color;
    m_gradient.SetLowColor(Graphics::CColor(r, g, b));
    Invalidate();
}

void C3DColorSurface::SetHighColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::array<std::uint8_t, 3> color{r, g, b};
    if (color == m_highColor)
        return;
    m_highColor = color;
    m_gradient.SetHighColor(Graphics::CColor(r, g, b));
    Invalidate();
}

void C3DColorSurface::SetDrawStyle(E3DDrawStyle style)
{
    if (style == m_drawStyle)
        return;
    m_drawStyle = style;
    Invalidate();
}

double C3DColorSurface::ValueAt(double x, double y)
{
    ++m_evaluations;
    return m_viewer.GetPosition(x, y, false);
}

void C3DColorSurface::Draw()
{
    m_evaluations = 0;
    const int nx = StepsOf(m_viewer.GetXConfig());
    const int ny = StepsOf(m_viewer.GetYConfig());
    // A single point on an axis makes no quad. Returning before glPushAttrib also keeps the
    // attribute stack balanced.
    if (nx < 2 || ny < 2)
        return;
    const double dx = StepOf(m_viewer.GetXConfig(), nx);
    const double dy = StepOf(m_viewer.GetYConfig(), ny);
    const double alpha = GetOpacity();

    // The mode is part of the context's state: without restoring it, every polygon drawn after a
    // wireframe surface (its children, later objects, the next paints) would be drawn as outlines.
    TESSELLAR_GL(glPushAttrib, GL_POLYGON_BIT);
    TESSELLAR_GL(glPolygonMode, GL_FRONT_AND_BACK, PolygonModeOf(m_drawStyle));
    TESSELLAR_GL(glBegin, GL_QUADS);

    m_values.resize(static_cast<std::size_t>(ny));
    m_colors.resize(static_cast<std::size_t>(ny));
    auto colorOf = [this](double z)
    {
        std::array<double, 3> c{};
        // Only the colour is clamped; the vertex keeps its computed height.
        m_gradient.GetColorComponents(std::clamp(z, 0.0, 1.0), c[0], c[1], c[2]);
        return c;
    };
    auto emit = [alpha](double x, double y, double z, const std::array<double, 3>& c)
    {
        TESSELLAR_GL(glColor4d, c[0], c[1], c[2], alpha);
        TESSELLAR_GL(glVertex3d, x, y, z);
    };

    const double x0 = m_viewer.GetXConfig().GetMinPosition(false);
    const double y0 = m_viewer.GetYConfig().GetMinPosition(false);
    double y = y0;
    // Samples the column at x0. Together with the strips this makes nx * ny evaluations, 128 * 128
    // = 16384 for two continuous axes.
    for (int j = 0; j < ny; ++j)
    {
        const double z = ValueAt(x0, y);
        m_values[j] = z;
        m_colors[j] = colorOf(z);
        y += dy;
    }

    double x = x0;
    // Each pass draws the strip between x and x1: the buffers hold column x on entry and column x1
    // on exit.
    for (int i = 0; i < nx - 1; ++i)
    {
        const double x1 = x + dx;
        double z10 = ValueAt(x1, y0);
        std::array<double, 3> c10 = colorOf(z10);
        double z00 = m_values[0];
        std::array<double, 3> c00 = m_colors[0];
        m_values[0] = z10;
        m_colors[0] = c10;
        y = y0;
        for (int j = 0; j < ny - 1; ++j)
        {
            const double y1 = y + dy;
            // The corners go round the quad's outline, as GL_QUADS requires; another order would
            // fold it.
            emit(x, y, z00, c00);
            emit(x1, y, z10, c10);
            const double z11 = ValueAt(x1, y1);
            const std::array<double, 3> c11 = colorOf(z11);
            emit(x1, y1, z11, c11);
            // The old column's entry must be read before z11 replaces it below.
            const double z01 = m_values[j + 1];
            const std::array<double, 3> c01 = m_colors[j + 1];
            emit(x, y1, z01, c01);
            m_values[j + 1] = z11;
            m_colors[j + 1] = c11;
            // This quad's far edge in y is the next one's near edge, so each step evaluates one
            // new corner.
            z00 = z01;
            c00 = c01;
            z10 = z11;
            c10 = c11;
            y = y1;
        }
        x = x1;
    }

    TESSELLAR_GL(glEnd);
    TESSELLAR_GL(glPopAttrib);
}

} // namespace Velto::GUI::OpenGL
