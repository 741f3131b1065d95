#include "gui/widgets/GUIParamTextWidget.h"

#include "gui/NativeHandles.h"

namespace Velto::DataModel::GUIWidgets
{

namespace
{

constexpr int kTextColor = 0;
constexpr int kControlBackgroundColor = 3;

} // namespace

CGUIParamTextWidget::CGUIParamTextWidget(const IConstCaptureParam& param) : m_viewer(param), m_drawer(m_viewer)
{
    m_drawer.SetBackgroundColor(GUI::GetSystemColor(kControlBackgroundColor));
    m_drawer.SetTextColor(GUI::GetSystemColor(kTextColor));
    ConnectGraphics();
    SetAcceptsMouse(false);
}

CGUIParamTextWidget::~CGUIParamTextWidget()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
