#include "gui/widgets/ColorScaleGraphics.h"

#include "core/MessageLog.h"
#include "datamodel/ParamInfo.h"
#include "graphics/DrawSurface.h"
#include "datamodel/IntegerConversion.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

CColorScaleGraphics::CColorScaleGraphics(Controls::IParamViewerConfig& config) : m_config(config)
{
    m_gradient.SetLowColor(Graphics::CColor(0, 0, 0));
    m_gradient.SetHighColor(Graphics::CColor(255, 255, 255));
    m_config.GetChangedEvent().AddListener(m_redrawRequester);
}

CColorScaleGraphics::~CColorScaleGraphics()
{
    m_config.GetChangedEvent().DetachListener(&m_redrawRequester);
}

void CColorScaleGraphics::SetLowColor(const Graphics::CColor& color)
{
    m_gradient.SetLowColor(color);
    Invalidate();
}

void CColorScaleGraphics::SetHighColor(const Graphics::CColor& color)
{
    m_gradient.SetHighColor(color);
    Invalidate();
}

void CColorScaleGraphics::SetVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    Invalidate();
}

std::uint32_t CColorScaleGraphics::ColorOf(double position, double min, double max) const
{
    const double value = m_config.PositionToValue(position);
    const double t = max == min ? value - min : (value - min) / (max - min);
    // The walk's running sum ends a rounding error beyond the range; the gradient's hue must not
    // leave its circle there (it would give black).
    return OpaquePixel(m_gradient.GetColor(std::clamp(t, 0.0, 1.0)));
}

void CColorScaleGraphics::DrawStrip(Graphics::IDrawSurface& surface, const Core::C2DRectangle& source)
{
    // Cut to the scale's own box, and only for this draw: graphics drawn after it on the surface
    // must not be cut to the scale.
    surface.SaveState();
    surface.ClipToRect(GetBoundsRect());
    surface.DrawBitmap(m_strip, source, GetBoundsRect());
    surface.RestoreState();
}

void CColorScaleGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    const int w = GetSize().GetWidth();
    const int h = GetSize().GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const int length = m_vertical ? h : w;
    int n = length;
    const double zoomedCount = m_config.GetZoomedPositionsCount();
    if (zoomedCount != -1)
        n = DataModel::TruncateToInt(zoomedCount + 0.5);
    // More colours than four per pixel cannot be seen; a skin's count must not size the strip.
    n = std::min(n, 4 * length + 1);
    if (n <= 1)
    {
        // Nothing to blend between: the old strip would show whatever it last held.
        if (m_log != nullptr && !m_reportedEmpty)
            m_log->Log(Core::kSeverityError, "COLOR_SCALE: fewer than two colours to show; nothing drawn", 0);
        m_reportedEmpty = true;
        return;
    }
    m_reportedEmpty = false;

    const double min = m_config.GetParamInfo().GetMin();
    const double max = m_config.GetParamInfo().GetMax();
    const Core::C2DSize stripSize = m_strip.GetSize();
    const int needed = std::max(length, n);
    if (m_vertical ? stripSize.GetHeight() < needed || stripSize.GetWidth() < 1
                   : stripSize.GetWidth() < needed || stripSize.GetHeight() < 1)
        Graphics::ResizeBitmap(m_strip, m_vertical ? Core::C2DSize(1, needed) : Core::C2DSize(needed, 1));
    auto* pixels = static_cast<std::uint32_t*>(m_strip.GetBits());
    if (pixels == nullptr)
        return;
    const int rowWords = m_strip.GetSize().GetWidth();
    const double step = 1.0 / (n - 1);
    if (m_vertical)
    {
        double p = 1.0; // the high end at the top
        for (int i = 0; i < n; ++i, p -= step)
            pixels[static_cast<std::size_t>(i) * rowWords] = ColorOf(p, min, max);
        DrawStrip(surface, Core::C2DRectangle(0, 0, 1, n));
    }
    else
    {
        double p = 0.0;
        for (int i = 0; i < n; ++i, p += step)
            pixels[i] = ColorOf(p, min, max);
        DrawStrip(surface, Core::C2DRectangle(0, 0, n, 1));
    }
}

CGUIColorScaleViewer::CGUIColorScaleViewer(const Objects::IConstParamInfo& info) : m_config(info), m_graphics(m_config)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIColorScaleViewer::~CGUIColorScaleViewer()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
