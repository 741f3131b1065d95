/*
 * Keeps a message's identifier and its attribute list, which is created when first asked for and
 * is released with the message.
 */
#include "platform/vst3/HostMessage.h"

#include <new>

namespace Steinberg::Vst
{

HostMessage::~HostMessage()
{
    // This drops the message's own reference, so a list to which someone else added one outlives
    // the message.
    if (m_attributes != nullptr)
        m_attributes->release();
}

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (QueryInterfaceAs<IMessage>(iid, obj, this) || QueryInterfaceAs<FUnknown>(iid, obj, this))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostMessage::addRef()
{
    return m_refCount.increment();
}

uint32 PLUGIN_API HostMessage::release()
{
    const uint32 count = m_refCount.decrement();
    if (count == 0)
        delete this;
    return count;
}

FIDString PLUGIN_API HostMessage::getMessageID()
{
    // The pointer leads into m_id, so it must not be used after the next setMessageID or the
    // message's deletion.
    return m_hasId ? m_id.c_str() : nullptr;
}

void PLUGIN_API HostMessage::setMessageID(FIDString id)
{
    m_hasId = id != nullptr;
    // A std::string cannot be assigned from null, so m_hasId tells a missing identifier from an
    // empty one.
    m_id = id != nullptr ? id : "";
}

IAttributeList* PLUGIN_API HostMessage::getAttributes()
{
    // After a failed allocation the caller gets null, and the next call tries again.
    if (m_attributes == nullptr)
        m_attributes = new (std::nothrow) HostAttributeList();
    return m_attributes;
}

} // namespace Steinberg::Vst
