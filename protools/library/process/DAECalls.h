#pragma once

// The host's DAE (and DSI) entries that the process model calls, bound by entry name from the
// library registered under the host library's bundle identifier. Entries answering a status give
// -2812 when the library is not there and -2802 when the entry is missing; entries answering an
// object give 0 then.

#include <cstdint>

#include "platform/protools/FicTypes.h"

namespace DAECalls
{

// The library is there to be bound: 0, else -2812.
SInt32 BindDAELibrary();
// DSI "InitSADriver", then DAE "FicMain"; the first non-zero answer.
SInt32 StartLibraries();
// Forgets the 'pisi' interface fetched so far.
void ReleaseLibraries();

SInt32 Gestalt(OSType selector, SInt32* value);
bool IsAlive(); // true when the library or the entry is missing
std::intptr_t NewServer();
std::intptr_t FindStandardType(std::intptr_t owner, SInt16 standardType);
std::intptr_t NewObject(std::intptr_t owner, std::intptr_t type);
SInt32 Delete(std::intptr_t object);

std::intptr_t CreateCriticalSection();
SInt32 DeleteCriticalSection(std::intptr_t section);
SInt32 EnterCriticalSection(std::intptr_t section);
SInt32 LeaveCriticalSection(std::intptr_t section);
// The host's 'pisi' interface, kept once fetched; null while the host gives none.
IFicPISIInterface* GetPISIInterface();

SInt32 SDSReserveName(SInt32 parent, const char* name, SInt32* nameID);
SInt32 SDSFreeName(SInt32 parent, const char* name);
SInt32 SDSGetNameId(SInt32 parent, const char* name, SInt32* nameID);
SInt32 SDSSetListenerName(std::intptr_t object, SInt32 nameID, SInt32 value);
SInt32 SDSSetListenerType(std::intptr_t object, OSType type);
SInt32 SDSSetListenerSubType(std::intptr_t object, OSType subType);
SInt32 SDSSetListenerGoal(std::intptr_t object, SInt32 goal);
SInt32 SDSSetListenerCriticalFlag(std::intptr_t object, SInt32 flag);
SInt32 SDSSetListenerLatestFlag(std::intptr_t object, SInt32 flag);
SInt32 SDSSetListenerTaskVal(std::intptr_t object, void* taskValue);
SInt32 SDSSetListenerTask(std::intptr_t object, std::intptr_t task);
SInt32 SDSSetListenerProtocol(std::intptr_t object, OSType protocol);
SInt32 SDSSetListenerManufacturer(std::intptr_t object, OSType manufacturer);
SInt32 SDSDispatchToken(void* token);
// The token pointer is null when none is waiting.
SInt32 SDSGetTokenAndTaskVal(std::intptr_t object, SInt32* value, void** taskValue, void** token);
SInt32 SDSDoneWithToken(void* token);
// Null when the library or the entry is missing.
std::intptr_t PersonalityDoIdle();

} // namespace DAECalls
