/*
 * Draws one curve against another as a line with a translucent ribbon. Two viewers supply the
 * outputs; their change events and the setters only request a redraw. Draw samples both curves in
 * two passes over the same inputs, one for each primitive type, since a glBegin block holds a
 * single type.
 */
#include "gui/widgets/3DXYZCurves.h"

#include "scripting/glrender/GLRecorder.h"

#include <GL/gl.h>

#include <algorithm>

namespace Velto::GUI::OpenGL
{

C3DXYZCurves::C3DXYZCurves(const DataModel::IConstCaptureCurve& x, const DataModel::IConstCaptureCurve& y)
    : m_xViewer(x), m_yViewer(y)
{
    m_xViewer.GetChangedEvent().AddListener(m_viewerChanged);
    m_yViewer.GetChangedEvent().AddListener(m_viewerChanged);
}

C3DXYZCurves::~C3DXYZCurves()
{
    m_xViewer.GetChangedEvent().DetachListener(&m_viewerChanged);
    m_yViewer.GetChangedEvent().DetachListener(&m_viewerChanged);
}

void C3DXYZCurves::SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::array<std::uint8_t, 3> color{r, g, b};
    if (color == m_color)
        return;
    m_color = color;
    Invalidate();
}

// The count is stored as given; Draw caps it for each frame, and a count of 1 or less draws
// nothing.
void C3DXYZCurves::SetPositionsCount(int count)
{
    if (count == m_positionsCount)
        return;
    m_positionsCount = count;
    Invalidate();
}

void C3DXYZCurves::Draw()
{
    const int n = std::min(m_positionsCount, kMaxDrawnPositions);
    if (n <= 1)
        return;
    const double sx0 = m_xViewer.GetXConfig().GetMinPosition(false);
    const double sx1 = m_xViewer.GetXConfig().GetMaxPosition(false);
    const double sy0 = m_yViewer.GetXConfig().GetMinPosition(false);
    const double sy1 = m_yViewer.GetXConfig().GetMaxPosition(false);
    // n points span n - 1 gaps, so both ends are sampled: 5 points over 0 to 1 step by 0.25. The
    // check above keeps the divisor from being zero.
    const double dx = (sx1 - sx0) / (n - 1);
    const double dy = (sy1 - sy0) / (n - 1);
    // The ribbon's fixed edge: the default position of each viewer's output axis, which is its Y
    // axis.
    const double ax = m_xViewer.GetYConfig().GetDefaultPosition(false);
    const double ay = m_yViewer.GetYConfig().GetDefaultPosition(false);
    const float unit = 0.003921569f;
    const float r = m_color[0] * unit, g = m_color[1] * unit, b = m_color[2] * unit;

    // The line: every inner point twice, so that consecutive points make one segment each.
    TESSELLAR_GL(glBegin, GL_LINES);
    TESSELLAR_GL(glColor4f, r, g, b, GetOpacity());
    double ux = sx0;
    double uy = sy0;
    for (int i = 0; i < n; ++i)
    {
        const double px = m_xViewer.GetOutputPosition(ux, false);
        const double py = m_yViewer.GetOutputPosition(uy, false);
        TESSELLAR_GL(glVertex3d, px, py, (ux + uy) * 0.5);
        // With n = 4 the vertices run P0 P1 P1 P2 P2 P3, three joined segments. The first and last
        // points are sent once, or the pairs would shift.
        if (i > 0 && i < n - 1)
            TESSELLAR_GL(glVertex3d, px, py, (ux + uy) * 0.5);
        ux += dx;
        uy += dy;
    }
    TESSELLAR_GL(glEnd);

    // The ribbon: quads (A(i-1), P(i-1), P(i), A(i)); the last pair completes no quad.
    TESSELLAR_GL(glBegin, GL_QUADS);
    TESSELLAR_GL(glColor4f, r, g, b, GetOpacity() * 0.5f);
    ux = sx0;
    uy = sy0;
    for (int i = 0; i < n; ++i)
    {
        const double px = m_xViewer.GetOutputPosition(ux, false);
        const double py = m_yViewer.GetOutputPosition(uy, false);
        const double pz = (ux + uy) * 0.5;
        // The first point opens a quad with two vertices; each later one closes the current quad
        // and opens the next. For n = 4 that is 2 + 3 * 4 = 14 vertices: three quads and two left
        // over, which OpenGL ignores.
        if (i == 0)
        {
            TESSELLAR_GL(glVertex3d, ax, ay, pz);
            TESSELLAR_GL(glVertex3d, px, py, pz);
        }
        else
        {
            // P before A closes the quad round its outline, and A before P opens the next in the
            // same direction.
            TESSELLAR_GL(glVertex3d, px, py, pz);
            TESSELLAR_GL(glVertex3d, ax, ay, pz);
            TESSELLAR_GL(glVertex3d, ax, ay, pz);
            TESSELLAR_GL(glVertex3d, px, py, pz);
        }
        ux += dx;
        uy += dy;
    }
    TESSELLAR_GL(glEnd);
}

} // namespace Velto::GUI::OpenGL
