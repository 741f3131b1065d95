/*
 * Forwards the C calls of the Audio Unit API to the C++ object behind a component instance. The
 * unit calls turn the handle into an object with UnitOf, answer badComponentInstance when that
 * gives null, and otherwise pass back the object's own status unchanged. Some of them also refuse
 * null pointers, so that the object can dereference them. The AudioComponent calls at the end go
 * to the Component Manager functions instead, on the same registry.
 */
#include "platform/audiounit/AUComponent.h"
#include "platform/audiounit/ComponentRuntime.h"
#include "platform/audiounit/MusicDevice.h"

using AudioUnitStandIn::UnitOf;

extern "C"
{

    OSStatus AudioUnitInitialize(AudioUnit inUnit)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance : unit->Initialize();
    }

    OSStatus AudioUnitUninitialize(AudioUnit inUnit)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance : unit->Uninitialize();
    }

    OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance : unit->Reset(inScope, inElement);
    }

    // Null out pointers are passed on, because CAudioUnitBase::GetPropertyInfo skips whichever one
    // is null.
    OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance
                               : unit->GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    }

    OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
    {
        auto* unit = UnitOf(inUnit);
        if (unit == nullptr)
        {
            return badComponentInstance;
        }
        // CAudioUnitBase::GetProperty reads *ioDataSize without testing the pointer, so this check
        // must stay ahead of the call. The instance is judged first: a null instance with null
        // data answers badComponentInstance.
        if (outData == nullptr || ioDataSize == nullptr)
        {
            return kAudio_ParamError;
        }
        return unit->GetProperty(inID, inScope, inElement, outData, ioDataSize);
    }

    // Null inData is not refused here; the unit decides for the property in question, as
    // CAudioUnitBase does in TakeValue.
    OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance : unit->SetProperty(inID, inScope, inElement, inData, inDataSize);
    }

    OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue* outValue)
    {
        auto* unit = UnitOf(inUnit);
        if (unit == nullptr)
        {
            return badComponentInstance;
        }
        // The unit writes through outValue unchecked, so null is answered here.
        return outValue == nullptr ? kAudio_ParamError : unit->GetParameter(inID, inScope, inElement, outValue);
    }

    OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                   UInt32 inBufferOffsetInFrames)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance
                               : unit->SetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames);
    }

    OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                             const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                             AudioBufferList* ioData)
    {
        auto* unit = UnitOf(inUnit);
        if (unit == nullptr)
        {
            return badComponentInstance;
        }
        // ioActionFlags may be null and is left out of this test; CAudioUnitBase::RenderBus checks
        // it before setting a flag.
        if (inTimeStamp == nullptr || ioData == nullptr)
        {
            return kAudio_ParamError;
        }
        return unit->Render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
    }

    OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                                  UInt32 inOffsetSampleFrame)
    {
        auto* unit = UnitOf(inUnit);
        return unit == nullptr ? badComponentInstance : unit->MIDIEvent(inStatus, inData1, inData2, inOffsetSampleFrame);
    }

    OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength)
    {
        auto* unit = UnitOf(inUnit);
        if (unit == nullptr)
        {
            return badComponentInstance;
        }
        // Null data is accepted only with length 0, an empty message. Null with length 4, for
        // example, gives kAudio_ParamError and never reaches the unit.
        return inData == nullptr && inLength > 0 ? kAudio_ParamError : unit->SysEx(inData, inLength);
    }

    AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc)
    {
        if (inDesc == nullptr)
        {
            // A null description is passed on as null rather than as a zeroed record.
            return FindNextComponent(inComponent, nullptr);
        }
        // The two description types share a layout but are distinct types, so the fields are
        // copied in order. The copy lives on the stack and is valid only during the call.
        ComponentDescription looking{inDesc->componentType, inDesc->componentSubType, inDesc->componentManufacturer,
                                     inDesc->componentFlags, inDesc->componentFlagsMask};
        return FindNextComponent(inComponent, &looking);
    }

    UInt32 AudioComponentCount(const AudioComponentDescription* inDesc)
    {
        if (inDesc == nullptr)
        {
            return static_cast<UInt32>(CountComponents(nullptr));
        }
        // Built exactly as in AudioComponentFindNext, so that counting and searching use the same
        // criteria; a change to one belongs in the other.
        ComponentDescription looking{inDesc->componentType, inDesc->componentSubType, inDesc->componentManufacturer,
                                     inDesc->componentFlags, inDesc->componentFlagsMask};
        return static_cast<UInt32>(CountComponents(&looking));
    }

    // Status and instance come straight from OpenAComponent. An instance opened here is closed
    // with AudioComponentInstanceDispose.
    OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance)
    {
        return OpenAComponent(inComponent, outInstance);
    }

    // After this the handle must not be passed to the calls above.
    OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance)
    {
        return CloseComponent(inInstance);
    }

} // extern "C"
