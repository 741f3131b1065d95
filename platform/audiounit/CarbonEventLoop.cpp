#include "platform/audiounit/CarbonEventLoop.h"

// An event loop stands for the run loop of its thread.
extern "C"
{

    EventLoopRef GetMainEventLoop(void)
    {
        return reinterpret_cast<EventLoopRef>(CFRunLoopGetMain());
    }

    EventLoopRef GetCurrentEventLoop(void)
    {
        return reinterpret_cast<EventLoopRef>(CFRunLoopGetCurrent());
    }

    CFRunLoopRef GetCFRunLoopFromEventLoop(EventLoopRef loop)
    {
        return reinterpret_cast<CFRunLoopRef>(loop);
    }

} // extern "C"
