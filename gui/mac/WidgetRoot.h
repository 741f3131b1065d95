#pragma once

// The portable root of every native widget: it keeps the widget's properties and their change
// events in the object, so that they can be set before the native view exists (the Cocoa widget
// applies them when it makes the view) and read after it has gone. With a view, setters also
// reach the view and getters read it. The Cocoa widget (CWidgetBase) completes it. GUI thread only.

#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/ObjectRoot.h"

class NSView;

namespace Velto::GUI
{

class CWidgetRoot : public virtual IWidget, public CObjectRoot, public IWindowProc
{
public:
    CWidgetRoot() = default;
    ~CWidgetRoot() override;
    CWidgetRoot(const CWidgetRoot&) = delete;
    CWidgetRoot& operator=(const CWidgetRoot&) = delete;

    void SetEnabled(bool enabled) override;
    NSWindow* GetOwnerHandle() const override;
    bool IsShown() const override;
    void SetPosition(const Core::C2DPoint& position) override;
    void Move(const Core::C2DVector& delta) override;
    Core::C2DPoint GetPosition() const override;
    void BringToFront() override;
    bool IsTransparent() const override;
    void SetFocus(bool focus) override;
    bool HasFocus() const override;

    void SetFocusOnHover(bool focus) override { m_focusOnHover = focus; }
    bool GetFocusOnHover() const override { return m_focusOnHover; }
    bool IsMouseOver() const override { return m_mouseOver; }
    bool HitTest(const Core::C2DPoint& point) override;
    Core::TArgEventProvider<const Core::C2DPoint&>& GetPointEvent() override { return m_pointEvent; }
    Core::IEventProvider& GetMouseOverChangedEvent() override { return m_mouseOverChanged; }
    void SetAcceptsMouse(bool accepts) override { m_acceptsMouse = accepts; }
    bool AcceptsMouse() const override { return m_acceptsMouse; }
    void Invalidate() override;
    void SetCursor(const ICursor* cursor) override;
    const ICursor* GetCursor() const override { return m_cursor; }
    Core::C2DPoint GetPositionInHost() const override { return GetPositionInParent(); }
    Core::IEventProvider& GetPositionChangedEvent() override { return m_positionChanged; }

    NSView* GetNativeHandle() const override { return m_view; }
    NSView* GetHandle() const { return m_view; }
    IWidget* GetParent() override;
    void SetParent(IWidget& parent) override;
    Containers::IIterator<IWidget>* GetChildren() override;
    void PlaceAbove(IWidget& sibling) override;
    Core::C2DPoint GetPositionInParent() const override;
    Core::C2DPoint GetScreenPosition() const override;
    Core::IEventProvider& GetWindowChangedEvent() override { return m_windowChanged; }

    void Destroy() override;
    Core::IEventProvider& GetDestroyedEvent() override { return m_destroyed; }
    bool IsCreated() const override { return m_view != nullptr; }
    // Negative dimensions are taken as 0.
    void SetSize(const Core::C2DSize& size) override;
    Core::C2DSize GetSize() const override;
    Core::C2DSize GetClientSize() const override;
    Core::C2DRectangle GetClientRect() const override;

protected:
    void ShowNative(bool visible) override;
    // Also redraws.
    void ApplyOpacity() override;

    // Not owned: the superview holds the view.
    NSView* m_view = nullptr;
    ICursor* m_cursor = nullptr;
    Core::CEventProvider m_mouseOverChanged;
    bool m_mouseOver = false;
    Core::TArgEventProvider<const Core::C2DPoint&> m_pointEvent;
    Core::CEventProvider m_windowChanged;
    bool m_acceptsMouse = true;
    bool m_focusOnHover = false;

private:
    bool IsContentView() const;
};

} // namespace Velto::GUI
