/*
 * Counts references atomically, answers class questions by walking superclass links, and ends an
 * object when its count runs out. That end goes through the dealloc hook if one is set; the
 * destructor then tells the destroyed hook about objects marked as having run-time state.
 */
#include "platform/foundation/NSObject.h"

#include "platform/foundation/NSAutoreleasePool.h"

namespace
{
objc_class g_nsObjectClass{"NSObject", nullptr};
std::atomic<NSObject::DeallocHook> g_deallocHook{nullptr};
std::atomic<NSObject::DeallocHook> g_destroyedHook{nullptr};
} // namespace

void NSObject::setRuntimeHooks(DeallocHook dealloc, DeallocHook destroyed)
{
    g_deallocHook.store(dealloc);
    g_destroyedHook.store(destroyed);
}

NSObject::~NSObject()
{
    if (m_hasRuntimeState)
    {
        if (DeallocHook hook = g_destroyedHook.load())
        {
            // Derived parts are already gone here, so a virtual call from the hook reaches
            // NSObject's own version.
            hook(this);
        }
    }
}

Class NSObject::classObject()
{
    return &g_nsObjectClass;
}

Class NSObject::objectClass() const
{
    return classObject();
}

bool NSObject::isKindOfClass(Class aClass) const
{
    for (Class c = getClass(); c != nullptr; c = c->superclass)
    {
        if (c == aClass)
        {
            return true;
        }
    }
    return false;
}

NSObject* NSObject::retain()
{
    m_references.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void NSObject::release()
{
    // fetch_sub answers the count before the subtraction: 1 means this call dropped the last
    // reference, 2 means one remains.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        if (DeallocHook hook = g_deallocHook.load())
        {
            hook(this);
            return;
        }
        delete this;
    }
}

NSObject* NSObject::autorelease()
{
    NSAutoreleasePool::addObject(this);
    return this;
}

NSUInteger NSObject::retainCount() const
{
    return m_references.load(std::memory_order_relaxed);
}

bool NSObject::isEqual(const NSObject* other) const
{
    return other == this;
}
