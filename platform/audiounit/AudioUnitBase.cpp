/*
 * Implements a configurable audio unit: a traits record says which parameters, buses, presets and
 * abilities it has, and the unit calls are answered from it. The host sets formats and maximum
 * frames first, then calls Initialize, which checks the formats and sizes the bus memory; Render
 * refuses to work before that. Render checks the host's buffers and passes them to RenderBus,
 * which pulls input through the host's callback and applies a gain. The property calls share one
 * gate, GetPropertySize, for identifier, scope and element. Parameter values sit in m_values in
 * traits order, shared by the parameter calls, presets and saved state.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/audiounit/AudioUnitBase.h"
#include "platform/audiounit/AudioUnitUtilities.h"

namespace AudioUnitStandIn
{

namespace
{

// Upper bound for the channel count of a stream format; a larger count is refused as unsupported.
constexpr UInt32 kMaxChannelsPerBus = 64;
// 1,048,576 frames. Together with the channel bound it limits what AllocateBusMemory can be asked
// for.
constexpr UInt32 kMaxFramesLimit = 1u << 20;
// The constructor reserves this many bytes, and SysEx refuses longer messages, so storing one
// needs no new memory.
constexpr std::size_t kMaxSysEx = 4096;

// Returns a new reference: the caller releases it or hands it to the host.
CFStringRef MakeCFString(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// Writes one fixed-size property value and sets *ioSize to the bytes written. With too little room
// both outputs stay as they were. memcpy is used because outData need not be aligned for T.
template <typename T>
OSStatus PutValue(void* outData, UInt32* ioSize, const T& value)
{
    if (*ioSize < sizeof(T))
    {
        return kAudio_ParamError;
    }
    std::memcpy(outData, &value, sizeof(T));
    *ioSize = sizeof(T);
    return noErr;
}

// Reads one fixed-size property value. Surplus bytes are ignored, and on null or short data the
// value keeps what the caller put in it.
template <typename T>
bool TakeValue(const void* inData, UInt32 inSize, T& value)
{
    if (inData == nullptr || inSize < sizeof(T))
    {
        return false;
    }
    std::memcpy(&value, inData, sizeof(T));
    return true;
}

// The one sample format the unit works in: 32-bit float with a separate buffer for each channel.
// That is why bytes per frame stays 4 whatever the channel count: for non-interleaved data it
// describes a single channel.
AudioStreamBasicDescription FloatFormat(Float64 rate, UInt32 channels)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// A channel-table value allows `channels`: exact when >= 0, any for -1 and -2, up to |v| below -2.
bool Allows(SInt16 v, UInt32 channels)
{
    if (v >= 0)
    {
        return channels == static_cast<UInt32>(v);
    }
    if (v >= -2)
    {
        return true;
    }
    // With v = -8 this accepts 0 to 8 channels. The minus is applied after promotion to int, so
    // even -32768 negates without overflow.
    return channels <= static_cast<UInt32>(-v);
}

// Takes 64 bits so that a four-character code, an unsigned 32-bit value, stays positive even with
// its top bit set.
CFNumberRef MakeNumber(SInt64 v)
{
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
}

// Null, objects of another type and numbers that cannot be read as 64 bits count as unequal, so
// missing dictionary entries can be passed in directly.
bool NumberEquals(CFTypeRef value, SInt64 expected)
{
    SInt64 v = 0;
    return value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID() &&
           CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &v) && v == expected;
}

} // namespace

// The parameter moves into m_traits, and m_values takes its size from there, so m_traits must be
// declared before m_values in the class. From then on m_values[i] belongs to
// m_traits.parameters[i].
CAudioUnitBase::CAudioUnitBase(CAudioUnitTraits traits) : m_traits(std::move(traits)), m_values(m_traits.parameters.size())
{
    for (std::size_t i = 0; i < m_traits.parameters.size(); ++i)
    {
        m_values[i].store(m_traits.parameters[i].defaultValue);
    }
    // One bus per entry, so {2, 1} makes a stereo bus 0 and a mono bus 1. The buses start at the
    // unit's initial sample rate.
    for (UInt32 channels : m_traits.inputBusChannels)
    {
        Bus bus;
        bus.format = FloatFormat(m_sampleRate, channels);
        m_inputs.push_back(std::move(bus));
    }
    for (UInt32 channels : m_traits.outputBusChannels)
    {
        Bus bus;
        bus.format = FloatFormat(m_sampleRate, channels);
        m_outputs.push_back(std::move(bus));
    }
    // Reserved up front, as MIDI may arrive on the audio thread. MIDIEvent and SysEx stay within
    // these capacities, so their insertions do not reallocate.
    m_receivedMIDI.reserve(kMIDICapacity);
    m_pendingMIDI.reserve(kMIDICapacity);
    m_lastSysEx.reserve(kMaxSysEx);
    // Raw room for the list EmitPackets builds, large enough for kMaxPacketsOut full packets, so
    // sending MIDI needs no allocation for the list.
    m_packetMemory.resize(sizeof(MIDIPacketList) + kMaxPacketsOut * sizeof(MIDIPacket));
    AllocateBusMemory();
}

CAudioUnitBase::~CAudioUnitBase()
{
    // Null as long as no preset or state has given the unit a preset name.
    if (m_presentPreset.presetName != nullptr)
    {
        CFRelease(m_presentPreset.presetName);
    }
    // These names were made on the first request for the factory presets; if the host never asked,
    // the list is empty. Arrays handed out for that property point into it and are useless after
    // this.
    for (AUPreset& preset : m_factoryPresets)
    {
        CFRelease(preset.presetName);
    }
}

// Null for the global scope as well as for unknown scopes. Callers that accept the global scope
// must test for it separately before treating null as an error.
std::vector<CAudioUnitBase::Bus>* CAudioUnitBase::BusesOf(AudioUnitScope scope)
{
    return scope == kAudioUnitScope_Input ? &m_inputs : scope == kAudioUnitScope_Output ? &m_outputs : nullptr;
}

const std::vector<CAudioUnitBase::Bus>* CAudioUnitBase::BusesOf(AudioUnitScope scope) const
{
    return scope == kAudioUnitScope_Input ? &m_inputs : scope == kAudioUnitScope_Output ? &m_outputs : nullptr;
}

// Gives 0 for a bus or scope that does not exist, the same answer as for a bus without channels.
UInt32 CAudioUnitBase::GetBusChannels(AudioUnitScope scope, UInt32 bus) const
{
    const auto* buses = BusesOf(scope);
    return buses != nullptr && bus < buses->size() ? (*buses)[bus].format.mChannelsPerFrame : 0;
}

// An unknown bus yields a shared empty record, so the reference is valid either way and the caller
// only has to test inputProc.
const AURenderCallbackStruct& CAudioUnitBase::GetRenderCallback(UInt32 inputBus) const
{
    static const AURenderCallbackStruct none{};
    return inputBus < m_inputs.size() ? m_inputs[inputBus].callback : none;
}

// Linear search that returns the first match, or -1. The index fits both m_traits.parameters and
// m_values.
int CAudioUnitBase::ParameterIndex(AudioUnitParameterID id) const
{
    for (std::size_t i = 0; i < m_traits.parameters.size(); ++i)
    {
        if (m_traits.parameters[i].id == id)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An unknown identifier reads as 0, so the result alone cannot tell it from a parameter whose
// value is 0.
AudioUnitParameterValue CAudioUnitBase::ParameterValue(AudioUnitParameterID id) const
{
    const int index = ParameterIndex(id);
    return index < 0 ? 0.0f : m_values[static_cast<std::size_t>(index)].load();
}

// Gives each bus zeroed sample memory and room for its buffer list. The size depends on the
// channel count and m_maximumFrames, so it has to run again after either changes; Initialize does
// that. Pointers taken from the old memory become invalid.
void CAudioUnitBase::AllocateBusMemory()
{
    for (auto* buses : {&m_inputs, &m_outputs})
    {
        for (Bus& bus : *buses)
        {
            const UInt32 channels = bus.format.mChannelsPerFrame;
            // Channels lie one after another, each m_maximumFrames long. Two channels with a
            // maximum of 512 take 1024 floats, and channel 1 starts at float 512.
            bus.memory.assign(static_cast<std::size_t>(channels) * m_maximumFrames, 0.0f);
            // AudioBufferList ends in a variable number of buffers, so its size is the offset of
            // the first one plus one entry per channel. At least one entry is kept for a bus with
            // no channels.
            bus.list.assign(offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(channels, 1) * sizeof(AudioBuffer), 0);
        }
    }
}

// Locks the configuration and makes the unit ready to render. On a format mismatch the unit stays
// uninitialised and its memory untouched, so the host can correct the formats and try again.
OSStatus CAudioUnitBase::Initialize()
{
    // A second call succeeds without reallocating, so pointers into the bus memory stay valid.
    if (m_initialized)
    {
        return noErr;
    }
    // The present formats must fit the channel table when the unit has one.
    if (!m_traits.channelTable.empty())
    {
        // Only the first bus in each direction is compared with the table; a direction without
        // buses counts as 0 channels.
        const UInt32 in = m_inputs.empty() ? 0 : m_inputs[0].format.mChannelsPerFrame;
        const UInt32 out = m_outputs.empty() ? 0 : m_outputs[0].format.mChannelsPerFrame;
        const bool fits = std::any_of(m_traits.channelTable.begin(), m_traits.channelTable.end(), [&](const AUChannelInfo& c) {
            // The pair -1/-1 means any count, but the same on both sides. One channel in and two
            // out must fail here, although Allows would accept each side on its own.
            if (c.inChannels == -1 && c.outChannels == -1)
            {
                return in == out;
            }
            return Allows(c.inChannels, in) && Allows(c.outChannels, out);
        });
        if (!fits)
        {
            return kAudioUnitErr_FormatNotSupported;
        }
    }
    // Formats and maximum frames may have changed since the memory was last sized.
    AllocateBusMemory();
    m_initialized = true;
    return noErr;
}

// Only unlocks the configuration. Parameters, callbacks, bus memory and queued MIDI stay, and
// calling it twice does no harm.
OSStatus CAudioUnitBase::Uninitialize()
{
    m_initialized = false;
    return noErr;
}

// Drops MIDI that has not been taken yet. Parameter values and the record in m_receivedMIDI are
// kept. The scope and element are validated, but the whole queue is cleared for each valid choice.
OSStatus CAudioUnitBase::Reset(AudioUnitScope scope, AudioUnitElement element)
{
    const auto* buses = BusesOf(scope);
    // The global scope has no bus list, so it is let through here whatever the element.
    if (scope != kAudioUnitScope_Global && (buses == nullptr || element >= buses->size()))
    {
        return buses == nullptr ? kAudioUnitErr_InvalidScope : kAudioUnitErr_InvalidElement;
    }
    m_pendingMIDI.clear();
    return noErr;
}

// The common gate for reading, writing and describing properties: it decides whether a property
// exists at this scope and element, how large its value is and whether it can be set. Several
// cases fill in size before the scope is judged, so size and writable mean something only with
// noErr. A new property needs a case here, and one in GetProperty or SetProperty to carry a value.
OSStatus CAudioUnitBase::GetPropertySize(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32& size, bool& writable)
{
    const bool global = scope == kAudioUnitScope_Global;
    const auto* buses = BusesOf(scope);
    auto needGlobal = [&]() { return global ? noErr : kAudioUnitErr_InvalidScope; };
    auto needBus = [&]() -> OSStatus {
        if (buses == nullptr)
        {
            return kAudioUnitErr_InvalidScope;
        }
        return element < buses->size() ? noErr : kAudioUnitErr_InvalidElement;
    };
    // For parameter properties the element carries the parameter's identifier, not a bus number.
    auto needParameter = [&]() -> OSStatus {
        if (!global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        return ParameterIndex(element) < 0 ? kAudioUnitErr_InvalidParameter : noErr;
    };
    writable = false;
    OSStatus status = noErr;
    switch (id)
    {
    case kAudioUnitProperty_ClassInfo:
        size = sizeof(CFPropertyListRef);
        writable = true;
        return needGlobal();
    case kAudioUnitProperty_SampleRate:
        size = sizeof(Float64);
        writable = true;
        return needBus();
    case kAudioUnitProperty_ParameterList:
        // The parameters belong to the global scope. Input and output scopes are valid but have
        // none, so they report size 0 without an error.
        size = static_cast<UInt32>(global ? m_traits.parameters.size() * sizeof(AudioUnitParameterID) : 0);
        return buses == nullptr && !global ? kAudioUnitErr_InvalidScope : noErr;
    case kAudioUnitProperty_ParameterInfo:
        size = sizeof(AudioUnitParameterInfo);
        return needParameter();
    case kAudioUnitProperty_StreamFormat:
        size = sizeof(AudioStreamBasicDescription);
        writable = true;
        return needBus();
    case kAudioUnitProperty_ElementCount:
        size = sizeof(UInt32);
        return buses == nullptr && !global ? kAudioUnitErr_InvalidScope : noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        size = sizeof(Float64);
        return needGlobal();
    case kAudioUnitProperty_SupportedNumChannels:
        if (m_traits.channelTable.empty())
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = static_cast<UInt32>(m_traits.channelTable.size() * sizeof(AUChannelInfo));
        return needGlobal();
    case kAudioUnitProperty_MaximumFramesPerSlice:
        size = sizeof(UInt32);
        writable = true;
        return needGlobal();
    case kAudioUnitProperty_ParameterValueStrings:
        if ((status = needParameter()) != noErr)
        {
            return status;
        }
        size = sizeof(CFArrayRef);
        // needParameter has already succeeded, so the index cannot be -1.
        return m_traits.parameters[static_cast<std::size_t>(ParameterIndex(element))].valueStrings.empty()
                   ? kAudioUnitErr_InvalidProperty
                   : noErr;
    case kAudioUnitProperty_CocoaUI:
        if (m_traits.cocoaViewClasses.empty())
        {
            return kAudioUnitErr_InvalidProperty;
        }
        // One URL reference followed by one string reference per view class. With 8-byte pointers
        // and two classes that makes 8 + 16 = 24 bytes.
        size = static_cast<UInt32>(sizeof(CFURLRef) + m_traits.cocoaViewClasses.size() * sizeof(CFStringRef));
        return needGlobal();
    case kAudioUnitProperty_GetUIComponentList:
        if (m_traits.uiComponents.empty())
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = static_cast<UInt32>(m_traits.uiComponents.size() * sizeof(AudioComponentDescription));
        return needGlobal();
    case kAudioUnitProperty_BypassEffect:
        if (!m_traits.canBypass)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = sizeof(UInt32);
        writable = true;
        return needGlobal();
    case kAudioUnitProperty_LastRenderError:
        size = sizeof(OSStatus);
        return needGlobal();
    case kAudioUnitProperty_SetRenderCallback:
        // Output is a valid bus scope too, so needBus alone would let it through; only inputs hold
        // a callback.
        if (scope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        size = sizeof(AURenderCallbackStruct);
        writable = true;
        return needBus();
    case kAudioUnitProperty_FactoryPresets:
        if (m_traits.presets.empty())
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = sizeof(CFArrayRef);
        return needGlobal();
    case kAudioUnitProperty_HostCallbacks:
        size = sizeof(HostCallbackInfo);
        writable = true;
        return needGlobal();
    case kAudioUnitProperty_ParameterStringFromValue:
        size = sizeof(AudioUnitParameterStringFromValue);
        return needGlobal();
    case kAudioUnitProperty_ParameterValueFromString:
        size = sizeof(AudioUnitParameterValueFromString);
        return needGlobal();
    case kAudioUnitProperty_PresentPreset:
        size = sizeof(AUPreset);
        writable = true;
        return needGlobal();
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
        if (!m_traits.sendsMIDI)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = sizeof(CFArrayRef);
        return needGlobal();
    case kAudioUnitProperty_MIDIOutputCallback:
        if (!m_traits.sendsMIDI)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        size = sizeof(MIDIOutputCallbackStruct);
        writable = true;
        return needGlobal();
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Both outputs are optional, and neither is written when the property is refused.
OSStatus CAudioUnitBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32* outSize, Boolean* outWritable)
{
    UInt32 size = 0;
    bool writable = false;
    const OSStatus status = GetPropertySize(id, scope, element, size, writable);
    if (status != noErr)
    {
        return status;
    }
    if (outSize != nullptr)
    {
        *outSize = size;
    }
    if (outWritable != nullptr)
    {
        *outWritable = writable;
    }
    return noErr;
}

// After the gate has accepted the request, each case writes the value and the size. CoreFoundation
// objects created here become the host's to release. The caller must pass non-null outData and
// ioSize, as AudioUnitGetProperty ensures.
OSStatus CAudioUnitBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData, UInt32* ioSize)
{
    UInt32 size = 0;
    bool writable = false;
    const OSStatus status = GetPropertySize(id, scope, element, size, writable);
    if (status != noErr)
    {
        return status;
    }
    // Checked before a case creates objects: if the room ran out only later, a new reference would
    // have nowhere to go and would leak.
    if (*ioSize < size)
    {
        return kAudio_ParamError;
    }
    switch (id)
    {
    case kAudioUnitProperty_ClassInfo:
    {
        CFPropertyListRef info = CopyClassInfo();
        if (info == nullptr)
        {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        return PutValue(outData, ioSize, info);
    }
    case kAudioUnitProperty_SampleRate:
        // The gate has checked scope and element, so BusesOf is not null here and the element is
        // in range.
        return PutValue(outData, ioSize, (*BusesOf(scope))[element].format.mSampleRate);
    case kAudioUnitProperty_ParameterList:
    {
        auto* ids = static_cast<AudioUnitParameterID*>(outData);
        // Counts by size rather than by the parameters, so the scopes that reported size 0 write
        // nothing.
        for (std::size_t i = 0; i < size / sizeof(AudioUnitParameterID); ++i)
        {
            ids[i] = m_traits.parameters[i].id;
        }
        *ioSize = size;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
    {
        const CAudioUnitParameterTraits& p = m_traits.parameters[static_cast<std::size_t>(ParameterIndex(element))];
        AudioUnitParameterInfo info{};
        info.unit = p.unit;
        info.minValue = p.minValue;
        info.maxValue = p.maxValue;
        info.defaultValue = p.defaultValue;
        info.flags = p.flags;
        // The name travels either as a string object or in the fixed character field. In the first
        // case the flags tell the host that the string is there and that it must release it.
        if (p.cfName)
        {
            info.cfNameString = MakeCFString(p.name);
            info.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
        }
        else
        {
            // The field need not be terminated when the name fills it; the rest is zero.
            std::memset(info.name, 0, sizeof info.name);
            std::memcpy(info.name, p.name.data(), std::min(p.name.size(), sizeof info.name));
        }
        // unitName is a new string as well, so the release flag is needed even when the name
        // itself went into the character field.
        if (p.unit == kAudioUnitParameterUnit_CustomUnit)
        {
            info.unitName = MakeCFString(p.unitName);
            info.flags |= kAudioUnitParameterFlag_CFNameRelease;
        }
        if (!p.valueStrings.empty())
        {
            info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
        }
        return PutValue(outData, ioSize, info);
    }
    case kAudioUnitProperty_StreamFormat:
        return PutValue(outData, ioSize, (*BusesOf(scope))[element].format);
    case kAudioUnitProperty_ElementCount:
        return PutValue(outData, ioSize,
                        scope == kAudioUnitScope_Global ? UInt32{1} : static_cast<UInt32>(BusesOf(scope)->size()));
    case kAudioUnitProperty_Latency:
        return PutValue(outData, ioSize, LatencySeconds());
    case kAudioUnitProperty_TailTime:
        return PutValue(outData, ioSize, m_traits.tailSeconds);
    case kAudioUnitProperty_SupportedNumChannels:
        std::memcpy(outData, m_traits.channelTable.data(), size);
        *ioSize = size;
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return PutValue(outData, ioSize, m_maximumFrames);
    case kAudioUnitProperty_ParameterValueStrings:
    {
        const auto& names = m_traits.parameters[static_cast<std::size_t>(ParameterIndex(element))].valueStrings;
        // This array retains its entries, so releasing each string after adding it leaves the
        // array as its only owner.
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const std::string& name : names)
        {
            CFStringRef s = MakeCFString(name);
            CFArrayAppendValue(array, s);
            CFRelease(s);
        }
        return PutValue(outData, ioSize, static_cast<CFArrayRef>(array));
    }
    case kAudioUnitProperty_CocoaUI:
    {
        // The location and the names are new references that the caller releases.
        auto* bytes = static_cast<unsigned char*>(outData);
        CFStringRef path = MakeCFString(m_traits.cocoaBundlePath);
        const CFURLRef location = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        CFRelease(path);
        std::memcpy(bytes, &location, sizeof location);
        for (std::size_t i = 0; i < m_traits.cocoaViewClasses.size(); ++i)
        {
            const CFStringRef name = MakeCFString(m_traits.cocoaViewClasses[i]);
            std::memcpy(bytes + sizeof(CFURLRef) + i * sizeof(CFStringRef), &name, sizeof name);
        }
        *ioSize = size;
        return noErr;
    }
    case kAudioUnitProperty_GetUIComponentList:
        std::memcpy(outData, m_traits.uiComponents.data(), size);
        *ioSize = size;
        return noErr;
    case kAudioUnitProperty_BypassEffect:
        return PutValue(outData, ioSize, UInt32{m_bypassed.load() ? 1u : 0u});
    case kAudioUnitProperty_LastRenderError:
    {
        // Reading clears the stored error: the first read after a failed render reports it, the
        // next one gives noErr unless another render has failed.
        const OSStatus last = m_lastRenderError;
        m_lastRenderError = noErr;
        return PutValue(outData, ioSize, last);
    }
    case kAudioUnitProperty_SetRenderCallback:
        return PutValue(outData, ioSize, m_inputs[element].callback);
    case kAudioUnitProperty_FactoryPresets:
    {
        // The records live in the unit; the array only points at them.
        if (m_factoryPresets.empty())
        {
            // Filled once, on the first request. The arrays hold addresses of these records, so
            // adding to the vector later could move them and leave earlier arrays pointing at old
            // memory.
            for (const CAudioUnitPresetTraits& p : m_traits.presets)
            {
                m_factoryPresets.push_back({p.number, MakeCFString(p.name)});
            }
        }
        // No callbacks, because the entries are plain records that cannot be retained or released.
        // The host releases the array but not what it points at, and may read the entries only
        // while the unit exists.
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, nullptr);
        for (AUPreset& preset : m_factoryPresets)
        {
            CFArrayAppendValue(array, &preset);
        }
        return PutValue(outData, ioSize, static_cast<CFArrayRef>(array));
    }
    case kAudioUnitProperty_HostCallbacks:
        return PutValue(outData, ioSize, m_hostCallbacks);
    case kAudioUnitProperty_ParameterStringFromValue:
    {
        // The buffer is both request and answer: the host fills in the identifier and value, and
        // the text is written back into the same record.
        auto* request = static_cast<AudioUnitParameterStringFromValue*>(outData);
        const int index = ParameterIndex(request->inParamID);
        if (index < 0)
        {
            return kAudioUnitErr_InvalidParameter;
        }
        const CAudioUnitParameterTraits& p = m_traits.parameters[static_cast<std::size_t>(index)];
        if (!p.hasValueText)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        // A null value pointer asks for the text of the parameter's present value.
        const AudioUnitParameterValue value =
            request->inValue != nullptr ? *request->inValue : m_values[static_cast<std::size_t>(index)].load();
        char text[64];
        // Two decimals, independent of the locale. A value of 0.5 with the suffix dB becomes "0.50
        // dB".
        const auto r = std::to_chars(text, text + 40, static_cast<double>(value), std::chars_format::fixed, 2);
        std::string out(text, r.ptr);
        if (!p.valueTextSuffix.empty())
        {
            out += ' ';
            out += p.valueTextSuffix;
        }
        request->outString = MakeCFString(out);
        *ioSize = size;
        return noErr;
    }
    case kAudioUnitProperty_ParameterValueFromString:
    {
        auto* request = static_cast<AudioUnitParameterValueFromString*>(outData);
        const int index = ParameterIndex(request->inParamID);
        if (index < 0)
        {
            return kAudioUnitErr_InvalidParameter;
        }
        if (!m_traits.parameters[static_cast<std::size_t>(index)].hasValueText || request->inString == nullptr)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        const char* text = CFStringGetCStringPtr(request->inString, kCFStringEncodingUTF8);
        const char* end = text + std::strlen(text);
        // from_chars does not skip leading spaces, so it is done by hand.
        while (text < end && *text == ' ')
        {
            ++text;
        }
        double value = 0;
        // Parsing stops at the first character that is not part of the number, so "0.50 dB" gives
        // 0.5 and text made by the opposite property can be read back.
        const auto r = std::from_chars(text, end, value);
        if (r.ec != std::errc())
        {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        request->outValue = static_cast<AudioUnitParameterValue>(value);
        *ioSize = size;
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
    {
        // The host releases the name it receives. The stored name is therefore retained first, and
        // the fallback is a fresh string, so the unit's own reference survives either way.
        AUPreset preset = m_presentPreset;
        if (preset.presetName != nullptr)
        {
            CFRetain(preset.presetName);
        }
        else
        {
            preset.presetName = MakeCFString("Untitled");
        }
        return PutValue(outData, ioSize, preset);
    }
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
    {
        CFStringRef name = MakeCFString("MIDI Out");
        // The array takes its own reference to the name, which lets the local one go right after.
        const void* values[] = {name};
        CFArrayRef array = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
        CFRelease(name);
        return PutValue(outData, ioSize, array);
    }
    case kAudioUnitProperty_MIDIOutputCallback:
        return PutValue(outData, ioSize, m_midiOutput);
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Once the gate has accepted the property and found it writable, each case copies the value out of
// inData and checks it before changing the unit. Formats and maximum frames are refused while the
// unit is initialised; the other writable properties can be set at that time too.
OSStatus CAudioUnitBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* inData, UInt32 inSize)
{
    UInt32 size = 0;
    bool writable = false;
    const OSStatus status = GetPropertySize(id, scope, element, size, writable);
    if (status != noErr)
    {
        return status;
    }
    if (!writable)
    {
        return kAudioUnitErr_PropertyNotWritable;
    }
    switch (id)
    {
    case kAudioUnitProperty_ClassInfo:
    {
        CFPropertyListRef info = nullptr;
        if (!TakeValue(inData, inSize, info) || info == nullptr)
        {
            return kAudio_ParamError;
        }
        return SetClassInfo(info);
    }
    case kAudioUnitProperty_SampleRate:
    {
        Float64 rate = 0;
        if (!TakeValue(inData, inSize, rate))
        {
            return kAudio_ParamError;
        }
        // Written as a negated range test so that NaN, which fails every comparison, is refused as
        // well.
        if (!(rate > 0 && rate <= 1e6))
        {
            return kAudioUnitErr_FormatNotSupported;
        }
        // The value is judged first, so a bad rate reports its own error even on an initialised
        // unit.
        if (m_initialized)
        {
            return kAudioUnitErr_Initialized;
        }
        (*BusesOf(scope))[element].format.mSampleRate = rate;
        // Each bus keeps its own rate, while m_sampleRate holds whichever rate was set last.
        m_sampleRate = rate;
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
    {
        AudioStreamBasicDescription f{};
        if (!TakeValue(inData, inSize, f))
        {
            return kAudio_ParamError;
        }
        // Both flags must be present and other flags are mostly tolerated, since only the rate and
        // channel count are taken over: the stored format is rebuilt by FloatFormat.
        const UInt32 flags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
        bool allowed = f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & flags) == flags &&
                       (f.mFormatFlags & kAudioFormatFlagIsBigEndian) == 0 && f.mBitsPerChannel == 32 &&
                       f.mBytesPerFrame == 4 && f.mFramesPerPacket == 1 && f.mSampleRate > 0 &&
                       f.mSampleRate <= 1e6 && f.mChannelsPerFrame <= kMaxChannelsPerBus;
        if (allowed && !m_traits.channelTable.empty())
        {
            // Looks only at the side being set, because the host changes input and output one at a
            // time. Whether the two fit together is decided in Initialize. With a single entry {1,
            // 2}, an input bus takes only 1 channel and an output bus only 2.
            allowed = std::any_of(m_traits.channelTable.begin(), m_traits.channelTable.end(), [&](const AUChannelInfo& c) {
                return Allows(scope == kAudioUnitScope_Input ? c.inChannels : c.outChannels, f.mChannelsPerFrame);
            });
        }
        if (!allowed)
        {
            return kAudioUnitErr_FormatNotSupported;
        }
        if (m_initialized)
        {
            return kAudioUnitErr_Initialized;
        }
        (*BusesOf(scope))[element].format = FloatFormat(f.mSampleRate, f.mChannelsPerFrame);
        m_sampleRate = f.mSampleRate;
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
    {
        UInt32 frames = 0;
        // Zero frames would leave the buses without sample memory, so it is refused like a count
        // above the limit.
        if (!TakeValue(inData, inSize, frames) || frames == 0 || frames > kMaxFramesLimit)
        {
            return kAudio_ParamError;
        }
        if (m_initialized)
        {
            return kAudioUnitErr_Initialized;
        }
        // Only the number changes here. The memory follows in the next Initialize, and Render
        // stays closed until then.
        m_maximumFrames = frames;
        return noErr;
    }
    case kAudioUnitProperty_BypassEffect:
    {
        UInt32 on = 0;
        if (!TakeValue(inData, inSize, on))
        {
            return kAudio_ParamError;
        }
        // Each non-zero number means on, and reading the property back gives exactly 1.
        m_bypassed.store(on != 0);
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
    {
        AURenderCallbackStruct callback{};
        if (!TakeValue(inData, inSize, callback))
        {
            return kAudio_ParamError;
        }
        // A record whose inputProc is null disconnects the bus; PullInput then answers
        // kAudioUnitErr_NoConnection.
        m_inputs[element].callback = callback;
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
    {
        if (inData == nullptr)
        {
            return kAudio_ParamError;
        }
        HostCallbackInfo info{};
        // Accepts records shorter than the present structure: the fields the host did not send
        // stay zero from the initialiser. A longer record is cut to the known size.
        std::memcpy(&info, inData, std::min<std::size_t>(inSize, sizeof info));
        m_hostCallbacks = info;
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
    {
        AUPreset preset{};
        if (!TakeValue(inData, inSize, preset))
        {
            return kAudio_ParamError;
        }
        // Numbers from 0 up select a factory preset, whose own name is used instead of the one
        // passed in. A negative number only labels the present settings and changes no parameter.
        if (preset.presetNumber >= 0)
        {
            return ApplyPreset(preset.presetNumber);
        }
        if (m_presentPreset.presetName != nullptr)
        {
            CFRelease(m_presentPreset.presetName);
        }
        m_presentPreset.presetNumber = preset.presetNumber;
        m_presentPreset.presetName = preset.presetName != nullptr ? static_cast<CFStringRef>(CFRetain(preset.presetName)) : nullptr;
        return noErr;
    }
    case kAudioUnitProperty_MIDIOutputCallback:
    {
        MIDIOutputCallbackStruct callback{};
        if (!TakeValue(inData, inSize, callback))
        {
            return kAudio_ParamError;
        }
        // Storing a null callback turns MIDI output off, as EmitPackets returns early without one.
        m_midiOutput = callback;
        return noErr;
    }
    default:
        return kAudioUnitErr_PropertyNotWritable;
    }
}

// Loads a factory preset by its number. An unknown number changes nothing. Parameters the preset
// does not list keep their values, so the result can depend on what was set before.
OSStatus CAudioUnitBase::ApplyPreset(SInt32 number)
{
    const auto found = std::find_if(m_traits.presets.begin(), m_traits.presets.end(),
                                    [number](const CAudioUnitPresetTraits& p) { return p.number == number; });
    if (found == m_traits.presets.end())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    for (const auto& [id, value] : found->values)
    {
        const int index = ParameterIndex(id);
        // Preset entries for parameters the unit does not have are skipped.
        if (index >= 0)
        {
            m_values[static_cast<std::size_t>(index)].store(value);
        }
    }
    if (m_presentPreset.presetName != nullptr)
    {
        CFRelease(m_presentPreset.presetName);
    }
    m_presentPreset.presetNumber = number;
    m_presentPreset.presetName = MakeCFString(found->name);
    // Comes after all values and the name are stored, so a listener that reads the unit back sees
    // the complete preset.
    NotifyAllParameters();
    return noErr;
}

// Reports a change for each parameter, whether or not its value differs. The event names the
// parameter but carries no value, so the values must be stored before this is called.
void CAudioUnitBase::NotifyAllParameters()
{
    for (const CAudioUnitParameterTraits& p : m_traits.parameters)
    {
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = {GetInstance(), p.id, kAudioUnitScope_Global, 0};
        AUEventListenerNotify(nullptr, nullptr, &event);
    }
}

OSStatus CAudioUnitBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue* outValue)
{
    if (scope != kAudioUnitScope_Global)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const int index = ParameterIndex(id);
    // Parameters exist only at element 0. An unknown identifier takes precedence over a wrong
    // element in the error returned.
    if (index < 0 || element != 0)
    {
        return index < 0 ? kAudioUnitErr_InvalidParameter : kAudioUnitErr_InvalidElement;
    }
    *outValue = m_values[static_cast<std::size_t>(index)].load();
    return noErr;
}

// The unnamed last argument is the frame offset; it is ignored, so the value takes effect at once
// rather than inside the slice. Listeners are not told, which is left to the caller.
OSStatus CAudioUnitBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue value, UInt32)
{
    if (scope != kAudioUnitScope_Global)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const int index = ParameterIndex(id);
    if (index < 0 || element != 0)
    {
        return index < 0 ? kAudioUnitErr_InvalidParameter : kAudioUnitErr_InvalidElement;
    }
    // Stored as given: the parameter's minimum and maximum are not applied here, unlike in
    // SetClassInfo.
    m_values[static_cast<std::size_t>(index)].store(value);
    m_setParameterCount.fetch_add(1);
    return noErr;
}

// Validates the request and the host's buffers, then lets RenderBus produce the sound. Only a
// slice that is too long and a failure from RenderBus are kept for the last-render-error property;
// the other refusals are just returned. The list in ioData is changed in place.
OSStatus CAudioUnitBase::Render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                                UInt32 outputBus, UInt32 frames, AudioBufferList* ioData)
{
    if (!m_initialized)
    {
        return kAudioUnitErr_Uninitialized;
    }
    // Recorded before the limit is tested, so refused slices count towards the largest request
    // too.
    if (frames > m_largestRequest.load())
    {
        m_largestRequest.store(frames);
    }
    if (frames > m_maximumFrames)
    {
        m_lastRenderError = kAudioUnitErr_TooManyFramesToProcess;
        return kAudioUnitErr_TooManyFramesToProcess;
    }
    if (outputBus >= m_outputs.size())
    {
        return kAudioUnitErr_InvalidElement;
    }
    Bus& bus = m_outputs[outputBus];
    const UInt32 channels = bus.format.mChannelsPerFrame;
    // Channels are not interleaved, so the list must hold exactly one buffer per output channel.
    if (ioData->mNumberBuffers != channels)
    {
        return kAudio_ParamError;
    }
    for (UInt32 c = 0; c < channels; ++c)
    {
        AudioBuffer& buffer = ioData->mBuffers[c];
        if (buffer.mNumberChannels != 1)
        {
            return kAudio_ParamError;
        }
        if (buffer.mData == nullptr)
        {
            // A null pointer asks the unit to supply the memory. The host gets a pointer into the
            // bus, which a later render may overwrite and which ends with the next reallocation.
            buffer.mData = bus.memory.data() + static_cast<std::size_t>(c) * m_maximumFrames;
        }
        else if (buffer.mDataByteSize < frames * sizeof(float))
        {
            return kAudio_ParamError;
        }
        // Shrinks to what is rendered. A host that reuses the list must restore the size: after
        // 256 frames it reads 1024 bytes, and a following request for 512 frames needs 2048 and is
        // refused.
        buffer.mDataByteSize = frames * static_cast<UInt32>(sizeof(float));
    }
    const OSStatus status = RenderBus(ioActionFlags, timeStamp, outputBus, frames, ioData);
    if (status != noErr)
    {
        m_lastRenderError = status;
        return status;
    }
    // Counts completed renders only, together with the length of the latest one.
    m_renderCount.fetch_add(1);
    m_lastRenderFrames.store(frames);
    return noErr;
}

// Asks the host for one slice of input. The returned list belongs to the bus and is valid until
// the next pull on it or the next reallocation. Null means failure, with the reason in status.
// frames must not exceed m_maximumFrames, which Render has already checked on its way here.
const AudioBufferList* CAudioUnitBase::PullInput(UInt32 busIndex, const AudioTimeStamp* timeStamp, UInt32 frames,
                                                 OSStatus& status)
{
    if (busIndex >= m_inputs.size())
    {
        status = kAudioUnitErr_InvalidElement;
        return nullptr;
    }
    Bus& bus = m_inputs[busIndex];
    if (bus.callback.inputProc == nullptr)
    {
        status = kAudioUnitErr_NoConnection;
        return nullptr;
    }
    // Rebuilt for every pull, because the host may have pointed the buffers at its own memory or
    // changed their sizes last time.
    auto* list = reinterpret_cast<AudioBufferList*>(bus.list.data());
    const UInt32 channels = bus.format.mChannelsPerFrame;
    list->mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c)
    {
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = frames * static_cast<UInt32>(sizeof(float));
        // The same channel spacing as in AllocateBusMemory: m_maximumFrames, not the length of
        // this slice.
        list->mBuffers[c].mData = bus.memory.data() + static_cast<std::size_t>(c) * m_maximumFrames;
    }
    AudioUnitRenderActionFlags flags = 0;
    status = bus.callback.inputProc(bus.callback.inputProcRefCon, &flags, timeStamp, busIndex, frames, list);
    return status == noErr ? list : nullptr;
}

// Unity gain, with which RenderBus copies its input unchanged.
AudioUnitParameterValue CAudioUnitBase::GetGainForBus(UInt32) const
{
    return 1.0f;
}

// Takes input from the input bus with the same number as the output bus and scales it by the gain.
// Without such a bus, or if it has no channels, the output is silence. A failed pull ends the
// render with the host's status and leaves the output buffers unwritten.
OSStatus CAudioUnitBase::RenderBus(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                                   UInt32 outputBus, UInt32 frames, AudioBufferList* ioData)
{
    const AudioBufferList* input = nullptr;
    OSStatus status = noErr;
    if (outputBus < m_inputs.size() && m_inputs[outputBus].format.mChannelsPerFrame > 0)
    {
        input = PullInput(outputBus, timeStamp, frames, status);
        if (input == nullptr)
        {
            return status;
        }
    }
    const float gain = GetGainForBus(outputBus);
    for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
    {
        auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
        if (input == nullptr || input->mNumberBuffers == 0)
        {
            std::fill(out, out + frames, 0.0f);
            continue;
        }
        // Output channels beyond the input's last one repeat it. With mono input and stereo
        // output, channel 1 uses min(1, 0) = 0, so both sides carry the same signal.
        const auto* in = static_cast<const float*>(input->mBuffers[std::min(c, input->mNumberBuffers - 1)].mData);
        for (UInt32 i = 0; i < frames; ++i)
        {
            out[i] = in[i] * gain;
        }
    }
    // Set only when no input was pulled; input that happens to be all zeros is not detected.
    if (input == nullptr && ioActionFlags != nullptr)
    {
        *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    return noErr;
}

// Keeps each message twice: in a record of what arrived and in the queue that TakePendingMIDI
// empties. When either is full, further messages are left out of it while the call still returns
// noErr.
OSStatus CAudioUnitBase::MIDIEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames)
{
    if (!m_traits.takesMIDI)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    CReceivedMIDI message;
    message.bytes = {static_cast<UInt8>(status), static_cast<UInt8>(data1), static_cast<UInt8>(data2)};
    const UInt8 kind = static_cast<UInt8>(status & 0xF0);
    // Program change and channel pressure have one data byte: status 0xC5 gives kind 0xC0 and
    // length 2. Real-time messages such as 0xF8 are a single byte, and a note-on at 0x90 takes
    // three.
    message.length = kind == 0xC0 || kind == 0xD0 ? 2 : status >= 0xF8 ? 1 : 3;
    message.offsetFrames = offsetFrames;
    if (m_receivedMIDI.size() < kMIDICapacity)
    {
        m_receivedMIDI.push_back(message);
    }
    if (m_pendingMIDI.size() < kMIDICapacity)
    {
        m_pendingMIDI.push_back(message);
    }
    return noErr;
}

// Keeps the bytes of the latest message only, replacing the previous ones. data may be null when
// length is 0.
OSStatus CAudioUnitBase::SysEx(const UInt8* data, UInt32 length)
{
    if (!m_traits.takesMIDI)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    if (length > kMaxSysEx)
    {
        return kAudio_ParamError;
    }
    m_lastSysEx.assign(data, data + length);
    CReceivedMIDI message;
    message.length = length;
    message.sysEx = true;
    // The record notes the length and kind without the bytes. Nothing goes into the pending queue,
    // so TakePendingMIDI does not deliver system exclusive messages.
    if (m_receivedMIDI.size() < kMIDICapacity)
    {
        m_receivedMIDI.push_back(message);
    }
    return noErr;
}

// Hands over the waiting messages in order of arrival and returns how many were copied. The queue
// is emptied even if out was too small for all of it, so a caller that wants each message needs
// room for kMIDICapacity.
std::size_t CAudioUnitBase::TakePendingMIDI(CReceivedMIDI* out, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, m_pendingMIDI.size());
    std::copy_n(m_pendingMIDI.begin(), count, out);
    m_pendingMIDI.clear();
    return count;
}

// Builds one packet list in the preallocated memory and hands it to the host's MIDI callback. It
// does nothing without a callback or messages, and messages beyond kMaxPacketsOut are not sent.
void CAudioUnitBase::EmitPackets(const UInt8 (*messages)[3], const UInt32* lengths, std::size_t count,
                                 const AudioTimeStamp* timeStamp)
{
    if (m_midiOutput.midiOutputCallback == nullptr || count == 0)
    {
        return;
    }
    auto* list = reinterpret_cast<MIDIPacketList*>(m_packetMemory.data());
    MIDIPacket* packet = MIDIPacketListInit(list);
    for (std::size_t i = 0; i < std::min(count, kMaxPacketsOut); ++i)
    {
        // Each packet has offset 0, so all of them fall at the given time stamp. The length is
        // capped at 3 because a row of messages holds no more. A null result means the list is
        // full, and what was added before it is still sent.
        packet = MIDIPacketListAdd(list, m_packetMemory.size(), packet, 0, std::min<UInt32>(lengths[i], 3), messages[i]);
        if (packet == nullptr)
        {
            break;
        }
    }
    m_midiOutput.midiOutputCallback(m_midiOutput.userData, timeStamp, 0, list);
}

// Copies the messages into fixed arrays on the stack and sends them together. Those longer than 3
// bytes are cut, and those beyond kMaxPacketsOut are dropped.
void CAudioUnitBase::SendMIDIOut(const std::vector<std::vector<UInt8>>& messages, Float64 sampleTime)
{
    UInt8 bytes[kMaxPacketsOut][3] = {};
    UInt32 lengths[kMaxPacketsOut] = {};
    const std::size_t count = std::min(messages.size(), kMaxPacketsOut);
    for (std::size_t i = 0; i < count; ++i)
    {
        lengths[i] = static_cast<UInt32>(std::min<std::size_t>(messages[i].size(), 3));
        std::copy_n(messages[i].begin(), lengths[i], bytes[i]);
    }
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime;
    // A negative time means that no time is known: the stamp is still passed, but without the flag
    // that marks its sample time as valid.
    stamp.mFlags = sampleTime >= 0 ? UInt32{kAudioTimeStampSampleTimeValid} : UInt32{0};
    EmitPackets(bytes, lengths, count, &stamp);
}

// Changes a parameter the way a user's hand in the editor would, so the host hears of it. With a
// gesture the order is begin, change, end, which lets a host group the change when recording
// automation.
void CAudioUnitBase::ChangeParameterFromUnit(AudioUnitParameterID id, AudioUnitParameterValue value, bool withGesture)
{
    AudioUnitEvent event{};
    event.mArgument.mParameter = {GetInstance(), id, kAudioUnitScope_Global, 0};
    if (withGesture)
    {
        event.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
        AUEventListenerNotify(nullptr, nullptr, &event);
    }
    // Goes through the utility call rather than SetParameter, because that one stores the value
    // without telling listeners.
    AUParameterSet(nullptr, nullptr, &event.mArgument.mParameter, value, 0);
    if (withGesture)
    {
        event.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
        AUEventListenerNotify(nullptr, nullptr, &event);
    }
}

// Saves the unit's identity, preset name and parameter values as a new dictionary that the caller
// releases. SetClassInfo reads the same keys and layout, so the two must change together.
CFPropertyListRef CAudioUnitBase::CopyClassInfo() const
{
    CFMutableDictionaryRef info =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Takes over the value's reference: the dictionary retains both key and value, so the local
    // references are released here and callers can pass freshly made objects.
    auto put = [info](const char* key, CFTypeRef value) {
        CFStringRef k = MakeCFString(key);
        CFDictionarySetValue(info, k, value);
        CFRelease(k);
        CFRelease(value);
    };
    put("version", MakeNumber(0));
    put("type", MakeNumber(m_traits.description.componentType));
    put("subtype", MakeNumber(m_traits.description.componentSubType));
    put("manufacturer", MakeNumber(m_traits.description.componentManufacturer));
    put("name", MakeCFString(m_presentPreset.presetName != nullptr
                                 ? CFStringGetCStringPtr(m_presentPreset.presetName, kCFStringEncodingUTF8)
                                 : "Untitled"));
    std::vector<std::uint8_t> bytes;
    for (const auto& value : m_values)
    {
        const float v = value.load();
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        // Highest byte first, so saved data does not depend on the machine's byte order. 1.0f has
        // the bits 0x3F800000 and is stored as 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(raw >> shift));
        }
    }
    put("data", CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    return info;
}

// Restores what CopyClassInfo saved. Everything required is checked before the first value is
// stored, so a refused dictionary leaves the unit unchanged. The caller keeps ownership of the
// dictionary.
OSStatus CAudioUnitBase::SetClassInfo(CFPropertyListRef classInfo)
{
    if (CFGetTypeID(classInfo) != CFDictionaryGetTypeID())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    const auto dictionary = static_cast<CFDictionaryRef>(classInfo);
    // The returned value is borrowed from the dictionary: null when the key is absent, and not to
    // be released here.
    auto get = [dictionary](const char* key) {
        CFStringRef k = MakeCFString(key);
        CFTypeRef value = CFDictionaryGetValue(dictionary, k);
        CFRelease(k);
        return value;
    };
    CFTypeRef data = get("data");
    // State from another unit or version is refused, and the data must hold exactly 4 bytes per
    // parameter: three parameters need 12. Values are matched by position, so reordering the
    // parameters in the traits changes what old data means.
    if (!NumberEquals(get("type"), m_traits.description.componentType) ||
        !NumberEquals(get("subtype"), m_traits.description.componentSubType) ||
        !NumberEquals(get("manufacturer"), m_traits.description.componentManufacturer) || !NumberEquals(get("version"), 0) ||
        data == nullptr || CFGetTypeID(data) != CFDataGetTypeID() ||
        static_cast<std::size_t>(CFDataGetLength(static_cast<CFDataRef>(data))) != 4 * m_values.size())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    const std::uint8_t* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    for (std::size_t i = 0; i < m_values.size(); ++i)
    {
        // Puts the four bytes back together, highest first. The casts to 32 bits come before the
        // shifts, as a byte promoted to int could overflow when shifted by 24.
        const std::uint32_t raw = (std::uint32_t{bytes[4 * i]} << 24) | (std::uint32_t{bytes[4 * i + 1]} << 16) |
                                  (std::uint32_t{bytes[4 * i + 2]} << 8) | bytes[4 * i + 3];
        float v;
        std::memcpy(&v, &raw, 4);
        const CAudioUnitParameterTraits& p = m_traits.parameters[i];
        // NaN would pass through std::clamp unchanged, so it is replaced first; infinities get the
        // default as well instead of landing on a limit.
        if (!std::isfinite(v))
        {
            v = p.defaultValue;
        }
        m_values[i].store(std::clamp(v, p.minValue, p.maxValue));
    }
    CFTypeRef name = get("name");
    if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID())
    {
        if (m_presentPreset.presetName != nullptr)
        {
            CFRelease(m_presentPreset.presetName);
        }
        // Restored settings are not a factory preset, even if the name matches one, so the number
        // is -1. A missing name, or one that is not a string, leaves the present preset as it was.
        m_presentPreset.presetNumber = -1;
        m_presentPreset.presetName = static_cast<CFStringRef>(CFRetain(name));
    }
    // Sent last, once values and name are both in place.
    NotifyAllParameters();
    return noErr;
}

} // namespace AudioUnitStandIn
