// The renderer with the probe of its filter, for the tests: they put it in the shipped renderer's
// place.

#include "scripting/glrender/GLRenderProgram.h"
#include "scripting/glrender/GLRenderTesting.h"

int main(int argc, char** argv)
{
    using namespace Velto::GLStream;
    return RunGLRenderer(argc, argv, &MakeRenderCallForTesting);
}
