/*
 * Answers a plug-in's requests to its host: the interfaces on offer, a name, and new message or
 * attribute list objects. createInstance picks the concrete class from the class identifier, then
 * MakeInstance lets the new object's own queryInterface decide whether the wanted interface is
 * available.
 */
#include "platform/vst3/HostApplication.h"

#include "platform/vst3/FObject.h"
#include "platform/vst3/HostAttributeList.h"
#include "platform/vst3/HostMessage.h"
#include "platform/vst3/String.h"

#include <new>

namespace Steinberg::Vst
{

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IHostApplication>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    String("VST 3 host").copyTo16(name, 0, 127);
    return kResultOk;
}

namespace
{

// Makes the object and asks it for the interface wanted; the creation reference is dropped, so
// the caller ends with exactly the reference the query added.
template <class Object>
tresult MakeInstance(TUID iid, void** obj)
{
    auto* object = new (std::nothrow) Object();
    if (object == nullptr)
        return kOutOfMemory;
    const tresult result = object->queryInterface(iid, obj);
    // On success the count goes 1, 2, 1 and the caller holds what remains. When the query fails it
    // goes 1, 0 and the object deletes itself here.
    object->release();
    // A refused interface gives the same kResultFalse as an unknown class.
    return result == kResultOk ? kResultOk : kResultFalse;
}

} // namespace

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    // *obj is already null here, so a refusal below leaves the caller no stale pointer.
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    if (IMessage::iid == cid)
        return MakeInstance<HostMessage>(iid, obj);
    if (IAttributeList::iid == cid)
        return MakeInstance<HostAttributeList>(iid, obj);
    return kResultFalse;
}

} // namespace Steinberg::Vst
