#pragma once

// Reference counting for our own implementations of VST 3 interfaces.
//
// FRefCount is the count an implementation embeds (1 at construction, changed atomically, any
// thread). FObject is a complete FUnknown for objects that offer no other interface.

#include "platform/vst3/FUnknown.h"

#include <atomic>

namespace Steinberg
{

class FRefCount
{
public:
    // Both answer the new count.
    uint32 increment() { return static_cast<uint32>(m_count.fetch_add(1, std::memory_order_relaxed) + 1); }
    uint32 decrement() { return static_cast<uint32>(m_count.fetch_sub(1, std::memory_order_acq_rel) - 1); }
    int32 get() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<int32> m_count{1};
};

class FObject : public FUnknown
{
public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    virtual ~FObject() = default;

    // Answers FUnknown only.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the object at 0.
    uint32 PLUGIN_API release() override;

    int32 getRefCount() const { return m_refCount.get(); }

private:
    FRefCount m_refCount;
};

// The usual answer of queryInterface: when iid names the interface, add a reference and give the
// object. Returns true when it answered.
template <class Interface, class Object>
bool QueryInterfaceAs(const TUID iid, void** obj, Object* object)
{
    if (Interface::iid == iid)
    {
        object->addRef();
        *obj = static_cast<Interface*>(object);
        return true;
    }
    return false;
}

} // namespace Steinberg
