/*
 * Feeds a parameter's text from the viewer to a drawer in system colours, and connects that drawer
 * to the widget.
 */
#include "gui/widgets/GUIParamTextWidget.h"

#include "gui/NativeHandles.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIParamTextWidget::CGUIParamTextWidget(const IConstCaptureParam& param) : m_viewer(param), m_drawer(m_viewer)
{
    m_drawer.SetBackgroundColor(GUI::GetSystemColor(GUI::kSystemControlBackgroundColor));
    m_drawer.SetTextColor(GUI::GetSystemColor(GUI::kSystemTextColor));
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIParamTextWidget::~CGUIParamTextWidget()
{
    // m_drawer still exists here, as members are destroyed after this body.
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
