/*
 * Answers the host's questions about an effect plug-in from one stored identity, which the product
 * has to set before the host asks or the folder path is first built. Requests about a single type
 * go on to the base group, with settings chunks stamped on the way out and checked against the
 * manufacturer's code on the way in. Spec matching starts from the type a record names and walks
 * the numbered types for one with the same group code, kind and stem formats. The MIDI variant
 * adds a set of numbers in use, which grows and shrinks as numbers are handed out and given back.
 */
#include "protools/library/group/EffectGroup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "protools/library/process/EffectType.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"

namespace
{

constexpr SInt32 kErrForeignManufacturer = -7157;
constexpr SInt32 kErrNoMatchingSpec = -7055;
constexpr SInt32 kErrNotAnEffectType = -77;
constexpr SInt32 kCountsFromType = -3;
constexpr SInt32 kGestaltMIDIKind = 28;
constexpr OSType kMIDIKind = 0x6D696469; // 'midi'
constexpr SInt32 kEffectGroupKind = 3;
constexpr SInt32 kMaxPathNameLength = 127;
constexpr SInt32 kStemMono = 0;
constexpr SInt32 kStemStereo = 1;

std::string ChosenVariant(const std::string& variants, SInt32 maxLength)
{
    // One byte more than maxLength, all zero, so that the text stays terminated. The strlen below
    // then cuts the padding, which would otherwise end up inside the folder path.
    std::string chosen(static_cast<std::size_t>(maxLength) + 1, '\0');
    ChooseNameVariant(chosen.data(), variants.c_str(), maxLength);
    chosen.resize(std::strlen(chosen.c_str()));
    return chosen;
}

} // namespace

// --- CEffectGroup ---------------------------------------------------------------------------------

CEffectGroup::CEffectGroup() = default;

CEffectGroup::~CEffectGroup() = default;

void CEffectGroup::SetManufacturer(const char* name, OSType manufacturerID)
{
    // Null becomes an empty name, because a std::string must not be assigned a null pointer.
    m_manufacturerName = name == nullptr ? "" : name;
    m_manufacturerID = manufacturerID;
}

void CEffectGroup::SetProduct(const char* name, SInt32 version)
{
    m_productName = name == nullptr ? "" : name;
    m_version = version;
}

void CEffectGroup::AddEffectType(CEffectType* effectType)
{
    // The context word has to be in place before AddProcessType below, which calls the type's
    // Initialize. A null effectType skips this block and is refused there with AddProcessTypeEx.
    if (effectType != nullptr)
    {
        SInt32 kind = 0;
        effectType->GetTypeKind(&kind);
        if (kind == CEffectTypeRTAS::kKind)
        {
            if (auto* realTime = dynamic_cast<CEffectTypeRTAS*>(effectType))
            {
                realTime->SetHostContextWord(GetHostContextWord());
            }
        }
    }
    AddProcessType(effectType);
}

void CEffectGroup::GetPlugInFolderPath(char* outPath)
{
    if (m_folderPath.empty())
    {
        // Only the low byte of the version goes in: 0x0203 gives the folder "3". Since the path is
        // kept, a name or version set after the first call no longer changes it.
        m_folderPath = "Plug-Ins/" + ChosenVariant(m_manufacturerName, kMaxPathNameLength) + "/" +
                       ChosenVariant(m_productName, kMaxPathNameLength) + "/" +
                       std::to_string(static_cast<unsigned>(m_version & 0xFF));
    }
    // At most 255 characters are copied, which leaves the last byte of the buffer for the
    // terminator; a longer path is cut.
    const std::size_t length = std::min(m_folderPath.size(), kPathBufferSize - 1);
    std::memcpy(outPath, m_folderPath.data(), length);
    outPath[length] = 0;
}

SInt32 CEffectGroup::GetVersion()
{
    return m_version;
}

SInt32 CEffectGroup::GetManufacturerName(SInt32 maxLength, char* name)
{
    ChooseNameVariantPascal(reinterpret_cast<unsigned char*>(name), m_manufacturerName.c_str(), maxLength);
    return 0;
}

// Takes the buffer first and the length second, the reverse of GetManufacturerName.
SInt32 CEffectGroup::GetProductName(char* name, SInt32 maxLength)
{
    ChooseNameVariantPascal(reinterpret_cast<unsigned char*>(name), m_productName.c_str(), maxLength);
    return 0;
}

SInt32 CEffectGroup::GetTypeIdentity(SInt32 typeIndex, UInt32* manufacturerID, UInt32* productID,
                                     UInt32* typeID)
{
    // Type indices are 16-bit: a larger one from the host must not wrap onto a type that exists.
    if (typeIndex < std::numeric_limits<SInt16>::min() || typeIndex > std::numeric_limits<SInt16>::max())
    {
        throw CDAEError(kDAEErrNoProcessType);
    }
    // An index without a type throws inside GetProcessTypeByIndex, so null here means that the
    // type exists but is no CEffectType.
    auto* effectType = dynamic_cast<CEffectType*>(GetProcessTypeByIndex(static_cast<SInt16>(typeIndex)));
    if (effectType == nullptr)
    {
        return kErrNotAnEffectType;
    }
    OSType id = 0;
    // The type ID is written even when this fails, while the product and manufacturer are written
    // only on success.
    const SInt32 result = effectType->GetTypeID(&id);
    *typeID = id;
    if (result != 0)
    {
        return result;
    }
    *productID = effectType->GetPlugInCode();
    *manufacturerID = m_manufacturerID;
    return 0;
}

SInt32 CEffectGroup::GetGroupKind()
{
    return kEffectGroupKind;
}

SInt32 CEffectGroup::GetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    chunk->fVersion = m_version;
    chunk->fManufacturerID = m_manufacturerID;
    return CDSPProcessGroup::GetChunk(typeID, instanceID, chunkID, chunk);
}

SInt32 CEffectGroup::SetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // GetChunk stamped this code, so the plug-in's own settings pass. The version is not compared
    // here, and a chunk of another version goes on to the base group.
    if (chunk->fManufacturerID != m_manufacturerID)
    {
        return kErrForeignManufacturer;
    }
    return CDSPProcessGroup::SetChunk(typeID, instanceID, chunkID, chunk);
}

SInt32 CEffectGroup::CompareChunk(UInt32 typeID, SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal)
{
    if (chunk->fManufacturerID != m_manufacturerID)
    {
        return kErrForeignManufacturer;
    }
    return CDSPProcessGroup::CompareChunk(typeID, instanceID, chunk, equal);
}

SInt32 CEffectGroup::GetGestalt(UInt32 typeID, SInt32 selector, SInt32* value)
{
    // The host asks whether the plug-in takes MIDI without naming a type of it.
    if (selector == kGestaltMIDIKind)
    {
        *value = static_cast<OSType>(*value) == kMIDIKind ? 2 : 0;
        return 0;
    }
    *value = 0;
    // The zero stored first is what the host reads when no type has this ID, since the base group
    // then has no type to ask.
    return CDSPProcessGroup::GetGestalt(typeID, selector, value);
}

SInt32 CEffectGroup::MatchPlugInSpec(SFicPlugInSpec* spec, SInt32 a, SInt32 b)
{
    auto* effectType = dynamic_cast<CEffectType*>(GetProcessType(spec->fTypeID));
    if (effectType == nullptr)
    {
        return kErrNoMatchingSpec;
    }
    SInt32 kind = 0;
    SInt32 inCount = a;
    SInt32 outCount = b;
    // With a = 1 and b = 2 the kind comes from the type and the search runs with mono in and
    // stereo out. With a = -3 and b = 3 the kind is 3 and the counts are read from the type.
    if (a == kCountsFromType)
    {
        kind = b;
        inCount = effectType->GetInputChannelCountOrThrow();
        outCount = effectType->GetOutputChannelCountOrThrow();
    }
    else
    {
        effectType->GetTypeKind(&kind);
    }
    const auto monoOrStereo = [](SInt32 count) { return count == 1 || count == 2; };
    // Other widths have no stem format here: the answer is 0 with the record left as the caller
    // filled it, and no search is made.
    if (!monoOrStereo(inCount) || !monoOrStereo(outCount))
    {
        return 0;
    }
    return MatchPlugInSpecStems(spec, kind, inCount, outCount, inCount == 2 ? kStemStereo : kStemMono,
                                outCount == 2 ? kStemStereo : kStemMono);
}

SInt32 CEffectGroup::MatchPlugInSpecStems(SFicPlugInSpec* spec, SInt32 kind, SInt32 inCount, SInt32 outCount,
                                          SInt32 inFormat, SInt32 outFormat)
{
    if (spec->fManufacturerID != m_manufacturerID)
    {
        return kErrNoMatchingSpec;
    }
    auto* named = dynamic_cast<CEffectType*>(GetProcessType(spec->fTypeID));
    if (named == nullptr)
    {
        return kErrNoMatchingSpec;
    }
    // Read before the loop, which overwrites fTypeID in the record and so loses the type the
    // caller named.
    const OSType groupCode = named->GetGroupCode();
    SInt16 count = 0;
    CountTypes(&count);
    if (count <= 0)
    {
        return kErrNoMatchingSpec;
    }
    // MatchPlugInSpec passes 0 or 1 as formats, so on that path equal formats are enough and the
    // counts are not compared.
    const bool compareCounts = inFormat == -1 || outFormat == -1;
    // CountTypes counts available types only, and SortTypes has numbered those first, so 1 to
    // count covers the available ones.
    for (SInt16 index = 1; index <= count; ++index)
    {
        auto* candidate = dynamic_cast<CEffectType*>(GetProcessTypeByIndex(index));
        if (candidate == nullptr)
        {
            continue;
        }
        OSType candidateID = 0;
        candidate->GetTypeID(&candidateID);
        // The record is filled before the candidate is compared, so what it names is a match only
        // when the result is 0.
        spec->fTypeID = candidateID;
        spec->fProductID = candidate->GetPlugInCode();
        SInt32 candidateKind = 0;
        candidate->GetTypeKind(&candidateKind);
        const SInt16 candidateIn = candidate->GetInputChannelCountOrThrow();
        const SInt16 candidateOut = candidate->GetOutputChannelCountOrThrow();
        const bool matches = candidateKind == kind && candidate->GetGroupCode() == groupCode &&
                             candidate->GetInputFormat() == inFormat &&
                             candidate->GetOutputFormat() == outFormat &&
                             (!compareCounts || (candidateIn == inCount && candidateOut == outCount));
        if (matches)
        {
            return 0;
        }
    }
    return kErrNoMatchingSpec;
}

void CEffectGroup::CreateTypes()
{
    CreateEffectTypes();
}

// --- CEffectGroupMIDI -----------------------------------------------------------------------------

CEffectGroupMIDI::CEffectGroupMIDI()
{
    // The product's group runs every host routine without the group lock.
    SetHostCallLockLevel(0);
}

CEffectGroupMIDI::~CEffectGroupMIDI() = default;

void CEffectGroupMIDI::AllocateMIDIIndex(SInt32* inOutIndex)
{
    SInt32 index = *inOutIndex == 0 ? 1 : *inOutIndex;
    // With 1 and 2 in use, a request for 0 starts at 1 and takes 3, while a request for 7 takes 7.
    // The loop needs at least one free number to end.
    while (m_midiIndices.count(index) != 0)
    {
        // The value may come from a saved session: past the largest number the search goes on
        // from 1 rather than overflowing.
        index = index == std::numeric_limits<SInt32>::max() ? 1 : index + 1;
    }
    m_midiIndices.insert(index);
    *inOutIndex = index;
}

SInt32 CEffectGroupMIDI::ReleaseMIDIIndex(SInt32 index)
{
    return static_cast<SInt32>(m_midiIndices.erase(index));
}
