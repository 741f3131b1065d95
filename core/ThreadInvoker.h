#pragma once

// How work is handed to a particular thread. Implemented by the message loop
// (core/MessageLoop.h), the invoker serializer (core/ThreadInvokerSerializer.h) and the native GUI
// layer's main-thread invoker.

namespace Velto::Core
{
class ICommand;
}

namespace Velto::System
{

class IThreadInvoker
{
public:
    // Runs the command on the invoker's thread and returns once it ran (inline when called on that
    // thread). False when it was not run. With `owned` the invoker deletes the command afterwards,
    // run or not.
    virtual bool InvokeSync(Velto::Core::ICommand* command, bool owned) = 0;
    // Queues the command for the invoker's thread and returns at once; never runs it inline.
    // With `owned` the invoker deletes the command after it ran (or when it is discarded).
    virtual bool InvokeAsync(Velto::Core::ICommand* command, bool owned) = 0;
    // Any thread: whether the caller runs on the invoker's thread.
    virtual bool IsInvokerThread() const = 0;
    virtual ~IThreadInvoker() = default;
};

} // namespace Velto::System
