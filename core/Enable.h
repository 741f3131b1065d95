#pragma once

// An object that can be switched on and off, with an event notified when its state changes.

namespace Velto::Core
{

class IEventProvider;

class IConstEnable
{
public:
    virtual bool IsEnabled() const = 0;
    // Notified when the enabled state changes.
    virtual IEventProvider& GetEventProvider() = 0;
    virtual ~IConstEnable() = default;
};

class IEnable : public virtual IConstEnable
{
public:
    virtual void SetEnabled(bool enabled) = 0;
};

} // namespace Velto::Core
