/*
 * Declares how a host learns a plug-in's buses, switches them on and saves or restores its state.
 * A bus is addressed by media type, direction and index together, so indexes start again at 0 for
 * each pair of type and direction. The order of the virtual methods and of the record fields is
 * part of the binary interface and must stay as it is.
 */
#pragma once

// The processing side of a plug-in: its buses, activation and state.

#include "platform/vst3/IBStream.h"
#include "platform/vst3/IPluginFactory.h"
#include "platform/vst3/VSTTypes.h"

namespace Steinberg::Vst
{

enum MediaTypes : MediaType
{
    kAudio = 0,
    kEvent = 1,
    // The count of the media types above, 2, and not itself a type to pass.
    kNumMediaTypes
};

enum BusDirections : BusDirection
{
    kInput = 0,
    kOutput = 1
};

enum BusTypes : BusType
{
    kMain = 0,
    kAux = 1
};

enum IoModes : IoMode
{
    kSimple = 0,
    kAdvanced = 1,
    kOfflineProcessing = 2
};

struct BusInfo
{
    // Bits that combine in flags: 3 means active by default and carrying a control voltage.
    enum BusFlags : uint32
    {
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1
    };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase
{
public:
    // The class of the separate controller; fails for a plug-in without one.
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    // The index runs from 0 to getBusCount(type, dir) - 1, with the same type and direction in
    // both calls.
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;

    TESSELLAR_VST3_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
};

} // namespace Steinberg::Vst
