/*
 * Gives threads an NSThread object tied to their run loop and carries messages between threads. A
 * message either runs at once, when the caller waits on its own thread, or is wrapped in a closure
 * and handed to the target thread's run loop. A waiting caller then sleeps on a small shared
 * record until that closure marks it done.
 */
#include "platform/appkit/NSThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{

objc_class g_threadClass{"NSThread", NSObject::classObject()};

CFRunLoopMode MakeMode(const char* name)
{
    return CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
}

bool OnMainThread()
{
    // On Linux the first thread's id equals the process id: in process 4000 the main thread is
    // 4000, and a worker might be 4007.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

struct PendingMessage
{
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
};

} // namespace

const CFRunLoopMode NSDefaultRunLoopMode = kCFRunLoopDefaultMode;
const CFRunLoopMode NSModalPanelRunLoopMode = MakeMode("NSModalPanelRunLoopMode");
const CFRunLoopMode NSEventTrackingRunLoopMode = MakeMode("NSEventTrackingRunLoopMode");
const CFRunLoopMode NSRunLoopCommonModes = kCFRunLoopCommonModes;

Class NSThread::classObject()
{
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_threadClass, nullptr);
        return true;
    }();
    (void)registered;
    return &g_threadClass;
}

Class NSThread::objectClass() const
{
    return classObject();
}

NSThread* NSThread::mainThread()
{
    static NSThread* main = new NSThread(CFRunLoopGetMain(), true);
    return main;
}

NSThread* NSThread::currentThread()
{
    if (OnMainThread())
    {
        return mainThread();
    }
    struct Holder
    {
        NSThread* thread = new NSThread(CFRunLoopGetCurrent(), false);
        ~Holder() { thread->release(); }
    };
    // Built on a thread's first call, so it captures that thread's own run loop; the holder's
    // destructor releases the object at thread exit.
    thread_local Holder holder;
    return holder.thread;
}

bool NSThread::isMainThread()
{
    return OnMainThread();
}

void NSPerformSelector(id target, SEL selector, NSThread* thread, id argument, bool wait,
                       const std::vector<CFRunLoopMode>& modes)
{
    if (target == nullptr || selector == nullptr || thread == nullptr)
    {
        return;
    }
    // Posting here and then blocking would deadlock, since the blocked thread is the one that must
    // run the loop.
    if (wait && thread == NSThread::currentThread())
    {
        objc_msgSendTyped<void, id>(target, selector, argument);
        return;
    }
    target->retain();
    if (argument != nullptr)
    {
        argument->retain();
    }
    // Shared ownership keeps the lock and signal alive for the closure even after the caller has
    // returned.
    auto message = std::make_shared<PendingMessage>();
    auto work = [message, target, selector, argument]
    {
        objc_msgSendTyped<void, id>(target, selector, argument);
        if (argument != nullptr)
        {
            argument->release();
        }
        target->release();
        {
            std::lock_guard<std::mutex> guard(message->lock);
            message->done = true;
        }
        message->doneSignal.notify_all();
    };
    // Posted in several modes, the message runs in the first of them only.
    CFStandIn::RunLoopPerform(thread->runLoop(), modes.empty() ? std::vector<CFRunLoopMode>{kCFRunLoopCommonModes} : modes,
                              std::move(work));
    if (wait)
    {
        std::unique_lock<std::mutex> guard(message->lock);
        // The predicate covers a message that finished before this wait began, as well as spurious
        // wake-ups.
        message->doneSignal.wait(guard, [&] { return message->done; });
    }
}

void NSPerformSelectorOnMainThread(id target, SEL selector, id argument, bool wait)
{
    NSPerformSelector(target, selector, NSThread::mainThread(), argument, wait);
}
