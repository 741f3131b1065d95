#pragma once

// An object found by name (a parameter, a curve, an action, a widget...) as seen by skins and
// scripts: asked for an interface by the interface's type id, it answers a pointer to that
// interface, or null when it does not offer it.
//     auto* param = Velto::Runtime::QueryInterface<ICaptureParam>(object);
//
// CDynamicObject is made of members, each one interface of some object held by an ownership
// holder (core/Ownership.h) and registered under the interface's id. Ids are compared byte for
// byte: letter case matters.
//
// Threads: not thread-safe; a dynamic object is built on one thread and read afterwards.

#include "core/Ownership.h"
#include "core/StringHash.h"
#include "core/TypeInfo.h"

#include <boost/unordered_map.hpp>

#include <cstddef>

namespace Velto::Runtime
{

class IDynamicObject
{
public:
    virtual const void* GetInterface(const char* id) const = 0;
    virtual void* GetInterface(const char* id) = 0;
    virtual ~IDynamicObject() = default;
};

// The interface I of an object, found by I's type id; null when absent (or for a null object).
template <class I>
I* QueryInterface(IDynamicObject* object)
{
    return object ? static_cast<I*>(object->GetInterface(TTypeInfo<I>::TypeId)) : nullptr;
}

template <class I>
const I* QueryInterface(const IDynamicObject* object)
{
    return object ? static_cast<const I*>(object->GetInterface(TTypeInfo<I>::TypeId)) : nullptr;
}

class CDynamicObject : public virtual IDynamicObject
{
public:
    CDynamicObject() = default;
    // At least bucketHint buckets from the start.
    explicit CDynamicObject(unsigned bucketHint);
    // Deletes every holder (and what the owning ones hold), then every key.
    ~CDynamicObject() override;

    CDynamicObject(const CDynamicObject&) = delete;
    CDynamicObject& operator=(const CDynamicObject&) = delete;

    // The object owns the holder from the call on: a refused holder (null or empty id, id taken)
    // is deleted at once and the result is false.
    bool AddMember(Velto::Core::IVoid* holder, const char* id);
    // Registers `object` as interface I under I's id.
    template <class I>
    bool AddMember(I* object, std::int32_t owned)
    {
        return AddMember(new Velto::Core::TOwnership<I>(object, owned), TTypeInfo<I>::TypeId);
    }
    void RemoveMember(const char* id);

    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;

    std::size_t GetMemberCount() const { return m_members.size(); }
    std::size_t GetBucketCount() const { return m_members.bucket_count(); }

private:
    using MemberMap = boost::unordered_map<const char*, Velto::Core::IVoid*, Velto::CoreUtilities::CCharHash,
                                           Velto::CoreUtilities::CCharEquals>;
    Velto::Core::IVoid* Find(const char* id) const;

    MemberMap m_members; // keys are owned copies (array new)
};

} // namespace Velto::Runtime

VELTO_TYPE_INFO(Velto::Runtime::IDynamicObject, "Runtime::IDynamicObject", "{D8677D56-C42F-4831-BB39-F0F1036244A9}")
VELTO_TYPE_INFO(Velto::Runtime::CDynamicObject, "CDynamicObject", "{333790A5-1B99-4191-9302-B44A3503D4E4}")
