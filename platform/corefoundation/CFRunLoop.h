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
#include <vector>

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

    // Timers. A timer added to a loop in a mode fires (on the loop's thread) while the loop runs in
    // that mode and the clock has reached its fire date; a repeating timer then moves its fire date
    // to the first multiple of its interval after the present, skipping firings it missed, as on
    // the Mac. The loop retains a timer while it holds it in any mode.
    typedef double CFAbsoluteTime;
    typedef unsigned long CFOptionFlags;
    typedef struct CFRunLoopTimerObject* CFRunLoopTimerRef;
    typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);
    struct CFRunLoopTimerContext
    {
        CFIndex version;
        void* info;
        const void* (*retain)(const void* info);
        void (*release)(const void* info);
        CFStringRef (*copyDescription)(const void* info);
    };

    // Seconds; the manual clock's reading while tests have it on (CoreFoundationTesting.h).
    CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
    // An interval of 0 or less makes a timer that fires once. Released with CFRelease.
    CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                           CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                           CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);
    void CFRunLoopAddTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
    void CFRunLoopRemoveTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
    Boolean CFRunLoopContainsTimer(CFRunLoopRef loop, CFRunLoopTimerRef timer, CFRunLoopMode mode);
    // A stopped timer never fires again and leaves every loop.
    void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
    Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
    CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);

} // extern "C"

namespace CFStandIn
{

// Queues work to run in the loop in the mode (null mode: the default mode). Any thread.
void RunLoopPerform(CFRunLoopRef loop, CFRunLoopMode mode, std::function<void()> work);
// The same, once, in whichever of the modes runs it first.
void RunLoopPerform(CFRunLoopRef loop, const std::vector<CFRunLoopMode>& modes, std::function<void()> work);
// Runs the work waiting in the loop for the mode and the timers due when it is called, each of
// those once, and returns: a timer that comes due again meanwhile (one whose callout takes longer
// than its period) waits for the next call. The calling thread's loop.
void RunLoopRunPending(CFRunLoopRef loop, CFRunLoopMode mode);
// The number of pieces of work waiting in the loop.
std::size_t RunLoopPendingCount(CFRunLoopRef loop);
// For a loop that waits on descriptors of its own (a display's connection) instead of inside
// CFRunLoopRunInMode: a descriptor that becomes readable when work is posted to the loop, a timer
// is added or the loop is woken or stopped (made on first use, kept as long as the loop; -1 when
// none can be made). Whoever waits on it drains it with RunLoopDrainWakeDescriptor.
int RunLoopWakeDescriptor(CFRunLoopRef loop);
void RunLoopDrainWakeDescriptor(CFRunLoopRef loop);
// The earliest fire date of the loop's valid timers that fire in the mode (its own or the common
// modes); +infinity when none.
CFAbsoluteTime RunLoopNextTimerDate(CFRunLoopRef loop, CFRunLoopMode mode);

// Whether tests stopped the clock (CoreFoundationTesting.h): a loop that would wait for a timer's
// date then returns at once instead, since that date comes only when a test moves the clock. Never
// true in the bundles.
bool IsManualClock();

} // namespace CFStandIn
