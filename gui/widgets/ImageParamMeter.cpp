/*
 * Joins a parameter viewer and an enabled state into film-strip graphics, connected on
 * construction and disconnected before the members are destroyed.
 */
#include "gui/widgets/ImageParamMeter.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIImageParamMeter::CGUIImageParamMeter(const IConstCaptureParam& param)
    : m_viewer(param), m_inactiveState(*this), m_graphics(m_viewer, m_inactiveState)
{
    ConnectGraphics();
    SetAcceptsMouse(false);
    m_graphics.SetImagesCount(2);
}

CGUIImageParamMeter::~CGUIImageParamMeter()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
