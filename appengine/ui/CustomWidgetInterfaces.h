#pragma once

// What an application implements to put widgets of its own into skins: a factory registered
// under an element name makes one ICustomWidget per element; the skin hosts it as a light widget,
// draws it through its graphics, hands it the mouse and the keyboard first, and connects it to
// the skin model the way custom actions are connected (IAppGuiConnect): while the skin is
// pre-parsed the widget only tells which objects it will use, after the build it finds them. It
// asks for redraws through the IAppGuiNotifier its connection gives.
//
// Every operation is called on the GUI thread.

#include "core/NamedAttributes.h"
#include "datamodel/CustomAction.h"

#include "platform/coregraphics/CoreGraphics.h"

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::GUI
{
class IEvent;
class IKeyEvent;
class IMouseEvent;
class IMouseWheelEvent;
} // namespace Velto::GUI

namespace Velto::AppEngine
{

class IAppGuiNotifier
{
public:
    // Redraws that part of the widget (its own coordinates); nothing for an empty rectangle or a
    // hidden widget.
    virtual void InvalidateRect(int x, int y, int width, int height) = 0;
    virtual ~IAppGuiNotifier() = default;
};

class IAppGuiConnect : public IAppModelConnect
{
public:
    ~IAppGuiConnect() override = default;
    virtual IAppGuiNotifier& GetGuiNotifier() = 0;
};

class ICustomWidgetGraphics
{
public:
    // The preferred size; -1 lets the layout size that axis.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Never negative.
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual void Draw(CGContextRef context) = 0;
    virtual bool UsesAlpha() = 0;
    virtual bool HitTest(int x, int y) = 0;
    virtual ~ICustomWidgetGraphics() = default;
};

class ICustomWidgetKeyboardHandler
{
public:
    virtual bool AcceptsKey(const GUI::IKeyEvent& event) = 0;
    // True when the event was handled; otherwise the light widget's own handling runs.
    virtual bool OnKeyDown(const GUI::IKeyEvent& event) = 0;
    virtual bool OnKeyUp(const GUI::IKeyEvent& event) = 0;
    virtual void OnFocusGained(const GUI::IEvent& event) = 0;
    virtual void OnFocusLost(const GUI::IEvent& event) = 0;
    virtual ~ICustomWidgetKeyboardHandler() = default;
};

// One operation per mouse event of a light widget; true when handled, otherwise the light
// widget's own handling runs.
class ICustomWidgetMouseHandler
{
public:
    virtual bool OnLeftButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLeftDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRightDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseDrag(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseWheel(const GUI::IMouseWheelEvent& event) = 0;
    virtual bool OnMouseEnter(const GUI::IEvent& event) = 0;
    virtual bool OnMouseMove(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseLeave(const GUI::IEvent& event) = 0;
    virtual ~ICustomWidgetMouseHandler() = default;
};

class ICustomWidget
{
public:
    // Where look-ups report (null: nowhere); answers the previous log.
    virtual Core::IMessageLog* SetContext(Core::IMessageLog* log) = 0;
    // Looks up the model objects the widget uses; false when one is missing.
    virtual bool Connect(IAppGuiConnect& connection) = 0;
    virtual void Disconnect() = 0;
    // Each may be null.
    virtual ICustomWidgetGraphics* GetGraphics() = 0;
    virtual ICustomWidgetKeyboardHandler* GetKeyboardHandler() = 0;
    virtual ICustomWidgetMouseHandler* GetMouseHandler() = 0;
    virtual ~ICustomWidget() = default;
};

class ICustomWidgetFactory
{
public:
    // A new widget for the element (the caller owns it), or null.
    virtual ICustomWidget* Create(const Containers::IConstNamedAttributes& attributes) const = 0;
    virtual ~ICustomWidgetFactory() = default;
};

} // namespace Velto::AppEngine
