#pragma once

// The parametric plot of two curves sharing one input t: for each of n evenly spaced samples of t
// the first curve's output position gives the horizontal coordinate and the second's the vertical
// one; the samples are drawn as dots or joined into a line (XY_CURVES_GRAPH).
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

class CXYCurvesGraphics : public Graphics::C2DGraphicsBase
{
public:
    // A count set from a skin is untrusted: draws take at most this many samples.
    static constexpr int kMaxPositionsCount = 1 << 16;

    // Both viewers are borrowed and must outlive the graphics.
    CXYCurvesGraphics(Controls::ICurveViewer& xViewer, Controls::ICurveViewer& yViewer);
    ~CXYCurvesGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return true; }

    void SetColor(const Graphics::CColor& color);
    const Graphics::CColor& GetColor() const { return m_color; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_penStyle; }
    // 0 dots, 1 a line through the samples.
    void SetGraphStyle(int style);
    int GetGraphStyle() const { return m_graphStyle; }
    void SetClampPositions(bool clamp);
    bool GetClampPositions() const { return m_clampPositions; }
    void SetPositionsCount(int count);
    int GetPositionsCount() const { return m_positionsCount; }
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_antiAlias; }

    // (zoom of the x viewer's output axis - 1) x width; the y viewer's and the height.
    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return m_extraPixelsChanged; }

private:
    template <class T> void Store(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Invalidate();
    }
    void OnViewerChanged() { Invalidate(); }
    void OnExtraPixels() { m_extraPixelsChanged.Notify(); }

    Controls::ICurveViewer& m_xViewer;
    Controls::ICurveViewer& m_yViewer;
    Graphics::CColor m_color;
    int m_penStyle = 0;
    int m_graphStyle = 0;
    Core::CEventProvider m_extraPixelsChanged;
    bool m_clampPositions = false;
    bool m_antiAlias = false;
    int m_positionsCount = 1024;
    Core::TCommand<CXYCurvesGraphics> m_redrawListener{this, &CXYCurvesGraphics::OnViewerChanged};
    Core::TCommand<CXYCurvesGraphics> m_extraPixelsListener{this, &CXYCurvesGraphics::OnExtraPixels};
};

// The XY_CURVES_GRAPH widget: a viewer per curve (x, then y) and the plot.
class CXYCurvesViewer : public GUI::CLightWidget
{
public:
    CXYCurvesViewer(const IConstCaptureCurve& xCurve, const IConstCaptureCurve& yCurve);
    ~CXYCurvesViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    Controls::CCurveViewer& GetXViewer() { return m_xViewer; }
    Controls::CCurveViewer& GetYViewer() { return m_yViewer; }
    CXYCurvesGraphics& GetCurvesGraphics() { return m_graphics; }

private:
    Controls::CCurveViewer m_xViewer;
    Controls::CCurveViewer m_yViewer;
    CXYCurvesGraphics m_graphics;
};

} // namespace Velto::DataModel::GUIWidgets
