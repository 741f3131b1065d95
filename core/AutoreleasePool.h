#pragma once

// A scope that holds one Cocoa autorelease pool: objects autoreleased inside it are released when
// it ends. Loads the Cocoa application environment first, so that it may be used from a plug-in.

class NSAutoreleasePool;

namespace Velto::GUI
{

class CAutoreleasePool
{
public:
    CAutoreleasePool();
    ~CAutoreleasePool();
    CAutoreleasePool(const CAutoreleasePool&) = delete;
    CAutoreleasePool& operator=(const CAutoreleasePool&) = delete;

private:
    NSAutoreleasePool* m_pPool;
};

} // namespace Velto::GUI
