/*
 * Wires the knob together: mouse and keyboard controls move m_control, whose position drives the
 * film-strip graphics.
 */
#include "gui/widgets/ImageParamKnob.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIImageParamKnob::CGUIImageParamKnob(ICaptureParam& param)
    : m_control(param), m_state(*this), m_graphics(m_control, m_state),
      m_mouse(nullptr, *this, &m_state, m_control), m_keyboard(nullptr, *this, m_control)
{
    SetFocusable(true);
    ConnectGraphics();
    m_graphics.SetImagesCount(2);
}

CGUIImageParamKnob::~CGUIImageParamKnob()
{
    DisconnectGraphics();
}

void CGUIImageParamKnob::SetPixelRange(int pixels)
{
    // Both take the same number, so drag length and key steps stay matched.
    m_mouse.SetPixelRange(pixels);
    m_keyboard.SetStepsCount(pixels);
}

} // namespace Velto::DataModel::GUIWidgets
