// The host's audio engine library, as far as the plug-in library binds it: servers, objects and
// types as counters, critical sections as recursive locks, a name table, and gestalt answers from
// the host. Built twice: whole, and lean (FAKE_FRAMEWORK_LEAN) without a few entries.

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "FrameworkSupport.h"

namespace
{

// Each entry logs before it checks its arguments, so a rejected call still shows up in the host's
// events.
void Log(const char* entry)
{
    FakeFramework::LogCall("DAE", entry);
}

// Servers and objects share this counter, so their handles never coincide. It is raised before
// use: the first handle is 0x1001.
std::intptr_t g_nextObject = 0x1000;
// The ID the next reserved name gets. It advances only when a reservation succeeds, and a freed ID
// is not handed out again.
SInt32 g_nextNameID = 1;
// One flag for the whole library, whatever name ID the caller passes.
UInt8 g_preparing = 0;

// Keyed by parent ID and name, so the same text may be reserved once under each parent. The value
// is the name's own ID.
std::map<std::pair<SInt32, std::string>, SInt32>& Names()
{
    // An object, not a leaked pointer: the host unloads and reloads this library between runs.
    static std::map<std::pair<SInt32, std::string>, SInt32> names;
    return names;
}

// Listener set-up and deletions go to the host, which routes its tokens by them.
void ObjectProperty(std::intptr_t object, const char* property, std::intptr_t value)
{
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // Without a host, or with one that takes no properties, the change is dropped and the calling
    // entry still answers 0.
    if (host != nullptr && host->fObjectProperty != nullptr)
    {
        host->fObjectProperty(host->fContext, object, property, value);
    }
}

// The two overloads let the listener setter macro pass integers and pointers alike as one word.
std::intptr_t Word(std::intptr_t value)
{
    return value;
}

std::intptr_t Word(void* value)
{
    return reinterpret_cast<std::intptr_t>(value);
}

} // namespace

FAKE_FRAMEWORK_EXPORT SInt16 FicMain()
{
    Log("FicMain");
    return 0;
}

FAKE_FRAMEWORK_EXPORT std::intptr_t FicNewServer()
{
    Log("FicNewServer");
    return ++g_nextObject;
}

FAKE_FRAMEWORK_EXPORT std::intptr_t FicFindStandardType(std::intptr_t, UInt16 standardType)
{
    Log("FicFindStandardType");
    // The answer depends on the type number alone: type 5 gives 0x100005 on each call. The base
    // keeps these values well above the first object handles.
    return 0x100000 + standardType;
}

FAKE_FRAMEWORK_EXPORT std::intptr_t FicNewObject(std::intptr_t, std::intptr_t)
{
    Log("FicNewObject");
    return ++g_nextObject;
}

// A handle is only a number here, so there is nothing to free; the host learns of the deletion and
// can drop what it keeps for the object.
FAKE_FRAMEWORK_EXPORT SInt16 FicDelete(std::intptr_t object)
{
    Log("FicDelete");
    ObjectProperty(object, "deleted", 0);
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicGestalt(OSType selector, SInt32* value)
{
    Log("FicGestalt");
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // Without a host the answer is -1 and the value stays untouched. An attached host must provide
    // fGestalt, which is called without a null check.
    return host == nullptr ? static_cast<SInt16>(-1) : host->fGestalt(host->fContext, selector, value);
}

FAKE_FRAMEWORK_EXPORT UInt8 FicIsAlive()
{
    Log("FicIsAlive");
    return 1;
}

// The handle is the address of a heap mutex that the caller owns until it passes it to
// FicDeleteCriticalSection.
FAKE_FRAMEWORK_EXPORT std::intptr_t FicCreateCriticalSection()
{
    Log("FicCreateCriticalSection");
    return reinterpret_cast<std::intptr_t>(new std::recursive_mutex());
}

FAKE_FRAMEWORK_EXPORT SInt16 FicDeleteCriticalSection(std::intptr_t section)
{
    Log("FicDeleteCriticalSection");
    // No thread may still hold the section: destroying a locked mutex is undefined. A zero handle
    // deletes nothing.
    delete reinterpret_cast<std::recursive_mutex*>(section);
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicEnterCriticalSection(std::intptr_t section)
{
    Log("FicEnterCriticalSection");
    // Blocks while another thread holds the section. The holder may enter again, and must then
    // leave as often as it entered. The call is logged before the lock is taken, so the log shows
    // attempts and not acquisitions.
    reinterpret_cast<std::recursive_mutex*>(section)->lock();
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicLeaveCriticalSection(std::intptr_t section)
{
    Log("FicLeaveCriticalSection");
    // Must run on the thread that entered, as the mutex belongs to it.
    reinterpret_cast<std::recursive_mutex*>(section)->unlock();
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicPrepareForConnections(SInt32, UInt16 begin)
{
    Log("FicPrepareForConnections");
    // Any nonzero value counts as begin and is stored as 1, which FicPrepareForConnectionsStatus
    // then reports.
    g_preparing = begin != 0 ? 1 : 0;
    return 0;
}

// This entry and the three after it accept any spec, even null, since they only log the call.
FAKE_FRAMEWORK_EXPORT SInt16 FicReactivateTalker(SFicPlugInSpec*, UInt16)
{
    Log("FicReactivateTalker");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicDeactivateTalker(SFicPlugInSpec*, UInt16)
{
    Log("FicDeactivateTalker");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicReactivateListener(SFicPlugInSpec*, UInt16)
{
    Log("FicReactivateListener");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicDeactivateListener(SFicPlugInSpec*, UInt16)
{
    Log("FicDeactivateListener");
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicCreatePlugInSpec(OSType manufacturer, OSType product, OSType type,
                                                 SFicPlugInSpec* spec)
{
    Log("FicCreatePlugInSpec");
    // In this file -50 answers a missing pointer, while -1 means that the request itself could not
    // be met.
    if (spec == nullptr)
    {
        return -50;
    }
    // Every host word gets a different value, word 3 for instance 0x44414503, so a word that was
    // lost or moved can be recognised.
    for (UInt32 i = 0; i < 8; ++i)
    {
        spec->fHostWords[i] = 0x44414500u + i; // 'DAE' and the word's index
    }
    spec->fManufacturerID = manufacturer;
    spec->fProductID = product;
    spec->fTypeID = type;
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicSDSReserveName(SInt32 parent, const char* name, SInt32* nameID)
{
    Log("FicSDSReserveName");
    if (name == nullptr || nameID == nullptr)
    {
        return -50;
    }
    // emplace inserts only when the pair is free. Reserving a new name first yields 1; repeating
    // it yields -1 and leaves the counter and the caller's ID alone; the next new name gets 2.
    auto [at, added] = Names().emplace(std::make_pair(parent, std::string(name)), g_nextNameID);
    if (!added)
    {
        return -1; // taken
    }
    *nameID = g_nextNameID++;
    return 0;
}

// The ID has two meanings. With a null name it is the ID of the entry to free; with a name it is
// the parent's. If "Gain" was reserved under parent 5 as ID 9, both (9, null) and (5, "Gain") free
// it.
FAKE_FRAMEWORK_EXPORT SInt16 FicSDSFreeName(SInt32 nameID, const char* name)
{
    Log("FicSDSFreeName");
    for (auto it = Names().begin(); it != Names().end(); ++it)
    {
        if (name == nullptr ? it->second == nameID : it->first.first == nameID && it->first.second == name)
        {
            // Erasing invalidates the iterator, so the loop must end here. IDs and keys are
            // unique, so no second match can follow.
            Names().erase(it);
            return 0;
        }
    }
    return -1;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicSDSGetNameId(SInt32 parent, const char* name, SInt32* nameID)
{
    Log("FicSDSGetNameId");
    if (name == nullptr || nameID == nullptr)
    {
        return -50;
    }
    if (name[0] == 0) // a parent's own name
    {
        *nameID = parent == 0 ? kFakeDAERootNameID : parent;
        return 0;
    }
    // find, unlike operator[], adds no entry for an unknown name. On a miss the caller's ID is
    // left as it was.
    const auto found = Names().find(std::make_pair(parent, std::string(name)));
    if (found == Names().end())
    {
        return -1;
    }
    *nameID = found->second;
    return 0;
}

// Generates an entry that logs its own name and forwards the value under a property string. The
// host tells the setters apart by that string alone, so both sides must spell it alike.
#define FAKE_LISTENER_SETTER(name, type, property)                                                           \
    FAKE_FRAMEWORK_EXPORT SInt16 name(std::intptr_t object, type value)                                      \
    {                                                                                                        \
        Log(#name);                                                                                          \
        ObjectProperty(object, property, Word(value));                                                       \
        return 0;                                                                                            \
    }

FAKE_LISTENER_SETTER(FicSDSSetListenerType, OSType, "type")
FAKE_LISTENER_SETTER(FicSDSSetListenerSubType, OSType, "subtype")
FAKE_LISTENER_SETTER(FicSDSSetListenerGoal, SInt32, "goal")
FAKE_LISTENER_SETTER(FicSDSSetListenerCriticalFlag, UInt16, "critical")
FAKE_LISTENER_SETTER(FicSDSSetListenerLatestFlag, UInt16, "latest")
FAKE_LISTENER_SETTER(FicSDSSetListenerTaskVal, void*, "taskvalue")
FAKE_LISTENER_SETTER(FicSDSSetListenerTask, std::intptr_t, "task")
FAKE_LISTENER_SETTER(FicSDSSetListenerProtocol, OSType, "protocol")
FAKE_LISTENER_SETTER(FicSDSSetListenerManufacturer, OSType, "manufacturer")

FAKE_FRAMEWORK_EXPORT SInt16 FicSDSSetListenerName(std::intptr_t object, SInt32 nameID, SInt32)
{
    // Written out because of its third parameter, which the macro has no place for and which is
    // ignored here.
    Log("FicSDSSetListenerName");
    ObjectProperty(object, "name", nameID);
    return 0;
}

// Tokens go to the host's control service, when the host offers one.
FAKE_FRAMEWORK_EXPORT SInt16 FicSDSDispatchToken(void* token)
{
    Log("FicSDSDispatchToken");
    if (token == nullptr)
    {
        return -50;
    }
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // With no control service the token is dropped but reported as sent, so a plug-in runs on
    // undisturbed.
    return host == nullptr || host->fDispatchToken == nullptr ? static_cast<SInt16>(0)
                                                              : host->fDispatchToken(host->fContext, token);
}

FAKE_FRAMEWORK_EXPORT SInt16 FicSDSGetTokenAndTaskVal(std::intptr_t object, SInt32*, void** taskValue,
                                                      void** token)
{
    Log("FicSDSGetTokenAndTaskVal");
    // Both outputs are cleared first, because the code is 0 whether or not a token waits: a null
    // token is how the caller learns that there is none.
    if (taskValue != nullptr)
    {
        *taskValue = nullptr;
    }
    if (token != nullptr)
    {
        *token = nullptr;
    }
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // The host is given both pointers to fill, so it is asked only when the caller supplied both.
    if (host != nullptr && host->fNextToken != nullptr && taskValue != nullptr && token != nullptr)
    {
        host->fNextToken(host->fContext, object, taskValue, token);
    }
    return 0;
}

FAKE_FRAMEWORK_EXPORT SInt16 FicSDSDoneWithToken(void* token)
{
    Log("FicSDSDoneWithToken");
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // Hands a token from FicSDSGetTokenAndTaskVal back to the host that lent it; nothing is freed
    // on this side.
    if (host != nullptr && host->fDoneWithToken != nullptr)
    {
        host->fDoneWithToken(host->fContext, token);
    }
    return 0;
}

// Direct MIDI clients belong to the host.
FAKE_FRAMEWORK_EXPORT SInt16 FicRegisterDirectMIDIClient(SInt32 version, void* record,
                                                         SFicPlugInSpec* identity, void* clientRecord)
{
    Log("FicRegisterDirectMIDIClient");
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    // Unlike a dispatched token, a registration fails when no host takes it, so the plug-in does
    // not count on MIDI that nobody would deliver.
    return host == nullptr || host->fRegisterMIDIClient == nullptr
               ? static_cast<SInt16>(-1)
               : host->fRegisterMIDIClient(host->fContext, version, record, identity, clientRecord);
}

FAKE_FRAMEWORK_EXPORT SInt16 FicUnRegisterDirectMIDIClient(void* client)
{
    Log("FicUnRegisterDirectMIDIClient");
    const SFakeFrameworkHost* host = FakeFramework::AttachedHost();
    return host == nullptr || host->fUnregisterMIDIClient == nullptr
               ? static_cast<SInt16>(-1)
               : host->fUnregisterMIDIClient(host->fContext, client);
}

FAKE_FRAMEWORK_EXPORT std::intptr_t FicPersonalityDoIdle()
{
    Log("FicPersonalityDoIdle");
    return 0;
}

#ifndef FAKE_FRAMEWORK_LEAN

// Absent from the lean build, where FicPrepareForConnections still sets the flag but no entry
// reads it.
FAKE_FRAMEWORK_EXPORT UInt8 FicPrepareForConnectionsStatus(SInt32)
{
    Log("FicPrepareForConnectionsStatus");
    return g_preparing;
}

FAKE_FRAMEWORK_EXPORT SInt32 FicGetMaximumRTASQuantum()
{
    Log("FicGetMaximumRTASQuantum");
    return 1024;
}

FAKE_FRAMEWORK_EXPORT SInt32 FicGetDAEIACFUnknown(IACFUnknown** object)
{
    Log("FicGetDAEIACFUnknown");
    // Cleared before the failure is returned, so a caller that looks only at the pointer finds
    // null.
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return -1; // the engine offers no object here
}

#endif
