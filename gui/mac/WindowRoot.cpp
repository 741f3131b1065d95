/*
 * Gives a window one set of properties that works with or without a native window. Setters store
 * the value in a member and hand it to OSXGUIUtils, while position and size are read back from the
 * native window when there is one and from the member otherwise. The stored position and size can
 * therefore differ from what is on screen.
 */
#include "gui/mac/WindowRoot.h"

#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Core::C2DVector;

// Listeners are told of the deletion while m_window and m_content are still set. Content that is
// not owned is only forgotten, not deleted.
CWindowRoot::~CWindowRoot()
{
    // The buttons may go before the window: stop listening to them first.
    m_defaultButtons.RemoveAllButtons();
    NotifyDeleted();
    m_window = nullptr;
    if (m_contentOwned)
        delete m_content;
    m_content = nullptr;
}

void CWindowRoot::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // The object's actual class is asked first, since sending a selector it does not implement
    // would raise an exception.
    if (m_window != nullptr && class_respondsToSelector(object_getClass(m_window), sel_registerName("setEnabled:")))
        objc_send<void, BOOL>(m_window, "setEnabled:", enabled);
    m_enabledChanged.Notify();
}

NSWindow* CWindowRoot::GetOwnerHandle() const
{
    return OSXGUIUtils::GetOwningWindow(m_window);
}

void CWindowRoot::ShowNative(bool visible)
{
    OSXGUIUtils::ShowWindow(m_window, visible);
}

bool CWindowRoot::IsShown() const
{
    return OSXGUIUtils::IsWindowVisible(m_window);
}

void CWindowRoot::SetPosition(const C2DPoint& position)
{
    m_position = position;
    // GetPosition reads the native window here, not the value just stored: if 10,10 was set and
    // the user dragged to 50,50, setting 10,10 again still moves it.
    if (m_window != nullptr && position != GetPosition())
        OSXGUIUtils::SetWindowPosition(m_window, position);
}

void CWindowRoot::Move(const C2DVector& delta)
{
    if (m_window != nullptr)
        OSXGUIUtils::MoveWindowBy(m_window, delta);
    else
        m_position += delta;
}

C2DPoint CWindowRoot::GetPosition() const
{
    return m_window != nullptr ? OSXGUIUtils::GetWindowPosition(m_window) : m_position;
}

void CWindowRoot::BringToFront()
{
    OSXGUIUtils::ActivateWindow(m_window);
}

bool CWindowRoot::IsTransparent() const
{
    return m_window != nullptr ? !OSXGUIUtils::IsWindowOpaque(m_window) : m_opacity < 1.0f;
}

void CWindowRoot::SetFocus(bool focus)
{
    // Passing false does nothing; the window keeps its key state.
    if (focus)
        OSXGUIUtils::MakeKeyWindow(m_window);
}

bool CWindowRoot::HasFocus() const
{
    return OSXGUIUtils::IsKeyWindow(m_window);
}

void CWindowRoot::ApplyOpacity()
{
    OSXGUIUtils::SetWindowAlpha(m_window, m_opacity);
}

void CWindowRoot::ShowOnTop()
{
    OSXGUIUtils::ShowWindowOnTop(m_window);
}

void CWindowRoot::SetTitle(const char* title)
{
    m_title = title != nullptr ? title : "";
    OSXGUIUtils::SetWindowTitle(m_window, m_title.GetString());
}

const char* CWindowRoot::GetTitle()
{
    // Refreshes m_title from the native window; the returned pointer belongs to m_title, so a
    // later title change may invalidate it.
    OSXGUIUtils::GetWindowTitle(m_window, m_title);
    return m_title.GetString();
}

void CWindowRoot::SetSize(const C2DSize& size)
{
    m_size = size;
    if (m_window != nullptr && size != GetSize())
        OSXGUIUtils::SetWindowSize(m_window, size);
}

C2DSize CWindowRoot::GetSize() const
{
    return m_window != nullptr ? OSXGUIUtils::GetWindowSize(m_window) : m_size;
}

void CWindowRoot::Destroy()
{
    OSXGUIUtils::CloseWindow(m_window);
}

C2DSize CWindowRoot::GetClientSize() const
{
    return OSXGUIUtils::GetWindowContentSize(m_window);
}

C2DRectangle CWindowRoot::GetClientRect() const
{
    return OSXGUIUtils::GetWindowContentRect(m_window);
}

void CWindowRoot::OnContentSizeChanged()
{
    // Only content that is the native content view may drive the window's size.
    if (m_window == nullptr || m_content == nullptr || m_window->contentView() != m_content->GetHandle())
        return;
    const C2DSize wanted = m_content->GetSize();
    if (wanted != OSXGUIUtils::GetWindowContentSize(m_window))
        OSXGUIUtils::SetWindowContentSize(m_window, wanted);
}

IWindow* GetWindowFromHandle(NSObject* handle)
{
    return CWindowBase::GetWindowFromHandle(handle);
}

} // namespace Velto::GUI
