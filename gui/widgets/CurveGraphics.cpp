/*
 * Draws one curve as a polyline or as bars and tells whether a point hits it. Draw has
 * DecideSampling turn the size, the zoomed position count and the sample rate into a step in
 * pixels, then walks the input axis by that step, asks the viewer for each output position and
 * scales it to pixels. The setters draw nothing themselves: a changed value is stored and
 * invalidates, and the next Draw reads it. Listeners added in the constructor have to be detached
 * in the destructor.
 */
#include "gui/widgets/CurveGraphics.h"

#include "graphics/DrawSurface.h"
#include "gui/widgets/GraphPixels.h"

#include <algorithm>
#include <vector>

namespace Velto::DataModel::GUIWidgets
{

using Core::C2DFloatPoint;
using Core::C2DPoint;

CCurveGraphics::CCurveGraphics(Controls::ICurveViewer& viewer) : m_viewer(viewer)
{
    m_viewer.GetZoomChangedEvent().AddListener(m_extraPixelsNotifier);
    GetSizeChangedEvent().AddListener(m_extraPixelsNotifier);
    m_viewer.GetChangedEvent().AddListener(m_redrawRequester);
}

CCurveGraphics::~CCurveGraphics()
{
    // The viewer outlives this object, so a listener left in its events would point at a destroyed
    // member.
    m_viewer.GetZoomChangedEvent().DetachListener(&m_extraPixelsNotifier);
    GetSizeChangedEvent().DetachListener(&m_extraPixelsNotifier);
    m_viewer.GetChangedEvent().DetachListener(&m_redrawRequester);
}

void CCurveGraphics::SetColor(const Graphics::CColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Invalidate();
}

void CCurveGraphics::SetPenStyle(int style)
{
    if (style == m_penStyle)
        return;
    m_penStyle = style;
    Invalidate();
}

void CCurveGraphics::SetBarGraph(bool bars)
{
    if (bars == m_barGraph)
        return;
    m_barGraph = bars;
    Invalidate();
}

void CCurveGraphics::SetSampleRate(float rate)
{
    // The rate is stored as given: DecideSampling caps it and draws nothing for zero or less. A
    // discrete input axis ignores it.
    if (rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    Invalidate();
}

void CCurveGraphics::SetAntiAlias(bool antiAlias)
{
    if (antiAlias == m_antiAlias)
        return;
    m_antiAlias = antiAlias;
    Invalidate();
}

double CCurveGraphics::GetXExtraPixels() const
{
    // At zoom 3 a widget 200 pixels wide has (3 - 1) x 200 = 400 pixels beyond its edge; at zoom 1
    // it has none.
    return (m_viewer.GetXConfig().GetZoom() - 1.0) * GetSize().GetWidth();
}

double CCurveGraphics::GetYExtraPixels() const
{
    return (m_viewer.GetYConfig().GetZoom() - 1.0) * GetSize().GetHeight();
}

namespace
{

// One drawing pass: the sampling decided from the size, the axis and the sample rate.
struct CSampling
{
    int count = 0;
    double horizontalStep = 0.0;
    double verticalStep = 0.0;
};

// An empty sampling (count 0) draws nothing.
CSampling DecideSampling(int width, int height, bool vertical, int zoomedCount, float sampleRate)
{
    CSampling sampling;
    // Input positions divide by the length less one: a one-pixel graph has no input axis.
    if (width < 2 || height < 2)
        return sampling;
    const int length = vertical ? height : width;
    const int maxSamples = CCurveGraphics::kMaxSamplesPerPixel * length;
    if (zoomedCount == -1)
    {
        // Written as a negation so that a NaN rate is refused together with zero and negative
        // ones, before the division below.
        if (!(sampleRate > 0.0f))
            return sampling;
        const double rate = std::min<double>(sampleRate, CCurveGraphics::kMaxSamplesPerPixel);
        // At 200 pixels a rate of 1 gives 200 samples one pixel apart; a rate of 10 is capped at 4
        // and gives 800 samples 0.25 pixels apart.
        sampling.count = DataModel::TruncateToInt(length * rate + 0.5);
        sampling.horizontalStep = sampling.verticalStep = 1.0 / rate;
    }
    else
    {
        // A discrete axis finer than the pixels is drawn as finely as a continuous one.
        sampling.count = std::min(zoomedCount, maxSamples + 1);
        if (sampling.count < 2)
            return {};
        // Puts the first and last samples on the two ends of the axis: 11 positions over 101
        // pixels are 100 / 10 = 10 pixels apart. The check above keeps the divisor from being
        // zero.
        sampling.horizontalStep = (width - 1.0) / (sampling.count - 1);
        sampling.verticalStep = (height - 1.0) / (sampling.count - 1);
    }
    // A low rate on a short axis can leave a single sample, which makes no line: 2 pixels at rate
    // 0.5 give 1.5, truncated to 1.
    if (!(sampling.horizontalStep > 0.0 && sampling.verticalStep > 0.0) || sampling.count < 2)
        return {};
    return sampling;
}

} // namespace

void CCurveGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    const bool vertical = m_viewer.IsVertical();
    const CSampling sampling =
        DecideSampling(w, h, vertical, m_viewer.GetXConfig().GetZoomedPositionsCount(), m_sampleRate);
    if (sampling.count < 2)
        return;
    const int n = sampling.count;
    const double s = vertical ? sampling.verticalStep : sampling.horizontalStep;
    // The input axis' length less one, and the output axis' (positions times these are pixels).
    const double inputSpan = (vertical ? h : w) - 1.0;
    const double outputSpan = (vertical ? w : h) - 1.0;
    // Pixel rows grow downwards but the output grows upwards, so the horizontal layout subtracts
    // from the last row: at height 101 an output of 0.25 is 25 pixels up, on row 75.
    const int hLast = h - 1;
    auto output = [this](double inputPosition) { return m_viewer.GetOutputPosition(inputPosition, false); };

    surface.SetTransparentBackground(true);
    surface.SetColor(m_color);
    surface.SetPenStyle(m_penStyle);

    if (!m_barGraph)
    {
        double t = 0.0;
        double lastT = 0.0;
        if (m_antiAlias)
        {
            std::vector<C2DFloatPoint> points(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i, t += s)
            {
                const double p = output(t / inputSpan);
                points[static_cast<std::size_t>(i)] =
                    vertical ? C2DFloatPoint(FloatPixel(p * outputSpan), FloatPixel(t))
                             : C2DFloatPoint(FloatPixel(t), FloatPixel(hLast - p * outputSpan));
                lastT = t;
            }
            surface.DrawPolyline(points.data(), n);
            // A rate below 1 can stop short of the end: 100 pixels at 0.5 give 50 samples, the
            // last at 98, so one more segment takes the line to 99.
            if (lastT < inputSpan)
            {
                const double p1 = output(1.0);
                const C2DFloatPoint end = vertical ? C2DFloatPoint(FloatPixel(p1 * outputSpan), float(inputSpan))
                                                   : C2DFloatPoint(float(inputSpan), FloatPixel(hLast - p1 * outputSpan));
                surface.DrawLine(points.back(), end);
            }
        }
        else
        {
            std::vector<C2DPoint> points(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i, t += s)
            {
                const double p = output(t / inputSpan);
                points[static_cast<std::size_t>(i)] = vertical ? C2DPoint(RoundPixel(p * outputSpan), RoundPixel(t))
                                                               : C2DPoint(RoundPixel(t), hLast - RoundPixel(p * outputSpan));
                lastT = t;
            }
            surface.DrawPolyline(points.data(), n);
            if (lastT < inputSpan)
            {
                const double p1 = output(1.0);
                const int last = static_cast<int>(inputSpan);
                const C2DPoint end = vertical ? C2DPoint(RoundPixel(outputSpan * p1), last)
                                              : C2DPoint(last, hLast - RoundPixel(outputSpan * p1));
                surface.DrawLine(points.back(), end);
            }
        }
        return;
    }

    // Bars stand on the position of the output axis' default value.
    const double base = m_viewer.GetYConfig().GetDefaultPosition(false);
    const double length = vertical ? h : w;
    if (m_antiAlias)
    {
        const float b = vertical ? FloatPixel(base * outputSpan) : FloatPixel(hLast - base * outputSpan);
        for (double t = 0.0; t < length; t += s)
        {
            const double p = output(t / inputSpan);
            const float end = vertical ? FloatPixel(p * outputSpan) : FloatPixel(hLast - p * outputSpan);
            // A value on the base has a bar of no length and is skipped.
            if (end == b)
                continue;
            if (vertical)
                surface.DrawLine(C2DFloatPoint(b, float(t)), C2DFloatPoint(end, float(t)));
            else
                surface.DrawLine(C2DFloatPoint(float(t), b), C2DFloatPoint(float(t), end));
        }
        return;
    }
    const int b = vertical ? RoundPixel(base * outputSpan) : hLast - RoundPixel(base * outputSpan);
    for (double t = 0.0; t < length; t += s)
    {
        // The curve is sampled at the rounded pixel, not at t, so samples that share a pixel give
        // the same bar rather than overdrawing it with different lengths.
        const int along = RoundPixel(t);
        const double p = output(along / inputSpan);
        const int end = vertical ? RoundPixel(p * outputSpan) : hLast - RoundPixel(p * outputSpan);
        if (end == b)
            continue;
        if (vertical)
            surface.DrawLine(C2DPoint(b, along), C2DPoint(end, along));
        else
            surface.DrawLine(C2DPoint(along, b), C2DPoint(along, end));
    }
}

bool CCurveGraphics::HitTest(const Core::C2DPoint& point)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    if (w < 2 || h < 2)
        return false;
    const double p = m_viewer.GetOutputPosition(point.GetX() / (w - 1.0), false);
    const int c = RoundPixel((h - 1) * (1.0 - p));
    const int y = point.GetY();
    // The line is caught over four rows: at height 101 an output of 0.75 gives c = 25, and rows 23
    // to 26 hit.
    if (!m_barGraph)
        return c - 2 <= y && y < c + 2;
    const double base = m_viewer.GetYConfig().GetDefaultPosition(false);
    const int b = RoundPixel((h - 1) * (1.0 - base));
    // With b = 50, a curve above the base at c = 25 is hit on rows 25 to 49, and one below it at c
    // = 80 on rows 50 to 80.
    return y < b ? y > c - 1 : y < c + 1;
}

// m_viewer is declared before m_graphics, so it exists when the graphics add their listeners to it
// and is destroyed after they have detached.
CGUICurveViewer::CGUICurveViewer(const IConstCaptureCurve& curve) : m_viewer(curve), m_graphics(m_viewer)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUICurveViewer::~CGUICurveViewer()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
