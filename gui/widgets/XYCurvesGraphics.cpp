/*
 * Draws a parametric curve: a shared parameter t runs from 0 to 1, one curve viewer gives x at t
 * and the other gives y. Draw collects the points first, as float or whole pixels depending on the
 * anti-alias setting, then hands them to the surface in one call. Changes in either viewer reach
 * the graphics through two listeners, one for redrawing and one for the extra pixels. The widget
 * at the end holds the viewers and the graphics and lets the mouse through.
 */
#include "gui/widgets/XYCurvesGraphics.h"

#include "graphics/DrawSurface.h"
#include "gui/widgets/GraphPixels.h"

#include <algorithm>
#include <vector>

namespace Velto::DataModel::GUIWidgets
{

CXYCurvesGraphics::CXYCurvesGraphics(Controls::ICurveViewer& xViewer, Controls::ICurveViewer& yViewer)
    : m_xViewer(xViewer), m_yViewer(yViewer)
{
    // One listener serves both viewers, and the second also serves the graphics' own size event;
    // each registration needs its own detach in the destructor.
    m_xViewer.GetChangedEvent().AddListener(m_redrawListener);
    m_yViewer.GetChangedEvent().AddListener(m_redrawListener);
    m_xViewer.GetZoomChangedEvent().AddListener(m_extraPixelsListener);
    m_yViewer.GetZoomChangedEvent().AddListener(m_extraPixelsListener);
    GetSizeChangedEvent().AddListener(m_extraPixelsListener);
}

CXYCurvesGraphics::~CXYCurvesGraphics()
{
    m_xViewer.GetChangedEvent().DetachListener(&m_redrawListener);
    m_yViewer.GetChangedEvent().DetachListener(&m_redrawListener);
    m_xViewer.GetZoomChangedEvent().DetachListener(&m_extraPixelsListener);
    m_yViewer.GetZoomChangedEvent().DetachListener(&m_extraPixelsListener);
    GetSizeChangedEvent().DetachListener(&m_extraPixelsListener);
}

void CXYCurvesGraphics::SetColor(const Graphics::CColor& color) { Store(m_color, color); }
void CXYCurvesGraphics::SetPenStyle(int style) { Store(m_penStyle, style); }
void CXYCurvesGraphics::SetGraphStyle(int style) { Store(m_graphStyle, style); }
void CXYCurvesGraphics::SetClampPositions(bool clamp) { Store(m_clampPositions, clamp); }
void CXYCurvesGraphics::SetPositionsCount(int count) { Store(m_positionsCount, count); }
void CXYCurvesGraphics::SetAntiAlias(bool antiAlias) { Store(m_antiAlias, antiAlias); }

double CXYCurvesGraphics::GetXExtraPixels() const
{
    // The output configuration counts because both screen axes show curve outputs; the common
    // input t has no axis. Zoom 1.5 on a width of 200 gives 100.
    return (m_xViewer.GetOutputConfig().GetZoom() - 1.0) * GetSize().GetWidth();
}

double CXYCurvesGraphics::GetYExtraPixels() const
{
    return (m_yViewer.GetOutputConfig().GetZoom() - 1.0) * GetSize().GetHeight();
}

void CXYCurvesGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int n = std::min(m_positionsCount, kMaxPositionsCount);
    // One point would make the step below divide by zero. Returning before SaveState also keeps
    // save and restore paired.
    if (n < 2)
        return;
    surface.SaveState();
    surface.SetTransparentBackground(true);
    surface.SetColor(m_color);
    surface.SetPenStyle(m_penStyle);
    // The span is one less than the size, so that position 1 falls on the last pixel: a width of
    // 101 maps 0..1 to 0..100.
    const double xSpan = GetSize().GetWidth() - 1.0;
    const double ySpan = GetSize().GetHeight() - 1.0;
    const int h = GetSize().GetHeight();
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    if (m_antiAlias)
    {
        std::vector<Core::C2DFloatPoint> points(static_cast<std::size_t>(n));
        for (auto& point : points)
        {
            const double x = m_xViewer.GetCurvePosition(t, m_clampPositions);
            const double y = m_yViewer.GetCurvePosition(t, m_clampPositions);
            // Screen y grows downwards, so y is subtracted: at height 101, position 0.25 lands at
            // 75.
            point = Core::C2DFloatPoint(FloatPixel(x * xSpan), FloatPixel(ySpan - y * ySpan));
            t += step;
        }
        // Style 1 joins the points; every other value draws them singly.
        if (m_graphStyle == 1)
            surface.DrawPolyline(points.data(), n);
        else
            surface.DrawPoints(points.data(), n);
    }
    else
    {
        std::vector<Core::C2DPoint> points(static_cast<std::size_t>(n));
        for (auto& point : points)
        {
            const double x = m_xViewer.GetCurvePosition(t, m_clampPositions);
            const double y = m_yViewer.GetCurvePosition(t, m_clampPositions);
            // The same flip in whole pixels, rounded before it is applied: at height 101, position
            // 0.25 gives 101 - 25 - 1 = 75.
            point = Core::C2DPoint(RoundPixel(x * xSpan), h - RoundPixel(y * ySpan) - 1);
            t += step;
        }
        if (m_graphStyle == 1)
            surface.DrawPolyline(points.data(), n);
        else
            surface.DrawPoints(points.data(), n);
    }
    surface.RestoreState();
}

// The graphics registers with both viewers as it is constructed, so they must be declared ahead of
// it.
CXYCurvesViewer::CXYCurvesViewer(const IConstCaptureCurve& xCurve, const IConstCaptureCurve& yCurve)
    : m_xViewer(xCurve), m_yViewer(yCurve), m_graphics(m_xViewer, m_yViewer)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CXYCurvesViewer::~CXYCurvesViewer()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
