/*
 * Forwards the C reference calls to the object's own methods, so that CFRelease reaches an
 * override of Release such as the one bundles have.
 */
#include "platform/corefoundation/CFRuntime.h"

namespace
{

const CFAllocatorObject g_defaultAllocator{};

// A cast from void adjusts no address, so the CFRuntimeObject base must sit at the very start of
// the object passed.
CFStandIn::CFRuntimeObject* ObjectOf(CFTypeRef object)
{
    return const_cast<CFStandIn::CFRuntimeObject*>(static_cast<const CFStandIn::CFRuntimeObject*>(object));
}

} // namespace

namespace CFStandIn
{

void CFRuntimeObject::Release() noexcept
{
    if (DropReference())
    {
        Destroy();
    }
}

} // namespace CFStandIn

extern "C"
{

    const CFAllocatorRef kCFAllocatorDefault = &g_defaultAllocator;

    CFTypeRef CFRetain(CFTypeRef object)
    {
        ObjectOf(object)->Retain();
        return object;
    }

    void CFRelease(CFTypeRef object)
    {
        ObjectOf(object)->Release();
    }

    CFIndex CFGetRetainCount(CFTypeRef object)
    {
        return ObjectOf(object)->GetRetainCount();
    }

} // extern "C"
