#pragma once

// The surface colour map: a surface of the skin model (z over x and y) shown as a plot whose
// colour at each point stands for z, blended from a low to a high colour. Each draw samples the
// surface on a grid (a column or row per visible position of a discrete axis, per pixel times the
// sample rate of a continuous one), paints the samples into a bitmap and stretches that over the
// whole area. Position 0 of both axes is the bottom-left corner; orientation 1 exchanges the axes
// (x up the height, y along the width).
//
// A grid of fewer than two columns or rows draws nothing. The grid is at most four samples per
// pixel along each axis, whatever the configurations or the sample rate ask. The sampled grid is
// kept: a draw samples again only after the surface, a configuration, the zoom, the size or a
// setting changed, and otherwise stretches what it sampled last.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/Bitmap.h"
#include "gui/LightWidget.h"
#include "gui/widgets/HSVGradient.h"
#include "gui/widgets/SurfaceViewer.h"
#include "math/BinaryFunctionGrid.h"

#include <vector>

namespace Velto::DataModel::GUIWidgets
{

class CGUISurfaceColorMapDrawer : public Graphics::C2DGraphicsBase
{
public:
    // The viewer is borrowed and must outlive the drawer.
    explicit CGUISurfaceColorMapDrawer(Controls::ISurfaceViewer& viewer);
    ~CGUISurfaceColorMapDrawer() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return false; }

    // The colour, sample rate and anti-alias setters only tell the settings-changed event: the
    // next redraw shows them.
    void SetLowColor(const Graphics::CColor& color);
    const Graphics::CColor& GetLowColor() const { return m_lowColor; }
    void SetHighColor(const Graphics::CColor& color);
    const Graphics::CColor& GetHighColor() const { return m_highColor; }
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_sampleRate; }
    // Stored and reported; the drawing does not use it.
    void SetAntiAlias(bool antiAlias);
    bool IsAntiAlias() const { return m_antiAlias; }
    // Redraws at once.
    void SetOrientation(int orientation);
    int GetOrientation() const { return m_orientation; }

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return m_extraPixelsChanged; }
    Core::IEventProvider& GetSettingsChangedEvent() { return m_settingsChanged; }

    // The sampled grid of the last draw: columns x rows at the bitmap's top left.
    const Graphics::IBitmap& GetBitmap() const { return m_bitmap; }
    Core::C2DSize GetGridSize() const { return m_grid; }

private:
    void OnSizeOrZoom()
    {
        m_sampled = false;
        m_extraPixelsChanged.Notify();
    }
    void OnViewerChanged()
    {
        m_sampled = false;
        Invalidate();
    }
    // Fills the grid's columns x rows at the bitmap's top left.
    void Sample(int columns, int rows, bool exchanged);

    Controls::ISurfaceViewer& m_viewer;
    Graphics::CColor m_lowColor{0, 0, 0};
    Graphics::CColor m_highColor{255, 255, 255};
    Core::CEventProvider m_settingsChanged;
    Core::CEventProvider m_extraPixelsChanged;
    float m_sampleRate = 1.0f;
    bool m_antiAlias = false;
    Graphics::CDIBBitmap m_bitmap{Core::C2DSize(0, 0), 32};
    Core::TCommand<CGUISurfaceColorMapDrawer> m_sizeListener{this, &CGUISurfaceColorMapDrawer::OnSizeOrZoom};
    Core::TCommand<CGUISurfaceColorMapDrawer> m_redrawListener{this, &CGUISurfaceColorMapDrawer::OnViewerChanged};
    CHSVGradient m_gradient;
    int m_orientation = 0;
    Core::C2DSize m_grid;
    bool m_sampled = false;          // the bitmap holds a grid of m_sampledGrid
    Core::C2DSize m_sampledGrid;
    // Reused between draws.
    std::vector<double> m_columnValues;
    std::vector<double> m_rowValues;
    Math::CBinaryFunctionGrid m_values;
};

// The SURFACE_COLORMAP_2DPLOT widget: a surface viewer and the colour map; clicks pass through.
class CGUISurfaceColorMap : public GUI::CLightWidget
{
public:
    explicit CGUISurfaceColorMap(const IConstCaptureSurface& surface);
    ~CGUISurfaceColorMap() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    Controls::CSurfaceViewer& GetSurfaceViewer() { return m_viewer; }
    CGUISurfaceColorMapDrawer& GetDrawer() { return m_drawer; }

private:
    Controls::CSurfaceViewer m_viewer;
    CGUISurfaceColorMapDrawer m_drawer;
};

// The number of samples along an axis of `pixels` pixels: the visible positions of a discrete
// axis (rounded), or pixels x rate (single precision, truncated) of a continuous one; at most four
// per pixel (and at least the two an axis needs when it is not empty).
int ColorMapSamples(double visiblePositions, int pixels, float rate);

} // namespace Velto::DataModel::GUIWidgets
