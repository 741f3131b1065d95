#pragma once

// Stand-in for the Audio Unit calls: an Audio Unit is a component instance (Components.h), and
// each call is dispatched to the unit's implementation (AudioUnitRegistry.h).
//
// Threads: as on the Mac, the host serialises set-up calls; AudioUnitRender, parameter get/set and
// the MIDI calls may come on the audio thread and take no lock in the stand-in.
// A closed instance must not be used; null answers badComponentInstance.

#include "platform/audiounit/Components.h"
#include "platform/audiounit/CoreAudioTypes.h"

extern "C"
{

    typedef ComponentInstance AudioUnit;
    typedef ComponentInstance AudioComponentInstance;
    typedef Component AudioComponent;
    typedef UInt32 AudioUnitPropertyID;
    typedef UInt32 AudioUnitScope;
    typedef UInt32 AudioUnitElement;
    typedef UInt32 AudioUnitParameterID;
    typedef Float32 AudioUnitParameterValue;
    typedef UInt32 AudioUnitRenderActionFlags;

    // Same 20-byte layout as ComponentDescription.
    struct AudioComponentDescription
    {
        OSType componentType;
        OSType componentSubType;
        OSType componentManufacturer;
        UInt32 componentFlags;
        UInt32 componentFlagsMask;
    };

    enum : OSType
    {
        kAudioUnitType_Output = 0x61756F75,          // 'auou'
        kAudioUnitType_MusicDevice = 0x61756D75,     // 'aumu'
        kAudioUnitType_MusicEffect = 0x61756D66,     // 'aumf'
        kAudioUnitType_FormatConverter = 0x61756663, // 'aufc'
        kAudioUnitType_Effect = 0x61756678,          // 'aufx'
        kAudioUnitType_Mixer = 0x61756D78,           // 'aumx'
        kAudioUnitType_Panner = 0x6175706E,          // 'aupn'
        kAudioUnitType_Generator = 0x6175676E,       // 'augn'
        kAudioUnitType_MIDIProcessor = 0x61756D69    // 'aumi'
    };

    enum : AudioUnitScope
    {
        kAudioUnitScope_Global = 0,
        kAudioUnitScope_Input = 1,
        kAudioUnitScope_Output = 2
    };

    inline constexpr OSStatus kAudio_ParamError = -50;
    inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
    inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
    inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
    inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
    inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
    inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
    inline constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
    inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
    inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
    inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
    inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
    inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
    inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
    inline constexpr OSStatus kAudioUnitErr_PropertyNotInUse = -10850;
    inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;
    inline constexpr OSStatus kAudioUnitErr_InvalidOfflineRender = -10848;
    inline constexpr OSStatus kAudioUnitErr_Unauthorized = -10847;

    enum : AudioUnitRenderActionFlags
    {
        kAudioUnitRenderAction_PreRender = 1u << 2,
        kAudioUnitRenderAction_PostRender = 1u << 3,
        kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
        kAudioOfflineUnitRenderAction_Preflight = 1u << 5,
        kAudioOfflineUnitRenderAction_Render = 1u << 6,
        kAudioOfflineUnitRenderAction_Complete = 1u << 7,
        kAudioUnitRenderAction_PostRenderError = 1u << 8,
        kAudioUnitRenderAction_DoNotCheckRenderArgs = 1u << 9
    };

    // Asks the host for input: fill ioData (its buffers may point at the unit's own memory).
    typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                         UInt32 inNumberFrames, AudioBufferList* ioData);

    OSStatus AudioUnitInitialize(AudioUnit inUnit);
    OSStatus AudioUnitUninitialize(AudioUnit inUnit);
    OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);
    // Size and writability of a property; either out pointer may be null.
    OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
    // *ioDataSize gives the room at outData and receives the size written. Too little room:
    // kAudio_ParamError. Properties that hand out CoreFoundation objects give a new reference that
    // the caller releases.
    OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
    OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue* outValue);
    // Does not notify parameter listeners: the caller does that (AUEventListenerNotify).
    OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                   UInt32 inBufferOffsetInFrames);
    // Renders one output bus. More frames than the unit's maximum frames per slice:
    // kAudioUnitErr_TooManyFramesToProcess, nothing rendered.
    OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                             const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                             AudioBufferList* ioData);

    // The newer names of the Component Manager calls, on the same registry.
    AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
    UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);
    OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
    OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);

} // extern "C"

static_assert(sizeof(AudioComponentDescription) == 20);
