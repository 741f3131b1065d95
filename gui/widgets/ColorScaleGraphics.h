#pragma once

// The colour scale: a strip of the colours that a parameter's range maps to, sampled through the
// same position mapping as the widgets showing the parameter, so it can stand beside a colour map
// as its legend. A continuous parameter gets one colour per pixel along the strip, a discrete one
// one band per visible position. The high end is at the right, or at the top when vertical.
//
// A scale with fewer than two colours to show (a strip one pixel long, a configuration of one
// position) draws nothing and, when given a message log, reports it once as an Error.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Bitmap.h"
#include "gui/LightWidget.h"
#include "gui/widgets/HSVGradient.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::DataModel::GUIWidgets
{

class CColorScaleGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The configuration is borrowed and must outlive the graphics.
    explicit CColorScaleGraphics(Controls::IParamViewerConfig& config);
    ~CColorScaleGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return false; }

    // Both redraw even for the colour already set.
    void SetLowColor(const Graphics::CColor& color);
    void SetHighColor(const Graphics::CColor& color);
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    // Borrowed; null: nothing is reported.
    void SetMessageLog(Core::IMessageLog* log) { m_log = log; }
    const CHSVGradient& GetGradient() const { return m_gradient; }

private:
    void OnConfigChanged() { Invalidate(); }
    std::uint32_t ColorOf(double position, double min, double max) const;
    // The strip's source part stretched over the scale's box.
    void DrawStrip(Graphics::IDrawSurface& surface, const Core::C2DRectangle& source);

    Core::TCommand<CColorScaleGraphics> m_redrawRequester{this, &CColorScaleGraphics::OnConfigChanged};
    bool m_vertical = false;
    Controls::IParamViewerConfig& m_config;
    CHSVGradient m_gradient;
    Graphics::CDIBBitmap m_strip{Core::C2DSize(0, 0), 32};
    Core::IMessageLog* m_log = nullptr;
    bool m_reportedEmpty = false;
};

// The COLOR_SCALE widget: a configuration over a parameter description and the scale drawer.
class CGUIColorScaleViewer : public GUI::CLightWidget
{
public:
    explicit CGUIColorScaleViewer(const Objects::IConstParamInfo& info);
    ~CGUIColorScaleViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CParamViewerConfig& GetConfig() { return m_config; }
    CColorScaleGraphics& GetScaleGraphics() { return m_graphics; }

private:
    Controls::CParamViewerConfig m_config;
    CColorScaleGraphics m_graphics;
};

// One opaque 32-bit pixel word (alpha in the top byte, then R, G and B) of a colour.
inline std::uint32_t OpaquePixel(const Graphics::CColor& color)
{
    return 0xFF000000u | (std::uint32_t(color.GetRed()) << 16) | (std::uint32_t(color.GetGreen()) << 8) |
           std::uint32_t(color.GetBlue());
}

} // namespace Velto::DataModel::GUIWidgets
