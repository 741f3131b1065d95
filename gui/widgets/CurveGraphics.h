#pragma once

// The curve graph: one curve of the skin model drawn across the widget as a line or as bars,
// sampled along the curve's input axis. The curve viewer binds the curve and maps positions; the
// graphics samples and draws. Horizontally the input runs left to right and the output bottom to
// top; vertically (the viewer's flag) the input runs top to bottom and the output left to right.
//
// A continuous input axis is sampled at the sample rate per pixel, at most four per pixel; a
// discrete one at its visible positions (again at most about four per pixel). A graph one pixel
// long in the input direction, or empty, draws nothing and takes no clicks.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "gui/LightWidget.h"
#include "gui/widgets/CurveViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CCurveGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The most samples drawn per pixel of the input direction.
    static constexpr int kMaxSamplesPerPixel = 4;

    // The viewer is borrowed and must outlive the graphics.
    explicit CCurveGraphics(Controls::ICurveViewer& viewer);
    ~CCurveGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    // Always judged in the horizontal layout: near the line, or between the curve and the bars'
    // base.
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override { return true; }

    void SetColor(const Graphics::CColor& color);
    const Graphics::CColor& GetColor() const { return m_color; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_penStyle; }
    void SetBarGraph(bool bars);
    bool IsBarGraph() const { return m_barGraph; }
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_sampleRate; }
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_antiAlias; }

    // How far the zoomed content reaches beyond the widget: (zoom - 1) x width or height.
    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    // Fired when the size or either axis' zoom changes.
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return m_extraPixelsChanged; }

private:
    void OnExtraPixels() { m_extraPixelsChanged.Notify(); }
    void OnViewerChanged() { Invalidate(); }

    Controls::ICurveViewer& m_viewer;
    Graphics::CColor m_color;
    int m_penStyle = 0;
    bool m_barGraph = false;
    Core::CEventProvider m_extraPixelsChanged;
    float m_sampleRate = 1.0f;
    bool m_antiAlias = false;
    Core::TCommand<CCurveGraphics> m_extraPixelsNotifier{this, &CCurveGraphics::OnExtraPixels};
    Core::TCommand<CCurveGraphics> m_redrawRequester{this, &CCurveGraphics::OnViewerChanged};
};

// The CURVE_GRAPH widget: a curve viewer and its graphics; it lets mouse events through.
class CGUICurveViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveViewer(const IConstCaptureCurve& curve);
    ~CGUICurveViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CCurveViewer& GetCurveViewer() { return m_viewer; }
    CCurveGraphics& GetCurveGraphics() { return m_graphics; }

private:
    Controls::CCurveViewer m_viewer;
    CCurveGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
