#pragma once

// The probe of the renderer, for the test build of the renderer only: a probe request makes the
// call it names itself, as a driver gone astray would, and the call named by the program's
// "--on-frame=N" is made before each frame is played (the renderer then fails on a skin's drawing
// in a way a test chooses).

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
    kProbeHang = 6,                // never answers
    kProbeAnswerAnotherPicture = 7, // a picture of a size the view does not have, before the real one
    kProbeAnswerBadError = 8,      // an answer of 12345, before the real one
};

// What the program's "--on-frame=N" asks for (0: nothing).
void SetFrameProbeForTesting(std::uint32_t call);
void MakeRenderCallForTesting(std::uint32_t call);

} // namespace Velto::GLStream
