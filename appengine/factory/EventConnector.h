#pragma once

// Remembers one listener registered with one event, so the model can take it away again when it
// disconnects its objects. The creator registers the listener itself, right after making this.
// Both are borrowed; destroying the connector touches neither.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::AppEngine
{

class CEventConnector : public virtual Core::IDisconnect
{
public:
    CEventConnector(Core::IEventProvider* event, Core::ICommand* listener)
        : m_event(event), m_listener(listener)
    {
    }
    ~CEventConnector() override = default;

    CEventConnector(const CEventConnector&) = delete;
    CEventConnector& operator=(const CEventConnector&) = delete;

    // Every registration of the listener goes; harmless when repeated.
    void Disconnect() override
    {
        if (m_event != nullptr)
            m_event->DetachListener(m_listener);
    }

private:
    Core::IEventProvider* m_event;
    Core::ICommand* m_listener;
};

} // namespace Velto::AppEngine
