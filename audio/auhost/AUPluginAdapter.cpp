/*
 * Presents an opened Audio Unit as a plug-in and moves its state between the unit and a keyed
 * record. Construction fills the product information, makes the presets and adds an editor if the
 * unit has a view. Saving goes through m_refused, which gets WriteOwnState as a callback; loading
 * checks the identity, then applies version, bypass and class information in that order. The class
 * information passes through in-memory CoreFoundation streams as a property list.
 */
#include "audio/auhost/AUPluginAdapter.h"

#include "audio/auhost/AUEditorAdapter.h"
#include "audio/auhost/AUStateKeys.h"
#include "platform/corefoundation/CFPropertyList.h"

#include <climits>
#include <memory>
#include <string>

namespace Velto::Audio::AUHost
{

namespace
{

// Releases a CoreFoundation object when the scope ends.
template <class T> struct CReleaser
{
    // Takes over one reference without retaining it, so the object must come from a call that
    // gives ownership, such as a Create or Copy function.
    explicit CReleaser(T object) : object(object) {}
    ~CReleaser()
    {
        // CFRelease does not accept null, and a failed Create call leaves null here.
        if (object != nullptr)
            CFRelease(object);
    }
    // A copy would release the same reference a second time.
    CReleaser(const CReleaser&) = delete;
    CReleaser& operator=(const CReleaser&) = delete;
    T object;
};

// The unit's class information as a binary property list; false when it has none or it cannot be
// written.
bool WriteClassInfo(AudioUnit unit, Serialization::IWriteDataStream& stream, bool& hasClassInfo)
{
    CFPropertyListRef classInfo = nullptr;
    UInt32 size = sizeof(classInfo);
    hasClassInfo = AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                        &classInfo, &size) == noErr &&
                   classInfo != nullptr;
    // The flag is settled before the steps that can fail, which lets WriteOwnState tell a unit
    // with nothing to save from a failed write.
    if (!hasClassInfo)
        return false;
    // The property hands the caller its own reference, released here on each way out.
    CReleaser<CFPropertyListRef> info(classInfo);
    CReleaser<CFWriteStreamRef> output(
        CFWriteStreamCreateWithAllocatedBuffers(kCFAllocatorDefault, kCFAllocatorDefault));
    if (output.object == nullptr || !CFWriteStreamOpen(output.object))
        return false;
    const CFIndex written =
        CFPropertyListWriteToStream(info.object, output.object, kCFPropertyListBinaryFormat_v1_0, nullptr);
    CFWriteStreamClose(output.object);
    CReleaser<CFDataRef> data(
        static_cast<CFDataRef>(CFWriteStreamCopyProperty(output.object, kCFStreamPropertyDataWritten)));
    // A list that could not be written is a failure, not an empty state.
    if (written <= 0 || written > INT32_MAX || data.object == nullptr ||
        CFDataGetLength(data.object) < written)
        return false;
    // The byte pointer belongs to `data`, which lives until this call has returned.
    return stream.WriteData(kKeyChunk, CFDataGetBytePtr(data.object), static_cast<std::int32_t>(written));
}

// Parses a binary property list and hands it to the unit as its class information; "" when the
// unit took it, else why not.
std::string ApplyClassInfo(AudioUnit unit, const unsigned char* bytes, std::int32_t length)
{
    // With kCFAllocatorNull the stream neither copies nor frees the bytes, so the caller's buffer
    // has to outlive it.
    CReleaser<CFReadStreamRef> input(
        CFReadStreamCreateWithBytesNoCopy(kCFAllocatorDefault, bytes, length, kCFAllocatorNull));
    if (input.object == nullptr || !CFReadStreamOpen(input.object))
        return "its saved state could not be read";
    // Filled in by the parser with the format it found; the starting value does not restrict what
    // is accepted.
    CFPropertyListFormat format = kCFPropertyListBinaryFormat_v1_0;
    // A length of 0 reads to the end of the stream.
    CReleaser<CFPropertyListRef> classInfo(CFPropertyListCreateFromStream(
        kCFAllocatorDefault, input.object, 0, kCFPropertyListImmutable, &format, nullptr));
    CFReadStreamClose(input.object);
    if (classInfo.object == nullptr)
        return "its saved state is not a property list";
    // The property's value is the reference itself, hence its address and the size of a pointer.
    const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &classInfo.object, sizeof(classInfo.object));
    return status == noErr ? std::string()
                           : "it refused its saved state (setting its class information answered " +
                                 std::to_string(status) + ")";
}

} // namespace

int CAUPluginAdapter::GetCategoryCode(std::uint32_t type)
{
    switch (type)
    {
    case kAudioUnitType_Effect:
    case kAudioUnitType_MusicEffect:
        return DSP::kCategoryEffect;
    case kAudioUnitType_MusicDevice:
        return DSP::kCategoryInstrument;
    case kAudioUnitType_Generator:
        return DSP::kCategoryGenerator;
    case kAudioUnitType_MIDIProcessor:
        return DSP::kCategoryMIDIProcessor;
    // Hostable, but without a matching category; the default stays for types that this switch does
    // not name.
    case kAudioUnitType_Panner:
        return DSP::kCategoryUnclassified;
    default:
        return DSP::kCategoryOther;
    }
}

CAUPluginAdapter::CAUPluginAdapter(AudioUnit unit, const char* name, const char* manufacturer,
                                   const CAUIdentifier& id)
    : m_productInfo(nullptr, nullptr, nullptr, nullptr, nullptr, DSP::kCategoryUnclassified),
      m_identifier(id), m_processor(unit)
{
    m_productInfo.SetName(name);
    m_productInfo.SetVendor(manufacturer);
    m_productInfo.SetCategory(GetCategoryCode(id.type));

    CFArrayRef presets = nullptr;
    UInt32 size = sizeof(presets);
    // With a null unit the adapter still gets its product information, but no presets and no
    // editor.
    if (unit != nullptr &&
        AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                             &size) == noErr &&
        presets != nullptr)
    {
        // CFIndex can be wider than int, so the count is capped before it is narrowed.
        const int count = static_cast<int>(std::min<CFIndex>(CFArrayGetCount(presets), INT32_MAX));
        m_presets.GetVector().SetSize(count, false);
        for (int i = 0; i < count; ++i)
        {
            // Presets keep the unit's own numbers: loading one asks for exactly that preset.
            const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
            // An empty slot falls back to its index. The number is passed on rather than the
            // AUPreset pointer, which need not outlive the array released below.
            m_presets.GetVector()[i] = CAUPreset(preset != nullptr ? preset->presetNumber : i, unit);
        }
        CFRelease(presets);
    }
    if (unit != nullptr && CAUEditorAdapter::HasView(unit))
        m_editor = std::make_unique<CAUEditorAdapter>(unit);
}

CAUPluginAdapter::~CAUPluginAdapter()
{
    // The editor and the presets were made with the unit, and m_processor is destroyed after this
    // body, so they go while the unit is still open.
    m_editor.reset();
    m_presets.GetVector().SetSize(0, true);
}

Plugin::IPluginEditor* CAUPluginAdapter::GetEditor()
{
    return m_editor.get();
}

bool CAUPluginAdapter::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    // m_refused chooses between the kept record and the present state; the lambda is its means of
    // writing the latter.
    return m_refused.Write(stream, [this](Serialization::IWriteDataStream& own) { return WriteOwnState(own); });
}

bool CAUPluginAdapter::WriteOwnState(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt(kKeyVersion, kStateVersion);
    // Each write stands left of the &&, so one failure does not stop the later entries from being
    // written.
    written = stream.WriteBool(kKeyBypassed, m_processor.IsBypassed()) && written;
    // The codes keep their bits through the signed type: 0xFF000000 is stored as -16777216 and
    // cast back to the same code when read.
    written = stream.WriteInt(kKeyType, static_cast<std::int32_t>(m_identifier.type)) && written;
    written = stream.WriteInt(kKeySubType, static_cast<std::int32_t>(m_identifier.subType)) && written;
    written =
        stream.WriteInt(kKeyManufacturer, static_cast<std::int32_t>(m_identifier.manufacturer)) && written;
    bool hasClassInfo = false;
    const bool chunkWritten = WriteClassInfo(GetUnit(), stream, hasClassInfo);
    // A unit without class information has no chunk to write; that is not a failure.
    return written && (chunkWritten || !hasClassInfo);
}

bool CAUPluginAdapter::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // The identity comes first: a record of another unit changes nothing.
    std::int32_t type = 0;
    std::int32_t subType = 0;
    std::int32_t manufacturer = 0;
    const bool typeRead = stream.ReadInt(kKeyType, type);
    const bool subTypeRead = stream.ReadInt(kKeySubType, subType);
    const bool manufacturerRead = stream.ReadInt(kKeyManufacturer, manufacturer);
    // With a code missing the identities cannot be compared: the rest is still applied, but a full
    // record then answers false.
    const bool identityRead = typeRead && subTypeRead && manufacturerRead;
    const CAUIdentifier recorded{static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(subType),
                                 static_cast<std::uint32_t>(manufacturer)};
    // Cleared ahead of the early return, so that a refusal from an earlier load is not reported
    // for this one.
    m_stateRefusal.clear();
    if (identityRead && recorded != m_identifier)
        return false;

    std::int32_t version = 0;
    // A full record without a version counts as kStateVersion; an incremental one leaves the known
    // version alone.
    if (stream.ReadInt(kKeyVersion, version))
        m_stateVersion = version;
    else if (!stream.IsIncremental())
        m_stateVersion = kStateVersion;

    bool bypassed = m_processor.IsBypassed();
    const bool bypassRead = stream.ReadBool(kKeyBypassed, bypassed);
    if (bypassRead)
        m_processor.SetBypass(bypassed);

    unsigned char* data = nullptr;
    std::int32_t length = 0;
    const bool chunkRead = stream.ReadData(kKeyChunk, data, length);
    // Takes over the array from ReadData, so it is freed on each path, even when the read failed
    // or the length is 0.
    std::unique_ptr<unsigned char[]> chunk(data);
    if (chunkRead && length > 0 && chunk != nullptr)
    {
        // The text is both result and reason: empty means the unit accepted, which also drops a
        // record kept from an earlier refusal. Without a chunk neither branch runs and a kept
        // record stays.
        m_stateRefusal = ApplyClassInfo(GetUnit(), chunk.get(), length);
        // Run on with its own values, the unit must not save them over the record it refused.
        if (!m_stateRefusal.empty())
            m_refused.Keep(stream, [this](Serialization::IWriteDataStream& own) { return WriteOwnState(own); });
        else
            m_refused.Forget();
    }
    return (identityRead && bypassRead && chunkRead && m_stateRefusal.empty()) || stream.IsIncremental();
}

} // namespace Velto::Audio::AUHost
