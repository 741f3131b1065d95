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
