#pragma once

// Turns a call on any thread into a call on an invoker's thread: executing it posts the bound
// member function to the invoker and returns. The posted command is this object's own inner
// command, so the TAsyncCommand must outlive every post it made (remove it from what notifies it,
// then let the invoker's queue drain, before destroying it).
//
// Threads: `Execute` from any thread; the member function runs on the invoker's thread.

#include "core/Command.h"
#include "core/ThreadInvoker.h"

namespace Velto::System
{

template <class T>
class TAsyncCommand : public virtual Velto::Core::ICommand
{
public:
    TAsyncCommand(T* object, typename Velto::Core::TCommand<T>::Method method, IThreadInvoker* invoker)
        : m_command(object, method), m_invoker(invoker)
    {
    }

    void Execute() override
    {
        if (m_invoker)
            m_invoker->InvokeAsync(&m_command, false);
    }

    void SetInvoker(IThreadInvoker* invoker) { m_invoker = invoker; }
    IThreadInvoker* GetInvoker() const { return m_invoker; }

private:
    Velto::Core::TCommand<T> m_command;
    IThreadInvoker* m_invoker; // not owned
};

} // namespace Velto::System
