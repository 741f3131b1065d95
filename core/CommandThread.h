#pragma once

// A thread whose body is a command: the thread ends when the command's `Execute` returns.
// The message loop runs on one.
//
// Threads: as CThread.

#include "core/Ownership.h"
#include "core/Thread.h"

namespace Velto::System
{

class CCommandThread : public CThread
{
public:
    // With ownership 1 the command is deleted with the thread object.
    CCommandThread(Velto::Core::ICommand* command, std::int32_t ownership, bool startNow);
    ~CCommandThread() override;

    Velto::Core::ICommand* GetCommand() const { return m_body.GetObject(); }

private:
    static void Run(void* self);

    Velto::Core::TOwnership<Velto::Core::ICommand> m_body;
};

} // namespace Velto::System
