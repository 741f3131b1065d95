#pragma once

// The root of every VST 3 interface: interface query and reference counting.
//
// Binary rules for every interface declared in this folder: no data members, no virtual
// destructor (it would take a table slot the modules do not have), methods in the published order.
// Each interface names its identifier as the static member `iid`.

#include "platform/vst3/FUID.h"
#include "platform/vst3/VST3Types.h"

#define TESSELLAR_VST3_IID(l1, l2, l3, l4) static constexpr ::Steinberg::FUID iid{l1, l2, l3, l4};

namespace Steinberg
{

class FUnknown
{
public:
    // On success *obj holds the interface with one reference added; otherwise null and
    // kNoInterface.
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    // Both answer the new count (implementations that do not count answer 1).
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;

    TESSELLAR_VST3_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)
};

// True when the identifier asked for equals the interface's.
inline bool IidEquals(const TUID asked, const FUID& iid)
{
    return iid == asked;
}

} // namespace Steinberg
