#pragma once

// Grids drawn behind or over graphs of the same axes: vertical lines at the positions of an x
// axis and horizontal lines at those of a y axis, each walked outwards from the position of the
// axis' default value, finer subdivision lines between them, and an origin line per axis through
// the default itself. CGUIGrid takes its axes from two parameter descriptions (GRID);
// CGUICurveGridViewer from a curve (CURVE_GRID). Both share the drawer.
//
// A continuous axis has a line per pixel. Axes finer than the pixels, and subdivision counts
// above the pixels between two lines, are drawn at pixel resolution: a skin cannot make a draw walk
// more lines than the grid has pixels.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "gui/LightWidget.h"
#include "gui/widgets/CurveViewer.h"
#include "gui/widgets/ParamViewerConfig.h"

namespace Velto::DataModel::GUIWidgets
{

class CGridGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both configurations are borrowed and must outlive the graphics.
    CGridGraphics(Controls::IParamViewerConfig& xConfig, Controls::IParamViewerConfig& yConfig);
    ~CGridGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return true; }

    void SetXLinesEnabled(bool enabled);
    bool AreXLinesEnabled() const { return m_xLines; }
    void SetYLinesEnabled(bool enabled);
    bool AreYLinesEnabled() const { return m_yLines; }
    void SetColor(const Graphics::CColor& color);
    const Graphics::CColor& GetColor() const { return m_color; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_penStyle; }
    void SetOriginColor(const Graphics::CColor& color);
    const Graphics::CColor& GetOriginColor() const { return m_originColor; }
    void SetOriginPenStyle(int style);
    int GetOriginPenStyle() const { return m_originPenStyle; }
    void SetSubdivColor(const Graphics::CColor& color);
    const Graphics::CColor& GetSubdivColor() const { return m_subdivColor; }
    void SetSubdivPenStyle(int style);
    int GetSubdivPenStyle() const { return m_subdivPenStyle; }
    void SetXSubdivCount(int count);
    int GetXSubdivCount() const { return m_xSubdivCount; }
    void SetYSubdivCount(int count);
    int GetYSubdivCount() const { return m_ySubdivCount; }

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return m_extraPixelsChanged; }

private:
    enum class EPen
    {
        kMain,
        kOrigin,
        kSubdiv
    };
    void TakePen(Graphics::IDrawSurface& surface, EPen pen) const;
    void DrawVerticalLines(Graphics::IDrawSurface& surface, int nx, int w, int h) const;
    void DrawHorizontalLines(Graphics::IDrawSurface& surface, int ny, int w, int h) const;
    template <class T> void Store(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void OnExtraPixels() { m_extraPixelsChanged.Notify(); }
    void OnConfigChanged() { Invalidate(); }

    Controls::IParamViewerConfig& m_xConfig;
    Controls::IParamViewerConfig& m_yConfig;
    bool m_xLines = true;
    bool m_yLines = true;
    Graphics::CColor m_color;
    int m_penStyle = 0;
    Graphics::CColor m_originColor;
    int m_originPenStyle = 0;
    Graphics::CColor m_subdivColor;
    int m_subdivPenStyle = 0;
    Core::CEventProvider m_extraPixelsChanged;
    int m_xSubdivCount = 0;
    int m_ySubdivCount = 0;
    Core::TCommand<CGridGraphics> m_extraPixelsNotifier{this, &CGridGraphics::OnExtraPixels};
    Core::TCommand<CGridGraphics> m_redrawRequester{this, &CGridGraphics::OnConfigChanged};
};

// The GRID widget: two axis configurations over parameter descriptions, and the grid drawer.
class CGUIGrid : public GUI::CLightWidget
{
public:
    // The descriptions are borrowed (the configurations follow them) until rebound.
    CGUIGrid(const Objects::IConstParamInfo& xInfo, const Objects::IConstParamInfo& yInfo);
    ~CGUIGrid() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CParamViewerConfig& GetXConfig() { return m_xConfig; }
    Controls::CParamViewerConfig& GetYConfig() { return m_yConfig; }
    CGridGraphics& GetGridGraphics() { return m_graphics; }

private:
    Controls::CParamViewerConfig m_xConfig;
    Controls::CParamViewerConfig m_yConfig;
    CGridGraphics m_graphics;
};

// The CURVE_GRID widget: a grid over a curve's two axes (the viewer's orientation is not used).
class CGUICurveGridViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveGridViewer(const IConstCaptureCurve& curve);
    ~CGUICurveGridViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CGridGraphics& GetGridGraphics() { return m_graphics; }

private:
    Controls::CCurveViewer m_viewer;
    CGridGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
