/*
 * Draws grid lines along three parameter axes, crossing at the axes' default positions. Draw turns
 * each axis description into a range, a default and a step, and Walk then calls back once per line
 * position, where two lines are emitted. A change in a description or in the colour only requests
 * a redraw, so the axes are read afresh in each Draw.
 */
#include "gui/widgets/3DGrid.h"

#include "scripting/glrender/GLRecorder.h"

#include <GL/gl.h>

#include <algorithm>

namespace Velto::GUI::OpenGL
{

namespace
{

using DataModel::Controls::CParamViewerConfig;

constexpr int kContinuousLines = 11;
// An axis over a wide integer range would ask for a line per value: a skin cannot make a frame
// draw without end.
constexpr int kMaxLines = 1024;

// The range, the default and the line spacing of one axis, all in positions. The step must be
// above zero, or Walk would not end.
struct CAxis
{
    double lo, hi, d, step;
};

// Calls line(position) at the default, then outwards both ways; a quarter step of slack keeps a
// line that falls on a range end within rounding error.
template <class Line> void Walk(const CAxis& axis, Line line)
{
    for (double p = axis.d; p < axis.hi + 0.25 * axis.step; p += axis.step)
        line(p);
    // Starts one step below the default, which the first loop has already drawn. With lo 0, hi 1,
    // d 0.5 and step 0.1, the first loop gives 6 lines and this one 5.
    for (double p = axis.d - axis.step; p > axis.lo - 0.25 * axis.step; p -= axis.step)
        line(p);
}

} // namespace

C3DGrid::C3DGrid(const DataModel::Objects::IConstParamInfo& x, const DataModel::Objects::IConstParamInfo& y,
                 const DataModel::Objects::IConstParamInfo& z)
    : m_x(x), m_y(y), m_z(z)
{
    for (CParamViewerConfig* config : {&m_x, &m_y, &m_z})
        config->GetChangedEvent().AddListener(m_configChanged);
}

C3DGrid::~C3DGrid()
{
    for (CParamViewerConfig* config : {&m_x, &m_y, &m_z})
        config->GetChangedEvent().DetachListener(&m_configChanged);
}

void C3DGrid::SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::array<std::uint8_t, 3> color{r, g, b};
    if (color == m_color)
        return;
    m_color = color;
    Invalidate();
}

void C3DGrid::Draw()
{
    const CParamViewerConfig* configs[3] = {&m_x, &m_y, &m_z};
    int counts[3];
    for (int i = 0; i < 3; ++i)
    {
        const int count = configs[i]->GetPositionsCount();
        counts[i] = count == -1 ? kContinuousLines : count;
    }
    if (counts[0] <= 1 || counts[1] <= 1 || counts[2] <= 1)
        return;
    CAxis axes[3];
    for (int i = 0; i < 3; ++i)
    {
        const int zoomed = configs[i]->GetZoomedPositionsCount();
        // The zoomed count sets the spacing when above 1: 5 gives a step of 0.25. Otherwise the
        // plain count does, 11 giving 0.1. The check above leaves n at least 2, so the division is
        // defined.
        const int n = std::min(zoomed > 1 ? zoomed : counts[i], kMaxLines);
        axes[i] = CAxis{configs[i]->GetMinPosition(false), configs[i]->GetMaxPosition(false),
                        configs[i]->GetDefaultPosition(false), 1.0 / (n - 1)};
    }
    const CAxis& x = axes[0];
    const CAxis& y = axes[1];
    const CAxis& z = axes[2];

    // Scales a colour byte to the 0 to 1 range: 225 becomes about 0.882.
    const float unit = 0.003921569f;
    TESSELLAR_GL(glColor4f, m_color[0] * unit, m_color[1] * unit, m_color[2] * unit, GetOpacity());
    TESSELLAR_GL(glBegin, GL_LINES);
    // Each x position gives one line along y in the plane of z's default and one along z in the
    // plane of y's default. The two walks below do the same for their axes, so each plane gets
    // lines in both directions.
    Walk(x, [&](double p)
         {
             TESSELLAR_GL(glVertex3d, p, y.lo, z.d);
             TESSELLAR_GL(glVertex3d, p, y.hi, z.d);
             TESSELLAR_GL(glVertex3d, p, y.d, z.lo);
             TESSELLAR_GL(glVertex3d, p, y.d, z.hi);
         });
    Walk(y, [&](double p)
         {
             TESSELLAR_GL(glVertex3d, x.lo, p, z.d);
             TESSELLAR_GL(glVertex3d, x.hi, p, z.d);
             TESSELLAR_GL(glVertex3d, x.d, p, z.lo);
             TESSELLAR_GL(glVertex3d, x.d, p, z.hi);
         });
    Walk(z, [&](double p)
         {
             TESSELLAR_GL(glVertex3d, x.d, y.lo, p);
             TESSELLAR_GL(glVertex3d, x.d, y.hi, p);
             TESSELLAR_GL(glVertex3d, x.lo, y.d, p);
             TESSELLAR_GL(glVertex3d, x.hi, y.d, p);
         });
    TESSELLAR_GL(glEnd);
}

} // namespace Velto::GUI::OpenGL
