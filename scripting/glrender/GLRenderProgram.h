#pragma once

// The program of the render process of 3D views (GLRenderProgram.cpp), which its main runs. The
// shipped renderer runs it as it is; a test build of it (testing/) hands it a probe.

#include <cstdint>

namespace Velto::GLStream
{

// Called for a kProbe message with its number, and with 0 before each frame is played, once the
// process is held to what rendering needs.
using RenderProbe = void (*)(std::uint32_t call);

// Serves the host on the standard input and output (one socket) until it closes them; the
// process's exit status. `probe` may be null (kProbe is then refused as a bad request).
int RunGLRenderer(int argc, char** argv, RenderProbe probe);

} // namespace Velto::GLStream
