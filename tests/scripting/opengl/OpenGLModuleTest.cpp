// The script module "OpenGL" through the path the product draws with: scripts run on the test's
// thread while a view's frame records, the render process plays it, and the view's picture shows
// what they drew. What the module still keeps on the host (a script's lists, its client arrays,
// the bounds of a call) is refused with its reason; what only the driver could get wrong reaches
// the renderer, and a script's changes of the context stay within its part of the frame.

#include "scripting/opengl/OpenGLModuleTestSupport.h"
#include "scripting/ScriptingTestSupport.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/opengl/OpenGLModule.h"
#include "scripting/opengl/OpenGLModuleGuard.h"
#include "scripting/budgets/ScriptMemory.h"

#include <GL/gl.h>
#include <angelscript.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace OpenGLModuleTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;
using OpenGLModuleTestSupport::CViewFrames;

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

// A script run inside a frame of the view, and the frame played.
struct SFrameRun
{
    bool finished = false;
    bool drawn = false;
    std::vector<std::string> said;
};

SFrameRun RunInFrame(CASEngine& engine, CViewFrames& view, const std::string& code,
                     const std::function<void()>& after = {})
{
    CMemMessageLog log;
    SFrameRun run;
    run.drawn = view.Draw(
        [&]
        {
            Velto::GLStream::GLRecordScriptBegin();
            run.finished = engine.ExecuteString(code.c_str(), &log);
            Velto::GLStream::GLRecordScriptEnd();
            if (after)
                after();
        });
    run.said = Texts(log);
    return run;
}

// A run of one script on an engine of its own, in a frame of a view of its own.
SFrameRun RunOnItsOwn(const std::string& code, int size = CViewFrames::kSize)
{
    CASEngine engine;
    CViewFrames view(size);
    if (!engine.Create(nullptr) || !engine.LoadModule("OpenGL"))
        return SFrameRun();
    SFrameRun run = RunInFrame(engine, view, code);
    if (!run.drawn)
        run.said.push_back("frame not drawn: " + view.GetFailure());
    return run;
}

bool Says(const SFrameRun& run, const std::string& prefix)
{
    for (const std::string& text : run.said)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The product's own drawing of a frame: the view cleared to blue, then its left half red.
void DrawHalfRed()
{
    using namespace Velto::GLStream;
    TESSELLAR_GL(glViewport, 0, 0, CViewFrames::kSize, CViewFrames::kSize);
    TESSELLAR_GL(glMatrixMode, GL_PROJECTION);
    TESSELLAR_GL(glLoadIdentity);
    TESSELLAR_GL(glOrtho, 0.0, 16.0, 0.0, 16.0, -1.0, 1.0);
    TESSELLAR_GL(glMatrixMode, GL_MODELVIEW);
    TESSELLAR_GL(glLoadIdentity);
    TESSELLAR_GL(glClearColor, 0.0f, 0.0f, 1.0f, 1.0f);
    TESSELLAR_GL(glClear, GL_COLOR_BUFFER_BIT);
    TESSELLAR_GL(glColor3f, 1.0f, 0.0f, 0.0f);
    TESSELLAR_GL(glBegin, GL_QUADS);
    TESSELLAR_GL(glVertex2i, 0, 0);
    TESSELLAR_GL(glVertex2i, 8, 0);
    TESSELLAR_GL(glVertex2i, 8, 16);
    TESSELLAR_GL(glVertex2i, 0, 16);
    TESSELLAR_GL(glEnd);
}

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

TEST_F(OpenGLModuleTest, ScriptsDrawIntoTheFrameOfTheViewThatDraws)
{
    CViewFrames view;
    ASSERT_TRUE(view.Made()) << view.GetFailure();
    const SFrameRun run = RunInFrame(engine, view, R"(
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
        if (glGetError() != GL_NO_ERROR) { array<int> e; e[1] = 0; })");
    ASSERT_TRUE(run.finished) << testing::PrintToString(run.said);
    ASSERT_TRUE(run.drawn) << view.GetFailure();
    EXPECT_EQ(view.Pixel(2, 8), kRed);
    EXPECT_EQ(view.Pixel(12, 8), kBlue);

    // Outside a frame nothing records, and what the module answers itself answers nothing.
    EXPECT_TRUE(engine.ExecuteString("if (glGenLists(1) != 0 || glIsEnabled(GL_FOG) != 0) { array<int> e; e[1] = 0; }"
                                     " glBegin(GL_POINTS); glVertex2i(0, 0); glEnd();",
                                     &log))
        << testing::PrintToString(Texts(log));
}

TEST_F(OpenGLModuleTest, ArrayFunctionsCheckTheLengthTheNameReads)
{
    CViewFrames view;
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
        const SFrameRun run = RunInFrame(engine, view, c.code);
        EXPECT_EQ(run.finished, c.finishes) << c.code;
        EXPECT_TRUE(run.drawn) << c.code << ": " << view.GetFailure();
        if (!c.finishes)
        {
            EXPECT_TRUE(Says(run, "Exception: Array too short for the parameter name"))
                << c.code << "\n" << testing::PrintToString(run.said);
        }
    }
}

// The calls of a hostile skin's render script, and the rest of their kinds: what the module keeps
// on the host (lists, client arrays, how much one call asks for) is refused with its reason; the
// sequences that used to make the driver's compiler of display lists read or write outside its
// buffers now finish, since a script's lists are played, not compiled, and the frame is drawn.
TEST(OpenGLModuleGuardTest, CallsBeyondWhatTheScriptHoldsAreRefused)
{
    const struct
    {
        const char* name;
        const char* code;
        const char* said; // the start of the exception, or null when the script finishes
    } cases[] = {
        {"a client array without data", "glEnableClientState(GL_VERTEX_ARRAY); glBegin(GL_POINTS); glArrayElement(100000); glEnd();",
         "Exception: glArrayElement: a client array is enabled, and a script gives none"},
        {"a client array drawn", "glEnableClientState(GL_COLOR_ARRAY); glDrawArrays(GL_POINTS, 0, 3);",
         "Exception: glDrawArrays: a client array is enabled, and a script gives none"},
        {"a client array read as a list is compiled",
         "glEnableClientState(GL_VERTEX_ARRAY); uint l = glGenLists(1); glNewList(l, GL_COMPILE); glBegin(GL_POINTS); "
         "glArrayElement(7); glEnd(); glEndList();",
         "Exception: glArrayElement: a client array is enabled, and a script gives none"},
        {"a client array enabled again by popping the client attributes",
         "glEnableClientState(GL_VERTEX_ARRAY); glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); "
         "glDisableClientState(GL_VERTEX_ARRAY); glArrayElement(1); glPopClientAttrib(); glArrayElement(2);",
         "Exception: glArrayElement: a client array is enabled, and a script gives none"},
        {"too many vertices at once", "glDrawArrays(GL_POINTS, 0, 100000);",
         "Exception: glDrawArrays: more than 65536 vertices in one call"},
        {"two billion list names", "glGenLists(2147483647);", "Exception: glGenLists: a script makes at most 4096 lists"},
        {"list after list", "for (uint l = 1; l <= 5000; ++l) { glNewList(l, GL_COMPILE); glEndList(); }",
         "Exception: glNewList: a script makes at most 4096 lists"},
        {"a mesh of two billion points", "glMapGrid1f(2147483647, 0, 1); glEvalMesh1(GL_POINT, 0, 2147483647);",
         "Exception: glEvalMesh1: 2147483648 points, more than 65536 in one call"},
        {"a mesh of a million points", "glEvalMesh2(GL_FILL, 0, 1000, 0, 1000);",
         "Exception: glEvalMesh2: 1002001 points, more than 65536 in one call"},
        {"a mesh whose sides multiply past 64 bits", "glEvalMesh2(GL_FILL, -2147483647, 2147483647, -2147483647, 2147483647);",
         "Exception: glEvalMesh2: "},
        {"an empty mesh that ends at the largest integer", "glEvalMesh2(GL_LINE, 2147483647, 2147483647, 9990, 6);",
         "Exception: glEvalMesh2: grid index 2147483647 beyond 1073741824"},
        {"a range of two billion lists deleted", "glDeleteLists(1, 2147483647);", nullptr},
        {"63 copies of 16384 x 16384",
         "for (uint t = 1; t <= 63; ++t) { glBindTexture(GL_TEXTURE_2D, t); "
         "glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16384, 16384, 0); }",
         "Exception: glCopyTexImage2D: 16384 x 16384 at 0, 0 reaches beyond the 16 x 16 surface"},
        {"a copy far off the surface", "glCopyPixels(2147483647, 0, 1, 1, GL_COLOR);",
         "Exception: glCopyPixels: 1 x 1 at 2147483647, 0 reaches beyond the 16 x 16 surface"},
        {"a sub-image copy too wide", "glBindTexture(GL_TEXTURE_1D, 5); glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 0, 0, 100000);",
         "Exception: glCopyTexSubImage1D: 100000 x 1 at 0, 0 reaches beyond the 16 x 16 surface"},
        {"a copy into a level past any texture", "glCopyTexImage2D(GL_TEXTURE_2D, 17, GL_RGBA, 0, 0, 1, 1, 0);",
         "Exception: glCopyTexImage2D: no level 17"},
        {"a texture target beyond OpenGL 1.1", "glBindTexture(0x8513, 1);",
         "Exception: glBindTexture: the target is neither GL_TEXTURE_1D nor GL_TEXTURE_2D"},
        // What the driver's compiler of display lists failed on: played by the renderer, they draw.
        {"lists that call each other twice, 64 deep",
         "uint b = glGenLists(64); for (uint i = 0; i < 63; ++i) { glNewList(b + i, GL_COMPILE); glCallList(b + i + 1); "
         "glCallList(b + i + 1); glEndList(); } glNewList(b + 63, GL_COMPILE); glVertex2i(0, 0); glEndList(); "
         "glCallList(b + 50);",
         nullptr},
        {"a list that calls itself", "uint l = glGenLists(1); glNewList(l, GL_COMPILE); glCallList(l); glVertex2i(0, 0); "
         "glEndList(); glBegin(GL_POINTS); glCallList(l); glEnd();",
         nullptr},
        {"a missing list called between glBegin and glEnd of a list compiled",
         "glNewList(50, GL_COMPILE); glBegin(GL_QUADS); glCallList(51); glEnd(); glEndList(); glCallList(50);", nullptr},
        {"lists deleted while one is compiled",
         "uint l = glGenLists(2); glNewList(l, GL_COMPILE); glCallList(l + 1); glDeleteLists(l + 1, 1); glEndList(); "
         "glCallList(l);",
         nullptr},
        {"an attribute new to a list compiled, after its vertices",
         "glNewList(80, GL_COMPILE_AND_EXECUTE); glBegin(GL_TRIANGLES); glVertex3i(1, 2, 3); glNormal3b(-1, 11, -128); "
         "glEnd(); glEndList();",
         nullptr},
        {"a list that ends inside a primitive", "glNewList(90, GL_COMPILE); glBegin(GL_TRIANGLE_FAN); glVertex3d(-1, 1e9, 1); "
         "glEndList(); glCallList(90); glCallList(90);",
         nullptr},
        {"primitives OpenGL does not have, in a list",
         "glNewList(91, GL_COMPILE); for (uint m = 10; m <= 14; ++m) { glBegin(m); glVertex4d(1, -1, 1, 1); glEnd(); } "
         "glEndList(); glCallList(91);",
         nullptr},
        {"an evaluated vertex after a vertex, in a list",
         "glNewList(92, GL_COMPILE_AND_EXECUTE); glBegin(GL_POLYGON); glColor3f(1, 0, 0); glVertex3f(0, 0, 0); "
         "glEvalPoint2(1, 1); glEvalCoord1f(0.5f); glEnd(); glEndList();",
         nullptr},
        {"strips, fans and quads of one vertex, many in a list",
         "for (int m = 5; m <= 7; ++m) { glNewList(94, GL_COMPILE_AND_EXECUTE); for (int i = 0; i < 100; ++i) { glBegin(m); "
         "glVertex2f(0, 0); glEnd(); } glEndList(); glCallList(94); }",
         nullptr},
        {"a list left open inside an unfinished strip",
         "glNewList(1, GL_COMPILE); glBegin(GL_TRIANGLE_STRIP); glVertex2f(1, -1); glEnd(); glBegin(GL_QUAD_STRIP); "
         "glVertex2f(1, 1);",
         nullptr},
        {"pixel storage that would lay out another transfer",
         "glPixelStorei(GL_PACK_ROW_LENGTH, 100000); glPixelStoref(GL_PACK_SKIP_ROWS, 1e9); "
         "glPixelStoref(GL_PACK_ALIGNMENT, 7.5f); glPixelStorei(0x806B, 1);",
         nullptr},
        {"what a skin draws with",
         "glBindTexture(GL_TEXTURE_2D, 7); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0); "
         "glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 8, 8); glCopyPixels(0, 0, 16, 16, GL_COLOR); "
         "uint l = glGenLists(2); glNewList(l, GL_COMPILE_AND_EXECUTE); glEvalMesh1(GL_POINT, 0, 100); glRecti(0, 0, 1, 1); "
         "glBegin(GL_LINES); glColor3f(1, 0, 0); glNormal3f(0, 0, 1); glVertex2i(0, 0); glColor3f(0, 1, 0); glVertex2i(1, 1); glEnd(); "
         "glBindTexture(GL_TEXTURE_2D, 7); glEndList(); glNewList(l + 1, GL_COMPILE); glCallList(l); glCallList(l); glEndList(); "
         "glCallList(l + 1); glDeleteLists(l, 2); glDrawArrays(GL_POINTS, 0, 3); glPixelStorei(GL_UNPACK_ALIGNMENT, 1); "
         "glRenderMode(GL_RENDER); glFinish();",
         nullptr},
    };
    for (const auto& c : cases)
    {
        const SFrameRun run = RunOnItsOwn(c.code);
        EXPECT_EQ(run.finished, c.said == nullptr) << c.name << "\n" << testing::PrintToString(run.said);
        EXPECT_TRUE(run.drawn) << c.name << "\n" << testing::PrintToString(run.said);
        if (c.said != nullptr)
        {
            EXPECT_TRUE(Says(run, c.said)) << c.name << "\n" << testing::PrintToString(run.said);
        }
    }
}

// A script's lists are its own: named and answered by the module, given to the renderer when first
// called there (again when it is a new renderer), drawn when called, gone when deleted.
TEST_F(OpenGLModuleTest, AScriptsListsAreKeptAndGivenToTheRenderer)
{
    CViewFrames view;
    const SFrameRun made = RunInFrame(engine, view,
                                      "uint l = glGenLists(2); if (l == 0 || glIsList(l) == 0 || glIsList(l + 2) != 0) "
                                      "{ array<int> e; e[1] = 0; } glNewList(l, GL_COMPILE); glColor3f(1, 0, 0); "
                                      "glBegin(GL_QUADS); glVertex2i(0, 0); glVertex2i(8, 0); glVertex2i(8, 16); "
                                      "glVertex2i(0, 16); glEnd(); glEndList();",
                                      DrawHalfRed);
    ASSERT_TRUE(made.finished) << testing::PrintToString(made.said);
    ASSERT_TRUE(made.drawn) << view.GetFailure();
    // The product clears the view blue and draws its left half red before the script's call of its
    // list: here the product's left half stays blue and the list draws it red.
    const auto drawBlueThenCall = [&](const char* code)
    {
        return RunInFrame(engine, view, "", [&]
                          {
                              DrawHalfRed();
                              using namespace Velto::GLStream;
                              TESSELLAR_GL(glColor3f, 0.0f, 0.0f, 1.0f);
                              TESSELLAR_GL(glRecti, 0, 0, 16, 16);
                              GLRecordScriptBegin();
                              EXPECT_TRUE(engine.ExecuteString(code, &log)) << testing::PrintToString(Texts(log));
                              GLRecordScriptEnd();
                          });
    };
    ASSERT_TRUE(drawBlueThenCall("glCallList(1); glCallList(99);").drawn) << view.GetFailure();
    EXPECT_EQ(view.Pixel(2, 8), kRed) << "the list, drawn in a later frame";
    EXPECT_EQ(view.Pixel(12, 8), kBlue);

    // A new renderer has none of the old one's lists: it is given them again.
    Velto::GLStream::CGLRenderClient::Get().Reset();
    ASSERT_TRUE(drawBlueThenCall("glCallList(1);").drawn) << view.GetFailure();
    EXPECT_EQ(view.Pixel(2, 8), kRed) << "the list, in a new renderer";

    ASSERT_TRUE(drawBlueThenCall("glDeleteLists(1, 2); if (glIsList(1) != 0) { array<int> e; e[1] = 0; } "
                                 "glCallList(1);")
                    .drawn)
        << view.GetFailure();
    EXPECT_EQ(view.Pixel(2, 8), kBlue) << "a deleted list draws nothing";
}

// What the lists take is charged to the engine's budget and given back when they go, with the
// engine, or when the budget is full refused; a list left open keeps what it recorded.
TEST_F(OpenGLModuleTest, ListsAreChargedToTheMemoryBudgetAndGivenBack)
{
    CViewFrames view;
    struct SBudget
    {
        CScriptMemoryBudget* budget = CScriptMemoryBudget::Create();
        ~SBudget() { budget->Release(); }
    } held;
    CScriptMemoryBudget* budget = held.budget;
    engine.SetMemoryBudget(budget);
    AngelScript::asIScriptEngine* e = engine.GetEngine();

    const SFrameRun made = RunInFrame(engine, view,
                                      "uint l = glGenLists(10); glNewList(l, GL_COMPILE); "
                                      "for (int i = 0; i < 100; ++i) glVertex2i(i, i); glEndList(); "
                                      "glNewList(l + 1, GL_COMPILE); glVertex2i(1, 1);");
    ASSERT_TRUE(made.finished) << testing::PrintToString(made.said);
    // Ten names, a hundred vertices of two integers, and one left open (ended with the run).
    const std::size_t vertex = 2 + 2 * sizeof(GLint);
    const std::size_t lists = GetOpenGLChargedBytes(e);
    EXPECT_EQ(lists, 10 * SOpenGLScriptLimits::kNameBytes + 101 * vertex);

    ASSERT_TRUE(RunInFrame(engine, view, "glDeleteLists(1, 2147483647);").finished);
    EXPECT_EQ(GetOpenGLChargedBytes(e), 0u);

    budget->SetLimit(budget->GetUsed() + 200 * 1024);
    const SFrameRun full = RunInFrame(engine, view, "glNewList(1, GL_COMPILE); for (;;) glVertex3d(1, 2, 3);");
    EXPECT_FALSE(full.finished);
    EXPECT_TRUE(Says(full, "Exception: Script exceeded its memory budget")) << testing::PrintToString(full.said);
    EXPECT_LE(budget->GetUsed(), budget->GetLimit());

    const std::size_t charged = GetOpenGLChargedBytes(e);
    const std::size_t used = budget->GetUsed();
    EXPECT_GT(charged, 100u * 1024u);
    engine.Release();
    EXPECT_LE(budget->GetUsed(), used - charged) << "given back with the engine";
}

// What a script changes of the context stays in its part of the frame: after it, the product's own
// drawing (the view's objects, the view's frame) is drawn as if the script had not run, and the
// picture is read whole, whatever the script pushed, popped, enabled or left open.
TEST(OpenGLModuleGuardTest, WhatAScriptChangesDoesNotChangeWhatTheProductDraws)
{
    const struct
    {
        const char* name;
        const char* code;
    } cases[] = {
        {"matrices popped below its own", "for (int i = 0; i < 8; ++i) { glMatrixMode(GL_MODELVIEW); glPopMatrix(); "
                                          "glMatrixMode(GL_PROJECTION); glPopMatrix(); } glLoadIdentity(); glScalef(0, 0, 0);"},
        {"attributes popped below its own", "for (int i = 0; i < 8; ++i) { glPopAttrib(); glPopClientAttrib(); }"},
        {"attributes pushed and left", "for (int i = 0; i < 20; ++i) { glPushAttrib(GL_ALL_ATTRIB_BITS); glPushMatrix(); "
                                       "glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS); } glDisable(GL_DEPTH_TEST);"},
        {"state that hides what follows",
         "glEnable(GL_LIGHTING); glColorMask(false, false, false, false); glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); "
         "glViewport(0, 0, 1, 1); glEnable(GL_SCISSOR_TEST); glScissor(0, 0, 0, 0); glEnable(GL_CULL_FACE); "
         "glCullFace(GL_FRONT_AND_BACK); glDepthFunc(GL_NEVER); glEnable(GL_DEPTH_TEST); glEnable(GL_STENCIL_TEST); "
         "glStencilFunc(GL_NEVER, 0, 0); glEnable(GL_ALPHA_TEST); glAlphaFunc(GL_NEVER, 0); glEnable(GL_TEXTURE_2D);"},
        // Each level the script left is taken back, not the last alone: the read of the picture
        // is laid out as before the script.
        {"client attributes pushed twice over a read laid out otherwise",
         "glPixelStorei(GL_PACK_SKIP_PIXELS, 1); glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS); "
         "glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);"},
        {"a transfer laid out otherwise, from another buffer",
         "glPixelStorei(GL_PACK_ALIGNMENT, 8); glPixelStorei(GL_PACK_SKIP_ROWS, 3); glPixelStorei(GL_PACK_ROW_LENGTH, 100); "
         "glReadBuffer(GL_NONE); glDrawBuffer(GL_NONE); glPixelTransferf(GL_RED_SCALE, 0); glPixelZoom(4, 4);"},
        {"a primitive, a list and a mode left open",
         "glRenderMode(GL_SELECT); glRenderMode(GL_FEEDBACK); glNewList(5, GL_COMPILE); glBegin(GL_TRIANGLES); "
         "glVertex2i(0, 0);"},
    };
    for (const auto& c : cases)
    {
        CASEngine engine;
        ASSERT_TRUE(engine.Create(nullptr) && engine.LoadModule("OpenGL"));
        CViewFrames view;
        const SFrameRun run = RunInFrame(engine, view, c.code, DrawHalfRed);
        ASSERT_TRUE(run.drawn) << c.name << ": " << view.GetFailure();
        EXPECT_EQ(view.Pixel(2, 8), kRed) << c.name;
        EXPECT_EQ(view.Pixel(12, 8), kBlue) << c.name;
        EXPECT_EQ(view.Pixel(0, 0), kRed) << c.name << ": the picture read whole";
        EXPECT_EQ(view.Pixel(15, 15), kBlue) << c.name;
    }
}

// A query a script makes is answered by the renderer, with what the recording held before it
// played; the errors the module raises for the calls it answers itself come first.
TEST_F(OpenGLModuleTest, QueriesAreAnsweredByTheRenderer)
{
    CViewFrames view;
    const SFrameRun run = RunInFrame(engine, view, R"(
        int wrong = 0;
        glEnable(GL_FOG);
        if (glIsEnabled(GL_FOG) != 1) wrong = 1;
        glDisable(GL_FOG);
        if (glIsEnabled(GL_FOG) != 0) wrong = 2;
        if (glGetError() != GL_NO_ERROR) wrong = 3;
        glMatrixMode(12345);
        if (glGetError() != GL_INVALID_ENUM) wrong = 4;
        glNewList(0, GL_COMPILE);
        if (glGetError() != GL_INVALID_VALUE) wrong = 5;
        glEndList();
        if (glGetError() != GL_INVALID_OPERATION) wrong = 6;
        if (glRenderMode(GL_RENDER) != 0) wrong = 7;
        glPopMatrix();
        if (glGetError() != GL_STACK_UNDERFLOW) wrong = 8;
        if (glGetError() != GL_NO_ERROR) wrong = 9;
        if (wrong != 0) { array<int> e; e[wrong + 10] = 0; })");
    EXPECT_TRUE(run.drawn) << view.GetFailure();
    EXPECT_TRUE(run.finished) << testing::PrintToString(run.said);
}

// A frame holds a bounded recording: a script that records without end is stopped with its
// reason, and what it recorded until then is a whole stream within the bound, its script's part
// closed, which the renderer is given. How long the renderer takes to play a frame that size is
// the machine's speed (a sanitized build on a loaded machine may take longer than the frame
// budget): the frame is drawn, or refused for the budget, and for nothing else.
TEST_F(OpenGLModuleTest, AFrameHoldsABoundedRecording)
{
    using namespace Velto::GLStream;
    CViewFrames view;
    engine.SetTimeBudget(120000);
    CMemMessageLog said;
    std::size_t bytes = 0;
    std::size_t commands = 0;
    bool whole = true;
    std::uint16_t last = kGLOpCount;
    const bool drawn = view.Draw(
        [&]
        {
            GLRecordScriptBegin();
            EXPECT_FALSE(engine.ExecuteString("for (;;) glOrtho(1, 2, 3, 4, 5, 6);", &said));
            GLRecordScriptEnd();
            DrawHalfRed();
        },
        [&](std::string_view recorded)
        {
            bytes = recorded.size();
            CGLStreamReader reader(recorded);
            while (whole && !reader.AtEnd())
            {
                whole = reader.Op(last) && SkipArguments(reader, last);
                ++commands;
            }
        });
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(said, "Exception: OpenGL: a frame's drawing holds at most 67108864 bytes "
                                                   "of commands"))
        << testing::PrintToString(Texts(said));
    EXPECT_TRUE(whole) << "after " << commands << " commands";
    EXPECT_LE(bytes, CGLFrameRecorder::kMaxFrameBytes);
    EXPECT_GT(bytes, CGLFrameRecorder::kMaxFrameBytes - 1024);
    EXPECT_EQ(last, kGLOpScriptEnd) << "the script's part closed, and nothing after the bound";
    EXPECT_TRUE(drawn || view.GetFailure() == "the 3D view's renderer did not finish the frame within the frame budget "
                                              "(2 s)")
        << view.GetFailure();
}

} // namespace OpenGLModuleTest
