#pragma once

// Control interfaces shared by links, wrappers and proxies of the capture vocabulary
// (datamodel/CaptureObject.h). IConstEnable / IEnable and IRefreshTime come from core.

#include "core/EventProvider.h"

namespace Velto::Core
{

template <class T> class TIConnect
{
public:
    // Attaches the implementer to the given object.
    virtual void Connect(T& object) = 0;
    virtual ~TIConnect() = default;
};

class IDisconnect
{
public:
    // Detaches the implementer from the objects it follows.
    virtual void Disconnect() = 0;
    virtual ~IDisconnect() = default;
};

} // namespace Velto::Core

namespace Velto::DataModel
{

class IDisconnectAndPause : public virtual Core::IDisconnect
{
public:
    // True pauses, false resumes.
    virtual void Pause(bool pause) = 0;
};

class IReverse
{
public:
    virtual void SetReverse(bool reverse) = 0;
    virtual bool IsReverse() const = 0;
    // Notified when the reverse flag changes.
    virtual Core::IEventProvider& GetReverseChangedEvent() const = 0;
    virtual ~IReverse() = default;
};

class IProxyValueUpdate
{
public:
    // Fetches the source's value now and publishes it when due.
    virtual void UpdateValue() = 0;
    // Whether UpdateValue may publish at all.
    virtual void EnableUpdates(bool enable) = 0;
    virtual ~IProxyValueUpdate() = default;
};

} // namespace Velto::DataModel
