#pragma once

// One event told whenever either of two other events is told: the ".capturing" property of a model
// object listens to the object's capture-started and capture-ended events through one of these.
//
// The sources are borrowed and must outlive the multiplexer (or be detached first with Disconnect).
// Threads: the thread of the sources; no locks.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ControlInterfaces.h"

namespace Velto::CoreUtilities
{

class CEventProviderMux : public Core::CEventProvider, public virtual Core::IDisconnect
{
public:
    CEventProviderMux(Core::IEventProvider& first, Core::IEventProvider& second)
        : m_first(&first), m_second(&second)
    {
        m_first->AddListener(m_relay);
        m_second->AddListener(m_relay);
    }
    ~CEventProviderMux() override { Disconnect(); }

    CEventProviderMux(const CEventProviderMux&) = delete;
    CEventProviderMux& operator=(const CEventProviderMux&) = delete;

    void Disconnect() override
    {
        if (m_first != nullptr)
            m_first->DetachListener(&m_relay);
        if (m_second != nullptr)
            m_second->DetachListener(&m_relay);
        m_first = nullptr;
        m_second = nullptr;
    }

private:
    Core::IEventProvider* m_first;
    Core::IEventProvider* m_second;
    Core::TConstCommand<Core::INotify> m_relay{this, &Core::INotify::Notify};
};

} // namespace Velto::CoreUtilities
