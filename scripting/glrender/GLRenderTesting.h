#pragma once

// The probe of the renderer's system-call filter, for the test build of the renderer only: a
// probe request makes the call it names itself, as a driver gone astray would.

#include <cstdint>

namespace Velto::GLStream
{

enum EGLRenderProbeCall : std::uint32_t
{
    kProbeOpenFile = 1,
    kProbeOpenSocket = 2,
    kProbeStartProcess = 3,
    kProbeRunProgram = 4,
    kProbeFaultAtLowAddress = 5,
};

void MakeRenderCallForTesting(std::uint32_t call);

} // namespace Velto::GLStream
