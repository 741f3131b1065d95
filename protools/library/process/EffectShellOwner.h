#pragma once

// What a real-time effect type needs of a new instance: an effect process that makes the shell
// through which the host renders it (real-time and AudioSuite processes alike).

#include <cstdint>

#include "platform/carbon/MacTypes.h"

// The instance's identity as the type hands it to the shell: the host's IDs of the plug-in and the
// type, and the host's context word (pointer-sized here).
struct SEffectIdentity
{
    OSType manufacturerID = 0;
    OSType productID = 0;
    OSType typeID = 0;
    std::intptr_t hostContext = 0;
};

class IEffectShellOwner
{
public:
    // Makes and publishes the instance's shell; a non-zero result refuses the instance.
    virtual SInt32 CreateShell(const SEffectIdentity& identity, SInt32 instanceID) = 0;

protected:
    ~IEffectShellOwner() = default;
};
