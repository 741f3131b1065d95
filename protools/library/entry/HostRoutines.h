#pragma once

// The host routines: one function per supported selector, each running its group operation
// through the exception barrier, inside the group's host-call lock while the lock level asks for it.

#include <cstdint>

#include "protools/library/util/InvokeAndCatch.h"

// Routines without a lock level of their own take the lock at any level but 0.
inline constexpr std::int32_t kAnyLockLevel = INT32_MIN;

// The routine of a supported selector; null for the others.
void* HostRoutineForSelector(std::uint32_t selector);
// Runs the functor against the current group. The lock level is read once, so the lock is left
// exactly when it was entered. Without a group the routine answers -7003.
std::int32_t DispatchToGroup(SGenFuncRetLong& functor, std::int32_t minimumLockLevel = kAnyLockLevel);
