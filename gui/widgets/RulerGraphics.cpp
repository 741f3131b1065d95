/*
 * Draws value labels at equal steps along a horizontal or vertical ruler. Draw takes the number of
 * visible positions from the configuration, starts at the default's position and walks outwards in
 * both directions; each position becomes a value, then a text, then a measured and placed label. A
 * change of the configuration requests a redraw. The widgets at the end pair these graphics with
 * the configuration they read, one taken from a parameter, the other from an axis of a curve.
 */
#include "gui/widgets/RulerGraphics.h"

#include "datamodel/CurveInfo.h"
#include "graphics/DrawSurface.h"
#include "gui/widgets/GraphPixels.h"

#include <algorithm>
#include <cmath>

namespace Velto::DataModel::GUIWidgets
{

CGUIRulerGraphics::CGUIRulerGraphics(Controls::IParamViewerConfig& config) : m_config(config)
{
    m_labelDrawer.SetTransparent(true);
    // Draw measures and sizes the label itself for every text.
    m_labelDrawer.SetAutoSize(false);
    m_config.GetChangedEvent().AddListener(m_redrawRequester);
}

CGUIRulerGraphics::~CGUIRulerGraphics()
{
    m_config.GetChangedEvent().DetachListener(&m_redrawRequester);
}

void CGUIRulerGraphics::SetTextColor(const Graphics::CColor& color)
{
    if (color == m_labelDrawer.GetTextColor())
        return;
    m_labelDrawer.SetTextColor(color);
    Invalidate();
}

void CGUIRulerGraphics::SetFont(const Graphics::IFont& font)
{
    m_labelDrawer.SetFont(font);
    Invalidate();
}

void CGUIRulerGraphics::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    Invalidate();
}

void CGUIRulerGraphics::SetMargin(int margin)
{
    if (margin == m_margin)
        return;
    m_margin = margin;
    Invalidate();
}

void CGUIRulerGraphics::SetTextCentered(bool centred)
{
    if (centred == m_centred)
        return;
    m_centred = centred;
    Invalidate();
}

void CGUIRulerGraphics::FitHeightToText()
{
    const Core::C2DSize measured = m_labelDrawer.MeasureText(0);
    // Only the height follows the text; a measured height of 0 leaves the size as it is.
    if (measured.GetHeight() != 0)
        SetSize(Core::C2DSize(GetSize().GetWidth(), measured.GetHeight()));
}

void CGUIRulerGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    surface.SetTransparentBackground(true);
    double d = m_config.GetVisiblePositionsCount();
    if (d == -1.0)
        d = w;
    // More labels than pixels would only overprint each other.
    d = std::min(d, static_cast<double>(std::max(m_vertical ? h : w, 2)));
    // A single position would make the divisor of the step below 0. The negated test also leaves
    // on NaN.
    if (!(d > 1.0))
        return;

    m_labelParam.GetParamInfo().Set(m_config.GetParamInfo());
    const double step = 1.0 / (d - 1.0);
    // Counting from the default lets a label fall on it when it is in view. With a step of 0.25, a
    // default at 3.1 moves back ten steps to 0.6.
    double p0 = m_config.GetDefaultPosition(false);
    if (std::isnan(p0))
        p0 = 0.0;
    // A default far off the ruler is brought next to it by whole steps, so that the walk below
    // stays as long as the ruler; its labels keep their places.
    if (p0 < -1.0 || p0 > 2.0)
        p0 = std::clamp(p0 - std::floor((p0 - 0.5) / step) * step, -1.0, 2.0);

    const int m = m_margin;
    // The last - 1 turns a number of pixels into a distance: width 101 and margin 5 give 90, so
    // horizontal positions run from pixel 5 to 95.
    const double length = (m_vertical ? h : w) - 2.0 * m - 1.0;
    surface.SaveState();
    Core::C2DPoint origin(0, 0);
    bool first = true;
    auto drawLabel = [&](double p)
    {
        m_labelParam.SetValue(m_config.PositionToValue(p));
        if (first)
            m_labelText.Update();
        first = false;
        const Core::C2DSize size = m_labelDrawer.MeasureText(0, &surface);
        m_labelDrawer.SetSize(size);
        Core::C2DPoint at;
        if (m_vertical)
        {
            // Rows count downwards, so subtracting puts position 0 at the bottom.
            int y = h - m - RoundPixel(length * p);
            if (m_centred)
                y -= size.GetHeight() / 2;
            at = Core::C2DPoint(w - 1 - size.GetWidth(), y);
        }
        else
        {
            int x = m + RoundPixel(length * p);
            if (m_centred)
                x -= size.GetWidth() / 2;
            at = Core::C2DPoint(x, 0);
        }
        // Translations add up, so only the difference from the previous label is applied: labels
        // at 10 and 35 move by 10, then by 25.
        surface.Translate(Core::C2DVector(at.GetX() - origin.GetX(), at.GetY() - origin.GetY()));
        origin = at;
        m_labelDrawer.Draw(surface, nullptr);
    };

    drawLabel(p0);
    // Half a step of tolerance, here and in the downward walk, keeps the end labels when repeated
    // additions drift slightly past 1 or 0.
    for (double p = p0 + step; p <= 1.0 + step / 2; p += step)
        drawLabel(p);
    for (double p = p0 - step; p >= -step / 2; p -= step)
        drawLabel(p);
    surface.RestoreState();
}

CGUIRuler::CGUIRuler(const Objects::IConstParamInfo& info) : m_config(info), m_graphics(m_config)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIRuler::~CGUIRuler()
{
    DisconnectGraphics();
}

CGUICurveRuler::CGUICurveRuler(const IConstCaptureCurve& curve, bool outputAxis)
    : m_viewer(curve), m_graphics(outputAxis ? m_viewer.GetOutputConfig() : m_viewer.GetInputConfig())
{
    // The output configuration goes with the vertical direction, the input one with the
    // horizontal.
    m_graphics.SetVertical(outputAxis);
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUICurveRuler::~CGUICurveRuler()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
