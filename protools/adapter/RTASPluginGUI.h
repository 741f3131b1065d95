#pragma once

// What the plug-in window over the host window needs of the plug-in's own GUI: opened in a native
// view (first a measuring view before any window exists, later the window's content; opening again
// with another parent moves it), its size and opacity with their change events. Main thread only.

#include "core/EventProvider.h"
#include "core/Geometry.h"

namespace Velto::GUI
{
class IWidget;
}

namespace VeltoExt::RTASPlugin
{

class IRTASPluginGUI
{
public:
    virtual bool Open(Velto::GUI::IWidget* parent) = 0;
    virtual void Close() = 0;
    // Changes the visibility only when it differs from the current one.
    virtual void SetVisible(bool visible) = 0;
    virtual Velto::Core::C2DSize GetSize() const = 0;
    virtual Velto::Core::IEventProvider& GetSizeChangedEvent() = 0;
    // 0 (transparent) to 1 (opaque).
    virtual double GetOpacity() const = 0;
    virtual Velto::Core::IEventProvider& GetOpacityChangedEvent() = 0;

protected:
    ~IRTASPluginGUI() = default;
};

} // namespace VeltoExt::RTASPlugin
