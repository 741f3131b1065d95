/*
 * Draws a grid over two axes and wraps the drawer in two widgets. Draw turns each axis' position
 * count and the pixel size into a CAxisWalk, which holds the bounded step, starting position and
 * subdivision count, and the line methods then step outwards from that start in both directions
 * until they leave the surface. Lines of the three kinds share the surface's single pen, so
 * TakePen must run before each change of kind. Changes of configuration or style request a redraw,
 * while changes of zoom or size are passed on through the extra-pixels event.
 */
#include "gui/widgets/GridGraphics.h"

#include "datamodel/CurveInfo.h"
#include "graphics/DrawSurface.h"
#include "gui/widgets/GraphPixels.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

using Core::C2DPoint;

CGridGraphics::CGridGraphics(Controls::IParamViewerConfig& xConfig, Controls::IParamViewerConfig& yConfig)
    : m_xConfig(xConfig), m_yConfig(yConfig)
{
    m_xConfig.GetChangedEvent().AddListener(m_redrawRequester);
    m_yConfig.GetChangedEvent().AddListener(m_redrawRequester);
    m_xConfig.GetZoomChangedEvent().AddListener(m_extraPixelsNotifier);
    m_yConfig.GetZoomChangedEvent().AddListener(m_extraPixelsNotifier);
    GetSizeChangedEvent().AddListener(m_extraPixelsNotifier);
}

CGridGraphics::~CGridGraphics()
{
    m_xConfig.GetChangedEvent().DetachListener(&m_redrawRequester);
    m_yConfig.GetChangedEvent().DetachListener(&m_redrawRequester);
    m_xConfig.GetZoomChangedEvent().DetachListener(&m_extraPixelsNotifier);
    m_yConfig.GetZoomChangedEvent().DetachListener(&m_extraPixelsNotifier);
    GetSizeChangedEvent().DetachListener(&m_extraPixelsNotifier);
}

// The setters go through Store, which requests a redraw only when the value differs, so setting
// the same style again costs nothing.
void CGridGraphics::SetXLinesEnabled(bool enabled) { Store(m_xLines, enabled); }
void CGridGraphics::SetYLinesEnabled(bool enabled) { Store(m_yLines, enabled); }
void CGridGraphics::SetColor(const Graphics::CColor& color) { Store(m_color, color); }
void CGridGraphics::SetPenStyle(int style) { Store(m_penStyle, style); }
void CGridGraphics::SetOriginColor(const Graphics::CColor& color) { Store(m_originColor, color); }
void CGridGraphics::SetOriginPenStyle(int style) { Store(m_originPenStyle, style); }
void CGridGraphics::SetSubdivColor(const Graphics::CColor& color) { Store(m_subdivColor, color); }
void CGridGraphics::SetSubdivPenStyle(int style) { Store(m_subdivPenStyle, style); }
void CGridGraphics::SetXSubdivCount(int count) { Store(m_xSubdivCount, count); }
void CGridGraphics::SetYSubdivCount(int count) { Store(m_ySubdivCount, count); }

// The pixels by which the zoomed axis exceeds the visible width: zoom 2.5 over 200 pixels gives
// 300, zoom 1 gives 0.
double CGridGraphics::GetXExtraPixels() const
{
    return (m_xConfig.GetZoom() - 1.0) * GetSize().GetWidth();
}

double CGridGraphics::GetYExtraPixels() const
{
    return (m_yConfig.GetZoom() - 1.0) * GetSize().GetHeight();
}

void CGridGraphics::TakePen(Graphics::IDrawSurface& surface, EPen pen) const
{
    switch (pen)
    {
    case EPen::kMain:
        surface.SetColor(m_color);
        surface.SetPenStyle(m_penStyle);
        break;
    case EPen::kOrigin:
        surface.SetColor(m_originColor);
        surface.SetPenStyle(m_originPenStyle);
        break;
    case EPen::kSubdiv:
        surface.SetColor(m_subdivColor);
        surface.SetPenStyle(m_subdivPenStyle);
        break;
    }
}

namespace
{

// The lines an axis of n positions has over a span of pixels, with its walk bounded: an axis finer
// than the pixels is walked a pixel at a time, subdivisions are at most the pixels between two
// lines, and a default far outside the range is first moved by whole steps next to it (the lines
// stay where they were).
struct CAxisWalk
{
    double step = 0.0;
    double span = 0.0;
    double origin = 0.0;
    int subdivisions = 0;

    CAxisWalk(int count, int pixels, double defaultPosition, int subdivCount)
    {
        // Callers pass a count above 1, and the lower limit of 2 on the pixels keeps the divisor
        // below from reaching zero. An axis of 5000 positions over 300 pixels is walked as 300.
        count = std::min(count, std::max(pixels, 2));
        step = 1.0 / (count - 1);
        span = pixels - 1.0;
        // A NaN start would put every position on pixel 0, so the walks would not reach the edge
        // that ends them.
        origin = std::isnan(defaultPosition) ? 0.0 : defaultPosition;
        // Brings the start to between 0.5 and one step above it. With step 0.25, a default of 5.3
        // is 19 whole steps too far, so 4.75 is taken off and 0.55 remains.
        if (origin < -1.0 || origin > 2.0)
            origin -= std::floor((origin - 0.5) / step) * step;
        origin = std::clamp(origin, -1.0, 2.0); // what whole steps could not bring back
        // With 5 positions over 101 pixels the step is 0.25 and the interval 25 pixels, so a
        // request for 60 subdivisions is cut to 25; a negative request becomes 0.
        const double interval = std::ceil(step * span);
        subdivisions = std::max(0, static_cast<int>(std::min<double>(subdivCount, interval)));
    }

    // The distance of subdivision k from its main line.
    int Subdivision(int k) const { return RoundPixel(k * step / (subdivisions + 1) * span); }
};

} // namespace

// Walks right, then left, from the walk's start. The start itself gets no line here, as Draw adds
// the origin line last.
void CGridGraphics::DrawVerticalLines(Graphics::IDrawSurface& surface, int nx, int w, int h) const
{
    if (w < 2)
        return; // no span to walk: every step would land on the same column
    const CAxisWalk walk(nx, w, m_xConfig.GetDefaultPosition(false), m_xSubdivCount);
    auto line = [&](int x) { surface.DrawLine(C2DPoint(x, 0), C2DPoint(x, h)); };

    double p = walk.origin;
    int xi = 0;
    for (;;)
    {
        p += walk.step;
        xi = RoundPixel(walk.span * p);
        // Taken before the edge test so that the loop after the walk finds the subdivision pen
        // already set.
        TakePen(surface, EPen::kSubdiv);
        if (xi >= w)
            break;
        for (int k = 1; k <= walk.subdivisions; ++k)
            line(xi - walk.Subdivision(k));
        TakePen(surface, EPen::kMain);
        line(xi);
    }
    // The first main line past the edge is not drawn, but subdivisions before it may be visible.
    // At width 101, a start of 0.55 with step 0.25 and 4 subdivisions gives lines at 80 and 105;
    // the second is outside, yet 100, 95, 90 and 85 are drawn.
    for (int k = 1; k <= walk.subdivisions; ++k)
        if (xi - walk.Subdivision(k) < w)
            line(xi - walk.Subdivision(k));

    p = walk.origin;
    for (;;)
    {
        p -= walk.step;
        xi = RoundPixel(walk.span * p);
        TakePen(surface, EPen::kSubdiv);
        if (xi < 0)
            break;
        // Going left, the previous main line lies to the right, so subdivisions are added to the
        // column instead of subtracted.
        for (int k = 1; k <= walk.subdivisions; ++k)
            line(xi + walk.Subdivision(k));
        TakePen(surface, EPen::kMain);
        line(xi);
    }
    for (int k = 1; k <= walk.subdivisions; ++k)
        if (xi + walk.Subdivision(k) >= 0)
            line(xi + walk.Subdivision(k));
}

void CGridGraphics::DrawHorizontalLines(Graphics::IDrawSurface& surface, int ny, int w, int h) const
{
    const double defaultPosition = m_yConfig.GetDefaultPosition(false);
    const CAxisWalk walk(ny, h, defaultPosition, m_ySubdivCount);
    auto line = [&](int y) { surface.DrawLine(C2DPoint(0, y), C2DPoint(w, y)); };
    // Rows count downwards while positions grow upwards: at height 101, position 0 is row 100,
    // 0.25 is row 75 and 1 is row 0.
    auto row = [&](double p) { return (h - 1) - RoundPixel(walk.span * p); };

    // Drawn before the other horizontal lines and before the height test, so a surface one pixel
    // high still gets its origin line. It uses the default itself, not the walk's start, which may
    // have been moved by whole steps.
    TakePen(surface, EPen::kOrigin);
    line(row(defaultPosition));
    if (h < 2)
        return; // no span to walk: every step would land on the same row

    // Upwards first: positions grow and rows shrink, so each line's subdivisions lie below it, at
    // larger rows.
    double p = walk.origin + walk.step;
    int y = row(p);
    TakePen(surface, EPen::kSubdiv);
    while (y >= 0)
    {
        for (int k = 1; k <= walk.subdivisions; ++k)
            line(y + walk.Subdivision(k));
        TakePen(surface, EPen::kMain);
        line(y);
        p += walk.step;
        y = row(p);
        TakePen(surface, EPen::kSubdiv);
    }
    // Fills the gap between the last visible line and the first one above the surface, keeping
    // only rows inside.
    for (int k = 1; k <= walk.subdivisions; ++k)
        if (y + walk.Subdivision(k) >= 0)
            line(y + walk.Subdivision(k));

    // Then downwards from the same start, with the signs and the edge test mirrored.
    p = walk.origin - walk.step;
    y = row(p);
    TakePen(surface, EPen::kSubdiv);
    while (y < h)
    {
        for (int k = 1; k <= walk.subdivisions; ++k)
            line(y - walk.Subdivision(k));
        TakePen(surface, EPen::kMain);
        line(y);
        p -= walk.step;
        y = row(p);
        TakePen(surface, EPen::kSubdiv);
    }
    for (int k = 1; k <= walk.subdivisions; ++k)
        if (y - walk.Subdivision(k) < h)
            line(y - walk.Subdivision(k));
}

void CGridGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    if (w <= 0 || h <= 0)
        return;
    // TakePen leaves its colour and style on the surface, so the state is saved here and restored
    // after the last line.
    surface.SaveState();
    surface.SetTransparentBackground(true);

    const int xCount = m_xConfig.GetZoomedPositionsCount();
    // A count of -1 marks a continuous axis, which gets one position per pixel.
    const int nx = xCount == -1 ? w : xCount;
    if (nx > 1 && m_xLines)
        DrawVerticalLines(surface, nx, w, h);

    const int yCount = m_yConfig.GetZoomedPositionsCount();
    const int ny = yCount == -1 ? h : yCount;
    if (ny > 1 && m_yLines)
        DrawHorizontalLines(surface, ny, w, h);

    // The test is for above 0, not above 1: an axis with a single position has nothing to walk but
    // still shows its origin. Drawn last, this line lies over the horizontal ones.
    if (nx > 0 && m_xLines)
    {
        TakePen(surface, EPen::kOrigin);
        const int x = RoundPixel((w - 1) * m_xConfig.GetDefaultPosition(false));
        surface.DrawLine(C2DPoint(x, 0), C2DPoint(x, h));
    }
    surface.RestoreState();
}

// The configurations are declared before m_graphics, which borrows them: they are built first and
// still exist when its destructor detaches from their events. Keep that order.
CGUIGrid::CGUIGrid(const Objects::IConstParamInfo& xInfo, const Objects::IConstParamInfo& yInfo)
    : m_xConfig(xInfo), m_yConfig(yInfo), m_graphics(m_xConfig, m_yConfig)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

// Disconnects in the body, while m_graphics still exists; members are destroyed before the base
// class.
CGUIGrid::~CGUIGrid()
{
    DisconnectGraphics();
}

// Both axis configurations belong to m_viewer, so it must stay declared before m_graphics.
CGUICurveGridViewer::CGUICurveGridViewer(const IConstCaptureCurve& curve)
    : m_viewer(curve), m_graphics(m_viewer.GetXConfig(), m_viewer.GetYConfig())
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUICurveGridViewer::~CGUICurveGridViewer()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
