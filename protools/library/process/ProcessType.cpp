/*
 * Takes the host's requests for one type of plug-in and passes them to its live instances. A
 * request with an instance ID goes through WithInstance, which looks the ID up in m_instances and
 * answers kDAEErrNoInstance if it is not there; a type-wide setting is usually stored here and
 * then sent to the whole list by Broadcast. Questions about the type itself get plain default
 * answers. CreateInstance first reads resources from the bundle into a small cache that replaces
 * its least recently used entry. Instances leave the list before they are shut down, so no request
 * can reach one that is half gone.
 */
#include "protools/library/process/ProcessType.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/carbon/MacEvents.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/entry/ProcessGroupInterface.h"
#include "protools/library/group/ProcessGroup.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"

namespace
{

// The answer of the type queries that check their output pointers, when one of those is null.
constexpr SInt32 kNullArgument = -9013;

} // namespace

// PreloadResources asks for these in this order. Each code packs four characters with the first in
// the high byte: 0x44, 0x67, 0x45, 0x51 are D, g, E, Q.
const std::array<OSType, CProcessType::kCacheSize> CProcessType::kPreloadedTypes = {
    0x5067544C, // 'PgTL'
    0x4D6B544C, // 'MkTL'
    0x5063544C, // 'PcTL'
    0x4672544C, // 'FrTL'
    0x4867544C, // 'HgTL'
    0x44674551, // 'DgEQ'
    0x44674350, // 'DgCP'
    0x44674754, // 'DgGT'
    0x426B4353, // 'BkCS'
    0x426B5346, // 'BkSF'
};

CProcessType::CProcessType()
{
    // A type may be built with no current group; the sample rate and host format then keep their
    // initial values until the setters below bring them.
    if (CProcessGroupInterface* group = GetCurrentPlugInGroup())
    {
        m_sampleRate = group->GetSampleRate();
        m_hostFormatKind = static_cast<SInt8>(group->GetHostFormatKind());
        m_hostFormatValue = group->GetHostFormatValue();
    }
    // All entries start with the same age, read once, so no slot looks older than another before
    // its first use.
    const UInt32 now = TickCount();
    for (SCacheEntry& entry : m_cache)
    {
        entry.lastUse = now;
    }
}

// The list holds plain pointers, so destroying the type ends no instance; ReleaseInstances does
// that and has to be called earlier.
CProcessType::~CProcessType() = default;

// The common path of the by-instance requests. For an unknown ID the operation does not run, so
// the caller's output variables keep their old contents and only the return value tells of the
// failure.
template <typename Op> SInt32 CProcessType::WithInstance(SInt32 instanceID, Op op)
{
    CProcess* instance = FindInstance(instanceID);
    return instance == nullptr ? kDAEErrNoInstance : op(*instance);
}

// Runs the operation on each instance even after one fails, and returns the first error: results
// 0, -5, -7 give -5. An empty list gives 0. The operation must not add or remove instances, since
// that would invalidate the loop's iterator.
template <typename Op> SInt32 CProcessType::Broadcast(Op op)
{
    SInt32 first = 0;
    for (CProcess* instance : m_instances)
    {
        const SInt32 result = op(*instance);
        if (first == 0)
        {
            first = result;
        }
    }
    return first;
}

CProcess* CProcessType::FindInstance(SInt32 instanceID) const
{
    // Zero and negative IDs belong to no instance, so the -1 passed by the channel count helpers
    // is not found here.
    if (instanceID <= 0)
    {
        return nullptr;
    }
    for (CProcess* instance : m_instances)
    {
        if (static_cast<SInt32>(instance->GetInstanceID()) == instanceID)
        {
            return instance;
        }
    }
    return nullptr;
}

// Null is refused here because the loops over m_instances dereference without a check. Duplicates
// are not detected: an instance added twice would get each broadcast twice.
void CProcessType::AddInstance(CProcess* instance)
{
    ThrowIfNil(instance);
    m_instances.push_back(instance);
}

// Only takes the instance off the list, without shutting it down or deleting it. One that is not
// listed is ignored, so the call is harmless after DeleteInstance has removed it.
void CProcessType::RemoveInstance(CProcess* instance)
{
    const auto at = std::find(m_instances.begin(), m_instances.end(), instance);
    if (at != m_instances.end())
    {
        m_instances.erase(at);
    }
}

// Ends an instance that the caller has already taken off the list. Shutdown comes first, while the
// object is still whole; afterwards the pointer must not be used, whichever way the object goes.
void CProcessType::Release(CProcess* instance)
{
    instance->Shutdown();
    // Starts null so that an instance that supplies no lifetime object is recognized and deleted
    // directly.
    IACFUnknown* lifetime = nullptr;
    instance->GetLifetimeObject(&lifetime);
    if (lifetime != nullptr)
    {
        // One release: the object answers for the process from here on.
        lifetime->Release();
        return;
    }
    // No lifetime object, so this type is the owner and ends the process itself.
    delete instance;
}

// Turns a getter's error code into an exception, for callers that want the count as a plain return
// value. The ID -1 names no instance, so the getter has to answer for the type.
SInt16 CProcessType::GetChannelCountOrThrow(SInt32 (CProcessType::*getter)(SInt32, SInt16*))
{
    SInt16 count = 0;
    ThrowIfLongError((this->*getter)(-1, &count));
    return count;
}

// Works like GetChannelCountOrThrow, with the input getter fixed.
SInt16 CProcessType::GetInputChannelCountOrThrow()
{
    SInt16 count = 0;
    ThrowIfLongError(GetInputChannelCount(-1, &count));
    return count;
}

SInt16 CProcessType::GetOutputChannelCountOrThrow()
{
    SInt16 count = 0;
    ThrowIfLongError(GetOutputChannelCount(-1, &count));
    return count;
}

// --- own operations -----------------------------------------------------------------------------

SInt32 CProcessType::Initialize()
{
    return 0;
}

void CProcessType::ReleaseInstances()
{
    // The list is emptied before the first Shutdown. A RemoveInstance or FindInstance call made
    // during the teardown then finds nothing, and cannot disturb this loop, which walks the local
    // copy.
    std::vector<CProcess*> instances;
    instances.swap(m_instances);
    for (CProcess* instance : instances)
    {
        Release(instance);
    }
}

void CProcessType::SetGroup(CProcessGroup* group)
{
    m_group = group;
}

// The host takes a 16-bit count, so the answer is right for up to 32767 instances.
SInt16 CProcessType::GetInstanceCount()
{
    return static_cast<SInt16>(m_instances.size());
}

// Keeps the index for GetTypeIndex and brings the present instances up to date. AddInstance does
// not pass it on to later ones.
void CProcessType::SetTypeIndex(SInt16 index)
{
    m_typeIndex = index;
    for (CProcess* instance : m_instances)
    {
        instance->SetTypeIndex(index);
    }
}

SInt32 CProcessType::GetTypeInfo(SInt32, EventRecord*)
{
    return 0;
}

SInt32 CProcessType::GetTypeLong(SInt32* value)
{
    *value = 0;
    return 0;
}

// A Pascal string: the length byte 7 and seven letters. Exactly eight bytes are copied, so the
// literal's closing zero is left out and the caller needs room for eight.
SInt32 CProcessType::GetTypeName(SInt32, char* name)
{
    static const unsigned char kUnnamed[] = "\x07Unnamed";
    std::memcpy(name, kUnnamed, 8);
    return 0;
}

// The rate is stored before the broadcast and stays stored even if an instance reports an error,
// which is then the result.
SInt32 CProcessType::SetSampleRate(SInt32 rate)
{
    m_sampleRate = rate;
    return Broadcast([rate](CProcess& p) { return p.SetSampleRate(rate); });
}

SInt32 CProcessType::SetHostValue(SInt32 value)
{
    m_hostValue = value;
    return Broadcast([value](CProcess& p) { return p.SetHostValue(value); });
}

// Reads the record by byte offset: a signed kind in byte 0 and the value from byte 2, copied with
// memcpy because that address may not be aligned for it. The record must not be null; the
// instances get the same pointer.
SInt32 CProcessType::SetHostFormatRecord(SFicTimeCodeInfo* record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    m_hostFormatKind = static_cast<SInt8>(bytes[0]);
    std::memcpy(&m_hostFormatValue, bytes + 2, sizeof m_hostFormatValue);
    return Broadcast([record](CProcess& p) { return p.SetGroupRecord(record); });
}

// GetResourceName spells this code out as the name under which the type's resources are looked up.
SInt32 CProcessType::GetTypeID(OSType* id)
{
    *id = 0x7377436C; // 'swCl'
    return 0;
}

// The three formats are set to -100 in either case. The result depends on gestalt 29: a non-zero
// answer gives -7110, a zero answer gives 0.
SInt32 CProcessType::GetStemFormats(SFicPlugInStemFormats* formats)
{
    formats->fFormats[0] = formats->fFormats[1] = formats->fFormats[2] = -100;
    // Starts at 0, so a GetGestalt that writes nothing counts as no claim.
    SInt32 claims = 0;
    GetGestalt(29, &claims);
    return claims != 0 ? -7110 : 0;
}

SInt32 CProcessType::NotifyTypesA()
{
    return 0;
}

SInt32 CProcessType::NotifyTypesB()
{
    return 0;
}

// The resources are read before the instance is built, so that its construction can find them in
// the cache. A missing resource does not stop the creation, because PreloadResources reports no
// errors.
SInt32 CProcessType::CreateInstance(SInt32* instanceID)
{
    PreloadResources();
    return CreateInstanceObject(instanceID);
}

SInt32 CProcessType::DeleteInstance(SInt32 instanceID)
{
    CProcess* instance = FindInstance(instanceID);
    if (instance == nullptr)
    {
        return kDAEErrNoInstance;
    }
    // Taken off the list before Release, so that nothing called during Shutdown can find it by ID.
    // The search cannot fail here, since FindInstance has just found the pointer in the same list.
    m_instances.erase(std::find(m_instances.begin(), m_instances.end(), instance));
    Release(instance);
    return 0;
}

SInt32 CProcessType::GetTypeShort(SInt16* value)
{
    *value = 0;
    return 0;
}

SInt32 CProcessType::GetTypeFlagPair(char* flags, SInt32* value)
{
    // Both pointers are checked before either is written, so a failed call changes nothing.
    if (flags == nullptr || value == nullptr)
    {
        return kNullArgument;
    }
    *flags = 0;
    *value = 0;
    return 0;
}

SInt32 CProcessType::GetTypeLongChecked(SInt32* value)
{
    if (value == nullptr)
    {
        return kNullArgument;
    }
    *value = 0;
    return 0;
}

// The category is the answer to gestalt 21, so it follows from GetGestalt and the instance ID
// plays no part. The cast is allowed because the two integer types differ only in sign.
SInt32 CProcessType::GetCategory(SInt32, UInt32* category)
{
    return GetGestalt(21, reinterpret_cast<SInt32*>(category));
}

SInt32 CProcessType::GetTypeOption(SInt32, UInt32, UInt32, SInt32* out)
{
    *out = 1;
    return 0;
}

// The flag is not kept in the type: the instances present now get it, and one added later does not
// get it from here. SetInstanceFlagB works the same way.
SInt32 CProcessType::SetInstanceFlagA(UInt8 flag)
{
    return Broadcast([flag](CProcess& p) { return p.SetInstanceFlagA(flag); });
}

SInt32 CProcessType::SetInstanceFlagB(UInt8 flag)
{
    return Broadcast([flag](CProcess& p) { return p.SetInstanceFlagB(flag); });
}

void CProcessType::GetTypeIndex(SInt16* index)
{
    *index = m_typeIndex;
}

SInt32 CProcessType::GetTypeKind(SInt32* kind)
{
    *kind = m_typeKind;
    return 0;
}

// Answers 0 to every selector. GetCategory and GetStemFormats are built on it, so a different
// answer here changes theirs too.
SInt32 CProcessType::GetGestalt(SInt32, SInt32* value)
{
    *value = 0;
    return 0;
}

SInt32 CProcessType::HostRequest59()
{
    return 0;
}

// Only the second number is kept in the type; the instances receive both.
SInt32 CProcessType::SetInstanceValue(SInt32 a, SInt32 b)
{
    m_instanceValue = b;
    return Broadcast([a, b](CProcess& p) { return p.SetInstanceValue(a, b); });
}

// Builds nothing and leaves the caller's ID as it was, yet reports success.
SInt32 CProcessType::CreateInstanceObject(SInt32*)
{
    return 0;
}

// --- resources ----------------------------------------------------------------------------------

SInt32 CProcessType::PreloadResources()
{
    for (OSType type : kPreloadedTypes)
    {
        // Called for its effect on the cache. The view it returns is dropped, and a type that is
        // not in the file simply gives an empty one.
        GetCachedResource(type);
    }
    return 0;
}

// Returns a view into the cache, not a copy. It stays valid only until its entry is replaced,
// which any later request for an uncached type may do, so callers should not hold on to it.
SResourceData CProcessType::GetCachedResource(OSType resourceType)
{
    // LoadNamedResource adds two zero bytes after the contents, and the view's size leaves them
    // out: a 100-byte resource sits in a 102-byte vector and is reported as 100.
    const auto view = [](const SCacheEntry& entry)
    {
        return entry.data == nullptr ? SResourceData{}
                                     : SResourceData{entry.data->data(), entry.data->size() - 2};
    };
    for (SCacheEntry& entry : m_cache)
    {
        if (entry.key == resourceType)
        {
            // A hit makes the entry young again, which keeps resources in steady use from being
            // replaced.
            entry.lastUse = TickCount();
            return view(entry);
        }
    }
    // Nothing cached under this type, so the least recently used entry gives up its place. With
    // last uses of 500, 480 and 490, the second entry is the one replaced.
    SCacheEntry* victim = nullptr;
    UInt32 oldest = std::numeric_limits<UInt32>::max();
    for (SCacheEntry& entry : m_cache)
    {
        // The strict comparison lets the earlier slot win when ticks are equal.
        if (entry.lastUse < oldest)
        {
            oldest = entry.lastUse;
            victim = &entry;
        }
    }
    // Happens only if no entry has a tick below the maximum; nothing is loaded then.
    if (victim == nullptr)
    {
        return {};
    }
    // The old contents go before the new ones are read, so the two are not in memory together.
    // Views of the old entry end here.
    victim->data.reset();
    victim->data = LoadNamedResource(resourceType);
    // The key is set even if the load found nothing. Later requests then get an empty view at
    // once, without another search of the file, until the slot is reused.
    victim->key = resourceType;
    victim->lastUse = TickCount();
    return view(*victim);
}

// Writes the type's four-character ID as a Pascal string, so the buffer needs at least five bytes.
SInt32 CProcessType::GetResourceName(unsigned char* name)
{
    OSType id = 0x20202020;
    if (GetTypeID(&id) != 0)
    {
        // A zero length byte makes an empty Pascal name when the type has no ID to give.
        name[0] = 0;
        return 0;
    }
    name[0] = 4;
    for (int i = 0; i < 4; ++i)
    {
        // Shifts of 24, 16, 8 and 0 take the high byte first, whatever the machine's byte order:
        // 0x7377436C gives 0x73, 0x77, 0x43, 0x6C, which reads swCl.
        name[1 + i] = static_cast<unsigned char>(id >> (24 - 8 * i));
    }
    return 0;
}

// Finds the resource of this type that bears the type's name and returns its contents in a vector
// of its own, or null if there is none. The caller gets memory that no longer depends on the
// Resource Manager or the open file.
std::unique_ptr<std::vector<UInt8>> CProcessType::LoadNamedResource(OSType resourceType)
{
    unsigned char name[256] = {};
    GetResourceName(name);
    // The Get1 and Count1 calls search only the current resource file, so the bundle's file must
    // be current while they run. The previous one is put back below.
    const SInt16 previous = CProcessGroup::UseBundleResourceFile();
    Handle found = nullptr;
    // Compares the name the resource really has with the wanted one, since a handle returned by a
    // lookup is not taken as proof of a match.
    const auto nameMatches = [&name](Handle resource)
    {
        unsigned char actual[256] = {};
        GetResInfo(resource, nullptr, nullptr, actual);
        return EqualPascalStrings(actual, name);
    };
    // If the lookup gives nothing at all, the search by index is not tried and the result is null.
    if (Handle named = Get1NamedResource(resourceType, name))
    {
        if (nameMatches(named))
        {
            found = named;
        }
        else
        {
            ReleaseResource(named);
            // The named lookup gave another resource: look for the name from the last index down.
            for (SInt16 n = Count1Resources(resourceType); n >= 1 && found == nullptr; --n)
            {
                // Resource indices run from 1 to the count, which is why the loop stops at 1 and
                // not at 0.
                Handle candidate = Get1IndResource(resourceType, n);
                if (candidate == nullptr)
                {
                    continue;
                }
                if (nameMatches(candidate))
                {
                    found = candidate;
                }
                else
                {
                    // Candidates that do not match are given up at once, so a long search does not
                    // keep them all in memory.
                    ReleaseResource(candidate);
                }
            }
        }
        if (found != nullptr)
        {
            // After detaching, the handle belongs to this code and not to the resource map.
            // DisposeHandle below depends on that, as a handle still in the map must not be
            // disposed of.
            DetachResource(found);
        }
    }
    // Comes before the early return, so the previous file is current again whether or not the
    // resource was found.
    CProcessGroup::RestoreBundleResourceFile(previous);
    if (found == nullptr)
    {
        return nullptr;
    }
    // Keeps the block in place while its address is used, since the Memory Manager may move an
    // unlocked one.
    HLock(found);
    // A negative size is treated as empty, because the conversion to size_t would make it huge.
    const Size size = std::max<Size>(GetHandleSize(found), 0);
    // The two additional bytes stay zero, so text in the resource is always terminated.
    // GetCachedResource subtracts the same 2, and the two places must change together.
    auto copy = std::make_unique<std::vector<UInt8>>(static_cast<std::size_t>(size) + 2, 0);
    if (size > 0)
    {
        std::memcpy(copy->data(), *found, static_cast<std::size_t>(size));
    }
    HUnlock(found);
    // The copy is complete, so the detached handle is freed here; nobody else owns it.
    DisposeHandle(found);
    return copy;
}

// --- by-instance forwarders ---------------------------------------------------------------------

SInt32 CProcessType::DrawView(SInt32 id, Rect* area)
{
    // Here and below the lambda captures the parameters by reference. That holds because
    // WithInstance runs it before returning and does not keep it.
    return WithInstance(id, [&](CProcess& p) { return p.DrawView(area); });
}
SInt32 CProcessType::HandleViewClick(SInt32 id, EventRecord* event)
{
    return WithInstance(id, [&](CProcess& p) { return p.ViewMouseDown(event); });
}
SInt32 CProcessType::HandleViewKey(SInt32 id, EventRecord* event, UInt8* handled)
{
    return WithInstance(id, [&](CProcess& p) { return p.ViewKeyDown(event, handled); });
}
// The event is not passed on. The instance's Idle reports nothing, so a known ID always gives 0.
SInt32 CProcessType::Idle(SInt32 id, EventRecord*)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            p.Idle();
                            return 0;
                        });
}
// GetViewRect reports no result of its own, so the lambda supplies the 0 that stands for success.
SInt32 CProcessType::GetViewRect(SInt32 id, Rect* rect)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            p.GetViewRect(rect);
                            return 0;
                        });
}
SInt32 CProcessType::SetViewPort(SInt32 id, OpaqueGrafPtr* port)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            p.SetViewPort(port);
                            return 0;
                        });
}
SInt32 CProcessType::SetViewOrigin(SInt32 id, Point origin)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            p.SetViewOrigin(origin);
                            return 0;
                        });
}
SInt32 CProcessType::ActivateView(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.ActivateView(); });
}
SInt32 CProcessType::DeactivateView(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.DeactivateView(); });
}
// Sets the bypass state through SetBypass; HostRequest51 is the matching query.
SInt32 CProcessType::HostRequest39(SInt32 id, SInt32 a, UInt8 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetBypass(a, b); });
}
SInt32 CProcessType::HostRequest144(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest144(); });
}
SInt32 CProcessType::SetInputPortCount(SInt32 id, SInt16 count)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetInputCount(count); });
}
SInt32 CProcessType::SetOutputPortCount(SInt32 id, SInt16 count)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetOutputCount(count); });
}
SInt32 CProcessType::IsInputConnected(SInt32 id, SInt32 port, UInt8* connected)
{
    return WithInstance(id, [&](CProcess& p) { return p.IsInputConnected(port, connected); });
}
// The answer comes from the instance's IsOutputAvailable, with the port number passed unchanged.
SInt32 CProcessType::QueryInputPort(SInt32 id, SInt32 port, UInt8* answer)
{
    return WithInstance(id, [&](CProcess& p) { return p.IsOutputAvailable(port, answer); });
}
SInt32 CProcessType::IsOutputConnected(SInt32 id, SInt32 port, UInt8* connected)
{
    return WithInstance(id, [&](CProcess& p) { return p.IsOutputConnected(port, connected); });
}
SInt32 CProcessType::ConnectInput(SInt32 id, SInt32 port, std::intptr_t connection)
{
    return WithInstance(id, [&](CProcess& p) { return p.ConnectInput(port, connection); });
}
SInt32 CProcessType::ConnectOutput(SInt32 id, SInt32 port, std::intptr_t connection)
{
    return WithInstance(id, [&](CProcess& p) { return p.ConnectOutput(port, connection); });
}
SInt32 CProcessType::DisconnectInput(SInt32 id, SInt32 port)
{
    return WithInstance(id, [&](CProcess& p) { return p.DisconnectInput(port); });
}
SInt32 CProcessType::DisconnectOutput(SInt32 id, SInt32 port)
{
    return WithInstance(id, [&](CProcess& p) { return p.DisconnectOutput(port); });
}
// The reference is written only if the instance exists, so the result has to be checked before it
// is used.
SInt32 CProcessType::GetInstanceDSPRefA(SInt32 id, SInt32* ref)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            *ref = p.GetDSPRefA();
                            return 0;
                        });
}
SInt32 CProcessType::GetInstanceDSPRefB(SInt32 id, SInt32* ref)
{
    return WithInstance(id,
                        [&](CProcess& p)
                        {
                            // The host's routine answers a 32-bit word.
                            *ref = static_cast<SInt32>(p.GetDSPRefB());
                            return 0;
                        });
}
SInt32 CProcessType::GetControlCount(SInt32 id, SInt16* count)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetNumControls(count); });
}
// Gives the index of the control that handles bypass. HostRequest135 asks for that control too,
// but with a mask that can withhold it.
SInt32 CProcessType::HostRequest132(SInt32 id, SInt32* value)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetBypassControlIndex(value); });
}
// The answer is the control's flag exactly as GetControlFlag writes it, in 16 bits and not as a
// byte like the connection queries.
SInt32 CProcessType::IsControlAutomatable(SInt32 id, SInt32 control, SInt16* answer)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlFlag(control, answer); });
}
SInt32 CProcessType::GetControlNumSteps(SInt32 id, SInt32 control, SInt32* steps)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlNumSteps(control, steps); });
}
// Fills in the control's name, not the text of its value; HostRequest90 is the request for value
// text.
SInt32 CProcessType::GetControlValueString(SInt32 id, SInt32 control, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlName(control, text); });
}
// The control name again, this time with a length limit, a code and a status that
// GetControlNameOfLength interprets.
SInt32 CProcessType::HostRequest131(SInt32 id, SInt32 control, char* text, SInt32 maxLength, UInt32 code,
                                    SInt16* status)
{
    return WithInstance(id, [&](CProcess& p)
                        { return p.GetControlNameOfLength(control, text, maxLength, code, status); });
}
SInt32 CProcessType::GetControlValue(SInt32 id, SInt32 control, SInt32* value)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlValue(control, value); });
}
// Takes the same route as a user's gesture. With a task object present it posts touch, set-value
// and release tokens and stores nothing until the host sends the value back; SetControlValue below
// stores at once.
SInt32 CProcessType::SetControlValueFromHost(SInt32 id, SInt32 control, SInt32 value)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetControlValueFromUser(control, value); });
}
SInt32 CProcessType::SetControlTimeRamp(SInt32 id, SInt32 control, SFicAutoTimeRampData* ramp)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetControlTimeRamp(control, ramp); });
}
// Does its own lookup because the answer is as wide as a pointer, and WithInstance would cut it to
// 32 bits. The error code is widened to the same type.
std::intptr_t CProcessType::HostRequest73(SInt32 id, SInt32 value)
{
    CProcess* p = FindInstance(id);
    return p == nullptr ? std::intptr_t{kDAEErrNoInstance} : p->HostRequest73(value);
}
// Bypasses WithInstance for the same reason as HostRequest73.
std::intptr_t CProcessType::HostRequest74(SInt32 id, SInt32 value)
{
    CProcess* p = FindInstance(id);
    return p == nullptr ? std::intptr_t{kDAEErrNoInstance} : p->HostRequest74(value);
}
// The page count is the return value itself, so it shares its range with the error code: a caller
// must first rule out kDAEErrNoInstance.
SInt32 CProcessType::HostRequest120(SInt32 id, UInt32 tableType, SInt16 pageSize)
{
    return WithInstance(id,
                        [&](CProcess& p) { return static_cast<SInt32>(p.GetNumPages(tableType, pageSize)); });
}
// Page and position together select a control in the table for this type and page size. As in
// HostRequest120, the answer and the error share the return value.
SInt32 CProcessType::HostRequest121(SInt32 id, UInt32 tableType, SInt16 pageSize, SInt16 page,
                                    SInt16 position)
{
    return WithInstance(
        id, [&](CProcess& p)
        { return static_cast<SInt32>(p.GetControlForPage(tableType, pageSize, page, position)); });
}
// The yes or no comes back as the return value, so testing it for non-zero alone would take an
// unknown instance for a yes.
SInt32 CProcessType::HostRequest129(SInt32 id, UInt32 tableType, SInt16 pageSize)
{
    return WithInstance(id, [&](CProcess& p)
                        { return static_cast<SInt32>(p.HasPageTable(tableType, pageSize)); });
}
SInt32 CProcessType::HostRequest51(SInt32 id, SInt32 a, UInt8* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.IsBypassed(a, out); });
}
SInt32 CProcessType::HostRequest50(SInt32 id, SInt32 a, UInt8 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest50(a, b); });
}
SInt32 CProcessType::HostRequest52(SInt32 id, SInt32 a, UInt8* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest52(a, out); });
}
SInt32 CProcessType::HostRequest135(SInt32 id, UInt32 mask, UInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetBypassControlIfAllowed(mask, out); });
}
// The number of meters.
SInt32 CProcessType::HostRequest53(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetNumMeters(out); });
}
SInt32 CProcessType::HostRequest54(SInt32 id, SInt32 a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetMeterValue(a, out); });
}
SInt32 CProcessType::HostRequest55(SInt32 id, SInt32 a, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest55(a, text); });
}
SInt32 CProcessType::HostRequest146(SInt32 id, SInt32 a, char* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetMeterAttribute(a, out); });
}
// Counts only the meters of one kind. HostRequest148 takes the same kind and a further number to
// find a particular one of them.
SInt32 CProcessType::HostRequest147(SInt32 id, char a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.CountMetersOfKind(a, out); });
}
SInt32 CProcessType::HostRequest148(SInt32 id, char a, SInt32 b, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.FindMeterOfKind(a, b, out); });
}
// Reads the clip indication; HostRequest150 is the separate request that clears it.
SInt32 CProcessType::HostRequest149(SInt32 id, UInt8* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetClipped(out); });
}
SInt32 CProcessType::HostRequest150(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.ClearClipped(); });
}
SInt32 CProcessType::HostRequest160(SInt32 id, SInt32 a, SInt32 b, UInt8 c)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest160(a, b, c); });
}
SInt32 CProcessType::HostRequest161(SInt32 id, UInt8* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest161(out); });
}
SInt32 CProcessType::HostRequest162(SInt32 id, SInt32 a, void* b, UInt8* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest162(a, b, out); });
}
SInt32 CProcessType::HostRequest163(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest163(); });
}
SInt32 CProcessType::HostRequest164(SInt32 id, SInt32 a, SInt32 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest164(a, b); });
}
SInt32 CProcessType::GetChunkCount(SInt32 id, SInt32* count)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetNumChunks(count); });
}
// Turns a position in the list into a chunk ID. The name, size, get and set requests below take
// that ID and not the position, so this call comes before them when a host walks the chunks.
SInt32 CProcessType::GetChunkID(SInt32 id, SInt32 index, UInt32* chunkID)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetChunkID(index, chunkID); });
}
SInt32 CProcessType::GetChunkName(SInt32 id, UInt32 chunkID, UInt8* name)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetChunkName(chunkID, name); });
}
SInt32 CProcessType::GetChunkSize(SInt32 id, UInt32 chunkID, SInt32* size)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetChunkSize(chunkID, size); });
}
SInt32 CProcessType::GetChunk(SInt32 id, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetChunk(chunkID, chunk); });
}
SInt32 CProcessType::SetChunk(SInt32 id, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetChunk(chunkID, chunk); });
}
// Takes no chunk ID, unlike the requests above, so the instance has only the chunk itself to go
// by.
SInt32 CProcessType::CompareChunk(SInt32 id, SFicPlugInChunk* chunk, UInt8* equal)
{
    return WithInstance(id, [&](CProcess& p) { return p.CompareChunk(chunk, equal); });
}
SInt32 CProcessType::HostRequest165(SInt32 id, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest165(text); });
}
SInt32 CProcessType::HostRequest171(SInt32 id, void* data)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest171(data); });
}
SInt32 CProcessType::GetChangeCount(SInt32 id, SInt32* count)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetChangeCount(count); });
}
SInt32 CProcessType::HostRequest71(SInt32 id, SInt32 a, UInt8 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest71(a, b); });
}
// The delay in 16 bits; HostRequest145 asks for the same quantity with a 32-bit output, for delays
// that do not fit here.
SInt32 CProcessType::HostRequest80(SInt32 id, SInt16* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetDelaySamples(out); });
}
SInt32 CProcessType::HostRequest145(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetDelaySamplesLong(out); });
}
SInt32 CProcessType::GetStemFormatName(SInt32 id, SInt32 a, UInt8* name)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetExtraName(a, name); });
}
// Asks for the format of a port, while HostRequest95 has the same arguments but checks a format.
// Their signatures are identical, so the compiler will not notice if the two are swapped.
SInt32 CProcessType::HostRequest94(SInt32 id, SInt16 a, SInt16 b, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetPortFormat(a, b, text); });
}
SInt32 CProcessType::HostRequest95(SInt32 id, SInt16 a, SInt16 b, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.CheckPortFormat(a, b, text); });
}
SInt32 CProcessType::HostRequest96(SInt32 id, SInt16 a, SInt16 b, SInt16 c, SInt16* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest96(a, b, c, out); });
}
SInt32 CProcessType::HostRequest97(SInt32 id, SInt16 a, SInt16 b, SInt16 c, SInt16 d, char* text)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest97(a, b, c, d, text); });
}
SInt32 CProcessType::HostRequest101(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.CopyInputFormat(); });
}
SInt32 CProcessType::HostRequest102(SInt32 id, SInt32 a, SInt32 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest102(a, b); });
}
SInt32 CProcessType::HostRequest103(SInt32 id, SInt16 a, SInt32 b, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest103(a, b, out); });
}
// The pairing runs against the alphabet: this one adjusts value B and HostRequest105 adjusts value
// A.
SInt32 CProcessType::HostRequest104(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.AdjustValueB(out); });
}
SInt32 CProcessType::HostRequest105(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.AdjustValueA(out); });
}
// Changes the control by a difference through IncrementControlValue. HostRequest100 has the same
// arguments but goes to StepControlValue, so the two are not interchangeable.
SInt32 CProcessType::HostRequest81(SInt32 id, SInt32 control, SInt32 delta)
{
    return WithInstance(id, [&](CProcess& p) { return p.IncrementControlValue(control, delta); });
}
SInt32 CProcessType::HostRequest82(SInt32 id, SInt32 control, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest82(control, out); });
}
SInt32 CProcessType::GetInstanceNameID(SInt32 id, SInt32* nameID)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetInstanceNameID(nameID); });
}
SInt32 CProcessType::GetControlNameID(SInt32 id, SInt32 control, SInt32* nameID)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlNameID(control, nameID); });
}
SInt32 CProcessType::GetControlOrientation(SInt32 id, SInt32 control, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlOrientation(control, out); });
}
SInt32 CProcessType::GetControlType(SInt32 id, SInt32 control, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlType(control, out); });
}
// The value to be turned into text comes from the caller, so the host can ask how a setting would
// read without changing the control.
SInt32 CProcessType::HostRequest90(SInt32 id, SInt32 control, SInt32 value, char* text, SInt32 maxLength)
{
    return WithInstance(id, [&](CProcess& p)
                        { return p.GetControlValueTextOfLength(control, value, text, maxLength); });
}
SInt32 CProcessType::HostRequest126(SInt32 id, SInt32 control, SInt16* on, SInt16* a)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlHighlight(control, on, a); });
}
// Sets the highlight by direct call. Highlight tokens from the host take another way, through
// SetControlHighlight in ProcessHostTokens.
SInt32 CProcessType::HostRequest127(SInt32 id, SInt32 control, SInt16 on, SInt16 a)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetControlHighlightState(control, on, a); });
}
// Stores the value at once and then posts it as the current value. It sends no touch or release,
// which sets it apart from SetControlValueFromHost.
SInt32 CProcessType::SetControlValue(SInt32 id, SInt32 control, SInt32 value)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetControlValue(control, value); });
}
SInt32 CProcessType::HostRequest100(SInt32 id, SInt32 control, SInt32 delta)
{
    return WithInstance(id, [&](CProcess& p) { return p.StepControlValue(control, delta); });
}
SInt32 CProcessType::FindControlAtPoint(SInt32 id, Point where, SInt32* control)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlIndexAtPoint(where, control); });
}
// Gives the control's default and leaves its present value alone.
SInt32 CProcessType::HostRequest109(SInt32 id, SInt32 control, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetControlDefaultValue(control, out); });
}
SInt32 CProcessType::HostRequest156(SInt32 id, SInt32 a, SInt32 b, SInt32 c, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest156(a, b, c, out); });
}
SInt32 CProcessType::HostRequest130(SInt32 id, SInt32 a)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest130(a); });
}
SInt32 CProcessType::GetPlugInSpec(SInt32 id, SFicPlugInSpec* spec)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetPlugInSpec(spec); });
}
SInt32 CProcessType::SetPlugInSpec(SInt32 id, SFicPlugInSpec* spec)
{
    return WithInstance(id, [&](CProcess& p) { return p.SetPlugInSpec(spec); });
}
SInt32 CProcessType::HostRequest141(SInt32 id, SFicPlugInSpec* spec, SInt32 a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest141(spec, a, out); });
}
SInt32 CProcessType::HostRequest142(SInt32 id, SFicPlugInSpec* spec, SInt32 a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest142(spec, a, out); });
}
SInt32 CProcessType::HostRequest143(SInt32 id, SInt32 a, UInt8 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest143(a, b); });
}
SInt32 CProcessType::HostRequest151(SInt32 id, SInt32 a, SInt32 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest151(a, b); });
}
SInt32 CProcessType::HostRequest152(SInt32 id, SInt32 a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest152(a, out); });
}
SInt32 CProcessType::HostRequest153(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest153(out); });
}
SInt32 CProcessType::HostRequest154(SInt32 id, SInt32 a, SInt32 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest154(a, b); });
}
SInt32 CProcessType::HostRequest155(SInt32 id, SInt32 a, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest155(a, out); });
}
SInt32 CProcessType::HostRequest157(SInt32 id, SInt32 a, UInt8 b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest157(a, b); });
}
// Gives the number of entries; HostRequest159 fetches one of them by number.
SInt32 CProcessType::HostRequest158(SInt32 id, SInt32* out)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetNumAOSInfos(out); });
}
SInt32 CProcessType::HostRequest159(SInt32 id, SInt32 a, SFicPlugInStemInfo* info)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetAOSInfo(a, info); });
}
SInt32 CProcessType::HostRequest168(SInt32 id, void* data)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest168(data); });
}
SInt32 CProcessType::HostRequest169(SInt32 id, SFileList* a, SFileList* b)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest169(a, b); });
}
SInt32 CProcessType::HostRequest170(SInt32 id, SFileList* a, SFileList* b, UInt8 c)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest170(a, b, c); });
}
SInt32 CProcessType::HostRequest173(SInt32 id)
{
    return WithInstance(id, [&](CProcess& p) { return p.HostRequest173(); });
}
// Hands out the same object that Release looks for when it ends an instance. As its release can
// end the process, a caller must not release a reference it does not hold.
SInt32 CProcessType::GetUnknown(SInt32 id, IACFUnknown** unknown)
{
    return WithInstance(id, [&](CProcess& p) { return p.GetLifetimeObject(unknown); });
}
