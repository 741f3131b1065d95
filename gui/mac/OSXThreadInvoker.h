#pragma once

// Runs commands on the thread a window or widget belongs to (the main thread in practice), for
// callers on any thread. Each invocation is a record with its own id; the message posted to the
// target thread carries the id, not the record's address, so a message that arrives after its
// record was cancelled (and the address perhaps reused by a newer record) finds nothing and runs
// nothing.
//
// A synchronous invocation waits for the command; it is refused on a thread marked real-time (the
// audio thread must never wait on the user interface), and it gives up after a time-out when the
// command has not started by then (the command is then never run).
//
// An invoker that serves a skin's window holds the work posted to it while that skin's script or
// action is on the stack (a modal run it opened turns the loop inside it), and posts it again, in
// its order, once the skin's work has returned. Synchronous calls are not held: their callers wait.
//
// Threads: InvokeSync / InvokeAsync / IsInvokerThread from any thread; SetThread and CancelAll on
// the target thread. Locks, always in this order: execution, then pending set.

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/CriticalSection.h"
#include "core/ThreadInvoker.h"

class NSThread;

namespace Velto::Core
{
class CSkinActivity;
}

namespace Velto::GUI
{

class COSXThreadInvoker final : public System::IThreadInvoker
{
public:
    COSXThreadInvoker();
    ~COSXThreadInvoker() override;
    COSXThreadInvoker(const COSXThreadInvoker&) = delete;
    COSXThreadInvoker& operator=(const COSXThreadInvoker&) = delete;

    bool InvokeSync(Core::ICommand* command, bool owned) override;
    bool InvokeAsync(Core::ICommand* command, bool owned) override;
    bool IsInvokerThread() const override;

    // Null unbinds: later invocations are refused.
    void SetThread(NSThread* thread);
    NSThread* GetThread() const;
    // Drops every pending invocation (their owned commands are deleted, none runs).
    void CancelAll();
    std::size_t GetPendingCount() const;

    void SetSyncTimeout(std::chrono::milliseconds timeout);
    // The skin whose work the posted work waits for (null: none). Target thread.
    void SetGate(std::shared_ptr<Core::CSkinActivity> skin);

    // Marks the calling thread as real-time (the audio thread) or not: InvokeSync refuses there.
    static void SetCurrentThreadRealTime(bool realTime);
    static bool IsCurrentThreadRealTime();

    // The state outlives the invoker while messages to its thread are still on their way.
    class CState;

private:
    std::shared_ptr<CState> m_state;
};

} // namespace Velto::GUI
