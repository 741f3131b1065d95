#pragma once

// Stand-in for the Carbon event loop calls that lead to a CoreFoundation run loop.

#include "platform/corefoundation/CFRunLoop.h"

extern "C"
{

    typedef struct OpaqueEventLoopRef* EventLoopRef;

    EventLoopRef GetMainEventLoop(void);
    EventLoopRef GetCurrentEventLoop(void);
    CFRunLoopRef GetCFRunLoopFromEventLoop(EventLoopRef loop);

} // extern "C"
