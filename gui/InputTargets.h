#pragma once

// Ready-made events and targets of the toolkit: targets that ignore everything (the base of input
// handlers that claim a few events), a plain event around a native one, and a mouse event seen
// from another widget's coordinates.

#include "gui/EventInterfaces.h"

namespace Velto::GUI
{

class CMouseTarget : public IMouseTarget
{
public:
    void OnLeftButtonDown(const IMouseEvent&) override {}
    void OnLeftButtonUp(const IMouseEvent&) override {}
    void OnLeftClick(const IMouseEvent&) override {}
    void OnLeftDoubleClick(const IMouseEvent&) override {}
    void OnRightButtonDown(const IMouseEvent&) override {}
    void OnRightButtonUp(const IMouseEvent&) override {}
    void OnRightClick(const IMouseEvent&) override {}
    void OnRightDoubleClick(const IMouseEvent&) override {}
    void OnMouseDrag(const IMouseEvent&) override {}
    void OnMouseWheel(const IMouseWheelEvent&) override {}
    void OnMouseEnter(const IEvent&) override {}
    void OnMouseMove(const IMouseEvent&) override {}
    void OnMouseLeave(const IEvent&) override {}
};

class CKeyboardTarget : public IKeyboardTarget
{
public:
    bool AcceptsKeyEvent(const IKeyEvent&) override { return false; }
    void OnKeyDown(const IKeyEvent&) override {}
    void OnKeyUp(const IKeyEvent&) override {}
    void OnFocusGained(const IEvent&) override {}
    void OnFocusLost(const IEvent&) override {}
};

// Hands each call to a receiver: the base of handlers that claim one or two of a widget's or
// window's events (usually the creation) and leave the rest to the default handling they were
// given. The receiver is borrowed and must outlive the target.
class CWidgetEventsTarget : public virtual IWidgetEventsTarget
{
public:
    explicit CWidgetEventsTarget(IWidgetEventsTarget& receiver) : m_receiver(&receiver) {}
    bool OnCreate(const IWindowCreateEvent& event) override { return m_receiver->OnCreate(event); }
    void OnDestroy(const IEvent& event) override { m_receiver->OnDestroy(event); }
    void OnSize(const ISizeEvent& event) override { m_receiver->OnSize(event); }
    void OnMove(const IPositionEvent& event) override { m_receiver->OnMove(event); }
    void OnEnable(const IEnableEvent& event) override { m_receiver->OnEnable(event); }
    void OnMovedToWindow(const IEvent& event) override { m_receiver->OnMovedToWindow(event); }

private:
    IWidgetEventsTarget* m_receiver;
};

// An event that only carries its native event (null for the toolkit's own notifications).
class CEvent : public virtual IEvent
{
public:
    explicit CEvent(INativeEvent* native = nullptr) : m_native(native) {}
    INativeEvent* GetNativeEvent() const override { return m_native; }

private:
    INativeEvent* m_native;
};

// A mouse event whose position is moved by an offset: what a light widget receives, in its own
// coordinates, of an event its host received.
class CTranslatedMouseEvent : public IMouseEvent
{
public:
    CTranslatedMouseEvent(const IMouseEvent& event, const Core::C2DPoint& offset) : m_event(event), m_offset(offset) {}
    INativeEvent* GetNativeEvent() const override { return m_event.GetNativeEvent(); }
    Core::C2DPoint GetPosition() const override { return m_event.GetPosition() + m_offset; }
    bool IsModifierKeyPressed(int modifier) const override { return m_event.IsModifierKeyPressed(modifier); }
    bool IsButtonPressed(int button) const override { return m_event.IsButtonPressed(button); }
    bool IsAnyButtonPressed() const override { return m_event.IsAnyButtonPressed(); }

private:
    const IMouseEvent& m_event;
    Core::C2DPoint m_offset;
};

} // namespace Velto::GUI
