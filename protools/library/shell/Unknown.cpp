/*
 * Objects are counted twice over: each carries its own reference count, which decides when it is
 * deleted, and a file-wide counter follows construction and destruction. A new object starts at
 * one reference, held by its creator.
 */
#include "protools/library/shell/Unknown.h"

#include <cstring>

namespace DOA
{

namespace
{

std::int32_t g_liveObjects = 0;

} // namespace

CUnknown::CUnknown() : m_outer(this)
{
    ++g_liveObjects;
}

CUnknown::CUnknown(CUnknown* outer) : m_outer(outer != nullptr ? outer : this)
{
    ++g_liveObjects;
}

CUnknown::~CUnknown()
{
    --g_liveObjects;
}

std::int32_t CUnknown::NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object)
{
    if (std::memcmp(iid.fBytes, kIID_IUnknown.fBytes, sizeof iid.fBytes) == 0)
    {
        *object = static_cast<INondelegatingUnknown*>(this);
        NonDelegatingAddRef();
        return 0;
    }
    *object = nullptr;
    return kE_NOINTERFACE;
}

std::int32_t CUnknown::NonDelegatingAddRef()
{
    return ++m_count;
}

std::int32_t CUnknown::NonDelegatingRelease()
{
    // Tested before decrementing because no member may be touched once the object has deleted
    // itself.
    if (m_count == 1)
    {
        delete this;
        return 0;
    }
    return --m_count;
}

std::int32_t CUnknown::GetLiveObjectCount()
{
    return g_liveObjects;
}

std::int32_t GetInterface(void*, IUnknown* interface, void** out)
{
    *out = interface;
    // The reference is taken through the interface being handed out, so that interface decides
    // whose count goes up.
    interface->AddRef();
    return 0;
}

} // namespace DOA
