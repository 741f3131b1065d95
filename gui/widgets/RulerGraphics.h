#pragma once

// Rulers: a strip of value labels placed where a control's positions lie, one label per position,
// each the text of the value at that position. The labels are walked outwards from the position
// of the default value, so the default always has its label. Horizontal labels run from left (0)
// to right (1) and start at their position unless centred; vertical ones run from bottom (0) to top
// (1), right-aligned. CGUIRuler shows a parameter description (RULER); CGUIXCurveRuler and
// CGUIYCurveRuler a curve's input and output axes (CURVE_XSCALE, CURVE_YSCALE).
//
// A ruler has at most one label per pixel of its length, however many positions the
// configuration has.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "datamodel/CaptureParam.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "graphics/TextDrawer.h"
#include "gui/LightWidget.h"
#include "gui/widgets/CurveViewer.h"
#include "gui/widgets/ParamTextViewer.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIRulerGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The configuration is borrowed and must outlive the graphics.
    explicit CGUIRulerGraphics(Controls::IParamViewerConfig& config);
    ~CGUIRulerGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return true; }

    void SetTextColor(const Graphics::CColor& color);
    const Graphics::CColor& GetTextColor() const { return m_labelDrawer.GetTextColor(); }
    // Always redraws (the font may have changed in place).
    void SetFont(const Graphics::IFont& font);
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    void SetMargin(int margin);
    int GetMargin() const { return m_margin; }
    void SetTextCentered(bool centred);
    bool IsTextCentered() const { return m_centred; }
    // The height of one label line in the font, keeping the width (nothing when it measures 0).
    void FitHeightToText();

    // The labels' text: the skin's value format applies to its converter.
    Controls::CParamTextViewer& GetLabelText() { return m_labelText; }

private:
    void OnConfigChanged() { Invalidate(); }

    Controls::IParamViewerConfig& m_config;
    Objects::CCaptureParam m_labelParam;
    Controls::CParamTextViewer m_labelText{m_labelParam};
    Graphics::CTextDrawer m_labelDrawer{m_labelText};
    int m_margin = 0;
    bool m_centred = true;
    bool m_vertical = false;
    Core::TCommand<CGUIRulerGraphics> m_redrawRequester{this, &CGUIRulerGraphics::OnConfigChanged};
};

// The RULER widget: a configuration over a parameter description and the ruler graphics; clicks
// pass through it.
class CGUIRuler : public GUI::CLightWidget
{
public:
    explicit CGUIRuler(const Objects::IConstParamInfo& info);
    ~CGUIRuler() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CParamViewerConfig& GetConfig() { return m_config; }
    CGUIRulerGraphics& GetRulerGraphics() { return m_graphics; }

private:
    Controls::CParamViewerConfig m_config;
    CGUIRulerGraphics m_graphics;
};

// A ruler of one axis of a curve: the input axis along the width, or the output axis up the height.
class CGUICurveRuler : public GUI::CLightWidget
{
public:
    ~CGUICurveRuler() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CGUIRulerGraphics& GetRulerGraphics() { return m_graphics; }

protected:
    CGUICurveRuler(const IConstCaptureCurve& curve, bool outputAxis);

private:
    Controls::CCurveViewer m_viewer;
    CGUIRulerGraphics m_graphics;
};

class CGUIXCurveRuler : public CGUICurveRuler
{
public:
    explicit CGUIXCurveRuler(const IConstCaptureCurve& curve) : CGUICurveRuler(curve, false) {}
};

class CGUIYCurveRuler : public CGUICurveRuler
{
public:
    explicit CGUIYCurveRuler(const IConstCaptureCurve& curve) : CGUICurveRuler(curve, true) {}
};

} // namespace Velto::DataModel::GUIWidgets
