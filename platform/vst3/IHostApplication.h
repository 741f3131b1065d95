#pragma once

// The host object given to initialize of a plug-in's component and controller.

#include "platform/vst3/FUnknown.h"
#include "platform/vst3/VSTTypes.h"

namespace Steinberg::Vst
{

class IHostApplication : public FUnknown
{
public:
    virtual tresult PLUGIN_API getName(String128 name) = 0;
    // Makes a host object: cid and iid both name the interface (IMessage, IAttributeList).
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;

    TESSELLAR_VST3_IID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
};

} // namespace Steinberg::Vst
