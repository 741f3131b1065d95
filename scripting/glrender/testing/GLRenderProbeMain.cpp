// The renderer with the probe of its filter, for the tests: they put it in the shipped renderer's
// place. "--on-frame=NAME" makes the probe's call NAME before each frame ("--on-width=N": of the
// views N pixels wide).

#include "scripting/glrender/GLRenderProgram.h"
#include "scripting/glrender/GLRenderTesting.h"

#include <charconv>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace Velto::GLStream;
    constexpr std::string_view kOnFrame = "--on-frame=";
    constexpr std::string_view kOnWidth = "--on-width=";
    std::string_view call;
    unsigned width = 0;
    for (int n = 1; n < argc; ++n)
    {
        const std::string_view argument(argv[n]);
        if (argument.substr(0, kOnFrame.size()) == kOnFrame)
            call = argument.substr(kOnFrame.size());
        else if (argument.substr(0, kOnWidth.size()) == kOnWidth)
            std::from_chars(argument.data() + kOnWidth.size(), argument.data() + argument.size(), width);
    }
    SetFrameProbeForTesting(call, width);
    return RunGLRenderer(argc, argv, &MakeRenderCallForTesting);
}
