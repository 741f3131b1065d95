#pragma once

// Stand-in for the Audio Unit property ids, parameter units and flags, and the records that the
// properties carry. Records holding pointers have the Mac's 64-bit layout.

#include "platform/audiounit/AUComponent.h"
#include "platform/audiounit/MIDIServices.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFURL.h"

extern "C"
{

    enum : AudioUnitPropertyID
    {
        kAudioUnitProperty_ClassInfo = 0,               // CFPropertyListRef (global)
        kAudioUnitProperty_SampleRate = 2,              // Float64 (input / output element)
        kAudioUnitProperty_ParameterList = 3,           // AudioUnitParameterID[] (a scope)
        kAudioUnitProperty_ParameterInfo = 4,           // AudioUnitParameterInfo (element = parameter id)
        kAudioUnitProperty_StreamFormat = 8,            // AudioStreamBasicDescription (input / output element)
        kAudioUnitProperty_ElementCount = 11,           // UInt32 (a scope)
        kAudioUnitProperty_Latency = 12,                // Float64 seconds (global)
        kAudioUnitProperty_SupportedNumChannels = 13,   // AUChannelInfo[] (global)
        kAudioUnitProperty_MaximumFramesPerSlice = 14,  // UInt32 (global)
        kAudioUnitProperty_ParameterValueStrings = 16,  // CFArrayRef of CFStringRef (element = parameter id)
        kAudioUnitProperty_GetUIComponentList = 18,     // AudioComponentDescription[] (global)
        kAudioUnitProperty_TailTime = 20,               // Float64 seconds (global)
        kAudioUnitProperty_BypassEffect = 21,           // UInt32 (global)
        kAudioUnitProperty_LastRenderError = 22,        // OSStatus (global)
        kAudioUnitProperty_SetRenderCallback = 23,      // AURenderCallbackStruct (input element)
        kAudioUnitProperty_FactoryPresets = 24,         // CFArrayRef of AUPreset* (global)
        kAudioUnitProperty_HostCallbacks = 27,          // HostCallbackInfo (global)
        kAudioUnitProperty_ElementName = 30,            // CFStringRef (a scope and element)
        kAudioUnitProperty_CocoaUI = 31,                // AudioUnitCocoaViewInfo (global)
        kAudioUnitProperty_ParameterStringFromValue = 33, // AudioUnitParameterStringFromValue
        kAudioUnitProperty_PresentPreset = 36,          // AUPreset (global)
        kAudioUnitProperty_ParameterValueFromString = 38, // AudioUnitParameterValueFromString
        kAudioUnitProperty_MIDIOutputCallbackInfo = 47, // CFArrayRef of CFStringRef (global)
        kAudioUnitProperty_MIDIOutputCallback = 48      // MIDIOutputCallbackStruct (global)
    };

    typedef UInt32 AudioUnitParameterUnit;
    enum : AudioUnitParameterUnit
    {
        kAudioUnitParameterUnit_Generic = 0,
        kAudioUnitParameterUnit_Indexed = 1,
        kAudioUnitParameterUnit_Boolean = 2,
        kAudioUnitParameterUnit_Percent = 3,
        kAudioUnitParameterUnit_Seconds = 4,
        kAudioUnitParameterUnit_SampleFrames = 5,
        kAudioUnitParameterUnit_Phase = 6,
        kAudioUnitParameterUnit_Rate = 7,
        kAudioUnitParameterUnit_Hertz = 8,
        kAudioUnitParameterUnit_Cents = 9,
        kAudioUnitParameterUnit_RelativeSemiTones = 10,
        kAudioUnitParameterUnit_MIDINoteNumber = 11,
        kAudioUnitParameterUnit_MIDIController = 12,
        kAudioUnitParameterUnit_Decibels = 13,
        kAudioUnitParameterUnit_LinearGain = 14,
        kAudioUnitParameterUnit_Degrees = 15,
        kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
        kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
        kAudioUnitParameterUnit_Pan = 18,
        kAudioUnitParameterUnit_Meters = 19,
        kAudioUnitParameterUnit_AbsoluteCents = 20,
        kAudioUnitParameterUnit_Octaves = 21,
        kAudioUnitParameterUnit_BPM = 22,
        kAudioUnitParameterUnit_Beats = 23,
        kAudioUnitParameterUnit_Milliseconds = 24,
        kAudioUnitParameterUnit_Ratio = 25,
        kAudioUnitParameterUnit_CustomUnit = 26
    };

    typedef UInt32 AudioUnitParameterOptions;
    enum : AudioUnitParameterOptions
    {
        kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
        kAudioUnitParameterFlag_MeterReadOnly = 1u << 15,
        kAudioUnitParameterFlag_HasClump = 1u << 20,
        kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
        kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22,
        kAudioUnitParameterFlag_IsHighResolution = 1u << 23,
        kAudioUnitParameterFlag_NonRealTime = 1u << 24,
        kAudioUnitParameterFlag_CanRamp = 1u << 25,
        kAudioUnitParameterFlag_ExpertMode = 1u << 26,
        kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
        kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28,
        kAudioUnitParameterFlag_IsElementMeta = 1u << 29,
        kAudioUnitParameterFlag_IsReadable = 1u << 30,
        kAudioUnitParameterFlag_IsWritable = 1u << 31
    };

    // The 84-byte record of 32-bit systems, widened for its two string references (104 bytes).
    // With kAudioUnitParameterFlag_HasCFNameString, cfNameString holds the name; with
    // kAudioUnitParameterFlag_CFNameRelease the caller releases cfNameString and unitName.
    struct AudioUnitParameterInfo
    {
        char name[52];
        CFStringRef unitName;
        UInt32 clumpID;
        CFStringRef cfNameString;
        AudioUnitParameterUnit unit;
        AudioUnitParameterValue minValue;
        AudioUnitParameterValue maxValue;
        AudioUnitParameterValue defaultValue;
        AudioUnitParameterOptions flags;
    };

    struct AUPreset
    {
        SInt32 presetNumber;
        CFStringRef presetName;
    };

    // A negative count means "any number"; see SupportedNumChannels.
    struct AUChannelInfo
    {
        SInt16 inChannels;
        SInt16 outChannels;
    };

    struct AURenderCallbackStruct
    {
        AURenderCallback inputProc;
        void* inputProcRefCon;
    };

    typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                     Float64* outCurrentTempo);
    typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData,
                                                            UInt32* outDeltaSampleOffsetToNextBeat,
                                                            Float32* outTimeSig_Numerator,
                                                            UInt32* outTimeSig_Denominator,
                                                            Float64* outCurrentMeasureDownBeat);
    typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                       Boolean* outTransportStateChanged,
                                                       Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                       Float64* outCycleStartBeat, Float64* outCycleEndBeat);

    // Any callback may be null.
    struct HostCallbackInfo
    {
        void* hostUserData;
        HostCallback_GetBeatAndTempo beatAndTempoProc;
        HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
        HostCallback_GetTransportState transportStateProc;
    };

    typedef OSStatus (*AUMIDIOutputCallback)(void* userData, const AudioTimeStamp* timeStamp, UInt32 midiOutNum,
                                             const MIDIPacketList* pktlist);

    struct MIDIOutputCallbackStruct
    {
        AUMIDIOutputCallback midiOutputCallback;
        void* userData;
    };

    // mCocoaAUViewClass holds (size - sizeof(CFURLRef)) / sizeof(CFStringRef) class names.
    struct AudioUnitCocoaViewInfo
    {
        CFURLRef mCocoaAUViewBundleLocation;
        CFStringRef mCocoaAUViewClass[1];
    };

    // outString: a new string that the caller releases.
    struct AudioUnitParameterStringFromValue
    {
        AudioUnitParameterID inParamID;
        const AudioUnitParameterValue* inValue;
        CFStringRef outString;
    };

    struct AudioUnitParameterValueFromString
    {
        AudioUnitParameterID inParamID;
        CFStringRef inString;
        AudioUnitParameterValue outValue;
    };

} // extern "C"

static_assert(sizeof(AudioUnitParameterInfo) == 104 && offsetof(AudioUnitParameterInfo, unit) == 80);
static_assert(sizeof(AUPreset) == 16 && sizeof(AUChannelInfo) == 4);
static_assert(sizeof(AURenderCallbackStruct) == 16 && sizeof(HostCallbackInfo) == 32);
