/*
 * Remembers which native object encloses the menu and opens the menu over it. The Create overloads
 * end in one of the three creation methods, which leave exactly one pointer set; Popup asks
 * GetAnchorWidget to turn that pointer into a widget.
 */
#include "appengine/ui/PopupMenuWidget.h"

#include "gui/NativeHandles.h"
#include "platform/appkit/NSView.h"

namespace Velto::AppEngine
{

CPopupMenuWidget::~CPopupMenuWidget() = default;

bool CPopupMenuWidget::OnLightWidgetCreated(GUI::ILightWidget& widget)
{
    m_lightWidget = &widget;
    m_widget = nullptr;
    m_window = nullptr;
    return true;
}

bool CPopupMenuWidget::OnWidgetCreated(GUI::IWidget& widget)
{
    m_lightWidget = nullptr;
    m_widget = &widget;
    m_window = nullptr;
    return true;
}

bool CPopupMenuWidget::OnWindowCreated(GUI::IWindow& window)
{
    m_lightWidget = nullptr;
    m_widget = nullptr;
    m_window = &window;
    return true;
}

void CPopupMenuWidget::Disconnect()
{
    m_menu.DisconnectItems(true);
}

// Each true answer uses up one PushRefusedNested. False means no refused menu is pending, so the
// end being handled is this menu's own.
bool CPopupMenuWidget::PopRefusedNested()
{
    if (m_refusedNested == 0)
        return false;
    --m_refusedNested;
    return true;
}

GUI::IWidget* CPopupMenuWidget::GetAnchorWidget() const
{
    if (m_widget != nullptr)
        return m_widget;
    if (m_lightWidget != nullptr)
        return m_lightWidget->GetHostWidget();
    if (m_window != nullptr)
        return m_window->GetContentWidget();
    return nullptr;
}

bool CPopupMenuWidget::Popup()
{
    GUI::IWidget* widget = GetAnchorWidget();
    // A widget can be known while it has no native handle; the menu then has nothing to open on.
    if (widget == nullptr || widget->GetNativeHandle() == nullptr)
        return false;
    m_menu.Popup(widget->GetNativeHandle(), GUI::GetMouseScreenPosition());
    return true;
}

} // namespace Velto::AppEngine
