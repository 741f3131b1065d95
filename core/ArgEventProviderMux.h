#pragma once

// An event provider whose listeners are told whenever either of two source providers notifies.
// It listens to both sources from construction to destruction; the sources must outlive it.
//
// Threads: as TArgEventProvider: one thread at a time, the sources' thread.

#include "core/EventProvider.h"

namespace Velto::Core
{

template <class Arg>
class TArgEventProviderMux : public TArgEventProvider<Arg>
{
public:
    TArgEventProviderMux(TIArgEventProvider<Arg>* first, TIArgEventProvider<Arg>* second)
        : m_first(first), m_second(second)
    {
        if (m_first)
            m_first->AddListener(&m_forward);
        if (m_second)
            m_second->AddListener(&m_forward);
    }
    ~TArgEventProviderMux() override
    {
        if (m_first)
            m_first->DetachListener(&m_forward);
        if (m_second)
            m_second->DetachListener(&m_forward);
    }

    TArgEventProviderMux(const TArgEventProviderMux&) = delete;
    TArgEventProviderMux& operator=(const TArgEventProviderMux&) = delete;

private:
    void Forward(Arg argument) { this->Notify(static_cast<Arg>(argument)); }

    TIArgEventProvider<Arg>* m_first;  // not owned
    TIArgEventProvider<Arg>* m_second; // not owned
    TArgCommand<TArgEventProviderMux, Arg> m_forward{this, &TArgEventProviderMux::Forward};
};

} // namespace Velto::Core
