/*
 * Counts the calls of a method on an instance of a run-time class, to check when NSPerformSelector
 * runs it: at once, on a later run loop turn, or on the main thread while a worker waits. The
 * steps share one atomic counter, so each expected count builds on the one before.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace
{

std::atomic<int> g_performed{0};

void CountPerform(id, SEL, id)
{
    ++g_performed;
}

} // namespace

TEST(AppKitThreads, PerformSelectorWaitsForTheTargetThread)
{
    Class cls = objc_allocateClassPair(NSObject::classObject(), "AppKitTestPerformer", 0);
    class_addMethod(cls, sel_registerName("perform:"), objc_imp(&CountPerform), "v@:@");
    objc_registerClassPair(cls);
    id target = class_createInstance(cls, 0);
    g_performed = 0;

    // On the target thread a waiting perform runs at once; a posted one runs on the next turn.
    NSPerformSelector(target, sel_registerName("perform:"), NSThread::currentThread(), nullptr, true);
    EXPECT_EQ(g_performed.load(), 1);
    NSPerformSelector(target, sel_registerName("perform:"), NSThread::currentThread(), nullptr, false,
                      {NSDefaultRunLoopMode, NSModalPanelRunLoopMode});
    EXPECT_EQ(g_performed.load(), 1);
    NSApp->standInRunPending();
    // Empties the second mode too: an entry left over there from the double posting would raise
    // the count to 3.
    while (CFRunLoopRunInMode(NSModalPanelRunLoopMode, 0, true) == kCFRunLoopRunHandledSource)
    {
    }
    EXPECT_EQ(g_performed.load(), 2) << "posted in two modes, run once";

    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            NSPerformSelector(target, sel_registerName("perform:"), NSThread::mainThread(), nullptr, true);
            done = true;
        });
    // This thread's run loop has to turn before the join, because the worker's waiting perform
    // finishes only once it is served here.
    while (!done.load())
    {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.001, true);
    }
    worker.join();
    EXPECT_EQ(g_performed.load(), 3);
    target->release();
    objc_disposeClassPair(cls);
}
