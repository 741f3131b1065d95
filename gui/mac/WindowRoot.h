#pragma once

// The portable root of every top-level window: the window's state lives in the object (enabled,
// visible, position, size, opacity, title, content widget, default button) with its change
// events, so it can be set before the native window exists (the Cocoa window applies it when it
// makes one) and survives the native window's end. With a native window, setters also reach it and
// getters read it. The Cocoa window (CWindowBase) completes it. GUI thread only.

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/DefaultButtonManager.h"
#include "gui/mac/ObjectRoot.h"

namespace Velto::GUI
{

class CWidgetRoot;

class CWindowRoot : public virtual IWindow, public CObjectRoot, public IWindowProc
{
public:
    CWindowRoot() = default;
    ~CWindowRoot() override;
    CWindowRoot(const CWindowRoot&) = delete;
    CWindowRoot& operator=(const CWindowRoot&) = delete;

    void SetEnabled(bool enabled) override;
    // The window that owns this one (its own answer, else its parent window).
    NSWindow* GetOwnerHandle() const override;
    bool IsShown() const override;
    // The top-left corner of the frame, top-down from the top of the main screen.
    void SetPosition(const Core::C2DPoint& position) override;
    void Move(const Core::C2DVector& delta) override;
    Core::C2DPoint GetPosition() const override;
    void BringToFront() override;
    bool IsTransparent() const override;
    // False does nothing: a window cannot hand the key state on by itself.
    void SetFocus(bool focus) override;
    bool HasFocus() const override;
    // Whether the native window is the key window (the one that takes the keyboard), and the
    // event of its becoming or ceasing to be it.
    bool IsKeyWindow() const { return HasFocus(); }
    Core::IEventProvider& GetKeyStateChangedEvent() { return m_focusChanged; }

    NSWindow* GetHandle() const override { return m_window; }
    void ShowOnTop() override;
    Core::IEventProvider& GetClosedEvent() override { return m_closed; }
    Core::IEventProvider& GetPositionChangedEvent() override { return m_positionChanged; }
    void SetTitle(const char* title) override;
    const char* GetTitle() override;
    CDefaultButtonManager& GetDefaultButtonManager() override { return m_defaultButtons; }
    void SetCloseOnEscape(bool close) override { m_closeOnEscape = close; }

    // Keeps the top-left corner.
    void SetSize(const Core::C2DSize& size) override;
    // The stored size while there is no native window.
    Core::C2DSize GetSize() const override;
    void SetHideOnClose(bool hide) { m_hideOnClose = hide; }

    // Detaches from a parent window and closes the native window.
    void Destroy() override;
    Core::IEventProvider& GetDestroyedEvent() override { return m_destroyed; }
    bool IsCreated() const override { return m_window != nullptr; }
    Core::C2DSize GetClientSize() const override;
    // The content area: its top-left corner top-down in screen coordinates, and its size.
    Core::C2DRectangle GetClientRect() const override;

protected:
    void ShowNative(bool visible) override;
    void ApplyOpacity() override;
    // Gives the native window the content widget's size, keeping its top-left corner.
    void OnContentSizeChanged();

    NSWindow* m_window = nullptr;
    Core::CEventProvider m_closed;
    Core::CCharString m_title;
    CWidgetRoot* m_content = nullptr;
    bool m_contentOwned = false;
    Core::TCommand<CWindowRoot> m_contentListener{this, &CWindowRoot::OnContentSizeChanged};
    CDefaultButtonManager m_defaultButtons;
    bool m_closeOnEscape = false;
    bool m_closedByUser = false;
    bool m_hideOnClose = false;
};

} // namespace Velto::GUI
