// The render process of 3D views each bundle carries beside its executable.

#include "scripting/glrender/GLRenderProgram.h"

int main(int argc, char** argv)
{
    return Velto::GLStream::RunGLRenderer(argc, argv, nullptr);
}
