/*
 * Carries commands to one thread's run loop and runs them there. An invocation stores a record in
 * the shared state; for another thread, or for posted work, a callback object then takes a ticket
 * with the state and the record's id to that thread, where OnCallback hands the id to Run. Whoever
 * removes the record under the pending lock (Run, Withdraw after a time-out, or CancelAll) decides
 * its fate, so a command is not both run and withdrawn. Tickets share ownership of the state, so
 * it stays valid for callbacks that arrive after the invoker is gone.
 */
#include "gui/mac/OSXThreadInvoker.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "core/Command.h"
#include "core/ScriptRun.h"
#include "gui/UserInput.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "platform/appkit/NSThread.h"
#include "platform/objc/Runtime.h"

namespace Velto::GUI
{

namespace
{

thread_local bool t_realTime = false;

constexpr const char* kCallbackBaseName = "COSXThreadInvoker_ObjCCallback";
constexpr const char* kCallbackIvar = "ObjCCallbackClass_callbackData";

struct Ticket
{
    std::shared_ptr<COSXThreadInvoker::CState> state;
    std::uint64_t id;
};

void OnCallback(id self, SEL);
// Posts the run of the record to the thread's run loop.
void Post(const std::shared_ptr<COSXThreadInvoker::CState>& state, std::uint64_t id, NSThread* thread);

// The first call builds the class and later ones find it by name, which relies on the registry
// giving the same name for the same base.
objc_class* CallbackClass()
{
    // Invocations come from any thread: only one of them may make the class.
    static std::mutex making;
    std::lock_guard<std::mutex> guard(making);
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName(kCallbackBaseName);
    if (objc_class* existing = FindClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
    if (cls == nullptr)
    {
        return FindClass(name.c_str());
    }
    class_addMethod(cls, sel_registerName("OnCallback"), objc_imp(&OnCallback), "v@:");
    // An instance variable can be added only before the class is registered. The alignment is
    // passed as a power of two: 3 for 8 bytes, 2 for 4. The slot is a raw pointer, so OnCallback
    // has to delete the ticket itself.
    class_addIvar(cls, kCallbackIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^v");
    registry.RegisterClass(cls);
    return cls;
}

} // namespace

class COSXThreadInvoker::CState : public std::enable_shared_from_this<COSXThreadInvoker::CState>
{
public:
    struct SyncWait
    {
        std::mutex lock;
        std::condition_variable signal;
        bool done = false;
    };

    struct Record
    {
        Core::ICommand* command;
        bool owned;
        // Set for a synchronous call, null for a posted one; Run also tells by it which work the
        // gate may hold.
        std::shared_ptr<SyncWait> wait;
    };

    System::CCriticalSection executionLock;
    System::CCriticalSection pendingLock;
    std::map<std::uint64_t, Record> pending; // guarded by pendingLock
    std::uint64_t nextId = 1;                // guarded by pendingLock
    NSThread* thread = nullptr;              // guarded by pendingLock
    std::chrono::milliseconds syncTimeout{10000};
    std::shared_ptr<Core::CSkinActivity> gate; // target thread only

    static void Discard(Record& record)
    {
        if (record.owned)
        {
            delete record.command;
        }
        record.command = nullptr;
        if (record.wait)
        {
            {
                // Setting done under the lock keeps the waiter from testing it and then falling
                // asleep just after the signal.
                std::lock_guard<std::mutex> guard(record.wait->lock);
                record.wait->done = true;
            }
            record.wait->signal.notify_all();
        }
    }

    // The execution lock is held from the lookup until the command is discarded, so CancelAll on
    // another thread waits for a running command. A modal run inside a command can bring another
    // callback here on the same thread, so the lock must let its holder enter again.
    void Run(std::uint64_t id)
    {
        executionLock.Lock();
        pendingLock.Lock();
        auto it = pending.find(id);
        if (it == pending.end())
        {
            pendingLock.Unlock();
            executionLock.Unlock();
            return;
        }
        // Posted work of a skin whose script or action is on the stack waits for it to return.
        if (it->second.wait == nullptr && gate != nullptr && gate->HoldsItsWork())
        {
            // The record stays in the set under its id, so CancelAll can still drop it while it is
            // held. Both locks are released before the skin is asked to call back.
            pendingLock.Unlock();
            executionLock.Unlock();
            gate->WhenIdle(
                [weak = weak_from_this(), id]
                {
                    if (const std::shared_ptr<CState> state = weak.lock())
                        state->Repost(id);
                });
            return;
        }
        Record record = it->second;
        pending.erase(it);
        pendingLock.Unlock();
        if (record.command != nullptr)
        {
            // Work posted to a skin's window is the skin's; the skin outlives the work.
            const std::shared_ptr<Core::CSkinActivity> skin = gate;
            // Declared after the local copy of the gate, so the frame ends while the skin is still
            // alive, even if the command replaced the gate.
            std::optional<Core::CSkinWorkFrame> work;
            if (skin != nullptr)
                work.emplace(&skin->GetShare());
            record.command->Execute();
        }
        Discard(record);
        executionLock.Unlock();
    }

    // Posts a held record again, unless it was cancelled meanwhile.
    void Repost(std::uint64_t id)
    {
        pendingLock.Lock();
        NSThread* target = pending.count(id) != 0 ? thread : nullptr;
        pendingLock.Unlock();
        if (target != nullptr)
            Post(shared_from_this(), id, target);
    }

    void CancelAll()
    {
        executionLock.Lock();
        pendingLock.Lock();
        std::map<std::uint64_t, Record> dropped;
        // Swapping the set out lets the commands be deleted without the pending lock held.
        dropped.swap(pending);
        pendingLock.Unlock();
        for (auto& [key, record] : dropped)
        {
            Discard(record);
        }
        executionLock.Unlock();
    }

    // Removes the record when it has not started; false when it is running or ran.
    bool Withdraw(std::uint64_t id)
    {
        pendingLock.Lock();
        auto it = pending.find(id);
        if (it == pending.end())
        {
            pendingLock.Unlock();
            return false;
        }
        Record record = it->second;
        pending.erase(it);
        pendingLock.Unlock();
        record.wait.reset();
        Discard(record);
        return true;
    }
};

namespace
{

void OnCallback(id self, SEL)
{
    void* data = nullptr;
    object_getInstanceVariable(self, kCallbackIvar, &data);
    if (auto* ticket = static_cast<Ticket*>(data))
    {
        object_setInstanceVariable(self, kCallbackIvar, nullptr);
        // Posted work runs when the run loop gets to it: it is no part of a click that a modal
        // run lets it run in.
        COutsideUserInputScope notTheUser;
        ticket->state->Run(ticket->id);
        delete ticket;
    }
    self->release();
}

void Post(const std::shared_ptr<COSXThreadInvoker::CState>& state, std::uint64_t id, NSThread* thread)
{
    NSObject* callback = class_createInstance(CallbackClass(), 0);
    object_setInstanceVariable(callback, kCallbackIvar, new Ticket{state, id});
    // From the main thread to itself, the modal panel mode is named as well, so the callback also
    // arrives while a modal panel runs.
    if (thread == NSThread::currentThread() && thread->isMain())
    {
        NSPerformSelector(callback, sel_registerName("OnCallback"), thread, nullptr, false,
                          {NSDefaultRunLoopMode, NSModalPanelRunLoopMode});
    }
    else
    {
        NSPerformSelector(callback, sel_registerName("OnCallback"), thread, nullptr, false);
    }
}

} // namespace

COSXThreadInvoker::COSXThreadInvoker() : m_state(std::make_shared<CState>()) {}

COSXThreadInvoker::~COSXThreadInvoker()
{
    // Unbinding comes first, so that new invocations are refused before the pending ones are
    // dropped.
    SetThread(nullptr);
    CancelAll();
}

void COSXThreadInvoker::SetCurrentThreadRealTime(bool realTime)
{
    t_realTime = realTime;
}

bool COSXThreadInvoker::IsCurrentThreadRealTime()
{
    return t_realTime;
}

void COSXThreadInvoker::SetSyncTimeout(std::chrono::milliseconds timeout)
{
    m_state->syncTimeout = timeout;
}

void COSXThreadInvoker::SetGate(std::shared_ptr<Core::CSkinActivity> skin)
{
    m_state->gate = std::move(skin);
}

// Pending records are left alone: callbacks already posted to the earlier thread still arrive and
// run there.
void COSXThreadInvoker::SetThread(NSThread* thread)
{
    m_state->pendingLock.Lock();
    m_state->thread = thread;
    m_state->pendingLock.Unlock();
}

NSThread* COSXThreadInvoker::GetThread() const
{
    m_state->pendingLock.Lock();
    NSThread* thread = m_state->thread;
    m_state->pendingLock.Unlock();
    return thread;
}

bool COSXThreadInvoker::IsInvokerThread() const
{
    NSThread* thread = GetThread();
    return thread != nullptr && thread == NSThread::currentThread();
}

void COSXThreadInvoker::CancelAll()
{
    m_state->CancelAll();
}

std::size_t COSXThreadInvoker::GetPendingCount() const
{
    m_state->pendingLock.Lock();
    // A running command's record is already out of the set: with three posted and the first one
    // executing, this gives 2.
    const std::size_t count = m_state->pending.size();
    m_state->pendingLock.Unlock();
    return count;
}

bool COSXThreadInvoker::InvokeSync(Core::ICommand* command, bool owned)
{
    NSThread* thread = GetThread();
    if (thread == nullptr || t_realTime)
    {
        if (owned)
        {
            delete command;
        }
        return false;
    }
    auto wait = std::make_shared<CState::SyncWait>();
    m_state->pendingLock.Lock();
    const std::uint64_t id = m_state->nextId++;
    m_state->pending.emplace(id, CState::Record{command, owned, wait});
    m_state->pendingLock.Unlock();
    if (thread == NSThread::currentThread())
    {
        // Waiting here would block the very run loop that has to deliver the callback, so the
        // command runs at once; its wait object exempts it from the gate.
        m_state->Run(id);
        return true;
    }
    NSObject* callback = class_createInstance(CallbackClass(), 0);
    object_setInstanceVariable(callback, kCallbackIvar, new Ticket{m_state, id});
    // The callback object releases itself when it has run.
    NSPerformSelector(callback, sel_registerName("OnCallback"), thread, nullptr, false);
    std::unique_lock<std::mutex> guard(wait->lock);
    if (!wait->signal.wait_for(guard, m_state->syncTimeout, [&] { return wait->done; }))
    {
        guard.unlock();
        // After the time-out the record is either still pending and withdrawn, or already taken by
        // Run, and then the call waits without limit. With the default of 10 seconds, a command
        // that starts at second 9 and takes 4 lets the call return true at about second 13.
        if (m_state->Withdraw(id))
        {
            return false;
        }
        guard.lock();
        wait->signal.wait(guard, [&] { return wait->done; });
    }
    return true;
}

bool COSXThreadInvoker::InvokeAsync(Core::ICommand* command, bool owned)
{
    NSThread* thread = GetThread();
    if (thread == nullptr)
    {
        if (owned)
        {
            delete command;
        }
        return false;
    }
    m_state->pendingLock.Lock();
    const std::uint64_t id = m_state->nextId++;
    m_state->pending.emplace(id, CState::Record{command, owned, nullptr});
    m_state->pendingLock.Unlock();
    Post(m_state, id, thread);
    // True says only that the command was posted; it can still be cancelled before it runs.
    return true;
}

} // namespace Velto::GUI
