#pragma once

// Base of the host application object handed to initialize of a plug-in's component and
// controller. Its reference counting does nothing (both operations answer 1): its creator owns it
// and deletes it directly, after the plug-in is terminated.

#include "platform/vst3/IHostApplication.h"

namespace Steinberg::Vst
{

class HostApplication : public IHostApplication
{
public:
    HostApplication() = default;
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    // Answers IHostApplication and FUnknown.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // A generic name; hosts override it.
    tresult PLUGIN_API getName(String128 name) override;
    // A HostMessage for IMessage, a HostAttributeList for IAttributeList (each with the one
    // reference for the caller); anything else: null and kResultFalse.
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

    virtual ~HostApplication() = default;
};

} // namespace Steinberg::Vst
