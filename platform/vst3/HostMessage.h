#pragma once

// The host's IMessage: an identifier and an attribute list, made on first request.
//
// Not thread-safe: one message is filled and read by one thread at a time.

#include "platform/vst3/FObject.h"
#include "platform/vst3/HostAttributeList.h"
#include "platform/vst3/IMessage.h"

#include <string>

namespace Steinberg::Vst
{

class HostMessage : public IMessage
{
public:
    HostMessage() = default;
    HostMessage(const HostMessage&) = delete;
    HostMessage& operator=(const HostMessage&) = delete;
    virtual ~HostMessage();

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    // Deletes the message at 0.
    uint32 PLUGIN_API release() override;

    // Null until an identifier is set; null clears it.
    FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID(FIDString id) override;
    // The list stays the message's: no reference is added for the caller.
    IAttributeList* PLUGIN_API getAttributes() override;

    int32 getRefCount() const { return m_refCount.get(); }

private:
    std::string m_id;
    bool m_hasId = false;
    HostAttributeList* m_attributes = nullptr;
    FRefCount m_refCount;
};

} // namespace Steinberg::Vst
