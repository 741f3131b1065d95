/*
 * Counts references for a heap object that answers for FUnknown alone and deletes itself when the
 * last reference is released.
 */
#include "platform/vst3/FObject.h"

namespace Steinberg
{

tresult PLUGIN_API FObject::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FObject::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API FObject::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    // The local copy is returned because m_refCount no longer exists after the delete.
    return count;
}

} // namespace Steinberg
