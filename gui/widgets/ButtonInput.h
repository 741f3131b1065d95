#pragma once

// Input helpers shared by the button widgets (action button, parameter button, toggle switch).
//
// Threads: GUI thread.

#include "gui/EventInterfaces.h"

namespace Velto::DataModel::GUIWidgets
{

// Return, the arrows and the page keys hold a button as a press of the mouse does.
inline bool IsButtonHoldKey(int code)
{
    return code == GUI::kKeyReturn || (code >= GUI::kKeyUp && code <= GUI::kKeyPageDown);
}

// Stands for the release that a double click carries only implicitly: the event it wraps with no
// button pressed.
class CButtonReleaseEvent final : public GUI::IMouseEvent
{
public:
    explicit CButtonReleaseEvent(const GUI::IMouseEvent& event) : m_event(event) {}
    GUI::INativeEvent* GetNativeEvent() const override { return m_event.GetNativeEvent(); }
    Core::C2DPoint GetPosition() const override { return m_event.GetPosition(); }
    bool IsModifierKeyPressed(int modifier) const override { return m_event.IsModifierKeyPressed(modifier); }
    bool IsButtonPressed(int) const override { return false; }
    bool IsAnyButtonPressed() const override { return false; }

private:
    const GUI::IMouseEvent& m_event;
};

} // namespace Velto::DataModel::GUIWidgets
