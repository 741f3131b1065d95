// The renderer with the probe of its filter, for the tests: they put it in the shipped renderer's
// place. "--on-frame=N" makes the probe's call N before each frame.

#include "scripting/glrender/GLRenderProgram.h"
#include "scripting/glrender/GLRenderTesting.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace Velto::GLStream;
    constexpr const char* kOnFrame = "--on-frame=";
    for (int n = 1; n < argc; ++n)
        if (std::strncmp(argv[n], kOnFrame, std::strlen(kOnFrame)) == 0)
            SetFrameProbeForTesting(static_cast<std::uint32_t>(std::atoi(argv[n] + std::strlen(kOnFrame))));
    return RunGLRenderer(argc, argv, &MakeRenderCallForTesting);
}
