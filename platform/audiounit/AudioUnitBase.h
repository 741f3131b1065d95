#pragma once

// A common Audio Unit implementation for the stand-in's own units: buses with stream formats and
// sample rates, maximum frames per slice, input pulled through the host's render callback,
// parameters with their information, value strings and texts, factory presets, class information,
// latency, tail, bypass, host callbacks and MIDI output. A unit describes itself with a
// CAudioUnitTraits and produces audio in RenderBus.
//
// Threads: set-up calls from the host's main thread; Render, the parameter calls and the MIDI calls
// on the audio thread, which never allocates after Initialize. The counters for tests are atomics.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "platform/audiounit/AudioUnitProperties.h"
#include "platform/audiounit/AudioUnitRegistry.h"
#include "platform/corefoundation/CFPropertyList.h"

namespace AudioUnitStandIn
{

struct CAudioUnitParameterTraits
{
    AudioUnitParameterID id = 0;
    std::string name;
    // The name travels as cfNameString (kAudioUnitParameterFlag_HasCFNameString), not in `name`.
    bool cfName = false;
    AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
    AudioUnitParameterValue minValue = 0;
    AudioUnitParameterValue maxValue = 1;
    AudioUnitParameterValue defaultValue = 0;
    AudioUnitParameterOptions flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // Names of the values minValue, minValue + 1, ... (kAudioUnitProperty_ParameterValueStrings).
    std::vector<std::string> valueStrings;
    // kAudioUnitParameterUnit_CustomUnit: the unit's name.
    std::string unitName;
    // Answers kAudioUnitProperty_ParameterStringFromValue / ValueFromString as "<value> <suffix>".
    bool hasValueText = false;
    std::string valueTextSuffix;
};

struct CAudioUnitPresetTraits
{
    SInt32 number = 0;
    std::string name;
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
};

struct CAudioUnitTraits
{
    ComponentDescription description{};
    // Channels of each bus, as the present stream formats; a bus may have 0 channels.
    std::vector<UInt32> inputBusChannels;
    std::vector<UInt32> outputBusChannels;
    // kAudioUnitProperty_SupportedNumChannels; empty: the property is not supported.
    std::vector<AUChannelInfo> channelTable;
    std::vector<CAudioUnitParameterTraits> parameters;
    std::vector<CAudioUnitPresetTraits> presets;
    Float64 latencySeconds = 0;
    Float64 tailSeconds = 0;
    bool canBypass = false;
    bool takesMIDI = false;
    // kAudioUnitProperty_MIDIOutputCallback(Info) are supported.
    bool sendsMIDI = false;
    // kAudioUnitProperty_GetUIComponentList; empty: not supported.
    std::vector<AudioComponentDescription> uiComponents;
    // kAudioUnitProperty_CocoaUI: the view bundle's folder and its view factory classes; no
    // classes: not supported.
    std::string cocoaBundlePath;
    std::vector<std::string> cocoaViewClasses;
};

// One MIDI message that the unit received (MusicDeviceMIDIEvent or MusicDeviceSysEx).
struct CReceivedMIDI
{
    std::array<UInt8, 3> bytes{};
    UInt32 length = 0;      // 1..3 for short messages; the SysEx length otherwise
    UInt32 offsetFrames = 0;
    bool sysEx = false;
};

class CAudioUnitBase : public CAudioUnitObject
{
public:
    static constexpr UInt32 kDefaultMaximumFrames = 1156;
    static constexpr std::size_t kMIDICapacity = 1024;

    explicit CAudioUnitBase(CAudioUnitTraits traits);
    ~CAudioUnitBase() override;

    OSStatus Initialize() override;
    OSStatus Uninitialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32* outSize, Boolean* outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                         UInt32* ioSize) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inSize) override;
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* outValue) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset) override;
    // Checks the arguments (initialised, frames within the maximum, bus, buffer count and sizes),
    // points buffers without data at the unit's own memory, then calls RenderBus.
    OSStatus Render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                    UInt32 frames, AudioBufferList* ioData) override;
    OSStatus MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames) override;
    OSStatus SysEx(const UInt8* data, UInt32 length) override;

    // --- For tests (any thread after the calls they observe have returned) ---
    bool IsInitialized() const { return m_initialized; }
    UInt32 GetMaximumFrames() const { return m_maximumFrames; }
    Float64 GetSampleRate() const { return m_sampleRate; }
    UInt32 GetBusChannels(AudioUnitScope scope, UInt32 bus) const;
    int GetRenderCount() const { return m_renderCount.load(); }
    // Frames of the last successful render, and the largest ever asked for (also refused ones).
    UInt32 GetLastRenderFrames() const { return m_lastRenderFrames.load(); }
    UInt32 GetLargestRenderRequest() const { return m_largestRequest.load(); }
    int GetSetParameterCount() const { return m_setParameterCount.load(); }
    SInt32 GetPresentPresetNumber() const { return m_presentPreset.presetNumber; }
    bool IsBypassed() const { return m_bypassed.load(); }
    const std::vector<CReceivedMIDI>& GetReceivedMIDI() const { return m_receivedMIDI; }
    const std::vector<UInt8>& GetLastSysEx() const { return m_lastSysEx; }
    const HostCallbackInfo& GetHostCallbacks() const { return m_hostCallbacks; }
    const AURenderCallbackStruct& GetRenderCallback(UInt32 inputBus) const;
    // Changes a parameter as the unit's own view would: sets it and notifies the listeners,
    // framed by a change gesture when `withGesture`.
    void ChangeParameterFromUnit(AudioUnitParameterID id, AudioUnitParameterValue value, bool withGesture);
    // Sends MIDI out now, as the unit does between renders (one packet per message; an empty
    // message makes an empty packet). `sampleTime` < 0: the time stamp is not given.
    void SendMIDIOut(const std::vector<std::vector<UInt8>>& messages, Float64 sampleTime);

protected:
    // Produces the output bus's audio into ioData (one buffer per channel, each of `frames`
    // samples). The default copies input bus `outputBus` (or silence) times the "gain" of
    // GetGainForBus.
    virtual OSStatus RenderBus(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                               UInt32 outputBus, UInt32 frames, AudioBufferList* ioData);
    virtual AudioUnitParameterValue GetGainForBus(UInt32 outputBus) const;
    // Pulls input bus `bus` through the host's render callback into the unit's own buffers; null
    // when there is no callback or it failed (the status then tells why).
    const AudioBufferList* PullInput(UInt32 bus, const AudioTimeStamp* timeStamp, UInt32 frames, OSStatus& status);
    // The value of a parameter (0 for an unknown id). Audio thread.
    AudioUnitParameterValue ParameterValue(AudioUnitParameterID id) const;
    // Calls the host's MIDI output callback with one packet per message (lengths up to 3 bytes;
    // 0 makes an empty packet), built in preallocated memory. At most kMaxPacketsOut packets.
    static constexpr std::size_t kMaxPacketsOut = 8;
    void EmitPackets(const UInt8 (*messages)[3], const UInt32* lengths, std::size_t count,
                     const AudioTimeStamp* timeStamp);
    virtual Float64 LatencySeconds() const { return m_traits.latencySeconds; }
    // Short MIDI received since the last call (audio thread); clears the pending list.
    std::size_t TakePendingMIDI(CReceivedMIDI* out, std::size_t capacity);
    const CAudioUnitTraits& Traits() const { return m_traits; }
    // Tells the listeners of every parameter that its value changed (after a preset or state).
    void NotifyAllParameters();
    // Class information: a dictionary of "version", "type", "subtype", "manufacturer", "name" and
    // "data" (every parameter's value, big-endian 32-bit floats in parameter order).
    virtual CFPropertyListRef CopyClassInfo() const;
    virtual OSStatus SetClassInfo(CFPropertyListRef classInfo);

private:
    struct Bus
    {
        AudioStreamBasicDescription format{};
        AURenderCallbackStruct callback{};
        std::vector<float> memory; // channels * maximum frames
        std::vector<std::uint8_t> list; // an AudioBufferList over `memory`
    };

    std::vector<Bus>* BusesOf(AudioUnitScope scope);
    const std::vector<Bus>* BusesOf(AudioUnitScope scope) const;
    int ParameterIndex(AudioUnitParameterID id) const;
    OSStatus GetPropertySize(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                             bool& writable);
    void AllocateBusMemory();
    OSStatus ApplyPreset(SInt32 number);

    CAudioUnitTraits m_traits;
    std::vector<Bus> m_inputs;
    std::vector<Bus> m_outputs;
    std::vector<std::atomic<AudioUnitParameterValue>> m_values;
    Float64 m_sampleRate = 44100;
    UInt32 m_maximumFrames = kDefaultMaximumFrames;
    bool m_initialized = false;
    std::atomic<bool> m_bypassed{false};
    AUPreset m_presentPreset{-1, nullptr};
    HostCallbackInfo m_hostCallbacks{};
    MIDIOutputCallbackStruct m_midiOutput{};
    OSStatus m_lastRenderError = noErr;
    std::atomic<int> m_renderCount{0};
    std::atomic<UInt32> m_lastRenderFrames{0};
    std::atomic<UInt32> m_largestRequest{0};
    std::atomic<int> m_setParameterCount{0};
    std::vector<CReceivedMIDI> m_receivedMIDI;  // every message, capacity kMIDICapacity
    std::vector<CReceivedMIDI> m_pendingMIDI;   // not yet taken by the render, capacity kMIDICapacity
    std::vector<UInt8> m_lastSysEx;
    std::vector<std::uint8_t> m_packetMemory;   // packet lists sent out
    std::vector<AUPreset> m_factoryPresets;     // made on first request, pointed at by the arrays handed out
};

} // namespace AudioUnitStandIn
