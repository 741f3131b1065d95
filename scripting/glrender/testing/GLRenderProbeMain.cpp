// The renderer with the probe of its filter, for the tests: they put it in the shipped renderer's
// place. "--on-frame=NAME" makes the probe's call NAME before each frame.

#include "scripting/glrender/GLRenderProgram.h"
#include "scripting/glrender/GLRenderTesting.h"

#include <string_view>

int main(int argc, char** argv)
{
    using namespace Velto::GLStream;
    constexpr std::string_view kOnFrame = "--on-frame=";
    for (int n = 1; n < argc; ++n)
        if (std::string_view(argv[n]).substr(0, kOnFrame.size()) == kOnFrame)
            SetFrameProbeForTesting(std::string_view(argv[n]).substr(kOnFrame.size()));
    return RunGLRenderer(argc, argv, &MakeRenderCallForTesting);
}
