/*
 * Passes each call straight to the borrowed core GUI and adds no state of its own, so sizes,
 * opacity and events are the GUI's own, and the GUI must outlive this object.
 */
#include "protools/adapter/RTASCustomPluginGUI.h"

#include "audio/plugin/CustomPluginGUI.h"

namespace VeltoExt::RTASPlugin
{

bool CRTASCustomPluginGUI::Open(Velto::GUI::IWidget* parent)
{
    return m_gui.Open(parent);
}

void CRTASCustomPluginGUI::Close()
{
    m_gui.Close();
}

void CRTASCustomPluginGUI::SetVisible(bool visible)
{
    m_gui.SetVisible(visible);
}

Velto::Core::C2DSize CRTASCustomPluginGUI::GetSize() const
{
    return m_gui.GetSize();
}

Velto::Core::IEventProvider& CRTASCustomPluginGUI::GetSizeChangedEvent()
{
    return m_gui.GetSizeChangedEvent();
}

double CRTASCustomPluginGUI::GetOpacity() const
{
    return m_gui.GetOpacity();
}

Velto::Core::IEventProvider& CRTASCustomPluginGUI::GetOpacityChangedEvent()
{
    return m_gui.GetOpacityChangedEvent();
}

} // namespace VeltoExt::RTASPlugin
