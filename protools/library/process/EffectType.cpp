/*
 * Describes an effect type to the host and creates its instances. Configuration calls store
 * selectors, channel counts, stem formats and settings, which the query methods read back later.
 * Chunks are stamped with the type's codes on the way out and checked for ownership on the way in.
 * A real-time type adds a second step to creation: the new instance has to make its shell, or it
 * is deleted again. The AudioSuite type stops after the base class's creation.
 */
#include "protools/library/process/EffectType.h"

#include <algorithm>
#include <cstring>

#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"

namespace
{

constexpr SInt32 kErrForeignChunk = -7157;
// The result when the new instance cannot be found or does not implement IEffectShellOwner.
constexpr SInt32 kErrNoShellOwner = -77;

constexpr SInt32 kGestaltSideChain = 5;
constexpr SInt32 kGestaltFirst = 7;
constexpr SInt32 kGestaltCategory = 21;
constexpr SInt32 kGestaltStemFormats = 29;
constexpr SInt32 kGestaltMultiOutputInfo = 30;
constexpr SInt32 kGestaltGeneralSetting = 32;
constexpr SInt32 kGestaltShellOutputs = 38;
constexpr SInt32 kGestaltMultiOutput = 41;

// Takes a half-made instance back without letting a second failure hide the first.
void TakeBack(CProcessType& type, SInt32 instanceID)
{
    try
    {
        // The qualified name calls the base deletion directly, past any override in a derived
        // type.
        type.CProcessType::DeleteInstance(instanceID);
    }
    catch (...)
    {
    }
}

} // namespace

// --- CEffectType ----------------------------------------------------------------------------------

CEffectType::CEffectType(OSType typeID, OSType pluginCode, SInt32 kind, SInt32 category)
    : m_typeID(typeID), m_pluginCode(pluginCode), m_category(category)
{
    SetKind(kind);
    // Inside a constructor this reaches CEffectType's own AddGestalt, never a derived one, so the
    // extra selector of the real-time type cannot be added from here.
    AddGestalt(kGestaltFirst);
}

CEffectType::~CEffectType() = default;

// Copies the description but not the type ID or the plug-in code, so the target keeps its own
// identity. Members are listed by hand: a new one left out here keeps the target's old value.
CEffectType& CEffectType::operator=(const CEffectType& other)
{
    if (this != &other)
    {
        m_gestalts = other.m_gestalts;
        m_name = other.m_name;
        m_groupCode = other.m_groupCode;
        m_category = other.m_category;
        m_inputChannels = other.m_inputChannels;
        m_outputChannels = other.m_outputChannels;
        m_inputFormat = other.m_inputFormat;
        m_outputFormat = other.m_outputFormat;
        m_sideChainFormat = other.m_sideChainFormat;
        m_create = other.m_create;
        m_resourceName = other.m_resourceName;
        m_generalSetting = other.m_generalSetting;
        m_setting18 = other.m_setting18;
        m_setting21 = other.m_setting21;
        m_setting26 = other.m_setting26;
        m_setting29 = other.m_setting29;
    }
    return *this;
}

void CEffectType::AddGestalt(SInt32 selector)
{
    m_gestalts.insert(selector);
    // Selector 41 brings 30 with it, so callers add only the first.
    if (selector == kGestaltMultiOutput)
    {
        m_gestalts.insert(kGestaltMultiOutputInfo);
    }
}

// Codes 18 and 21 keep one bit, 26 and 29 keep three: a value of 10 is stored as 0 under code 18
// and as 2 under code 26. The general setting is kept whole, and an unknown code changes nothing.
void CEffectType::SetSetting(SInt32 value, SInt32 code)
{
    switch (code)
    {
    case kGeneralSetting:
        m_generalSetting = value;
        break;
    case 18:
        m_setting18 = static_cast<UInt8>(value & 1);
        break;
    case 21:
        m_setting21 = static_cast<UInt8>(value & 1);
        break;
    case 26:
        m_setting26 = static_cast<UInt8>(value & 7);
        break;
    case 29:
        m_setting29 = static_cast<UInt8>(value & 7);
        break;
    default:
        break;
    }
}

SInt32 CEffectType::GetSetting(SInt32 code) const
{
    switch (code)
    {
    case kGeneralSetting:
        return m_generalSetting;
    case 18:
        return m_setting18;
    case 21:
        return m_setting21;
    case 26:
        return m_setting26;
    case 29:
        return m_setting29;
    default:
        // An unknown code answers 1 rather than an error, so a caller cannot tell it from a stored
        // 1.
        return 1;
    }
}

// Channel counts follow from the formats. Passing kNoStemFormat for a side leaves its earlier
// count in place.
void CEffectType::SetStemFormats(SInt32 input, SInt32 output, SInt32 sideChain)
{
    AddGestalt(kGestaltStemFormats);
    m_inputFormat = input;
    m_outputFormat = output;
    m_sideChainFormat = sideChain;
    if (input != kNoStemFormat)
    {
        m_inputChannels = ChannelCountOfFormat(input);
    }
    if (output != kNoStemFormat)
    {
        m_outputChannels = ChannelCountOfFormat(output);
    }
}

// The counterpart of SetStemFormats: the formats are reset so that GetStemFormats cannot report
// one that contradicts the counts given here. Whichever of the two is called last decides.
void CEffectType::SetChannelCounts(SInt32 inputChannels, SInt32 outputChannels)
{
    AddGestalt(kGestaltStemFormats);
    m_inputFormat = kNoStemFormat;
    m_outputFormat = kNoStemFormat;
    m_sideChainFormat = 0;
    m_inputChannels = inputChannels;
    m_outputChannels = outputChannels;
}

// Selectors 32 and 21 answer a stored value whether or not they were added; the others answer 1 or
// 0 for presence. Selector 5 goes further: with 2 input channels a present side chain answers port
// 3.
SInt32 CEffectType::GetGestalt(SInt32 selector, SInt32* value)
{
    if (selector == kGestaltGeneralSetting)
    {
        // A kind other than 0 gets the general setting. For kind 0 the cards are tried in the
        // order 29, 26, 21 and the first match wins; with no match *value keeps what the caller
        // put there. A setting of 1 for card 29 defers to card 26: with 1 and 4 the answer is 4,
        // with 3 and 4 it is 3.
        if (GetKind() != 0)
        {
            *value = m_generalSetting;
        }
        // A DSP type's answer depends on the cards the host has.
        else if (IsCardTypePresent(29) && AnyDSPIsDSP321())
        {
            *value = m_setting29 == 1 ? m_setting26 : m_setting29;
        }
        else if (IsCardTypePresent(26))
        {
            *value = m_setting26;
        }
        else if (IsCardTypePresent(21))
        {
            *value = m_setting21;
        }
        return 0;
    }
    if (selector == kGestaltCategory)
    {
        *value = m_category;
        return 0;
    }
    *value = HasGestalt(selector) ? 1 : 0;
    // The shell takes the answer as the side-chain input's port: after the main inputs.
    if (selector == kGestaltSideChain && *value == 1)
    {
        *value = m_inputChannels + 1;
    }
    return 0;
}

SInt32 CEffectType::GetTypeName(SInt32 maxLength, char* name)
{
    // Despite its char type, the buffer receives a Pascal string, with the length in its first
    // byte.
    ChooseNameVariantPascal(reinterpret_cast<unsigned char*>(name), m_name.c_str(), maxLength);
    return 0;
}

SInt32 CEffectType::GetInputChannelCount(SInt32, SInt16* count)
{
    *count = static_cast<SInt16>(m_inputChannels);
    return 0;
}

SInt32 CEffectType::GetOutputChannelCount(SInt32, SInt16* count)
{
    *count = static_cast<SInt16>(m_outputChannels);
    return 0;
}

SInt32 CEffectType::GetStemFormats(SFicPlugInStemFormats* formats)
{
    formats->fFormats[0] = m_inputFormat;
    formats->fFormats[1] = m_outputFormat;
    formats->fFormats[2] = m_sideChainFormat;
    return 0;
}

SInt32 CEffectType::GetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // The header is filled in before the base call, so whatever that call writes into the chunk
    // comes after these values and can replace them, the empty name included.
    chunk->fProductID = m_pluginCode;
    chunk->fTypeID = m_typeID;
    chunk->fChunkID = chunkID;
    chunk->fName[0] = 0;
    return CProcessType::GetChunk(instanceID, chunkID, chunk);
}

SInt32 CEffectType::SetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // The ownership check comes first, so a foreign chunk is answered with -7157 and never reaches
    // the instance.
    return IsOwnChunk(chunk) ? CProcessType::SetChunk(instanceID, chunkID, chunk) : kErrForeignChunk;
}

SInt32 CEffectType::CompareChunk(SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal)
{
    return IsOwnChunk(chunk) ? CProcessType::CompareChunk(instanceID, chunk, equal) : kErrForeignChunk;
}

SInt32 CEffectType::GetResourceName(unsigned char* name)
{
    if (m_resourceName.empty())
    {
        return CProcessType::GetResourceName(name);
    }
    // A Pascal length is one byte, so a name of 300 characters is cut to 255. The caller's buffer
    // needs room for the length byte as well, up to 256 bytes in all.
    const std::size_t length = std::min<std::size_t>(m_resourceName.size(), 255);
    name[0] = static_cast<unsigned char>(length);
    std::memcpy(name + 1, m_resourceName.data(), length);
    return 0;
}

SInt32 CEffectType::GetTypeInfo(SInt32 instanceID, EventRecord*)
{
    // The cast gives null both for an unknown ID and for an instance that is no effect process, so
    // both get the same error.
    auto* process = dynamic_cast<CEffectProcess*>(FindInstance(instanceID));
    // The effect process reads nothing of the record; its 32-bit value cannot carry the pointer.
    return process == nullptr ? kDAEErrNoInstance : process->GetTypeInfo(0);
}

SInt32 CEffectType::GetTypeID(OSType* id)
{
    *id = m_typeID;
    return 0;
}

CDSPProcess* CEffectType::CreateProcessObject()
{
    // The creation function receives the type itself and can read its configuration while building
    // the process. Without one the answer is null.
    return m_create == nullptr ? nullptr : m_create(*this);
}

// --- CEffectTypeRTAS ------------------------------------------------------------------------------

CEffectTypeRTAS::CEffectTypeRTAS(OSType typeID, OSType pluginCode, SInt32 category)
    : CEffectType(typeID, pluginCode, kKind, category)
{
}

void CEffectTypeRTAS::AddGestalt(SInt32 selector)
{
    CEffectType::AddGestalt(selector);
    if (selector == kGestaltMultiOutput)
    {
        // For a real-time type, selector 41 thus adds three in all: 41 and 30 through the base
        // class, and 38 here.
        CEffectType::AddGestalt(kGestaltShellOutputs);
    }
}

// Without a group the three IDs stay 0. The context word is read through its pointer on each call,
// so an instance gets the value current at its creation.
SEffectIdentity CEffectTypeRTAS::MakeIdentity()
{
    SEffectIdentity identity;
    if (CProcessGroup* group = GetGroup())
    {
        UInt32 manufacturerID = 0;
        UInt32 productID = 0;
        UInt32 typeID = 0;
        group->GetTypeIdentity(GetIndex(), &manufacturerID, &productID, &typeID);
        identity.manufacturerID = manufacturerID;
        identity.productID = productID;
        identity.typeID = typeID;
    }
    // A type not yet added to a group has no context word to read.
    if (m_hostContextWord != nullptr)
    {
        identity.hostContext = reinterpret_cast<std::intptr_t>(*m_hostContextWord);
    }
    return identity;
}

SInt32 CEffectTypeRTAS::CreateInstance(SInt32* instanceID)
{
    // Real-time instances render through their shell, not on a DSP: the DSP manager is not told.
    const SInt32 created = CProcessType::CreateInstance(instanceID);
    if (created != 0)
    {
        return created;
    }
    // The host hears of no instance unless its shell stands, so a refused instance is taken back
    // rather than left to hold its ID and receive the type's settings.
    SInt32 result = kErrNoShellOwner;
    try
    {
        // A cross-cast from the process to an interface beside it in the hierarchy. When it gives
        // null, the result keeps its starting value of -77.
        if (auto* owner = dynamic_cast<IEffectShellOwner*>(FindInstance(*instanceID)))
        {
            result = owner->CreateShell(MakeIdentity(), *instanceID);
        }
    }
    catch (...)
    {
        TakeBack(*this, *instanceID);
        // Passes on the shell's own exception, since TakeBack swallows whatever the deletion
        // throws.
        throw;
    }
    if (result != 0)
    {
        // The ID is not reset, so after a refusal *instanceID still holds the number of a deleted
        // instance and the caller has to go by the result.
        TakeBack(*this, *instanceID);
    }
    return result;
}

SInt32 CEffectTypeRTAS::DeleteInstance(SInt32 instanceID)
{
    return CProcessType::DeleteInstance(instanceID);
}

// --- CEffectTypeAS --------------------------------------------------------------------------------

CEffectTypeAS::CEffectTypeAS(OSType typeID, OSType pluginCode, SInt32 category)
    : CEffectType(typeID, pluginCode, kKind, category)
{
}

SInt32 CEffectTypeAS::CreateInstance(SInt32* instanceID)
{
    // No CreateShell call follows, so unlike the real-time type this one accepts a process that is
    // no shell owner.
    return CProcessType::CreateInstance(instanceID);
}

SInt32 CEffectTypeAS::DeleteInstance(SInt32 instanceID)
{
    return CProcessType::DeleteInstance(instanceID);
}
