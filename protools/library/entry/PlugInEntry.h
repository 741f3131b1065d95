#pragma once

// The bundle's process-wide state, shared by the entry points and the host routines: the bundle
// reference, the one plug-in group, and the host-call lock level. Plain globals: the host calls
// the entry points on one thread, before and after every other call.

#include <cstdint>

#include "platform/corefoundation/CFBundle.h"

class CProcessGroupInterface;

// The product's group factory (defined by the product): the new group, or null.
CProcessGroupInterface* CreatePlugInGroup();

CFBundleRef GetPlugInBundle();
CProcessGroupInterface* GetCurrentPlugInGroup();
std::int32_t GetHostCallLockLevel();
void SetHostCallLockLevel(std::int32_t level);

extern "C"
{
    __attribute__((visibility("default"))) std::int32_t NewMachOPlugIn(CFBundleRef bundle);
    __attribute__((visibility("default"))) void CloseMachOPlugIn(void);
    // The routine lookup: writes the routine of a known selector (null otherwise) and answers 0,
    // or -9007.
    std::int32_t GetRoutineBySelector(std::uint32_t selector, void** routine);
}
