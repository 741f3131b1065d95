#pragma once

#include <vector>

#include "platform/foundation/NSObject.h"

// A pool of deferred releases. Pools stack per thread: `new NSAutoreleasePool` pushes one, its
// `release` (or `drain`) releases every object autoreleased into it and pops it, together with
// any pool pushed after it and not yet released. An object autoreleased while the thread has no
// pool is kept for the life of the process (the Mac leaks it the same way).
class NSAutoreleasePool : public NSObject
{
public:
    NSAutoreleasePool();

    static Class classObject();
    Class objectClass() const override;

    void drain() { release(); }
    static void addObject(NSObject* object);

protected:
    ~NSAutoreleasePool() override;

private:
    void drainObjects();

    std::vector<NSObject*> m_objects;
    bool m_onStack = true;
};
