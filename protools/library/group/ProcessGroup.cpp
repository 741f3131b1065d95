/*
 * Keeps the plug-in's list of process types and turns host calls into calls on them, mostly by
 * looking the type up by its ID and passing the rest on. Initialize binds the host libraries, lets
 * the subclass fill the list, sorts and numbers it and creates the lock. The first instance brings
 * up the engine objects and holds the bundle's resource file open; deleting the last one, or the
 * group, takes both down again. The engine handles, the instance serial and the resource file
 * state are shared by the whole process, while the list, the lock and the instance count belong to
 * the group.
 */
#include "protools/library/group/ProcessGroup.h"

#include <algorithm>
#include <cstring>

#include "platform/carbon/MacResources.h"
#include "protools/library/dsp/DspAccessors.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/hostlibs/DAEEntries.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/process/ProcessType.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ViewServices.h"

namespace
{

constexpr UInt16 kTaskObjectStandardType = 57;
// A caller puts this value in the second in-out argument of GetInstanceDSPRefs to ask a different
// question, which QueryDSPReference answers.
constexpr SInt32 kDSPReferenceRequest = 0x47892354;
constexpr OSType kServerSupportGestalt = 0x68736473; // 'hsds'

// Process-wide, like the bundle itself.
std::intptr_t g_daeServer = 0;
// Created inside g_daeServer and deleted before it; stays 0 when no server could be made.
std::intptr_t g_daeTaskObject = 0;
// Counts successful creations, not open instances: deleting one does not lower it, and after 65535
// it wraps to 0.
UInt16 g_instanceSerial = 0;

// The bundle's resource file while instances exist (one set per bundle).
SInt16 g_resourceDepth = 0;
// Meaningful only while g_resourceDepth is above 0. The depth counts nested uses: the first opens
// the file and the last restore closes it.
SInt16 g_bundleResourceFile = 0;

// The views' mouse loops let the host serve events through the one group's lock.
void YieldCurrentGroup()
{
    // The group is looked up at each call rather than captured, so a call with no current group
    // does nothing.
    if (CProcessGroupInterface* group = GetCurrentPlugInGroup())
    {
        group->YieldGroupLock();
    }
}

// For callers that cannot go on without the bundle. RestoreBundleResourceFile asks GetPlugInBundle
// itself, because it has work to finish before it may throw.
CFBundleRef BundleOrThrow()
{
    CFBundleRef bundle = GetPlugInBundle();
    ThrowIfFalse(bundle != nullptr);
    return bundle;
}

} // namespace

CProcessGroup::CProcessGroup()
{
    // These variables outlive a group, so each new one starts from zero. The resource file state
    // is not reset here and relies on the destructor having closed the file.
    g_daeServer = 0;
    g_daeTaskObject = 0;
    g_instanceSerial = 0;
    // The views load their dialogs, pictures and patterns from the bundle's resource file, whatever
    // file the host has current.
    SetViewResourceFileHooks(&UseBundleResourceFile, &RestoreBundleResourceFile);
    SetViewYieldHook(&YieldCurrentGroup);
}

CProcessGroup::~CProcessGroup()
{
    // Each step on its own: one that fails must not keep the engine objects or the file open.
    const auto attempt = [](auto step)
    {
        try
        {
            step();
        }
        catch (...)
        {
        }
    };
    // The types go first, while the engine objects, the lock and the library bindings that their
    // instances may use still exist.
    attempt([this] { DeleteTypes(); });
    // Instances still open held the bundle's resource file. The host may have dropped the bundle
    // reference already, so the file is closed by its number: a group made later in this process
    // must find it closed, not a stale file taken for open.
    attempt(
        [this]
        {
            // The depth drops straight to 0 whatever the nesting, for example from 2, so that the
            // next UseBundleResourceFile opens the file anew instead of counting on from an old
            // use.
            if (m_openInstances > 0 && g_resourceDepth > 0)
            {
                CloseResFile(g_bundleResourceFile);
                g_resourceDepth = 0;
                g_bundleResourceFile = 0;
                UseResFile(m_savedResourceFile);
            }
            m_openInstances = 0;
        });
    // Deleting the engine objects and the critical section goes through the library bindings, so
    // both steps must come before the release below.
    attempt([] { DeleteDAEObjects(); });
    attempt([this] { DeleteGroupLock(); });
    attempt(
        []
        {
            ReleaseDAELibAccess();
            ReleaseDSILibAccess();
            ReleaseDSPMgrLibAccess();
            DspAccessorsGroupDestroyed();
        });
    // Without this the views would keep calling hooks that were installed for a group that is
    // gone.
    SetViewResourceFileHooks(nullptr, nullptr);
    SetViewYieldHook(nullptr);
}

std::intptr_t CProcessGroup::GetDAEServer()
{
    return g_daeServer;
}

std::intptr_t CProcessGroup::GetDAETaskObject()
{
    return g_daeTaskObject;
}

UInt16 CProcessGroup::GetInstanceSerial()
{
    return g_instanceSerial;
}

// --- types --------------------------------------------------------------------------------------

void CProcessGroup::AddProcessType(CProcessType* type)
{
    // Initialize opens the list and DeleteTypes closes it; adding a type while it is closed
    // throws, as does adding null.
    if (type == nullptr || !m_hasTypeList)
    {
        throw AddProcessTypeEx();
    }
    // A type whose Initialize throws never enters the list, so the list holds initialized types
    // only. Its group and index are set later, by NumberTypes.
    type->Initialize();
    m_types.push_back(type);
}

// Compares the number each type carries, which NumberTypes assigns from 1, not a position counted
// from 0. It never returns null: once the types are numbered, 0 or a number past the last type
// throws.
CProcessType* CProcessGroup::GetProcessTypeByIndex(SInt16 index)
{
    for (CProcessType* type : m_types)
    {
        if (type->GetIndex() == index)
        {
            return type;
        }
    }
    throw CDAEError(kDAEErrNoProcessType);
}

// Empty by default, for a group without types. Initialize calls it once the list is open and sorts
// right after it.
void CProcessGroup::CreateTypes() {}

// Moves the unavailable types to the end and keeps the order within both parts: with B and D
// unavailable, A B C D becomes A C D B and then A C B D, numbered 1 to 4. CountTypes depends on
// this, because its result serves as the highest index of an available type.
void CProcessGroup::SortTypes()
{
    // Collected first, since erasing from m_types while looping over it would invalidate the
    // loop's iterators.
    std::vector<CProcessType*> unavailable;
    for (CProcessType* type : m_types)
    {
        if (!type->IsAvailable())
        {
            unavailable.push_back(type);
        }
    }
    for (CProcessType* type : unavailable)
    {
        m_types.erase(std::find(m_types.begin(), m_types.end(), type));
        m_types.push_back(type);
    }
    NumberTypes();
}

void CProcessGroup::NumberTypes()
{
    // Every sort assigns these numbers anew, so an index must not be kept across one; the type ID
    // does not depend on the order.
    SInt16 index = 1;
    for (CProcessType* type : m_types)
    {
        type->SetGroup(this);
        type->SetTypeIndex(index++);
    }
}

void CProcessGroup::DeleteTypes()
{
    std::vector<CProcessType*> types;
    // The list is emptied before the first type is released, so a call back into the group finds
    // no half-deleted type. A second DeleteTypes, as in the destructor after Terminate, has
    // nothing left to do.
    types.swap(m_types);
    m_hasTypeList = false;
    for (CProcessType* type : types)
    {
        // Instances are let go while their type still exists.
        type->ReleaseInstances();
        delete type;
    }
}

// Never returns null, so the forwarders below can call through the result directly. An unknown ID
// therefore leaves them as an exception, not as an error code.
CProcessType* CProcessGroup::GetProcessType(UInt32 typeID)
{
    CProcessType* type = FindProcessType(typeID);
    if (type == nullptr)
    {
        throw CDAEError(kDAEErrNoProcessType);
    }
    return type;
}

CProcessType* CProcessGroup::FindProcessType(UInt32 typeID)
{
    for (CProcessType* type : m_types)
    {
        // Preset so that a type that writes no ID is compared by a fixed value, not by an
        // uninitialized one. With duplicate IDs the first in list order wins.
        OSType id = 0x20202020;
        type->GetTypeID(&id);
        if (id == typeID)
        {
            return type;
        }
    }
    return nullptr;
}

void CProcessGroup::Terminate()
{
    // Leaves the group itself alive but its list closed, so AddProcessType throws from here on
    // unless Initialize runs again.
    DeleteTypes();
}

// Counts available types only, so the result can be smaller than the list. A change of
// availability needs SortTypes after it, or the numbers 1 to count could include a type that is
// not available.
SInt32 CProcessGroup::CountTypes(SInt16* count)
{
    *count = static_cast<SInt16>(std::count_if(m_types.begin(), m_types.end(),
                                               [](CProcessType* type) { return type->IsAvailable(); }));
    return 0;
}

SInt32 CProcessGroup::EnableTypes(SInt32 typeKind)
{
    bool changed = false;
    for (CProcessType* type : m_types)
    {
        if (type->GetKind() == typeKind && type->GetEnabledFlag() == 0)
        {
            type->SetEnabledFlag(1);
            changed = true;
        }
    }
    if (changed)
    {
        // A type just enabled may have become available and must then move in front of those that
        // are not. Without a change the numbers are left alone.
        SortTypes();
    }
    return 0;
}

// Runs the operation on the remaining types even after one returns an error, then reports the
// first error: results 0, -5 and -7 give -5. An empty list gives 0.
template <typename Op> SInt32 CProcessGroup::Broadcast(Op op)
{
    SInt32 first = 0;
    for (CProcessType* type : m_types)
    {
        const SInt32 result = op(*type);
        if (first == 0)
        {
            first = result;
        }
    }
    return first;
}

// --- life cycle ---------------------------------------------------------------------------------

SInt32 CProcessGroup::Initialize()
{
    // Every wrapper below, and the accessors' detection, call through the binding.
    BindDAELibAccess();
    DetectDSIAccessors();
    // Has to precede CreateTypes, because AddProcessType throws while the list is closed.
    m_hasTypeList = true;
    CProcessGroupInterface::Initialize();
    CreateTypes();
    // Gives the types their group and numbers; lookups by index depend on it.
    SortTypes();
    // A lock that cannot be created becomes the result of Initialize, with the types already in
    // place.
    return CreateGroupLock();
}

SInt32 CProcessGroup::CreateInstance(UInt32 typeID, SInt32* instanceID)
{
    // The engine is started with the first instance, not in Initialize. Where no server could be
    // made the handle stays 0, and the next creation goes through here again.
    if (g_daeServer == 0)
    {
        // Only the low 16 bits count, read as signed: 0x0000FFFF becomes -1. A failure returns
        // before the resource file is touched, so there is nothing to undo.
        const SInt32 started = static_cast<SInt16>(StartFic());
        if (started != 0)
        {
            return started;
        }
        CreateDAEServer();
    }
    // The first instance opens the bundle's file and keeps that use until the last instance goes,
    // so later uses by the views only nest. The host's own file is made current again at once.
    if (m_openInstances == 0)
    {
        m_savedResourceFile = UseBundleResourceFile();
        UseResFile(m_savedResourceFile);
    }
    SInt32 result = CProcessGroupInterface::CreateInstance(typeID, instanceID);
    if (result == 0)
    {
        // FindProcessType is used because the exception from GetProcessType would skip the
        // clean-up below; an unknown ID has to arrive there as an ordinary error code.
        CProcessType* type = FindProcessType(typeID);
        result = type == nullptr ? kDAEErrNoProcessType : type->CreateInstance(instanceID);
    }
    if (result == 0)
    {
        ++g_instanceSerial;
        ++m_openInstances;
        return 0;
    }
    // A failed first instance must give back the server and the file. With other instances open
    // both are still in use and stay.
    if (m_openInstances == 0)
    {
        DeleteDAEServer();
        RestoreBundleResourceFile(m_savedResourceFile);
    }
    return result;
}

SInt32 CProcessGroup::DeleteInstance(UInt32 typeID, SInt32 instanceID)
{
    // The count drops only after the type reports success, so an instance it refuses to delete
    // still holds the server and the file.
    const SInt32 result = GetProcessType(typeID)->DeleteInstance(instanceID);
    if (result != 0)
    {
        return result;
    }
    if (--m_openInstances == 0)
    {
        // The server goes before the file, since restoring the file throws when the bundle
        // reference is gone.
        DeleteDAEServer();
        RestoreBundleResourceFile(m_savedResourceFile);
    }
    return 0;
}

SInt32 CProcessGroup::CreateDAEServer()
{
    SInt32 support = 0;
    // Both a successful query and a running engine are needed. Otherwise the handles stay 0 and
    // the result is still 0, so a missing server does not stop an instance from being created.
    if (FicGestalt(kServerSupportGestalt, &support) == 0 && FicIsAlive() != 0)
    {
        g_daeServer = FicNewServer();
        // The task object's type is looked up in the new server, so the server has to exist first.
        const std::intptr_t type = FicFindStandardType(g_daeServer, kTaskObjectStandardType);
        g_daeTaskObject = FicNewObject(g_daeServer, type);
    }
    return 0;
}

SInt32 CProcessGroup::DeleteDAEServer()
{
    DeleteDAEObjects();
    return 0;
}

void CProcessGroup::DeleteDAEObjects()
{
    // The task object goes before the server it was made in. Each handle is zeroed after its
    // deletion, which makes a second call harmless and lets CreateInstance see that a new server
    // is needed.
    if (g_daeTaskObject != 0)
    {
        FicDelete(g_daeTaskObject);
        g_daeTaskObject = 0;
    }
    if (g_daeServer != 0)
    {
        FicDelete(g_daeServer);
        g_daeServer = 0;
    }
}

// --- the group lock -----------------------------------------------------------------------------

SInt32 CProcessGroup::CreateGroupLock()
{
    m_lockDepth = 0;
    IFicPISIInterface* pisi = GetPISIInterface();
    // An interface that is present but has a count of 0 or less is an error; a missing interface
    // is not, and the creation is still tried.
    if (pisi != nullptr && pisi->Count() <= 0)
    {
        return -7060;
    }
    m_criticalSection = FicCreateCriticalSection();
    // A handle of 0 means that there is no lock, which is the state the other lock methods test
    // for.
    return m_criticalSection == 0 ? -7075 : 0;
}

void CProcessGroup::DeleteGroupLock()
{
    if (m_criticalSection != 0)
    {
        FicDeleteCriticalSection(m_criticalSection);
        m_criticalSection = 0;
    }
}

// Without a critical section the depth is still counted, so that enter and leave stay paired. With
// one, the depth is raised only once the section is held.
SInt32 CProcessGroup::EnterGroupLock()
{
    if (m_criticalSection != 0)
    {
        FicEnterCriticalSection(m_criticalSection);
    }
    return ++m_lockDepth;
}

// Returns 0 whenever the lock was not taken, which includes the case that none exists, where
// EnterGroupLock would still count. LeaveGroupLock may follow only a result of 1, or the depth
// would fall out of step.
SInt32 CProcessGroup::TryEnterGroupLock()
{
    if (m_criticalSection == 0)
    {
        return 0;
    }
    IFicPISIInterface* pisi = GetPISIInterface();
    if (pisi == nullptr || pisi->Count() <= 0 || pisi->TryEnterCriticalSection(m_criticalSection) == 0)
    {
        return 0;
    }
    ++m_lockDepth;
    return 1;
}

SInt32 CProcessGroup::LeaveGroupLock()
{
    // Lowered before the critical section is left, while this thread still holds it.
    --m_lockDepth;
    if (m_criticalSection != 0)
    {
        FicLeaveCriticalSection(m_criticalSection);
    }
    return m_lockDepth;
}

// --- the bundle's resource file -----------------------------------------------------------------

SInt16 CProcessGroup::UseBundleResourceFile()
{
    // Read before anything is opened, because the caller passes it back to
    // RestoreBundleResourceFile to get the host's file current again.
    const SInt16 previous = CurResFile();
    // In a nested use the file is open already and is made current only if something switched away
    // from it. After an opening use and two nested ones the depth is 3, and it takes three
    // restores to close the file.
    if (g_resourceDepth > 0)
    {
        if (previous != g_bundleResourceFile)
        {
            UseResFile(g_bundleResourceFile);
        }
        ++g_resourceDepth;
        return previous;
    }
    const SInt16 file = CFBundleOpenBundleResourceMap(BundleOrThrow());
    // On failure the depth and the file number are still unchanged, so no restore is owed.
    ThrowIfFalse(file > 0);
    g_bundleResourceFile = file;
    UseResFile(file);
    g_resourceDepth = 1;
    return previous;
}

void CProcessGroup::RestoreBundleResourceFile(SInt16 previous)
{
    bool closeFailed = false;
    // The test for a positive depth keeps a restore without a matching use from going below 0;
    // such a call still makes previous current.
    if (g_resourceDepth > 0 && --g_resourceDepth == 0)
    {
        CFBundleRef bundle = GetPlugInBundle();
        if (bundle == nullptr)
        {
            // Remembered rather than thrown here, so that the file number is cleared and previous
            // becomes current first.
            closeFailed = true;
        }
        else
        {
            CFBundleCloseBundleResourceMap(bundle, g_bundleResourceFile);
        }
        g_bundleResourceFile = 0;
    }
    // Done at inner levels too, since the use that ends may have switched files even though the
    // bundle's file stays open.
    UseResFile(previous);
    ThrowIfFalse(!closeFailed);
}

SInt16 CProcessGroup::GetResourceFileDepth()
{
    return g_resourceDepth;
}

extern "C"
{

    CFBundleRef CProcessGroupGetBundleRef(void)
    {
        return GetPlugInBundle();
    }

    SInt16 CProcessGroupUseResourceFile(void)
    {
        // No exception crosses into C callers: without the bundle's file the current one stays.
        try
        {
            return CProcessGroup::UseBundleResourceFile();
        }
        catch (...)
        {
            // This value can still be passed to CProcessGroupRestoreResourceFile: a failed opening
            // leaves the depth at 0, so the restore closes nothing and just selects the file.
            return CurResFile();
        }
    }

    void CProcessGroupRestoreResourceFile(SInt16 previous)
    {
        try
        {
            CProcessGroup::RestoreBundleResourceFile(previous);
        }
        catch (...)
        {
            // The previous file is current again either way.
        }
    }

} // extern "C"

// --- settings passed to every type --------------------------------------------------------------

SInt32 CProcessGroup::SetSampleRate(SInt32 rate)
{
    // The base class is told first; what the host gets back is the types' answer alone, combined
    // by Broadcast.
    CProcessGroupInterface::SetSampleRate(rate);
    return Broadcast([rate](CProcessType& t) { return t.SetSampleRate(rate); });
}

SInt32 CProcessGroup::SetHostValue(SInt32 value)
{
    // Unlike the sample rate, this goes to the types only, with nothing passed to the base class.
    return Broadcast([value](CProcessType& t) { return t.SetHostValue(value); });
}

SInt32 CProcessGroup::SetHostFormatRecord(SFicTimeCodeInfo* record)
{
    CProcessGroupInterface::SetHostFormatRecord(record);
    return Broadcast([record](CProcessType& t) { return t.SetHostFormatRecord(record); });
}

SInt32 CProcessGroup::NotifyTypesA()
{
    return Broadcast([](CProcessType& t) { return t.NotifyTypesA(); });
}

SInt32 CProcessGroup::NotifyTypesB()
{
    return Broadcast([](CProcessType& t) { return t.NotifyTypesB(); });
}

SInt32 CProcessGroup::SetInstanceFlagA(UInt8 flag)
{
    return Broadcast([flag](CProcessType& t) { return t.SetInstanceFlagA(flag); });
}

SInt32 CProcessGroup::SetInstanceFlagB(UInt8 flag)
{
    return Broadcast([flag](CProcessType& t) { return t.SetInstanceFlagB(flag); });
}

SInt32 CProcessGroup::SetInstanceValue(SInt32 a, std::intptr_t hostPointer)
{
    CProcessGroupInterface::SetInstanceValue(a, hostPointer);
    // The base class gets hostPointer at full width, while the types' operation takes an SInt32,
    // so they receive the converted value.
    const auto value = static_cast<SInt32>(hostPointer);
    return Broadcast([a, value](CProcessType& t) { return t.SetInstanceValue(a, value); });
}

// --- requests with their own rules --------------------------------------------------------------

SInt32 CProcessGroup::GetGestalt(UInt32 typeID, SInt32 selector, SInt32* value)
{
    // An unknown ID is answered with a code here, not with the exception that the forwarders let
    // through.
    CProcessType* type = FindProcessType(typeID);
    return type == nullptr ? kDAEErrNoProcessType : type->GetGestalt(selector, value);
}

SInt32 CProcessGroup::GetViewRect(UInt32 typeID, SInt32 instanceID, Rect* rect)
{
    // The base class is asked first and can refuse: a nonzero result ends the call before the type
    // is looked up. SetViewPort and SetViewOrigin follow the same order.
    const SInt32 result = CProcessGroupInterface::GetViewRect(typeID, instanceID, rect);
    return result != 0 ? result : GetProcessType(typeID)->GetViewRect(instanceID, rect);
}

SInt32 CProcessGroup::SetViewPort(UInt32 typeID, SInt32 instanceID, OpaqueGrafPtr* port)
{
    const SInt32 result = CProcessGroupInterface::SetViewPort(typeID, instanceID, port);
    return result != 0 ? result : GetProcessType(typeID)->SetViewPort(instanceID, port);
}

SInt32 CProcessGroup::SetViewOrigin(UInt32 typeID, SInt32 instanceID, Point origin)
{
    const SInt32 result = CProcessGroupInterface::SetViewOrigin(typeID, instanceID, origin);
    return result != 0 ? result : GetProcessType(typeID)->SetViewOrigin(instanceID, origin);
}

// The default for groups with no answer of their own; false makes GetInstanceDSPRefs leave the
// caller's value in place.
bool CProcessGroup::QueryDSPReference(CProcess&, SInt32*)
{
    return false;
}

SInt32 CProcessGroup::GetInstanceDSPRefs(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                                         SInt32 value)
{
    CProcessType* type = GetProcessType(typeID);
    // The second argument is read before it is written, so a caller must set it even for an
    // ordinary query. With the request value the result is 0 whether or not there is an answer,
    // and an unchanged *second is the sign that none was given.
    if (*second == kDSPReferenceRequest)
    {
        if (CProcess* instance = type->FindInstance(instanceID))
        {
            SInt32 answer = 0;
            if (QueryDSPReference(*instance, &answer))
            {
                *second = answer;
            }
        }
        return 0;
    }
    // For an ordinary query the base class runs first and the type then supplies both references.
    // If the first one fails, its error is returned and the second is not asked for.
    CProcessGroupInterface::GetInstanceDSPRefs(first, second, typeID, instanceID, value);
    const SInt32 result = type->GetInstanceDSPRefA(instanceID, first);
    return result != 0 ? result : type->GetInstanceDSPRefB(instanceID, second);
}

SInt32 CProcessGroup::GetInstanceDSPRefsAgain(SInt32* first, SInt32* second, UInt32 typeID, SInt32 instanceID,
                                              SInt32 value)
{
    // Behaves exactly like the first call, including the special request value in *second.
    return GetInstanceDSPRefs(first, second, typeID, instanceID, value);
}

SInt32 CProcessGroup::GetStemFormatName(UInt32 typeID, SInt32 instanceID, SInt32 a, UInt8* name)
{
    CProcessType* type = GetProcessType(typeID);
    // The type's own answer wins. The fixed name below is a fallback for a failed query with a
    // equal to 2 on an instance with two inputs and two outputs; in other cases the type's error
    // goes back.
    const SInt32 result = type->GetStemFormatName(instanceID, a, name);
    if (result == 0 || a != 2)
    {
        return result;
    }
    // Preset to 0, so that a count query that fails without writing cannot pass the test for 2.
    SInt16 inputs = 0;
    SInt16 outputs = 0;
    type->GetInputChannelCount(instanceID, &inputs);
    type->GetOutputChannelCount(instanceID, &outputs);
    if (inputs != 2 || outputs != 2)
    {
        return result;
    }
    // A Pascal string: the length byte 0x0B is 11, the number of characters in the text. The array
    // has 13 bytes with its closing zero, so 12 are copied and name must have room for them. If
    // the text is changed, its first character must not be a hex digit, which the escape would
    // swallow.
    static const unsigned char kStereoMode[] = "\x0Bstereo mode";
    std::memcpy(name, kStereoMode, sizeof kStereoMode - 1);
    return 0;
}

SInt32 CProcessGroup::GetInstanceNameID(UInt32 typeID, SInt32 instanceID, void** nameID)
{
    // The ID is a number carried in the pointer's value, widened through intptr_t, and not an
    // address to read from. On failure nameID is left as it was.
    SInt32 id = 0;
    const SInt32 result = GetProcessType(typeID)->GetInstanceNameID(instanceID, &id);
    if (result == 0)
    {
        *nameID = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
    }
    return result;
}

SInt32 CProcessGroup::GetControlNameID(UInt32 typeID, SInt32 instanceID, SInt32 control, void** nameID)
{
    SInt32 id = 0;
    // Packed into the pointer like the instance name's ID, with the same rule that nothing is
    // written on failure.
    const SInt32 result = GetProcessType(typeID)->GetControlNameID(instanceID, control, &id);
    if (result == 0)
    {
        *nameID = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
    }
    return result;
}

// --- forwarders: the type with that ID, then its operation of the same name ----------------------

SInt32 CProcessGroup::DrawView(UInt32 t, SInt32 i, Rect* area)
{
    // Nothing but the type ID is checked at this level. The instance, area, port or control goes
    // to the type as received, here and in the forwarders that follow, and the type's result comes
    // back unchanged.
    return GetProcessType(t)->DrawView(i, area);
}
SInt32 CProcessGroup::HandleViewClick(UInt32 t, SInt32 i, EventRecord* event)
{
    return GetProcessType(t)->HandleViewClick(i, event);
}
SInt32 CProcessGroup::HandleViewKey(UInt32 t, SInt32 i, EventRecord* event, UInt8* handled)
{
    return GetProcessType(t)->HandleViewKey(i, event, handled);
}
SInt32 CProcessGroup::Idle(UInt32 t, SInt32 i, EventRecord* event)
{
    return GetProcessType(t)->Idle(i, event);
}
SInt32 CProcessGroup::GetTypeLong(UInt32 t, SInt32* value)
{
    // A question about the type alone, so there is no instance ID to pass.
    return GetProcessType(t)->GetTypeLong(value);
}
SInt32 CProcessGroup::GetTypeName(UInt32 t, SInt32 maxLength, char* name)
{
    return GetProcessType(t)->GetTypeName(maxLength, name);
}
SInt32 CProcessGroup::ActivateView(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->ActivateView(i);
}
SInt32 CProcessGroup::DeactivateView(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->DeactivateView(i);
}
SInt32 CProcessGroup::GetInputChannelCount(UInt32 t, SInt32 index, SInt16* count)
{
    // index is the instance ID: GetStemFormatName above hands its instanceID to this same
    // operation of the type.
    return GetProcessType(t)->GetInputChannelCount(index, count);
}
SInt32 CProcessGroup::GetStemFormats(UInt32 t, SInt32, SFicPlugInStemFormats* formats)
{
    // The host's instance argument is dropped, as the formats are asked of the type as a whole.
    return GetProcessType(t)->GetStemFormats(formats);
}
SInt32 CProcessGroup::GetTypeInfo(UInt32 t, SInt32 value, EventRecord* event)
{
    return GetProcessType(t)->GetTypeInfo(value, event);
}
SInt32 CProcessGroup::GetOutputChannelCount(UInt32 t, SInt32 index, SInt16* count)
{
    return GetProcessType(t)->GetOutputChannelCount(index, count);
}
SInt32 CProcessGroup::HostRequest144(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->HostRequest144(i);
}
SInt32 CProcessGroup::SetInputPortCount(UInt32 t, SInt32 i, SInt16 count)
{
    return GetProcessType(t)->SetInputPortCount(i, count);
}
SInt32 CProcessGroup::SetOutputPortCount(UInt32 t, SInt32 i, SInt16 count)
{
    return GetProcessType(t)->SetOutputPortCount(i, count);
}
SInt32 CProcessGroup::GetTypeShort(UInt32 t, SInt16* value)
{
    return GetProcessType(t)->GetTypeShort(value);
}
SInt32 CProcessGroup::IsInputConnected(UInt32 t, SInt32 i, SInt32 port, UInt8* connected)
{
    return GetProcessType(t)->IsInputConnected(i, port, connected);
}
SInt32 CProcessGroup::QueryInputPort(UInt32 t, SInt32 i, SInt32 port, UInt8* answer)
{
    return GetProcessType(t)->QueryInputPort(i, port, answer);
}
SInt32 CProcessGroup::IsOutputConnected(UInt32 t, SInt32 i, SInt32 port, UInt8* connected)
{
    return GetProcessType(t)->IsOutputConnected(i, port, connected);
}
SInt32 CProcessGroup::ConnectInput(UInt32 t, SInt32 i, SInt32 port, std::intptr_t connection)
{
    // The connection travels as a pointer-sized integer and is not looked into here; any meaning
    // it has is up to the type.
    return GetProcessType(t)->ConnectInput(i, port, connection);
}
SInt32 CProcessGroup::ConnectOutput(UInt32 t, SInt32 i, SInt32 port, std::intptr_t connection)
{
    return GetProcessType(t)->ConnectOutput(i, port, connection);
}
SInt32 CProcessGroup::DisconnectInput(UInt32 t, SInt32 i, SInt32 port)
{
    return GetProcessType(t)->DisconnectInput(i, port);
}
SInt32 CProcessGroup::DisconnectOutput(UInt32 t, SInt32 i, SInt32 port)
{
    return GetProcessType(t)->DisconnectOutput(i, port);
}
SInt32 CProcessGroup::GetControlCount(UInt32 t, SInt32 i, SInt16* count)
{
    return GetProcessType(t)->GetControlCount(i, count);
}
SInt32 CProcessGroup::HostRequest132(UInt32 t, SInt32 i, SInt32* value)
{
    return GetProcessType(t)->HostRequest132(i, value);
}
SInt32 CProcessGroup::IsControlAutomatable(UInt32 t, SInt32 i, SInt32 control, SInt16* answer)
{
    return GetProcessType(t)->IsControlAutomatable(i, control, answer);
}
SInt32 CProcessGroup::GetControlNumSteps(UInt32 t, SInt32 i, SInt32 control, SInt32* steps)
{
    return GetProcessType(t)->GetControlNumSteps(i, control, steps);
}
SInt32 CProcessGroup::GetControlValueString(UInt32 t, SInt32 i, SInt32 control, char* text)
{
    return GetProcessType(t)->GetControlValueString(i, control, text);
}
SInt32 CProcessGroup::HostRequest131(UInt32 t, SInt32 i, SInt32 control, char* text, SInt32 a, UInt32 b,
                                     SInt16* out)
{
    return GetProcessType(t)->HostRequest131(i, control, text, a, b, out);
}
SInt32 CProcessGroup::GetControlValue(UInt32 t, SInt32 i, SInt32 control, SInt32* value)
{
    return GetProcessType(t)->GetControlValue(i, control, value);
}
SInt32 CProcessGroup::SetControlValueFromHost(UInt32 t, SInt32 i, SInt32 control, SInt32 value)
{
    // Kept apart from SetControlValue further down: the type has a separate operation for each, so
    // the two must not be merged.
    return GetProcessType(t)->SetControlValueFromHost(i, control, value);
}
SInt32 CProcessGroup::SetControlTimeRamp(UInt32 t, SInt32 i, SInt32 control, SFicAutoTimeRampData* ramp)
{
    return GetProcessType(t)->SetControlTimeRamp(i, control, ramp);
}
std::intptr_t CProcessGroup::HostRequest73(UInt32 t, SInt32 i, SInt32 value)
{
    // The result is pointer-sized here and in HostRequest74, unlike the SInt32 of the other
    // forwarders, and must not be narrowed on the way.
    return GetProcessType(t)->HostRequest73(i, value);
}
std::intptr_t CProcessGroup::HostRequest74(UInt32 t, SInt32 i, SInt32 value)
{
    return GetProcessType(t)->HostRequest74(i, value);
}
SInt32 CProcessGroup::HostRequest120(UInt32 t, SInt32 i, UInt32 a, SInt16 b)
{
    return GetProcessType(t)->HostRequest120(i, a, b);
}
SInt32 CProcessGroup::HostRequest121(UInt32 t, SInt32 i, UInt32 a, SInt16 b, SInt16 c, SInt16 d)
{
    return GetProcessType(t)->HostRequest121(i, a, b, c, d);
}
SInt32 CProcessGroup::HostRequest129(UInt32 t, SInt32 i, UInt32 a, SInt16 b)
{
    return GetProcessType(t)->HostRequest129(i, a, b);
}
SInt32 CProcessGroup::GetTypeFlagPair(UInt32 t, SInt32, char* flags, SInt32* value)
{
    // The unnamed instance argument is ignored, as it is in GetTypeLongChecked, so the answer
    // cannot differ between instances of one type by that ID.
    return GetProcessType(t)->GetTypeFlagPair(flags, value);
}
SInt32 CProcessGroup::GetTypeLongChecked(UInt32 t, SInt32, SInt32* value)
{
    return GetProcessType(t)->GetTypeLongChecked(value);
}
SInt32 CProcessGroup::HostRequest39(UInt32 t, SInt32 i, SInt32 a, UInt8 b)
{
    return GetProcessType(t)->HostRequest39(i, a, b);
}
SInt32 CProcessGroup::HostRequest51(UInt32 t, SInt32 i, SInt32 a, UInt8* out)
{
    return GetProcessType(t)->HostRequest51(i, a, out);
}
SInt32 CProcessGroup::HostRequest50(UInt32 t, SInt32 i, SInt32 a, UInt8 b)
{
    return GetProcessType(t)->HostRequest50(i, a, b);
}
SInt32 CProcessGroup::HostRequest52(UInt32 t, SInt32 i, SInt32 a, UInt8* out)
{
    return GetProcessType(t)->HostRequest52(i, a, out);
}
SInt32 CProcessGroup::GetTypeOption(UInt32 t, SInt32 a, UInt32 b, UInt32 c, SInt32* out)
{
    return GetProcessType(t)->GetTypeOption(a, b, c, out);
}
SInt32 CProcessGroup::GetCategory(UInt32 t, SInt32 a, UInt32* category)
{
    return GetProcessType(t)->GetCategory(a, category);
}
SInt32 CProcessGroup::HostRequest135(UInt32 t, SInt32 i, UInt32 a, UInt32* out)
{
    return GetProcessType(t)->HostRequest135(i, a, out);
}
SInt32 CProcessGroup::HostRequest53(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest53(i, out);
}
SInt32 CProcessGroup::HostRequest54(UInt32 t, SInt32 i, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest54(i, a, out);
}
SInt32 CProcessGroup::HostRequest55(UInt32 t, SInt32 i, SInt32 a, char* text)
{
    return GetProcessType(t)->HostRequest55(i, a, text);
}
SInt32 CProcessGroup::HostRequest146(UInt32 t, SInt32 i, SInt32 a, char* out)
{
    return GetProcessType(t)->HostRequest146(i, a, out);
}
SInt32 CProcessGroup::HostRequest147(UInt32 t, SInt32 i, char a, SInt32* out)
{
    return GetProcessType(t)->HostRequest147(i, a, out);
}
SInt32 CProcessGroup::HostRequest148(UInt32 t, SInt32 i, char a, SInt32 b, SInt32* out)
{
    return GetProcessType(t)->HostRequest148(i, a, b, out);
}
SInt32 CProcessGroup::HostRequest149(UInt32 t, SInt32 i, UInt8* out)
{
    return GetProcessType(t)->HostRequest149(i, out);
}
SInt32 CProcessGroup::HostRequest150(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->HostRequest150(i);
}
SInt32 CProcessGroup::HostRequest160(UInt32 t, SInt32 i, SInt32 a, SInt32 b, UInt8 c)
{
    return GetProcessType(t)->HostRequest160(i, a, b, c);
}
SInt32 CProcessGroup::HostRequest161(UInt32 t, SInt32 i, UInt8* out)
{
    return GetProcessType(t)->HostRequest161(i, out);
}
SInt32 CProcessGroup::HostRequest162(UInt32 t, SInt32 i, SInt32 a, void* b, UInt8* out)
{
    return GetProcessType(t)->HostRequest162(i, a, b, out);
}
SInt32 CProcessGroup::HostRequest163(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->HostRequest163(i);
}
SInt32 CProcessGroup::HostRequest164(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest164(i, a, b);
}
SInt32 CProcessGroup::GetChunkCount(UInt32 t, SInt32 i, SInt32* count)
{
    return GetProcessType(t)->GetChunkCount(i, count);
}
SInt32 CProcessGroup::GetChunkID(UInt32 t, SInt32 i, SInt32 index, UInt32* chunkID)
{
    return GetProcessType(t)->GetChunkID(i, index, chunkID);
}
SInt32 CProcessGroup::GetChunkName(UInt32 t, SInt32 i, UInt32 chunkID, UInt8* name)
{
    return GetProcessType(t)->GetChunkName(i, chunkID, name);
}
SInt32 CProcessGroup::GetChunkSize(UInt32 t, SInt32 i, UInt32 chunkID, SInt32* size)
{
    return GetProcessType(t)->GetChunkSize(i, chunkID, size);
}
SInt32 CProcessGroup::GetChunk(UInt32 t, SInt32 i, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // CEffectGroup overrides this to stamp the version and manufacturer before it calls its base
    // class; this level adds nothing to the chunk.
    return GetProcessType(t)->GetChunk(i, chunkID, chunk);
}
SInt32 CProcessGroup::SetChunk(UInt32 t, SInt32 i, UInt32 chunkID, SFicPlugInChunk* chunk)
{
    // The chunk's origin is not checked at this level. CEffectGroup compares the manufacturer
    // before it passes the call down.
    return GetProcessType(t)->SetChunk(i, chunkID, chunk);
}
SInt32 CProcessGroup::CompareChunk(UInt32 t, SInt32 i, SFicPlugInChunk* chunk, UInt8* equal)
{
    // Takes no chunk ID, unlike GetChunk and SetChunk, so the type can learn which chunk is meant
    // only from the chunk itself.
    return GetProcessType(t)->CompareChunk(i, chunk, equal);
}
SInt32 CProcessGroup::HostRequest165(UInt32 t, SInt32 i, char* text)
{
    return GetProcessType(t)->HostRequest165(i, text);
}
SInt32 CProcessGroup::HostRequest171(UInt32 t, SInt32 i, void* data)
{
    return GetProcessType(t)->HostRequest171(i, data);
}
SInt32 CProcessGroup::GetChangeCount(UInt32 t, SInt32 i, SInt32* count)
{
    return GetProcessType(t)->GetChangeCount(i, count);
}
SInt32 CProcessGroup::HostRequest71(UInt32 t, SInt32 i, SInt32 a, UInt8 b)
{
    return GetProcessType(t)->HostRequest71(i, a, b);
}
SInt32 CProcessGroup::HostRequest80(UInt32 t, SInt32 i, SInt16* out)
{
    return GetProcessType(t)->HostRequest80(i, out);
}
SInt32 CProcessGroup::HostRequest145(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest145(i, out);
}
SInt32 CProcessGroup::GetTypeKind(UInt32 t, SInt32* kind)
{
    return GetProcessType(t)->GetTypeKind(kind);
}
SInt32 CProcessGroup::HostRequest94(UInt32 t, SInt32 i, SInt16 a, SInt16 b, char* text)
{
    return GetProcessType(t)->HostRequest94(i, a, b, text);
}
SInt32 CProcessGroup::HostRequest95(UInt32 t, SInt32 i, SInt16 a, SInt16 b, char* text)
{
    return GetProcessType(t)->HostRequest95(i, a, b, text);
}
SInt32 CProcessGroup::HostRequest96(UInt32 t, SInt32 i, SInt16 a, SInt16 b, SInt16 c, SInt16* out)
{
    return GetProcessType(t)->HostRequest96(i, a, b, c, out);
}
SInt32 CProcessGroup::HostRequest97(UInt32 t, SInt32 i, SInt16 a, SInt16 b, SInt16 c, SInt16 d, char* text)
{
    return GetProcessType(t)->HostRequest97(i, a, b, c, d, text);
}
SInt32 CProcessGroup::HostRequest101(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->HostRequest101(i);
}
SInt32 CProcessGroup::HostRequest102(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest102(i, a, b);
}
SInt32 CProcessGroup::HostRequest103(UInt32 t, SInt32 i, SInt16 a, SInt32 b, SInt32* out)
{
    return GetProcessType(t)->HostRequest103(i, a, b, out);
}
SInt32 CProcessGroup::HostRequest104(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest104(i, out);
}
SInt32 CProcessGroup::HostRequest105(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest105(i, out);
}
SInt32 CProcessGroup::HostRequest81(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest81(i, a, b);
}
SInt32 CProcessGroup::HostRequest82(UInt32 t, SInt32 i, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest82(i, a, out);
}
SInt32 CProcessGroup::GetControlOrientation(UInt32 t, SInt32 i, SInt32 control, SInt32* out)
{
    return GetProcessType(t)->GetControlOrientation(i, control, out);
}
SInt32 CProcessGroup::GetControlType(UInt32 t, SInt32 i, SInt32 control, SInt32* out)
{
    return GetProcessType(t)->GetControlType(i, control, out);
}
SInt32 CProcessGroup::HostRequest90(UInt32 t, SInt32 i, SInt32 control, SInt32 a, char* text, SInt32 b)
{
    return GetProcessType(t)->HostRequest90(i, control, a, text, b);
}
SInt32 CProcessGroup::HostRequest126(UInt32 t, SInt32 i, SInt32 a, SInt16* out1, SInt16* out2)
{
    return GetProcessType(t)->HostRequest126(i, a, out1, out2);
}
SInt32 CProcessGroup::HostRequest127(UInt32 t, SInt32 i, SInt32 a, SInt16 b, SInt16 c)
{
    return GetProcessType(t)->HostRequest127(i, a, b, c);
}
SInt32 CProcessGroup::SetControlValue(UInt32 t, SInt32 i, SInt32 control, SInt32 value)
{
    return GetProcessType(t)->SetControlValue(i, control, value);
}
SInt32 CProcessGroup::HostRequest100(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest100(i, a, b);
}
SInt32 CProcessGroup::FindControlAtPoint(UInt32 t, SInt32 i, Point where, SInt32* control)
{
    // The point is passed by value and not converted; any change of coordinates is left to the
    // type.
    return GetProcessType(t)->FindControlAtPoint(i, where, control);
}
SInt32 CProcessGroup::HostRequest109(UInt32 t, SInt32 i, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest109(i, a, out);
}
SInt32 CProcessGroup::HostRequest156(UInt32 t, SInt32 i, SInt32 a, SInt32 b, SInt32 c, SInt32* out)
{
    return GetProcessType(t)->HostRequest156(i, a, b, c, out);
}
SInt32 CProcessGroup::HostRequest59(UInt32 t, SInt32, SInt32, SInt32, SInt16*)
{
    // The type's operation has no parameters: the three numbers after the type ID are ignored, and
    // nothing is written through the last pointer here.
    return GetProcessType(t)->HostRequest59();
}
SInt32 CProcessGroup::HostRequest130(UInt32 t, SInt32 i, SInt32 a)
{
    return GetProcessType(t)->HostRequest130(i, a);
}
SInt32 CProcessGroup::SetPlugInSpec(UInt32 t, SInt32 i, SFicPlugInSpec* spec)
{
    // Applies a record to one instance. Finding a type that fits a record is a separate path,
    // MatchPlugInSpec in the effect group.
    return GetProcessType(t)->SetPlugInSpec(i, spec);
}
SInt32 CProcessGroup::GetPlugInSpec(UInt32 t, SInt32 i, SFicPlugInSpec* spec)
{
    return GetProcessType(t)->GetPlugInSpec(i, spec);
}
SInt32 CProcessGroup::HostRequest141(UInt32 t, SInt32 i, SFicPlugInSpec* spec, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest141(i, spec, a, out);
}
SInt32 CProcessGroup::HostRequest142(UInt32 t, SInt32 i, SFicPlugInSpec* spec, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest142(i, spec, a, out);
}
SInt32 CProcessGroup::HostRequest143(UInt32 t, SInt32 i, SInt32 a, UInt8 b)
{
    return GetProcessType(t)->HostRequest143(i, a, b);
}
SInt32 CProcessGroup::HostRequest151(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest151(i, a, b);
}
SInt32 CProcessGroup::HostRequest152(UInt32 t, SInt32 i, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest152(i, a, out);
}
SInt32 CProcessGroup::HostRequest153(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest153(i, out);
}
SInt32 CProcessGroup::HostRequest154(UInt32 t, SInt32 i, SInt32 a, SInt32 b)
{
    return GetProcessType(t)->HostRequest154(i, a, b);
}
SInt32 CProcessGroup::HostRequest155(UInt32 t, SInt32 i, SInt32 a, SInt32* out)
{
    return GetProcessType(t)->HostRequest155(i, a, out);
}
SInt32 CProcessGroup::HostRequest157(UInt32 t, SInt32 i, SInt32 a, UInt8 b)
{
    return GetProcessType(t)->HostRequest157(i, a, b);
}
SInt32 CProcessGroup::HostRequest158(UInt32 t, SInt32 i, SInt32* out)
{
    return GetProcessType(t)->HostRequest158(i, out);
}
SInt32 CProcessGroup::HostRequest159(UInt32 t, SInt32 i, SInt32 a, SFicPlugInStemInfo* info)
{
    return GetProcessType(t)->HostRequest159(i, a, info);
}
SInt32 CProcessGroup::HostRequest168(UInt32 t, SInt32 i, void* data)
{
    // data is untyped and passed on uninspected, as in HostRequest171, so the host and the type
    // must agree on its layout.
    return GetProcessType(t)->HostRequest168(i, data);
}
SInt32 CProcessGroup::HostRequest169(UInt32 t, SInt32 i, SFileList* a, SFileList* b)
{
    return GetProcessType(t)->HostRequest169(i, a, b);
}
SInt32 CProcessGroup::HostRequest170(UInt32 t, SInt32 i, SFileList* a, SFileList* b, UInt8 c)
{
    return GetProcessType(t)->HostRequest170(i, a, b, c);
}
SInt32 CProcessGroup::HostRequest173(UInt32 t, SInt32 i)
{
    return GetProcessType(t)->HostRequest173(i);
}
SInt32 CProcessGroup::GetUnknown(UInt32 t, SInt32 i, IACFUnknown** unknown)
{
    // No reference is added or released at this level, so ownership of the returned interface is
    // whatever the type's operation establishes.
    return GetProcessType(t)->GetUnknown(i, unknown);
}
