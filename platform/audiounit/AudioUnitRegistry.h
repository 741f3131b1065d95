#pragma once

// The registry behind the Component Manager stand-in: components are registered in-process with a
// description, a name, an information text and a factory of unit implementations. Opening a
// component makes an instance that dispatches every Audio Unit call to its implementation.
//
// Threads: registration, lookup, open and close from any thread (one lock). The calls on an open
// instance take no lock.

#include <functional>
#include <memory>
#include <string>

#include "platform/audiounit/AUComponent.h"

namespace AudioUnitStandIn
{

// The implementation of one Audio Unit instance. Every call answers an error by default.
class CAudioUnitObject
{
public:
    CAudioUnitObject() = default;
    CAudioUnitObject(const CAudioUnitObject&) = delete;
    CAudioUnitObject& operator=(const CAudioUnitObject&) = delete;
    virtual ~CAudioUnitObject() = default;

    // The instance this object stands behind (set when the component is opened).
    AudioUnit GetInstance() const { return m_instance; }

    virtual OSStatus Initialize() { return noErr; }
    virtual OSStatus Uninitialize() { return noErr; }
    virtual OSStatus Reset(AudioUnitScope, AudioUnitElement) { return noErr; }
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32*, Boolean*)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus GetParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue*)
    {
        return kAudioUnitErr_InvalidParameter;
    }
    virtual OSStatus SetParameter(AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue,
                                  UInt32)
    {
        return kAudioUnitErr_InvalidParameter;
    }
    virtual OSStatus Render(AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
    {
        return kAudioUnitErr_Uninitialized;
    }
    virtual OSStatus MIDIEvent(UInt32, UInt32, UInt32, UInt32) { return kAudioUnitErr_InvalidProperty; }
    virtual OSStatus SysEx(const UInt8*, UInt32) { return kAudioUnitErr_InvalidProperty; }

private:
    friend struct ::ComponentInstanceRecord;
    AudioUnit m_instance = nullptr;
};

using UnitFactory = std::function<std::unique_ptr<CAudioUnitObject>()>;

// Adds a component at the end of the search order; answers it. Component handles stay valid for
// the life of the process, also after UnregisterComponent.
Component RegisterComponent(const ComponentDescription& description, const std::string& name,
                            const std::string& info, UnitFactory factory);
// Takes the component out of searches; open instances keep working. False when not registered.
bool UnregisterComponent(Component component);
// The implementation behind an open instance; null for null or a closed instance.
CAudioUnitObject* GetUnitObject(AudioUnit unit);
// Instances open now (tests check that hosts close what they open).
std::size_t GetOpenInstanceCount();

} // namespace AudioUnitStandIn
