#pragma once

// Threads and cross-thread messages of the stand-in: every thread has one NSThread object and
// one run loop; performSelector...onThread posts the message into that loop, where it runs when the
// thread runs its loop in one of the modes.

#include <vector>

#include "platform/corefoundation/CFRunLoop.h"
#include "platform/objc/Runtime.h"

extern const CFRunLoopMode NSDefaultRunLoopMode;
extern const CFRunLoopMode NSModalPanelRunLoopMode;
extern const CFRunLoopMode NSEventTrackingRunLoopMode;
extern const CFRunLoopMode NSRunLoopCommonModes;

class NSThread : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;

    // Not retained: the object lives as long as its thread (the main thread's as the process).
    static NSThread* currentThread();
    static NSThread* mainThread();
    static bool isMainThread();

    CFRunLoopRef runLoop() const { return m_runLoop; }
    bool isMain() const { return m_main; }

    NSThread(CFRunLoopRef loop, bool main) : m_runLoop(loop), m_main(main) {}

private:
    CFRunLoopRef m_runLoop;
    bool m_main;
};

// [target performSelector:selector onThread:thread withObject:argument waitUntilDone:wait modes:modes]
// The selector takes one object argument (or none; the argument is then ignored by the method).
// Target and argument are retained until the message ran. Waiting on the target thread runs the
// message at once; waiting from another thread blocks until the target thread ran it. No modes:
// the common modes.
void NSPerformSelector(id target, SEL selector, NSThread* thread, id argument, bool wait,
                       const std::vector<CFRunLoopMode>& modes = {});
void NSPerformSelectorOnMainThread(id target, SEL selector, id argument, bool wait);
