#include "platform/foundation/NSAutoreleasePool.h"

#include <mutex>

namespace
{

thread_local std::vector<NSAutoreleasePool*> t_pools;

void KeepWithoutPool(NSObject* object)
{
    static std::mutex lock;
    static auto* kept = new std::vector<NSObject*>();
    std::lock_guard<std::mutex> guard(lock);
    kept->push_back(object);
}

} // namespace

NSAutoreleasePool::NSAutoreleasePool()
{
    t_pools.push_back(this);
}

NSAutoreleasePool::~NSAutoreleasePool()
{
    if (!m_onStack)
    {
        return;
    }
    // Pools pushed after this one are drained first, as on the Mac; their objects go away now
    // and the pool objects themselves when their owners release them.
    while (!t_pools.empty())
    {
        NSAutoreleasePool* top = t_pools.back();
        top->drainObjects();
        t_pools.pop_back();
        top->m_onStack = false;
        if (top == this)
        {
            break;
        }
    }
}

void NSAutoreleasePool::drainObjects()
{
    // Releasing may autorelease more objects into this pool: drain until it stays empty.
    while (!m_objects.empty())
    {
        std::vector<NSObject*> objects;
        objects.swap(m_objects);
        for (NSObject* object : objects)
        {
            object->release();
        }
    }
}

Class NSAutoreleasePool::classObject()
{
    static objc_class theClass{"NSAutoreleasePool", NSObject::classObject()};
    return &theClass;
}

Class NSAutoreleasePool::objectClass() const
{
    return classObject();
}

void NSAutoreleasePool::addObject(NSObject* object)
{
    if (t_pools.empty())
    {
        KeepWithoutPool(object);
        return;
    }
    t_pools.back()->m_objects.push_back(object);
}
