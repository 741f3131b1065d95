// Mesa keeps the shaders it compiles in the user's cache folder (~/.cache/mesa_shader_cache). A
// test program makes GL contexts (the OpenGL script module's, the stand-in's NSOpenGL, the host it
// starts), and one started by hand to run a test again must not write there any more than one
// started by CTest: every test program turns the cache off for itself and what it starts, before
// main, so before any context is made.

#include <cstdlib>

namespace
{

const bool g_shaderCacheOff = []
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    return true;
}();

} // namespace
