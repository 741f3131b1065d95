/*
 * Pairs one pool with one C++ scope; scopes must nest, because Cocoa keeps pools on a per-thread
 * stack.
 */
#include "core/AutoreleasePool.h"

#include "platform/cocoa/NSApplication.h"
#include "platform/foundation/NSAutoreleasePool.h"

namespace Velto::GUI
{

CAutoreleasePool::CAutoreleasePool()
{
    NSApplicationLoad();
    m_pPool = new NSAutoreleasePool;
}

CAutoreleasePool::~CAutoreleasePool()
{
    m_pPool->release();
}

} // namespace Velto::GUI
