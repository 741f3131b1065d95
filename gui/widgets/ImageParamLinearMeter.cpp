/*
 * Shows a parameter through a viewer that feeds the meter graphics; the widget starts out refusing
 * the mouse.
 */
#include "gui/widgets/ImageParamLinearMeter.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIImageParamLinearMeter::CGUIImageParamLinearMeter(const IConstCaptureParam& param)
    : m_viewer(param), m_graphics(m_viewer, *this)
{
    SetAcceptsMouse(false);
    ConnectGraphics();
}

CGUIImageParamLinearMeter::~CGUIImageParamLinearMeter()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
