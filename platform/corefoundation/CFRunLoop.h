#pragma once

// Stand-in for CoreFoundation run loops: a queue of work per thread that runs when the thread
// runs its loop. The main run loop is the loop of the process's main thread; CFRunLoopGetMain
// answers it from any thread. A thread's own loop lives as long as the thread: post nothing to it
// after the thread ended.
//
// The loops carry no sources of their own here: platform code posts work into them
// (CFStandIn::RunLoopPerform), and tests run them with CFRunLoopRunInMode.

#include <cstddef>
#include <functional>

#include "platform/corefoundation/CFString.h"

extern "C"
{

    typedef struct CFRunLoopObject* CFRunLoopRef;
    typedef CFStringRef CFRunLoopMode;
    typedef double CFTimeInterval;

    extern const CFRunLoopMode kCFRunLoopDefaultMode;
    extern const CFRunLoopMode kCFRunLoopCommonModes;

    enum : std::int32_t
    {
        kCFRunLoopRunFinished = 1,
        kCFRunLoopRunStopped = 2,
        kCFRunLoopRunTimedOut = 3,
        kCFRunLoopRunHandledSource = 4
    };

    // Not retained: run loops live as long as the process (the current one as long as its thread).
    CFRunLoopRef CFRunLoopGetCurrent(void);
    CFRunLoopRef CFRunLoopGetMain(void);
    // Runs the current thread's loop in the mode: work posted for that mode (or the common modes)
    // runs in order. With `returnAfterSourceHandled` it returns after one piece of work. It waits up
    // to `seconds` for work to arrive (0: only what is already there). Returns
    // kCFRunLoopRunHandledSource after one piece with `returnAfterSourceHandled`, kCFRunLoopRunStopped
    // after CFRunLoopStop, kCFRunLoopRunFinished when nothing was waiting, else kCFRunLoopRunTimedOut.
    std::int32_t CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled);
    void CFRunLoopStop(CFRunLoopRef loop);
    void CFRunLoopWakeUp(CFRunLoopRef loop);

} // extern "C"

namespace CFStandIn
{

// Queues work to run in the loop in the mode (null mode: the default mode). Any thread.
void RunLoopPerform(CFRunLoopRef loop, CFRunLoopMode mode, std::function<void()> work);
// The number of pieces of work waiting in the loop.
std::size_t RunLoopPendingCount(CFRunLoopRef loop);

} // namespace CFStandIn
