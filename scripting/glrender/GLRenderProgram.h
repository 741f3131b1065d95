#pragma once

// The program of the render process of 3D views (GLRenderProgram.cpp), which its main runs. The
// shipped renderer runs it as it is; a test build of it (testing/) hands it a probe.

#include <string_view>

namespace Velto::GLStream
{

// Called for a kProbe message with the name it carries, and with "frame of width N" (the width of
// the frame's view) before each frame is played, once the process is held to what rendering needs.
using RenderProbe = void (*)(std::string_view call);

// Serves the host on the standard input and output (one socket) until it closes them; the
// process's exit status. `probe` may be null (kProbe is then refused as a bad request).
int RunGLRenderer(int argc, char** argv, RenderProbe probe);

} // namespace Velto::GLStream
