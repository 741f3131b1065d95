#pragma once

// A light widget has no native view: its graphics draw it into the surface of the one native
// widget that hosts its tree (the light-widget adapter), and that host hands it its input. Each
// light widget has an ordered list of children placed relative to it; the first child is drawn
// first, the last lies on top. A parent owns the children added owned and borrows the others.
//
// A redraw request travels up the tree in parent coordinates, clipped by each parent and reduced
// by the opaque siblings drawn above it, until the host marks it dirty. GUI thread only.

#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "graphics/2DGraphics.h"
#include "gui/InputTargets.h"
#include "gui/WidgetInterfaces.h"

namespace Velto::Graphics
{
class IBitmap;
}

namespace Velto::GUI
{

class CLightWidget;
class ICursor;

// The host's record of which light widget has the focus and the mouse capture.
class IInputManager
{
public:
    // Both answer the widget that had it before.
    virtual CLightWidget* SetFocus(CLightWidget* widget) = 0;
    virtual CLightWidget* GetFocus() const = 0;
    virtual CLightWidget* SetCapture(CLightWidget* widget) = 0;
    virtual CLightWidget* GetCapture() const = 0;
    virtual bool IsCaptured(const CLightWidget* widget) const = 0;
    // Drops every reference the host keeps to the widget (focus, capture, mouse over), sending
    // nothing: the widget is leaving the tree or going away.
    virtual void Forget(const CLightWidget* widget) = 0;
    virtual ~IInputManager() = default;
};

// What a light-widget tree needs of the native widget that hosts it.
class ILightWidgetHost
{
public:
    virtual bool IsShown() const = 0;
    // In host coordinates.
    virtual void InvalidateRect(const Core::C2DRectangle& rectangle) = 0;
    // Whether the host's window is the key window (hovering focuses only there).
    virtual bool IsInKeyWindow() const = 0;
    // A host point to top-down screen coordinates, in place.
    virtual void ConvertToScreen(Core::C2DPoint& point) const = 0;
    // The native widget behind the host, under which native widgets made inside the tree go;
    // null for hosts that are no native widget.
    virtual IWidget* GetWidget() { return nullptr; }
    // A widget of the tree changed while the host was not shown, so that its invalidation went
    // nowhere: whatever the host keeps of the tree's picture is out of date.
    virtual void NoteUnseenChange() {}
    virtual ~ILightWidgetHost() = default;
};

class CLightWidget : public ILightWidget
{
public:
    enum EWidgetState
    {
        Disabled = 0,
        Normal = 1,
        Focused = 2,
        MouseOver = 3
    };

    CLightWidget();
    ~CLightWidget() override;
    CLightWidget(const CLightWidget&) = delete;
    CLightWidget& operator=(const CLightWidget&) = delete;

    // The picture; its size is the widget's size.
    virtual Graphics::I2DGraphics& GetGraphics() = 0;
    const Graphics::I2DGraphics& GetGraphics() const { return const_cast<CLightWidget*>(this)->GetGraphics(); }
    // The widget's own input handlers (ignore everything unless a derived widget answers its own).
    virtual IMouseTarget& GetMouseTarget() { return m_mouseTarget; }
    virtual IKeyboardTarget& GetKeyboardTarget() { return m_keyboardTarget; }
    // What the host calls: state bookkeeping around the widget's own handlers.
    IMouseTarget& GetLightMouseTarget() { return m_lightMouseTarget; }
    IKeyboardTarget& GetLightKeyboardTarget() { return m_lightKeyboardTarget; }
    // The widget and its children as one picture.
    Graphics::I2DGraphics& GetRecursiveGraphics() { return m_recursiveGraphics; }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    // Visible, and so is everything up to a host that is shown.
    bool IsShown() const;
    Core::C2DPoint GetPosition() const { return m_position; }
    void SetPosition(const Core::C2DPoint& position);
    void Move(const Core::C2DVector& delta);
    Core::C2DPoint GetPositionInHost() const override;
    // (0, 0) without host.
    Core::C2DPoint GetScreenPosition() const;
    Core::C2DSize GetSize() const { return GetGraphics().GetSize(); }
    void SetSize(const Core::C2DSize& size) { GetGraphics().SetSize(size); }
    // The graphics' alpha, or a group opacity below 1.
    bool IsTransparent() const;
    // Kept within [0, 1].
    void SetOpacity(float opacity);
    float GetOpacity() const { return m_opacity; }
    bool AcceptsMouse() const { return m_acceptsMouse; }
    // When false the widget itself never takes mouse events; its children still do.
    void SetAcceptsMouse(bool accepts) { m_acceptsMouse = accepts; }
    // Whether a right click on the widget is the widget's own (a control that resets its value on
    // it, a slot that opens its menu). Otherwise the click belongs to the place the widget lies
    // on, and the host hands it to the views behind it, where the skin's right-click action runs.
    virtual bool TakesRightClick() const { return false; }
    bool IsMouseOver() const { return m_mouseOver; }
    void SetFocusOnHover(bool focus);
    bool GetFocusOnHover() const { return m_focusOnHover; }
    void SetFocus(bool focus);
    bool HasFocus() const;
    // Whether the widget is a stop of the keyboard's Tab (a control with keys of its own); any
    // widget takes the focus when pressed.
    void SetFocusable(bool focusable) { m_focusable = focusable; }
    bool IsFocusable() const { return m_focusable; }
    bool HitTest(const Core::C2DPoint& point) { return GetGraphics().HitTest(point); }
    EWidgetState GetState() const { return m_state; }
    // Keeps a copy of the cursor (null: none). The widget's own cursor may be given back to it.
    void SetCursor(const ICursor* cursor);
    const ICursor* GetCursor() const { return m_cursor; }
    // Draws through a kept bitmap that is redrawn only after an invalidation or a resize.
    void SetBuffered(bool buffered);
    bool IsBuffered() const { return m_buffered; }

    // In this widget's coordinates.
    void InvalidateRect(const Core::C2DRectangle& rectangle);
    void Invalidate() { InvalidateRect(Core::C2DRectangle(Core::C2DPoint(), GetSize())); }

    // Tree.
    CLightWidget* GetParent() const { return m_parent; }
    ILightWidgetHost* GetHost() const;
    IWidget* GetHostWidget() const override;
    IInputManager* GetInputManager() const;
    // Makes the widget a root hosted by the host (leaving its parent, if any).
    void SetHost(ILightWidgetHost* host, IInputManager* manager);
    void SetParent(CLightWidget* parent, bool owned);
    // A child already in the list keeps its place; only its owned flag changes. Answers owned.
    bool AddChild(CLightWidget& child, bool owned);
    // False when not a child. Otherwise the child leaves (alive, without parent) and the answer
    // is whether it was owned: the caller owns it then.
    bool RemoveChild(CLightWidget& child);
    // Every child leaves the tree (the host forgets it) and owned ones are deleted.
    void RemoveAllChildren();
    std::size_t GetChildCount() const { return m_children.size(); }
    CLightWidget& GetChild(std::size_t index) const { return *m_children[index].widget; }
    // Moves the widget to the top of its siblings.
    void BringToFront();

    Core::CEventProvider& GetEnabledChangedEvent() { return m_enabledChanged; }
    Core::CEventProvider& GetVisibilityChangedEvent() { return m_visibilityChanged; }
    Core::CEventProvider& GetShownChangedEvent() { return m_shownChanged; }
    Core::CEventProvider& GetPositionInHostChangedEvent() { return m_positionInHostChanged; }
    Core::CEventProvider& GetOpacityChangedEvent() { return m_opacityChanged; }
    Core::CEventProvider& GetFocusChangedEvent() { return m_focusChanged; }
    Core::CEventProvider& GetMouseOverChangedEvent() { return m_mouseOverChanged; }
    Core::CEventProvider& GetStateChangedEvent() { return m_stateChanged; }
    Core::CEventProvider& GetInvalidatedEvent() { return m_invalidated; }
    Core::TArgEventProvider<const Core::C2DRectangle&>& GetInvalidateRectEvent() { return m_invalidateRect; }
    // Every mouse and key event the widget receives.
    Core::TArgEventProvider<const IEvent&>& GetNativeEventProvider() { return m_nativeEvents; }

    void NotifyShownChanged();
    void NotifyPositionInHostChanged();

protected:
    // Derived constructors call it once their graphics exist, derived destructors the other.
    void ConnectGraphics();
    void DisconnectGraphics();

private:
    struct CChild
    {
        CLightWidget* widget;
        bool owned;
    };

    class CRecursiveGraphics final : public Graphics::I2DGraphics
    {
    public:
        explicit CRecursiveGraphics(CLightWidget& owner);
        ~CRecursiveGraphics() override;
        void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
        bool HitTest(const Core::C2DPoint& point) override;
        Graphics::IRedrawEvent& GetRedrawEvent() override { return m_redraw; }
        bool UsesAlpha() const override { return m_owner.GetGraphics().UsesAlpha(); }
        Core::C2DSize GetSize() const override { return m_owner.GetGraphics().GetSize(); }
        Core::IEventProvider& GetSizeChangedEvent() override { return m_owner.GetGraphics().GetSizeChangedEvent(); }
        void SetSize(const Core::C2DSize& size) override { m_owner.GetGraphics().SetSize(size); }
        void DropCache();
        void MarkCacheDirty();

    private:
        void DrawContent(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion& region);
        void OnInvalidate(const Core::C2DRectangle& rectangle);

        CLightWidget& m_owner;
        Graphics::CRedrawEvent m_redraw;
        Core::TArgCommand<CRecursiveGraphics, const Core::C2DRectangle&> m_listener{this, &CRecursiveGraphics::OnInvalidate};
        Graphics::IBitmap* m_cache = nullptr;
        bool m_cacheDirty = true;
    };

    class CLightMouseTarget final : public IMouseTarget
    {
    public:
        explicit CLightMouseTarget(CLightWidget& owner) : m_owner(owner) {}
        void OnLeftButtonDown(const IMouseEvent& event) override;
        void OnLeftButtonUp(const IMouseEvent& event) override;
        void OnLeftClick(const IMouseEvent& event) override;
        void OnLeftDoubleClick(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override;
        void OnRightButtonUp(const IMouseEvent& event) override;
        void OnRightClick(const IMouseEvent& event) override;
        void OnRightDoubleClick(const IMouseEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;
        void OnMouseEnter(const IEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;

    private:
        void Press(const IMouseEvent& event, void (IMouseTarget::*handler)(const IMouseEvent&));
        CLightWidget& m_owner;
    };

    class CLightKeyboardTarget final : public IKeyboardTarget
    {
    public:
        explicit CLightKeyboardTarget(CLightWidget& owner) : m_owner(owner) {}
        bool AcceptsKeyEvent(const IKeyEvent& event) override;
        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnFocusGained(const IEvent& event) override;
        void OnFocusLost(const IEvent& event) override;

    private:
        void FocusChanged(const IEvent& event, void (IKeyboardTarget::*handler)(const IEvent&));
        CLightWidget& m_owner;
    };

    void UpdateState();
    void Publish(const IEvent& event);
    void OnGraphicsSizeChanged();
    void ForgetSubtree(IInputManager* manager);
    // The focus leaves this widget or a widget under it, telling the focused one.
    void DropFocusFromSubtree();
    Core::C2DRectangle GetRect() const { return {m_position, GetSize()}; }
    static void Reduce(Core::C2DRectangle& area, const CLightWidget& sibling, const Core::C2DRectangle& clip);
    // InvalidateRect of a rectangle that is not empty, on a widget that is shown.
    void InvalidateShown(const Core::C2DRectangle& rectangle);
    // InvalidateRect on a widget that is not shown.
    void NoteUnseenChange();
    // The widget's place among its siblings (position, last known size, visibility) changed.
    void MarkPlaceChanged();
    // Per child index, the bounding box of the visible children from there to the last, by their
    // last known sizes; the entries from `from` on are brought up to date. It only lets the
    // invalidation walk stop early: were it stale, a sibling would be left out of the reduction,
    // which makes the area larger than needed, never smaller.
    const std::vector<Core::C2DRectangle>& GetTailBounds(std::size_t from);

    // A child whose parent was just set to this widget, which it is not yet among.
    void AppendChild(CLightWidget& child, bool owned);
    // The index of a child (the size of the list when it is none).
    std::size_t FindChild(const CLightWidget& child) const;
    void EraseChild(std::size_t at);

    std::vector<CChild> m_children;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_acceptsMouse = true;
    Core::C2DPoint m_position;
    float m_opacity = 1.0f;
    EWidgetState m_state = Normal;
    bool m_mouseOver = false;
    bool m_focusOnHover = false;
    bool m_focusable = false;
    bool m_buffered = false;
    bool m_publishing = false;
    ICursor* m_cursor;
    CLightWidget* m_parent = nullptr;
    ILightWidgetHost* m_host = nullptr;
    IInputManager* m_inputManager = nullptr;

    Core::CEventProvider m_visibilityChanged;
    Core::CEventProvider m_enabledChanged;
    Core::CEventProvider m_positionChanged;
    Core::CEventProvider m_invalidated;
    Core::TArgEventProvider<const Core::C2DRectangle&> m_invalidateRect;
    Core::CEventProvider m_mouseOverChanged;
    Core::CEventProvider m_focusChanged;
    Core::CEventProvider m_opacityChanged;
    Core::CEventProvider m_positionInHostChanged;
    Core::CEventProvider m_shownChanged;
    Core::CEventProvider m_stateChanged;
    Core::TArgEventProvider<const IEvent&> m_nativeEvents;

    CMouseTarget m_mouseTarget;
    CKeyboardTarget m_keyboardTarget;
    CLightMouseTarget m_lightMouseTarget{*this};
    CLightKeyboardTarget m_lightKeyboardTarget{*this};
    CRecursiveGraphics m_recursiveGraphics{*this};
    Core::TArgCommand<CLightWidget, const Core::C2DRectangle&> m_invalidateListener{this, &CLightWidget::InvalidateRect};
    Core::TCommand<CLightWidget> m_sizeListener{this, &CLightWidget::OnGraphicsSizeChanged};
    Core::C2DSize m_lastSize;
    std::size_t m_indexInParent = 0; // a hint, checked before use
    std::vector<Core::C2DRectangle> m_tailBounds;
    // The entries of m_tailBounds before this index may be stale; those from it on hold. A child
    // that changes makes only the entries up to its own stale, so that the children of a parent
    // of many, placed one after the other, each bring up to date what lies between them only.
    std::size_t m_tailStale = 0;
};

// A point of the widget to screen coordinates, in place; unchanged without host. Places pop-up
// editors over a light widget.
void ConvertToScreenPoint(const CLightWidget& widget, Core::C2DPoint& point);

// The part of the widget that shows, in host coordinates: its rectangle cut by every ancestor's.
// Empty as soon as the widget or an ancestor is hidden. Places native editors and tooltips.
Core::C2DRectangle GetVisibleRectInHost(const CLightWidget& widget);

// Makes the native widget inside the light widget: placed by the light widget's position in its
// host and created under the host's native widget. False without a hosting native widget.
bool CreateInLightWidget(ICreatableWidget& widget, ILightWidget& lightWidget);

} // namespace Velto::GUI
