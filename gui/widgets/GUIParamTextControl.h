#pragma once

// A parameter's value text that the user changes like a knob: drags, wheel turns, keys, resets
// and the fine-edit dialog of the knob's controls, with a text colour for each push state
// (disabled, normal, focused, hover, pushed). GUI thread only.

#include "graphics/2DGraphicsBase.h"
#include "graphics/Color.h"
#include "graphics/TextDrawer.h"
#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamKnobControls.h"
#include "gui/widgets/ParamTextViewer.h"
#include "gui/widgets/PushableWidgetState.h"

#include <array>

namespace Velto::DataModel::GUIWidgets
{

// The value text drawn in the colour of the widget's push state. Until a state colour is set the
// drawer keeps the colour its owner gave it; every state starts black.
class CTextControlGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both borrowed: the text and the push state outlive the graphics.
    CTextControlGraphics(const Core::TIConstValue<const char*>& text, CPushableWidgetState& state);
    ~CTextControlGraphics() override;

    // A state index 0..4 (others are ignored). Setting the colour a state already has does nothing.
    void SetStateTextColor(int state, const Graphics::CColor& color);
    Graphics::CColor GetStateTextColor(int state) const;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint&) override { return true; }
    bool UsesAlpha() const override { return m_drawer.IsTransparent(); }
    // The drawer first, so it has the new size when the own size event fires.
    void SetSize(const Core::C2DSize& size) override;

    Graphics::CTextDrawer& GetDrawer() { return m_drawer; }

private:
    void ApplyStateColor();
    void OnDrawerRedraw(const Core::C2DRectangle& part) { Invalidate(part); }
    void OnDrawerSizeChanged() { C2DGraphicsBase::SetSize(m_drawer.GetSize()); }

    Graphics::CTextDrawer m_drawer;
    std::array<Graphics::CColor, PushableWidget::kStateValuesCount> m_colors;
    CPushableWidgetState& m_state;
    Core::TArgCommand<CTextControlGraphics, const Core::C2DRectangle&> m_redrawForwarder{
        this, &CTextControlGraphics::OnDrawerRedraw};
    Core::TCommand<CTextControlGraphics> m_stateListener{this, &CTextControlGraphics::ApplyStateColor};
    Core::TCommand<CTextControlGraphics> m_sizeListener{this, &CTextControlGraphics::OnDrawerSizeChanged};
};

class CGUIParamTextControl : public GUI::CLightWidget
{
public:
    // The parameter is borrowed (the control and viewer can be connected to another one later).
    CGUIParamTextControl(ICaptureParam& param, bool transparent);
    ~CGUIParamTextControl() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using GUI::CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }

    // The drag distance over the whole range and the key step range.
    void SetPixelRange(int pixels);
    void SetHorizontal(bool horizontal) { m_mouse.SetHorizontal(horizontal); }

    Controls::CParamControl& GetControl() { return m_control; }
    Controls::CParamTextViewer& GetViewer() { return m_viewer; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CTextControlGraphics& GetTextGraphics() { return m_graphics; }
    Graphics::CTextDrawer& GetDrawer() { return m_graphics.GetDrawer(); }
    CParamKnobMouseControl& GetMouseControl() { return m_mouse; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_keyboard; }

private:
    Controls::CParamControl m_control;
    Controls::CParamTextViewer m_viewer;
    CPushableWidgetState m_state;
    CTextControlGraphics m_graphics;
    CParamKnobMouseControl m_mouse;
    CParamKnobKeyboardControl m_keyboard;
};

} // namespace Velto::DataModel::GUIWidgets
