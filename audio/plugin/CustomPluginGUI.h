#pragma once

// What the plug-in core and the plug-in editor need of a plug-in's user interface object (the
// skinned GUI of the plug-in GUI layer implements it). The core owns one per instance, connects it
// to its objects, listens to its state changes, and writes and reads its state under "GUI".
//
// Threads: the GUI thread, which is also the thread that connects the core (the host's main
// thread). The state change event may be notified on the GUI thread only.

#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"

namespace Velto::GUI
{
class IWidget;
}

namespace Velto::Audio::Plugin
{

class IPluginGUIConnections;

class ICustomPluginGUI : public virtual Serialization::ISerializable
{
public:
    // The record of the core's objects to bind to; null detaches. The record is copied.
    virtual void Connect(const IPluginGUIConnections* connections) = 0;
    // Notified when something the GUI saves in the state changes.
    virtual Core::IEventProvider& GetStateChangeEvent() = 0;
    // Around every state load of the core.
    virtual void BeginStateRestore() = 0;
    virtual void EndStateRestore() = 0;
    // Opens the GUI inside the host's widget; false when it could not be opened.
    virtual bool Open(GUI::IWidget* hostWidget) = 0;
    virtual void Close() = 0;
    // Changes the visibility only when it differs from the current one.
    virtual void SetVisible(bool visible) = 0;
    virtual Core::C2DSize GetSize() const = 0;
    virtual Core::IEventProvider& GetSizeChangedEvent() = 0;
    // 0 (transparent) to 1 (opaque); hosts that place the GUI in a window of their own apply it there.
    virtual double GetOpacity() const = 0;
    virtual Core::IEventProvider& GetOpacityChangedEvent() = 0;
    ~ICustomPluginGUI() override = default;
};

} // namespace Velto::Audio::Plugin
