/*
 * Draws a parameter's text in a colour chosen by the push state, and lets mouse and keyboard act
 * on one shared parameter control. A state change runs ApplyStateColor, which hands the drawer the
 * colour stored for that state. Redraw and size events of the drawer are passed on as the
 * graphics' own.
 */
#include "gui/widgets/GUIParamTextControl.h"

#include "gui/NativeHandles.h"

namespace Velto::DataModel::GUIWidgets
{

// ---------------------------------------------------------------------------------------------
// Graphics

CTextControlGraphics::CTextControlGraphics(const Core::TIConstValue<const char*>& text,
                                           CPushableWidgetState& state)
    : m_drawer(text), m_state(state)
{
    m_colors.fill(Graphics::CColor(0, 0, 0));
    m_drawer.GetRedrawEvent().AddListener(m_redrawForwarder);
    m_state.GetValueChangedEvent().AddListener(m_stateListener);
    m_drawer.GetSizeChangedEvent().AddListener(m_sizeListener);
    // The listener above hears only later changes, so the size the drawer already has is copied
    // once here.
    C2DGraphicsBase::SetSize(m_drawer.GetSize());
}

CTextControlGraphics::~CTextControlGraphics()
{
    // The push state is borrowed and outlives this object, so its event must not keep a listener
    // that is about to be destroyed.
    m_drawer.GetSizeChangedEvent().DetachListener(&m_sizeListener);
    m_state.GetValueChangedEvent().DetachListener(&m_stateListener);
    m_drawer.GetRedrawEvent().DetachListener(&m_redrawForwarder);
}

void CTextControlGraphics::SetStateTextColor(int state, const Graphics::CColor& color)
{
    // The range tests come first because they guard the index into m_colors. Giving black to a
    // state that is still black also returns here, and the drawer's colour is left alone.
    if (state < 0 || state >= PushableWidget::kStateValuesCount || m_colors[state] == color)
        return;
    m_colors[state] = color;
    // Applies the colour of the current state, not of the one just set: storing a colour for state
    // 3 while the state is 1 passes m_colors[1] to the drawer.
    ApplyStateColor();
}

Graphics::CColor CTextControlGraphics::GetStateTextColor(int state) const
{
    if (state < 0 || state >= PushableWidget::kStateValuesCount)
        return Graphics::CColor(0, 0, 0);
    return m_colors[state];
}

void CTextControlGraphics::ApplyStateColor()
{
    const int state = m_state.GetValue();
    if (state >= 0 && state < PushableWidget::kStateValuesCount)
        m_drawer.SetTextColor(m_colors[state]);
}

void CTextControlGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    m_drawer.Draw(surface, region);
}

void CTextControlGraphics::SetSize(const Core::C2DSize& size)
{
    m_drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

// ---------------------------------------------------------------------------------------------
// Widget

CGUIParamTextControl::CGUIParamTextControl(ICaptureParam& param, bool transparent)
    : m_control(param), m_viewer(param), m_state(*this), m_graphics(m_viewer, m_state),
      m_mouse(nullptr, *this, &m_state, m_control), m_keyboard(nullptr, *this, m_control)
{
    SetAcceptsMouse(true);
    SetFocusable(true);
    ConnectGraphics();
    Graphics::CTextDrawer& drawer = m_graphics.GetDrawer();
    drawer.SetTransparent(transparent);
    drawer.SetBackgroundColor(GUI::GetSystemColor(GUI::kSystemControlBackgroundColor));
    drawer.SetTextColor(GUI::GetSystemColor(GUI::kSystemTextColor));
}

CGUIParamTextControl::~CGUIParamTextControl()
{
    // Done in the destructor body because m_graphics is still alive here; members are destroyed
    // after it.
    DisconnectGraphics();
}

void CGUIParamTextControl::SetPixelRange(int pixels)
{
    // One number serves both controls: 200 gives the mouse a range of 200 pixels and the keyboard
    // 200 steps.
    m_mouse.SetPixelRange(pixels);
    m_keyboard.SetStepsCount(pixels);
}

} // namespace Velto::DataModel::GUIWidgets
