#include "ScriptingTestSupport.h"
#include "scripting/ASEngine.h"
#include "scripting/OpenGLModule.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <angelscript.h>

#include <gtest/gtest.h>

#include <cstring>

namespace OpenGLModuleTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;

// A Mesa context without a window: a small pbuffer on the surfaceless platform.
class COffscreenGL
{
public:
    static constexpr int kSize = 16;

    COffscreenGL()
    {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getDisplay == nullptr)
            return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE,
                                 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, wanted, &config, 1, &count) || count < 1)
            return;
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        const EGLint size[] = {EGL_WIDTH, kSize, EGL_HEIGHT, kSize, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, size);
        m_ready = m_context != EGL_NO_CONTEXT && m_surface != EGL_NO_SURFACE &&
                  eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }
    ~COffscreenGL()
    {
        if (m_display == EGL_NO_DISPLAY)
            return;
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
    }
    bool IsReady() const { return m_ready; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_ready = false;
};

class OpenGLModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Create(nullptr));
        ASSERT_TRUE(engine.LoadModule("OpenGL"));
    }

    CASEngine engine;
    CMemMessageLog log;
};

TEST_F(OpenGLModuleTest, DeclaresTypesConstantsAndFunctions)
{
    EXPECT_EQ(GetOpenGLConstantCount(), 572);
    EXPECT_EQ(GetOpenGLFunctionCount(), 187);
    AngelScript::asIScriptEngine* e = engine.GetEngine();
    const struct
    {
        const char* name;
        const char* type;
        unsigned value;
    } constants[] = {{"GL_COLOR_BUFFER_BIT", "GLbitfield", 0x4000u},
                     {"GL_ALL_ATTRIB_BITS", "GLenum", 0x000FFFFFu},
                     {"GL_CLIENT_ALL_ATTRIB_BITS", "GLenum", 0xFFFFFFFFu},
                     {"GL_TRIANGLES", "GLenum", 0x0004u},
                     {"GL_LOGIC_OP", "GLenum", 0x0BF1u},
                     {"GL_BGRA_EXT", "GLenum", 0x80E1u}};
    for (const auto& c : constants)
    {
        const int index = e->GetGlobalPropertyIndexByName(c.name);
        ASSERT_GE(index, 0) << c.name;
        int typeId = 0;
        bool isConst = false;
        void* address = nullptr;
        e->GetGlobalPropertyByIndex(static_cast<AngelScript::asUINT>(index), nullptr, nullptr, &typeId, &isConst,
                                    nullptr, &address);
        EXPECT_TRUE(isConst) << c.name;
        // Type definitions resolve to their base type; the declared name shows in the declaration.
        EXPECT_STREQ(e->GetTypeDeclaration(typeId), "uint") << c.name << " " << c.type;
        unsigned value = 0;
        std::memcpy(&value, address, sizeof(value));
        EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_NE(e->GetGlobalFunctionByDecl("void glBegin(GLenum)"), nullptr);
    EXPECT_NE(e->GetGlobalFunctionByDecl("GLenum glGetError()"), nullptr);

    // Only plain values: the pointer forms do not exist, and scripts still build after loading.
    EXPECT_FALSE(engine.ExecuteString("float[] v = {1,2,3}; glVertex3fv(v);", &log));
    EXPECT_TRUE(engine.ExecuteString("GLenum e = GL_TRIANGLES; GLbitfield b = GL_COLOR_BUFFER_BIT;", &log))
        << testing::PrintToString(Texts(log));
}

TEST_F(OpenGLModuleTest, ScriptsDrawIntoTheCurrentContext)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    ASSERT_TRUE(engine.ExecuteString(R"(
        glViewport(0, 0, 16, 16);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 16, 0, 16, -1, 1);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex2i(0, 0); glVertex2i(8, 0); glVertex2i(8, 16); glVertex2i(0, 16);
        glEnd();
        glFinish();)",
                                     &log))
        << testing::PrintToString(Texts(log));
    unsigned char left[4] = {};
    unsigned char right[4] = {};
    glReadPixels(2, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(12, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLModuleTest, ArrayFunctionsCheckTheLengthTheNameReads)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    const struct
    {
        const char* code;
        bool finishes;
    } cases[] = {
        {"array<GLfloat> v = {0.1f, 0.2f, 0.3f, 1}; glLightfv(GL_LIGHT0, GL_DIFFUSE, v);", true},
        {"array<GLfloat> v = {0.1f, 0.2f, 0.3f}; glLightfv(GL_LIGHT0, GL_DIFFUSE, v);", false},
        {"array<GLfloat> v = {0, 0, -1}; glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, v);", true},
        {"array<GLfloat> v = {45}; glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);", true},
        {"array<GLfloat> v; glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);", false},
        {"array<GLint> v = {1, 2}; glLightiv(GL_LIGHT0, GL_POSITION, v);", false},
        {"array<GLfloat> v = {10}; glMaterialfv(GL_FRONT, GL_SHININESS, v);", true},
        {"array<GLfloat> v = {1, 1}; glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, v);", false},
        {"array<GLint> v = {1, 2, 3}; glMaterialiv(GL_FRONT, GL_COLOR_INDEXES, v);", true},
        {"array<GLint> v = {1}; glMaterialiv(GL_FRONT, 12345, v);", false},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(engine.ExecuteString(c.code, &log), c.finishes) << c.code;
        if (!c.finishes)
        {
            EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Exception: Array too short for the parameter name"))
                << c.code << "\n"
                << testing::PrintToString(Texts(log));
        }
    }
    glGetError(); // the unknown name may leave GL_INVALID_ENUM
}

} // namespace OpenGLModuleTest
