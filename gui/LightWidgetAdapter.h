#pragma once

// The native widget that hosts one tree of light widgets. It owns (or borrows) the root, takes the
// root's size, draws the tree, and turns its native input into light-widget input: it finds the
// light widget under the pointer, keeps the mouse capture during a press, sends enter and leave as
// the pointer crosses light widgets (positions in each one's own coordinates), and keeps the
// keyboard focus among the light widgets of its tree. The root stays at (0, 0): the adapter's
// coordinates are the root's. GUI thread only.
//
// The wheel turns the light widget under the pointer, whatever has the focus, as a desktop's
// controls do; a right click goes to the light widget under the pointer only when that widget
// takes right clicks (TakesRightClick), and otherwise, press to release, to the views behind.
//
// The keyboard: Tab and Shift-Tab reach every focusable light widget of the tree that shows, in
// reading order among the window's other controls; a light widget that Tab (or Shift-Tab) gave the
// focus shows it with a ring inside its edge until a press of the mouse takes the focus elsewhere.

#include <vector>

#include "gui/LightWidget.h"
#include "gui/mac/Widget.h"
#include "gui/mac/WidgetGraphics.h"

namespace Velto::GUI
{

class CLightWidgetAdapter : public CWidget, private ILightWidgetHost
{
public:
    CLightWidgetAdapter(CLightWidget& root, bool owned);
    ~CLightWidgetAdapter() override;

    CLightWidget& GetLightWidget() { return m_root; }
    IInputManager& GetInputManager() { return m_inputManager; }
    CLightWidget* GetHoveredWidget() const { return m_mouseTarget.GetHovered(); }

    // The topmost shown light widget under the point (in the widget's coordinates) that takes the
    // mouse, null when none. Rectangles are half-open: a child's first row and column are its own.
    static CLightWidget* FindWidgetAt(CLightWidget& widget, const Core::C2DPoint& point);

    // Empties the tree (the root stays): the focused light widget loses the focus, the hovered one
    // is forgotten without a leave, and nothing keeps naming the removed widgets.
    void ClearContent();

    // The light widgets that are stops of Tab now: focusable, enabled, shown and not clipped away,
    // in the tree's drawing order.
    std::vector<CLightWidget*> GetKeyStopWidgets() const;
    // Whether the focused light widget shows its ring (its focus came from the keyboard).
    bool ShowsFocusRing() const;

    void SetAcceptsMouse(bool accepts);
    // The root's cursor; what shows is the cursor of the hovered light widget (null: none hovered).
    void SetCursor(const ICursor* cursor) { m_root.SetCursor(cursor); }
    const ICursor* GetCursor() const;

    bool GetKeyStops(NSKeyStops& stops) override;
    bool FocusKeyStop(int part) override;

    IWidgetGraphics* GetGraphics() override { return &m_graphics; }
    IWidgetEventsTarget* GetWidgetEventsTarget() override { return &m_eventsTarget; }
    IMouseTarget* GetMouseTarget() override { return &m_mouseTarget; }
    IKeyboardTarget* GetKeyboardTarget() override { return &m_keyboardTarget; }

protected:
    // Where a wheel event goes: to the light widget under the pointer that takes the mouse, if
    // any; otherwise nowhere.
    virtual void OnWheel(const IMouseWheelEvent& event);
    void OnNativeInput(Private::COSXNativeNSEvent& event) override;

private:
    class CInputManager final : public IInputManager
    {
    public:
        explicit CInputManager(CLightWidgetAdapter& adapter) : m_adapter(adapter) {}
        CLightWidget* SetFocus(CLightWidget* widget) override;
        CLightWidget* GetFocus() const override { return m_focus; }
        CLightWidget* SetCapture(CLightWidget* widget) override;
        CLightWidget* GetCapture() const override { return m_capture; }
        bool IsCaptured(const CLightWidget* widget) const override { return widget != nullptr && widget == m_capture; }
        void Forget(const CLightWidget* widget) override;
        // Clears the focus without telling anyone; answers who had it.
        CLightWidget* TakeFocus();

    private:
        CLightWidgetAdapter& m_adapter;
        CLightWidget* m_focus = nullptr;
        CLightWidget* m_capture = nullptr;
    };

    class CAdapterMouseTarget final : public IMouseTarget
    {
    public:
        explicit CAdapterMouseTarget(CLightWidgetAdapter& adapter) : m_adapter(adapter) {}
        void OnLeftButtonDown(const IMouseEvent& event) override { Press(event, &IMouseTarget::OnLeftButtonDown); }
        void OnLeftButtonUp(const IMouseEvent& event) override
        {
            Release(event, &IMouseTarget::OnLeftButtonUp, &IMouseTarget::OnLeftClick);
        }
        void OnLeftClick(const IMouseEvent&) override {}
        void OnLeftDoubleClick(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override { Press(event, &IMouseTarget::OnRightButtonDown); }
        void OnRightButtonUp(const IMouseEvent& event) override
        {
            Release(event, &IMouseTarget::OnRightButtonUp, &IMouseTarget::OnRightClick);
        }
        void OnRightClick(const IMouseEvent&) override {}
        void OnRightDoubleClick(const IMouseEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;
        void OnMouseEnter(const IEvent& event) override;
        void OnMouseMove(const IMouseEvent& event) override;
        void OnMouseLeave(const IEvent& event) override;

        CLightWidget* GetHovered() const { return m_hovered; }
        void ForgetHovered(const CLightWidget* widget)
        {
            if (widget == nullptr || widget == m_hovered)
                m_hovered = nullptr;
        }

    private:
        using Handler = void (IMouseTarget::*)(const IMouseEvent&);
        void Press(const IMouseEvent& event, Handler handler);
        void Release(const IMouseEvent& event, Handler release, Handler click);
        CLightWidget* Find(const IMouseEvent& event) const;

        CLightWidgetAdapter& m_adapter;
        CLightWidget* m_hovered = nullptr;
    };

    class CAdapterKeyboardTarget final : public IKeyboardTarget
    {
    public:
        explicit CAdapterKeyboardTarget(CLightWidgetAdapter& adapter) : m_adapter(adapter) {}
        bool AcceptsKeyEvent(const IKeyEvent& event) override;
        void OnKeyDown(const IKeyEvent& event) override;
        void OnKeyUp(const IKeyEvent& event) override;
        void OnFocusGained(const IEvent& event) override;
        void OnFocusLost(const IEvent& event) override;

    private:
        IKeyboardTarget* Focused() const;
        CLightWidgetAdapter& m_adapter;
    };

    class CEventsTarget final : public CNativeWidgetEventsHandler
    {
    public:
        explicit CEventsTarget(CLightWidgetAdapter& adapter) : CNativeWidgetEventsHandler(adapter), m_adapter(adapter) {}
        void OnSize(const ISizeEvent& event) override;
        void OnEnable(const IEnableEvent& event) override;
        void OnDestroy(const IEvent& event) override;

    private:
        CLightWidgetAdapter& m_adapter;
    };

    // The tree as the widget's drawn content.
    class CTreeGraphics final : public IWidgetGraphics
    {
    public:
        explicit CTreeGraphics(CLightWidgetAdapter& adapter) : m_adapter(adapter) {}
        void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
        bool HitTest(const Core::C2DPoint& point) const override;
        // Where no light widget answers, clicks pass to the views behind.
        bool UsesAlpha() const override { return true; }
        void SetSize(const Core::C2DSize& size) override;

    private:
        CLightWidgetAdapter& m_adapter;
    };

    // ILightWidgetHost
    bool IsShown() const override;
    void InvalidateRect(const Core::C2DRectangle& rectangle) override { CWidgetBase::InvalidateRect(rectangle); }
    bool IsInKeyWindow() const override;
    void ConvertToScreen(Core::C2DPoint& point) const override;
    IWidget* GetWidget() override { return this; }
    void NoteUnseenChange() override { MarkPictureStale(); }

    void DropFocus();
    void ResignNativeFocus();
    // The ring of the widget (null: none) needs drawing again.
    void InvalidateFocusRing(const CLightWidget* widget);
    void OnRootSizeChanged();
    void OnRootEnabledChanged();

    CLightWidget& m_root;
    bool m_ownsRoot;
    bool m_losingNativeFocus = false;
    // The focus came by Tab: the focused widget shows it, until a press.
    bool m_focusShown = false;
    // A right press that no light widget took went to the views behind: so do its drags and its
    // release.
    bool m_rightPassedOn = false;
    CInputManager m_inputManager{*this};
    CAdapterMouseTarget m_mouseTarget{*this};
    CAdapterKeyboardTarget m_keyboardTarget{*this};
    CEventsTarget m_eventsTarget{*this};
    CTreeGraphics m_graphics{*this};
    Core::TCommand<CLightWidgetAdapter> m_sizeListener{this, &CLightWidgetAdapter::OnRootSizeChanged};
    Core::TCommand<CLightWidgetAdapter> m_enableListener{this, &CLightWidgetAdapter::OnRootEnabledChanged};
};

} // namespace Velto::GUI
