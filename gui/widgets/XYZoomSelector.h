#pragma once

// A rectangle dragged over a graph zooms the graph's axes so that the rectangle fills the widget:
// on release the selector writes the x and y zoom and offset parameters that the skin binds to
// the graph's axis configurations, as one gesture from the press to the release. While the
// pointer moves it also tracks it in two parameters, as the XY pad does. A reset-modifier press,
// or a right click (on release), resets the four zoom and offset parameters to their defaults.
//
// The current zoom and offset are read from the configurations of the selector's own x and y
// controls (a view of zoom Z and offset o shows the position p at p x Z - (Z - 1) x o), which the
// skin binds to the same zoom and offset parameters as the graph.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "graphics/SimpleGraphics.h"
#include "gui/widgets/ParamMouseCoordinates.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIXYZoomSelectorGraphics : public Graphics::C2DGraphicsBase
{
public:
    CGUIXYZoomSelectorGraphics();
    ~CGUIXYZoomSelectorGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return true; }

    // Redraws the old and the new selection when either moved or changed size.
    void SetSelection(const Core::C2DRectangle& selection);
    Core::C2DRectangle GetSelection() const;
    Graphics::C2DRectangleGraphics& GetRectangle() { return m_rectangle; }

private:
    void OnRectangleRedraw(const Core::C2DRectangle& part) { Invalidate(part); }

    Graphics::C2DRectangleGraphics m_rectangle;
    Core::C2DPoint m_origin;
    Core::TArgCommand<CGUIXYZoomSelectorGraphics, const Core::C2DRectangle&> m_relay{
        this, &CGUIXYZoomSelectorGraphics::OnRectangleRedraw};
};

class CGUIXYZoomSelector;

class CGUIXYZoomSelectorMouseControl : public CMouseCoordinatesMouseControl
{
public:
    CGUIXYZoomSelectorMouseControl(GUI::IMouseTarget* delegate, CGUIXYZoomSelector& selector);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;

    // A modifier id (EModifierKey).
    void SetResetModifierKey(int modifier) { m_resetModifier = modifier; }
    int GetResetModifierKey() const { return m_resetModifier; }
    bool IsDragging() const { return m_dragging; }

private:
    void StartCaptures();
    void StopCaptures();
    void ResetAll();
    void Zoom(Core::C2DPoint end);

    CGUIXYZoomSelector& m_selector;
    Core::C2DPoint m_start;
    bool m_dragging = false;
    int m_resetModifier = 0;
};

class CGUIXYZoomSelector : public GUI::CLightWidget
{
public:
    // All borrowed (the skin model's placeholder until the link binds them).
    CGUIXYZoomSelector(ICaptureParam& x, ICaptureParam& y, ICaptureParam& xZoom, ICaptureParam& xOffset,
                       ICaptureParam& yZoom, ICaptureParam& yOffset);
    ~CGUIXYZoomSelector() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }

    Controls::CParamControl& GetXControl() { return m_xControl; }
    Controls::CParamControl& GetYControl() { return m_yControl; }
    Controls::CParamControl& GetXZoomControl() { return m_xZoomControl; }
    Controls::CParamControl& GetYZoomControl() { return m_yZoomControl; }
    Controls::CParamControl& GetXOffsetControl() { return m_xOffsetControl; }
    Controls::CParamControl& GetYOffsetControl() { return m_yOffsetControl; }
    CGUIXYZoomSelectorGraphics& GetSelectorGraphics() { return m_graphics; }
    CGUIXYZoomSelectorMouseControl& GetMouseControl() { return m_mouse; }

private:
    Controls::CParamControl m_xControl;
    Controls::CParamControl m_yControl;
    Controls::CParamControl m_xZoomControl;
    Controls::CParamControl m_yZoomControl;
    Controls::CParamControl m_xOffsetControl;
    Controls::CParamControl m_yOffsetControl;
    CGUIXYZoomSelectorGraphics m_graphics;
    CGUIXYZoomSelectorMouseControl m_mouse;
};

} // namespace Velto::DataModel::GUIWidgets
