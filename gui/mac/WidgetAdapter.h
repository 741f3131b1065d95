#pragma once

// Any NSView as a widget: the adapter switches the view's class in place to a run-time subclass
// of its own class, so the view's messages reach the adapter while every message it does not
// claim goes on to the view's own class; it switches the class back when it lets go. One adapter
// per view, kept in a registry keyed by the view; an adapter deletes itself when its view is
// deallocated, and the adapters left when the bundle unloads are detached and deleted.
// Main thread; the registry and the live-adapter list each take their own lock.

#include "gui/mac/Widget.h"

namespace Velto::GUI
{

class CWidgetAdapter final : public CWidgetBase, public IObjectAdapter
{
public:
    // Detaches: class switched back, registry entry removed, handle forgotten. Not deleted.
    void Detach() override;

    ~CWidgetAdapter() override;

private:
    explicit CWidgetAdapter(NSView* view);
    void OnNativeDealloc(Private::COSXNativeEvent& event) override;

    friend CWidgetBase* GetOrCreateWidget(NSObject* handle);
};

// Walks the native children of a widget (the widgets of its view's subviews, adapters made as
// needed), reading the subviews afresh at every step. A new iterator stands at its end.
class CWidgetIterator
{
public:
    explicit CWidgetIterator(CWidgetBase& widget) : m_widget(widget) {}
    bool IsEnd() const { return m_current == nullptr; }
    void GoToEnd() { m_current = nullptr; }
    void GoToFirst();
    void GoToNext();
    void GoToLast();
    void GoToPrevious();
    CWidgetBase* GetValue() const { return m_current; }

private:
    void Select();
    int Count() const;

    CWidgetBase& m_widget;
    CWidgetBase* m_current = nullptr;
    int m_index = -1;
};

// Top-down widget points to top-down screen points and back, in place.
void WidgetToScreen(const CWidgetBase& widget, Core::C2DPoint& point);
void ScreenToWidget(const CWidgetBase& widget, Core::C2DPoint& point);
bool IsWidgetHandle(NSObject* handle);
class CWindowBase;
void CenterWindowOnScreen(CWindowBase& window);
// A dialog: over the window it belongs to (its parent or owner) while that shows, else at the
// screen's centre; kept inside the screen's work area, title bar first.
void CenterWindowOverOwner(CWindowBase& window);
// Whether the widget's window is the key window.
bool IsInKeyWindow(const CWidgetBase& widget);

// The widget of a view: its own widget when it has one, else a (new) adapter. Never owned by the
// caller. Null for null or a handle that is no view.
CWidgetBase* GetOrCreateWidget(NSObject* handle);
// The adapter registered for the view, null when none.
CWidgetBase* FindAdaptedWidget(NSObject* handle);
std::size_t GetLiveAdapterCount();
// Detaches and deletes every adapter still alive (bundle unload).
void DetachAllAdapters();

} // namespace Velto::GUI
