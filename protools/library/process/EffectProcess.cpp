/*
 * Runs the parts that effect instances have in common: settings chunks, master bypass, meters,
 * clip latch and names. Derived classes register chunks, exclusions and the bypass control first;
 * Initialize then reads the type, sizes the meter buffers and counts the controls to be saved.
 * Saving goes from the controls through BuildControlEntries into m_parser and out to the host's
 * chunk. Restoring and comparing go the other way, through ParseChunk and then control by control.
 * One parser serves both directions, so a parsed chunk must be used up before the next build
 * clears it.
 */
#include "protools/library/process/EffectProcess.h"

#include <algorithm>
#include <cstring>

#include "protools/library/group/EffectGroup.h"
#include "protools/library/process/AOSInfo.h"
#include "protools/library/process/EffectType.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/HostCodes.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/ProcessViewTree.h"

namespace
{

constexpr SInt32 kControlsChunkSizeValue = -152; // registered, never answered: the size is computed
// Four ASCII spaces, written by GetChunkID for an index it cannot serve, so that the output is set
// on failure too.
constexpr UInt32 kBlankID = 0x20202020;
// Bypass is written as the two ends of the control range and read back by sign: 0x7FFFFFFF is not
// negative and counts as on, 0x80000000 is negative and counts as off.
constexpr SInt32 kBypassOn = 0x7FFFFFFF;
constexpr SInt32 kBypassOff = static_cast<SInt32>(0x80000000u);
// Tag passed to CMeterSet::Read for the host's value and clip queries; ReadAllMeters passes the
// other one.
constexpr UInt8 kHostReader = 'e';
constexpr UInt8 kWholeSetReader = 'i';

// A control ID as the key of its entry: four characters, most significant first, up to a zero.
std::string KeyOf(OSType id)
{
    // 0x476E0000 gives 'G' at shift 24 and 'n' at shift 16, then stops at the zero byte, so the
    // key is "Gn". An ID of 0 gives an empty key.
    std::string key;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = static_cast<char>((id >> shift) & 0xFF);
        if (c == '\0')
        {
            break;
        }
        key.push_back(c);
    }
    return key;
}

// The two bounds that the conversions between control value and stored long need. Saving,
// restoring and comparing must take them from the same control, or a stored number changes its
// meaning.
struct SDiscreteRange
{
    SInt32 low;
    SInt32 high;
};

SDiscreteRange RangeOf(CPluginControl_Discrete& control)
{
    return {control.Low(), control.High()};
}

} // namespace

CEffectProcess::CEffectProcess() : m_aosInfos(std::make_unique<CAOSInfoList>())
{
    // Registered first, so the controls chunk sits at m_chunks[0]. GetNumChunks and GetChunkID
    // depend on that place when they hide it.
    AddChunk(kControlsChunkID, kControlsChunkName, kControlsChunkSizeValue);
}

// Defined here because the header only declares CAOSInfoList, and the unique_ptr needs the full
// type to delete it.
CEffectProcess::~CEffectProcess() = default;

// The order matters: meters are created before their buffers are sized, and the controls are
// counted after the base class has initialised. Without a process type the type kind and the
// special input port stay 0.
void CEffectProcess::Initialize()
{
    if (CProcessType* type = GetProcessType())
    {
        // An effect instance has its type's channels; the shell sizes its ports by them.
        if (dynamic_cast<CEffectType*>(type) != nullptr)
        {
            // Both start at 0 because the results of the two calls are not checked before the
            // counts are stored.
            SInt16 inputs = 0;
            SInt16 outputs = 0;
            type->GetInputChannelCount(0, &inputs);
            type->GetOutputChannelCount(0, &outputs);
            StoreChannelCounts(inputs, outputs);
            type->GetStemFormats(&m_stemFormats);
        }
        m_typeKind = type->GetKind();
        SInt32 port = 0;
        // The special input port is taken only when the type answers this selector with 0;
        // otherwise it stays 0, which is no port number, as ports count from 1.
        if (type->GetGestalt(5, &port) == 0)
        {
            m_specialInputPort = port;
        }
    }
    m_meters.Bind(this);
    // Hook in which a derived class can add its meters. The buffers below get one element for each
    // meter added up to this point.
    CreateMeters();
    if (m_meterCount > 0)
    {
        m_meterValues.assign(static_cast<std::size_t>(m_meterCount), 0);
        m_meterClips.assign(static_cast<std::size_t>(m_meterCount), 0);
    }
    CDSPProcess::Initialize();
    SInt16 controls = 0;
    GetNumControls(&controls);
    // With 12 controls and 2 excluded IDs this gives 10. If the only control is an excluded bypass
    // it gives 0, and the controls chunk is then hidden from the host.
    m_chunkControlCount = controls - static_cast<SInt32>(m_excludedIDs.size());
}

// --- chunks ------------------------------------------------------------------------------------

void CEffectProcess::AddChunk(OSType chunkID, const char* name, SInt32 size)
{
    // m_chunks and m_chunkSizes run in parallel: the same position describes the same chunk, so
    // both must grow together.
    m_chunks.push_back({static_cast<SInt32>(chunkID), name == nullptr ? std::string() : std::string(name)});
    m_chunkSizes.push_back(size);
    // Only a chunk beyond the two built-in ones makes GetChunkSize search the registered sizes.
    if (chunkID != kControlsChunkID && chunkID != kMIDIChunkID)
    {
        m_hasExtraChunks = 1;
    }
}

// Answers 0 even for an unknown ID, in which case the buffer is left untouched.
SInt32 CEffectProcess::CopyName(const std::vector<SNamed>& names, SInt32 id, UInt8* out)
{
    // The last registration under the ID answers; the host's buffer is a 32-byte Pascal string.
    for (auto at = names.rbegin(); at != names.rend(); ++at)
    {
        if (at->id == id)
        {
            // A 40-character name is cut to 31: out[0] holds 31 and the text fills the other 31
            // bytes. No terminating zero is written.
            const std::size_t length = std::min(at->name.size(), kMaxChunkName);
            out[0] = static_cast<UInt8>(length);
            std::memcpy(out + 1, at->name.data(), length);
            break;
        }
    }
    return 0;
}

SInt32 CEffectProcess::GetChunkName(UInt32 chunkID, UInt8* name)
{
    return CopyName(m_chunks, static_cast<SInt32>(chunkID), name);
}

SInt32 CEffectProcess::GetExtraName(SInt32 key, UInt8* name)
{
    return CopyName(m_extraNames, key, name);
}

void CEffectProcess::AddExtraName(SInt32 id, const char* name)
{
    m_extraNames.push_back({id, name == nullptr ? std::string() : std::string(name)});
}

// Clears the parser first, which also drops the entries of any chunk parsed earlier. Controls are
// numbered from 1, and one that is neither continuous nor discrete gets no entry.
void CEffectProcess::BuildControlEntries()
{
    m_parser.Clear();
    SInt16 count = 0;
    GetNumControls(&count);
    for (SInt32 i = 1; i <= count; ++i)
    {
        CPluginControl* control = GetControl(i);
        if (auto* continuous = dynamic_cast<CPluginControl_Continuous*>(control))
        {
            if (!IsExcluded(continuous->GetID()))
            {
                // The real value is stored, not the control value, so a restore goes through the
                // mapping the control has at that time.
                m_parser.AddDouble(KeyOf(continuous->GetID()), continuous->GetRealValue());
            }
        }
        else if (auto* discrete = dynamic_cast<CPluginControl_Discrete*>(control))
        {
            if (!IsExcluded(discrete->GetID()))
            {
                const SDiscreteRange range = RangeOf(*discrete);
                m_parser.AddLong(KeyOf(discrete->GetID()),
                                 ControlValueToLong(discrete->GetValue(), range.low, range.high));
            }
        }
    }
}

SInt32 CEffectProcess::GetChunkSize(UInt32 chunkID, SInt32* size)
{
    if (chunkID == kControlsChunkID)
    {
        // Zero means not computed yet. Nothing in this class resets the size later, so controls
        // and exclusions must be final before the host first asks.
        if (m_cachedControlsChunkSize == 0)
        {
            BuildControlEntries();
            m_cachedControlsChunkSize = m_parser.GetRecordSize();
        }
        *size = m_cachedControlsChunkSize;
        return 0;
    }
    // Registered sizes cover the data alone, so the chunk header is added to the answer. An ID
    // that is not found goes on to the base class.
    if (m_hasExtraChunks != 0)
    {
        for (std::size_t i = 0; i < m_chunks.size(); ++i)
        {
            if (m_chunks[i].id == static_cast<SInt32>(chunkID))
            {
                *size = m_chunkSizes[i] + static_cast<SInt32>(kFicPlugInChunkHeaderSize);
                return 0;
            }
        }
    }
    return CDSPProcess::GetChunkSize(chunkID, size);
}

SInt32 CEffectProcess::GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // Derived classes must answer for their own chunks before calling this, as CEffectProcessMIDI
    // does.
    if (chunkID != kControlsChunkID)
    {
        return kNoChunk;
    }
    // Built anew on each call, so the chunk holds the values of this moment. The host's buffer
    // must have the size GetChunkSize answered.
    BuildControlEntries();
    m_parser.Write(chunk);
    return 0;
}

SInt32 CEffectProcess::ParseChunk(const SFicPlugInChunk* chunk)
{
    // The entries stay in m_parser, where ApplyChunkValue and CompareChunk look them up by key.
    return m_parser.Parse(chunk);
}

SInt32 CEffectProcess::SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // Other chunks are accepted without any effect, so a derived class has to restore its own
    // first.
    if (chunkID != kControlsChunkID)
    {
        return 0;
    }
    // A chunk that does not hold together restores nothing.
    const SInt32 parsed = ParseChunk(chunk);
    if (parsed != 0)
    {
        return parsed;
    }
    SInt16 count = 0;
    GetNumControls(&count);
    for (SInt32 i = 1; i <= count; ++i)
    {
        // Bypass keeps its present state when settings are loaded, even if the chunk has an entry
        // for it.
        if (i != m_bypassControlIndex)
        {
            // False sends the value through SetControlValueFromUser. The result is not looked at,
            // so one control that cannot be restored does not stop the rest.
            ApplyChunkValue(i, false);
        }
    }
    return 0;
}

SInt32 CEffectProcess::ApplyChunkValue(SInt32 index, bool asHostSet)
{
    CPluginControl* control = GetControl(index);
    SInt32 value = 0;
    if (auto* continuous = dynamic_cast<CPluginControl_Continuous*>(control))
    {
        double real = 0;
        // A control the chunk does not know, such as one added after the settings were saved,
        // keeps its current value and counts as success.
        if (!m_parser.GetDouble(KeyOf(continuous->GetID()), &real))
        {
            return 0;
        }
        value = continuous->RealToControlValue(real);
    }
    else if (auto* discrete = dynamic_cast<CPluginControl_Discrete*>(control))
    {
        SInt32 stored = 0;
        if (!m_parser.GetLong(KeyOf(discrete->GetID()), &stored))
        {
            return 0;
        }
        const SDiscreteRange range = RangeOf(*discrete);
        value = LongToControlValue(stored, range.low, range.high);
    }
    else
    {
        return kDAEErrUnexpected;
    }
    return asHostSet ? SetControlValue(index, value) : SetControlValueFromUser(index, value);
}

SInt32 CEffectProcess::CompareChunk(SFicPlugInChunk* chunk, UInt8* equal)
{
    if (static_cast<OSType>(chunk->fChunkID) != kControlsChunkID)
    {
        *equal = 1;
        return 0;
    }
    *equal = 0;
    // The answer is already "not equal" here, so a chunk that fails to parse is not reported as a
    // match.
    const SInt32 parsed = ParseChunk(chunk);
    if (parsed != 0)
    {
        return parsed;
    }
    SInt16 count = 0;
    GetNumControls(&count);
    constexpr SInt32 kTextRoom = 255;
    for (SInt32 i = 1; i <= count; ++i)
    {
        if (i == m_bypassControlIndex)
        {
            continue;
        }
        CPluginControl* control = GetControl(i);
        if (auto* continuous = dynamic_cast<CPluginControl_Continuous*>(control))
        {
            double stored = 0;
            // A control without an entry cannot make a difference, which also covers the excluded
            // ones in a chunk written by GetChunk.
            if (!m_parser.GetDouble(KeyOf(continuous->GetID()), &stored))
            {
                continue;
            }
            char storedText[kTextRoom + 1] = {};
            char currentText[kTextRoom + 1] = {};
            // Continuous values are compared as the text they display, so a difference too small
            // to show does not count as a change. Both values take the same way through
            // RealToControlValue and are rounded alike.
            continuous->GetValueString(storedText, kTextRoom, continuous->RealToControlValue(stored));
            continuous->GetValueString(currentText, kTextRoom,
                                       continuous->RealToControlValue(continuous->GetRealValue()));
            if (std::strcmp(storedText, currentText) != 0)
            {
                return 0;
            }
        }
        else if (auto* discrete = dynamic_cast<CPluginControl_Discrete*>(control))
        {
            SInt32 stored = 0;
            if (!m_parser.GetLong(KeyOf(discrete->GetID()), &stored))
            {
                continue;
            }
            const SDiscreteRange range = RangeOf(*discrete);
            const SInt32 current = ControlValueToLong(discrete->GetValue(), range.low, range.high);
            // Both longs are turned into control values over the same range before they are
            // compared, so two that land on the same control value count as equal.
            if (LongToControlValue(stored, range.low, range.high) !=
                LongToControlValue(current, range.low, range.high))
            {
                return 0;
            }
        }
    }
    *equal = 1;
    return 0;
}

// Leaves out the controls chunk when there is nothing to save. With the controls and MIDI chunks
// registered and no controls, the answer is 2 - 1 = 1. Before Initialize the control count is
// still 0, so the chunk is left out then too.
SInt32 CEffectProcess::GetNumChunks(SInt32* count)
{
    *count = static_cast<SInt32>(m_chunks.size()) - (m_chunkControlCount <= 0 ? 1 : 0);
    return 0;
}

SInt32 CEffectProcess::GetChunkID(SInt32 index, UInt32* chunkID)
{
    // Indexes count from 1. When no controls are saved they move up by one to skip the controls
    // chunk: index 1 gives k = 2, which is m_chunks[1].
    const SInt32 k = index + (m_chunkControlCount == 0 ? 1 : 0);
    if (k < 1 || k > static_cast<SInt32>(m_chunks.size()))
    {
        *chunkID = kBlankID;
        return kNoChunk;
    }
    *chunkID = static_cast<UInt32>(m_chunks[static_cast<std::size_t>(k - 1)].id);
    return 0;
}

// --- bypass, counts, keys --------------------------------------------------------------------------

bool CEffectProcess::SetBypassControl(SInt32 index)
{
    m_bypassControlIndex = index;
    auto* discrete =
        IsValidControlIndex(index) ? dynamic_cast<CPluginControl_Discrete*>(GetControl(index)) : nullptr;
    if (discrete == nullptr || discrete->GetID() == 0)
    {
        return false;
    }
    // Keeps bypass out of the saved settings and out of the control count. This has to happen
    // before Initialize takes that count.
    m_excludedIDs.insert(discrete->GetID());
    return true;
}

SInt32 CEffectProcess::GetBypassControlIndex(SInt32* index)
{
    *index = m_bypassControlIndex;
    return 0;
}

SInt32 CEffectProcess::IsBypassed(SInt32, UInt8* bypassed)
{
    // Index 0 means that no bypass control was set, and such an instance is never bypassed.
    if (m_bypassControlIndex == 0)
    {
        *bypassed = 0;
        return 0;
    }
    SInt32 value = 0;
    const SInt32 result = GetControlValue(m_bypassControlIndex, &value);
    *bypassed = value >= 0 ? 1 : 0;
    return result;
}

SInt32 CEffectProcess::SetBypass(SInt32, UInt8 bypass)
{
    if (m_bypassControlIndex == 0)
    {
        return 0;
    }
    // SetControlValue is virtual, so an override such as the one in CEffectProcessAS sees the
    // change and can keep its own copy of the state.
    return SetControlValue(m_bypassControlIndex, bypass != 0 ? kBypassOn : kBypassOff);
}

// Answers the count that Initialize stored from the effect type, without asking the type again.
SInt32 CEffectProcess::GetInputCount(SInt16* count)
{
    *count = StoredInputCount();
    return 0;
}

SInt32 CEffectProcess::GetOutputCount(SInt16* count)
{
    *count = StoredOutputCount();
    return 0;
}

SInt32 CEffectProcess::ViewKeyDown(EventRecord* event, UInt8* handled)
{
    // The base class sees the key first, and HandleKey gets only what it left unhandled. The
    // result is the base's in either case.
    const SInt32 result = CDSPProcess::ViewKeyDown(event, handled);
    if (*handled == 0)
    {
        *handled = HandleKey(event) ? 1 : 0;
    }
    return result;
}

SInt32 CEffectProcess::GetTypeInfo(SInt32)
{
    return 0;
}

void CEffectProcess::CreateMeters() {}

bool CEffectProcess::HandleKey(EventRecord*)
{
    return false;
}

// --- meters --------------------------------------------------------------------------------------

void CEffectProcess::AddMeter(CMeter* meter)
{
    m_meters.AddMeter(meter);
    // Counted here as well because Initialize sizes the value and clip buffers by this number.
    ++m_meterCount;
}

// Fills the caller's arrays, not the instance's own buffers; each needs room for one element per
// meter.
SInt32 CEffectProcess::ReadAllMeters(SInt32* values, UInt8* clips)
{
    return m_meters.Read(kWholeSetReader, values, clips, CMeterSet::kAllMeters, nullptr, false);
}

SInt32 CEffectProcess::GetNumMeters(SInt32* count)
{
    *count = m_meters.GetCount();
    return 0;
}

SInt32 CEffectProcess::GetMeterValue(SInt32 meter, SInt32* value)
{
    // A meter added after Initialize has no element in the buffers. Every meter is then refused,
    // since a read could write past their end.
    if (!m_meters.IsValidIndex(meter) || m_meterValues.size() < static_cast<std::size_t>(m_meters.GetCount()))
    {
        return kDAEErrControlIndex;
    }
    return m_meters.Read(kHostReader, m_meterValues.data(), m_meterClips.data(), meter, value, false);
}

SInt32 CEffectProcess::GetMeterAttribute(SInt32 meter, char* attribute)
{
    CMeter* found = m_meters.GetMeter(meter);
    if (found == nullptr)
    {
        return kDAEErrControlIndex;
    }
    *attribute = static_cast<char>(found->attribute);
    return 0;
}

SInt32 CEffectProcess::CountMetersOfKind(char kind, SInt32* count)
{
    *count = m_meters.CountOfKind(static_cast<UInt8>(kind));
    return 0;
}

SInt32 CEffectProcess::FindMeterOfKind(char kind, SInt32 n, SInt32* index)
{
    *index = m_meters.FindNthOfKind(static_cast<UInt8>(kind), n);
    return 0;
}

SInt32 CEffectProcess::GetClipped(UInt8* clipped)
{
    *clipped = GetClipLatch();
    // Once latched, the answer stays 1 without reading the meters until ClearClipped. The size
    // check keeps the read inside the buffers.
    if (*clipped != 0 || m_meters.GetCount() == 0 ||
        m_meterClips.size() < static_cast<std::size_t>(m_meters.GetCount()))
    {
        return 0;
    }
    m_meters.Read(kHostReader, m_meterValues.data(), m_meterClips.data(), CMeterSet::kAllMeters, nullptr,
                  false);
    const bool any = std::any_of(m_meterClips.begin(), m_meterClips.end(), [](UInt8 c) { return c != 0; });
    *clipped = any ? 1 : 0;
    // Latched so that a clip seen in this read is still reported after the meters have moved on.
    SetClipLatch(*clipped);
    return 0;
}

SInt32 CEffectProcess::ClearClipped()
{
    // The meters are read with a last argument of true, where GetClipped passes false, before the
    // latch is dropped. A clip flag still set in a meter would make the next GetClipped latch
    // again.
    if (m_meterValues.size() >= static_cast<std::size_t>(m_meters.GetCount()))
    {
        m_meters.Read(kHostReader, m_meterValues.data(), m_meterClips.data(), CMeterSet::kAllMeters, nullptr,
                      true);
    }
    SetClipLatch(0);
    return 0;
}

// --- AOS infos -----------------------------------------------------------------------------------

void CEffectProcess::AddAOSInfo(CAOSInfo* info)
{
    m_aosInfos->Add(info);
}

bool CEffectProcess::HasAOSInfo(SInt32 port) const
{
    // The instance's own ports are the channels of its extra output buses.
    return m_aosInfos->ContainsChannel(port);
}

SInt32 CEffectProcess::GetNumAOSInfos(SInt32* count)
{
    *count = m_aosInfos->GetCount();
    return 0;
}

SInt32 CEffectProcess::GetAOSInfo(SInt32 index, SFicPlugInStemInfo* info)
{
    if (!m_aosInfos->IsValidIndex(index))
    {
        return kDAEErrInfoIndex;
    }
    m_aosInfos->CopyInfo(index, info);
    return 0;
}

SInt32 CEffectProcess::GetBaseName(char* text)
{
    // Emptied first, so a missing type, a missing group and a group of another kind all give an
    // empty string and 0.
    text[0] = 0;
    CProcessType* type = GetProcessType();
    if (auto* group = dynamic_cast<CEffectGroup*>(type != nullptr ? type->GetGroup() : nullptr))
    {
        // The path buffer is as large as the base name's room: at most 255 characters arrive.
        static_assert(CEffectGroup::kPathBufferSize == kBaseNameRoom);
        group->GetPlugInFolderPath(text);
    }
    return 0;
}

IProcessView* CEffectProcess::CreateView()
{
    auto dialog = std::make_unique<CDialogView>();
    dialog->SetDialogID(m_dialogResource);
    // The view tree takes the dialog over here; until then the unique_ptr frees it if setting the
    // ID throws.
    return NewProcessViewTree(dialog.release());
}
