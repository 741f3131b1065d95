/*
 * Calls the host's DAE and DSI libraries without linking to most of their entries. A wrapper
 * passes its arguments to a small template, which finds the loaded bundle by identifier, looks the
 * entry up by name, casts the address to a function type built from the argument types and calls
 * it. The lookup is repeated on every call, so nothing has to be bound first and a library that
 * appears later is found. The one piece of kept state is the interface pointer, filled by
 * GetPISIInterface and dropped by ReleaseLibraries.
 */
#include "protools/library/process/DAECalls.h"

#include "platform/corefoundation/CFBundleIdentifiers.h"
#include "platform/corefoundation/CFString.h"
#include "protools/library/shell/HostLibraries.h"

namespace DAECalls
{

namespace
{

// Borrowed from the host and not released here. Null means not fetched yet, and the next
// GetPISIInterface call asks again.
IFicPISIInterface* g_pisi = nullptr;

// CFBundleGetBundleWithIdentifier follows the Core Foundation Get rule: the caller does not own
// the bundle and must not release it. Only the identifier string made here is released.
CFBundleRef Library(const char* identifier)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, identifier, kCFStringEncodingUTF8);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(text);
    CFRelease(text);
    return bundle;
}

// Null when the bundle exports no function of that name, which the callers below turn into their
// own missing-entry answer.
void* Entry(CFBundleRef library, const char* name)
{
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    void* address = CFBundleGetFunctionPointerForName(library, text);
    CFRelease(text);
    return address;
}

// An entry answering a 16-bit status.
template <typename... Args> SInt32 Status(const char* identifier, const char* name, Args... args)
{
    CFBundleRef library = Library(identifier);
    if (library == nullptr)
    {
        return kFicLibraryNotBound;
    }
    // The function type comes from the deduced argument types alone, so a call site must pass
    // exactly the types the entry expects. That is why some wrappers cast an argument before
    // passing it on. The 16-bit answer is sign-extended on return, so a status of -1 stays -1.
    auto entry = reinterpret_cast<SInt16 (*)(Args...)>(Entry(library, name));
    return entry == nullptr ? kFicEntryMissing : entry(args...);
}

// An entry answering an object or a pointer-sized value; 0 when it cannot be called.
template <typename... Args> std::intptr_t Word(const char* name, Args... args)
{
    CFBundleRef library = Library(kFicDAEIdentifier);
    if (library == nullptr)
    {
        return 0;
    }
    // The answer is read at full pointer width here. Sending such an entry through Status would
    // cut an object pointer down to 16 bits.
    auto entry = reinterpret_cast<std::intptr_t (*)(Args...)>(Entry(library, name));
    return entry == nullptr ? 0 : entry(args...);
}

template <typename... Args> SInt32 DAE(const char* name, Args... args)
{
    return Status(kFicDAEIdentifier, name, args...);
}

} // namespace

SInt32 BindDAELibrary()
{
    return Library(kFicDAEIdentifier) == nullptr ? kFicLibraryNotBound : 0;
}

SInt32 StartLibraries()
{
    // The driver comes first, and any non-zero answer, including a missing DSI library or entry,
    // ends the start before FicMain is called.
    const SInt32 driver = Status(kFicDSIIdentifier, "InitSADriver");
    return driver != 0 ? driver : DAE("FicMain");
}

void ReleaseLibraries()
{
    g_pisi = nullptr;
}

SInt32 Gestalt(OSType selector, SInt32* value)
{
    // Goes straight to the global FicGestalt function and not through Entry, so the
    // missing-library and missing-entry codes are not produced here.
    return ::FicGestalt(selector, value);
}

bool IsAlive()
{
    CFBundleRef library = Library(kFicDAEIdentifier);
    auto entry = library == nullptr ? nullptr : reinterpret_cast<UInt8 (*)()>(Entry(library, "FicIsAlive"));
    // Only an entry that can be called and answers 0 counts as not alive.
    return entry == nullptr || entry() != 0;
}

std::intptr_t NewServer()
{
    return Word("FicNewServer");
}

std::intptr_t FindStandardType(std::intptr_t owner, SInt16 standardType)
{
    // The cast decides the argument type of the call: the type travels as an unsigned 16-bit
    // value, so -1 arrives as 65535.
    return Word("FicFindStandardType", owner, static_cast<UInt16>(standardType));
}

std::intptr_t NewObject(std::intptr_t owner, std::intptr_t type)
{
    return Word("FicNewObject", owner, type);
}

SInt32 Delete(std::intptr_t object)
{
    return DAE("FicDelete", object);
}

std::intptr_t CreateCriticalSection()
{
    return Word("FicCreateCriticalSection");
}

SInt32 DeleteCriticalSection(std::intptr_t section)
{
    return DAE("FicDeleteCriticalSection", section);
}

SInt32 EnterCriticalSection(std::intptr_t section)
{
    return DAE("FicEnterCriticalSection", section);
}

SInt32 LeaveCriticalSection(std::intptr_t section)
{
    return DAE("FicLeaveCriticalSection", section);
}

IFicPISIInterface* GetPISIInterface()
{
    // Only a non-null interface ends the asking. A failed query, or a success that leaves the word
    // at 0, is tried again on the next call.
    if (g_pisi == nullptr)
    {
        // The answer is an interface: the host writes a pointer-sized word.
        std::intptr_t word = 0;
        if (Gestalt(kFicGestaltPISI, reinterpret_cast<SInt32*>(&word)) == 0)
        {
            g_pisi = reinterpret_cast<IFicPISIInterface*>(word);
        }
    }
    return g_pisi;
}

SInt32 SDSReserveName(SInt32 parent, const char* name, SInt32* nameID)
{
    return DAE("FicSDSReserveName", parent, name, nameID);
}

SInt32 SDSFreeName(SInt32 parent, const char* name)
{
    return DAE("FicSDSFreeName", parent, name);
}

SInt32 SDSGetNameId(SInt32 parent, const char* name, SInt32* nameID)
{
    return DAE("FicSDSGetNameId", parent, name, nameID);
}

SInt32 SDSSetListenerName(std::intptr_t object, SInt32 nameID, SInt32 value)
{
    return DAE("FicSDSSetListenerName", object, nameID, value);
}

SInt32 SDSSetListenerType(std::intptr_t object, OSType type)
{
    return DAE("FicSDSSetListenerType", object, type);
}

SInt32 SDSSetListenerSubType(std::intptr_t object, OSType subType)
{
    return DAE("FicSDSSetListenerSubType", object, subType);
}

SInt32 SDSSetListenerGoal(std::intptr_t object, SInt32 goal)
{
    return DAE("FicSDSSetListenerGoal", object, goal);
}

SInt32 SDSSetListenerCriticalFlag(std::intptr_t object, SInt32 flag)
{
    // Passed as 16 bits, so only the low half of the flag reaches the host: 1 stays 1, while
    // 0x10000 would arrive as 0.
    return DAE("FicSDSSetListenerCriticalFlag", object, static_cast<UInt16>(flag));
}

SInt32 SDSSetListenerLatestFlag(std::intptr_t object, SInt32 flag)
{
    return DAE("FicSDSSetListenerLatestFlag", object, static_cast<UInt16>(flag));
}

SInt32 SDSSetListenerTaskVal(std::intptr_t object, void* taskValue)
{
    return DAE("FicSDSSetListenerTaskVal", object, taskValue);
}

SInt32 SDSSetListenerTask(std::intptr_t object, std::intptr_t task)
{
    return DAE("FicSDSSetListenerTask", object, task);
}

SInt32 SDSSetListenerProtocol(std::intptr_t object, OSType protocol)
{
    return DAE("FicSDSSetListenerProtocol", object, protocol);
}

SInt32 SDSSetListenerManufacturer(std::intptr_t object, OSType manufacturer)
{
    return DAE("FicSDSSetListenerManufacturer", object, manufacturer);
}

SInt32 SDSDispatchToken(void* token)
{
    return DAE("FicSDSDispatchToken", token);
}

SInt32 SDSGetTokenAndTaskVal(std::intptr_t object, SInt32* value, void** taskValue, void** token)
{
    *token = nullptr;
    // The token is nulled before the call so that a missing library or entry still reads as no
    // token waiting. The value and task value are left as they were in that case.
    return DAE("FicSDSGetTokenAndTaskVal", object, value, taskValue, token);
}

SInt32 SDSDoneWithToken(void* token)
{
    return DAE("FicSDSDoneWithToken", token);
}

std::intptr_t PersonalityDoIdle()
{
    return Word("FicPersonalityDoIdle");
}

} // namespace DAECalls
