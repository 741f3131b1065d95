/*
 * Runs scripts through the OpenGL module on real AngelScript engines and checks what they draw,
 * which calls are refused and with what exception text, what is charged to the memory budget, and
 * which GL state outlives a run. Tests on the fixture keep one engine, so a list made by one run
 * can be used by the next; the guard tests give each script a fresh engine through RunOnItsOwn,
 * and that engine is gone before they look at the context. Apart from the declaration test, each
 * test makes an offscreen context first and skips itself when it is not ready, because the scripts
 * and the test's own GL calls act on the same current context. ResetGL clears what one table case
 * may leave there for the next.
 */
#include "OpenGLModuleTestSupport.h"
#include "ScriptingTestSupport.h"
#include "scripting/ASEngine.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/OpenGLModule.h"
#include "scripting/OpenGLModuleGuard.h"
#include "scripting/ScriptMemory.h"

#include <GL/gl.h>
#include <angelscript.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace OpenGLModuleTest
{

using namespace Velto::AngelScriptEngine;
using ScriptingTest::CMemMessageLog;
using ScriptingTest::Texts;
using OpenGLModuleTestSupport::COffscreenGL;

// Holds one engine and one log for all the runs of a test. A test's COffscreenGL is a local
// variable and so is destroyed before this member engine; a test that needs the context while the
// engine goes has to release the engine itself, as the memory budget test does.
class OpenGLModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with an engine that lacks the module.
        ASSERT_TRUE(engine.Create(nullptr));
        ASSERT_TRUE(engine.LoadModule("OpenGL"));
    }

    CASEngine engine;
    CMemMessageLog log;
};

TEST_F(OpenGLModuleTest, DeclaresTypesConstantsAndFunctions)
{
    // The exact counts catch a declaration added or dropped anywhere in the module, also one that
    // the samples below do not name. They have to change together with the module's tables.
    EXPECT_EQ(GetOpenGLConstantCount(), 572);
    EXPECT_EQ(GetOpenGLFunctionCount(), 187);
    AngelScript::asIScriptEngine* e = engine.GetEngine();
    // A sample of constants, not the whole set. The value 0xFFFFFFFF needs all 32 bits unsigned,
    // which a signed type would turn into -1. The type column goes only into the failure message.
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
        // A negative result means that the name is not registered. The assertion must come before
        // the cast to asUINT below, where a negative index would become a huge one.
        const int index = e->GetGlobalPropertyIndexByName(c.name);
        ASSERT_GE(index, 0) << c.name;
        int typeId = 0;
        bool isConst = false;
        void* address = nullptr;
        // The null arguments are outputs this test does not need. The address received is that of
        // the constant's own storage, from which the value is read directly, with no script run.
        e->GetGlobalPropertyByIndex(static_cast<AngelScript::asUINT>(index), nullptr, nullptr, &typeId, &isConst,
                                    nullptr, &address);
        EXPECT_TRUE(isConst) << c.name;
        // Type definitions resolve to their base type; the declared name shows in the declaration.
        EXPECT_STREQ(e->GetTypeDeclaration(typeId), "uint") << c.name << " " << c.type;
        unsigned value = 0;
        std::memcpy(&value, address, sizeof(value));
        EXPECT_EQ(value, c.value) << c.name;
    }
    // Looking a function up by its whole declaration checks the return and parameter types as well
    // as the name, so a glBegin registered with another signature would not be found.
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
    // The projection makes one unit one pixel of the 16 x 16 surface. The red quad spans x from 0
    // to 8, the left half, and the right half keeps the blue of the clear.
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
    // Columns 2 and 12 lie well inside the two halves, away from the edge at x = 8, so the result
    // does not hang on how that edge is rasterized.
    glReadPixels(2, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(12, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    // An error raised by a script's call would still be pending here, since GL keeps it until it
    // is asked for.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLModuleTest, ArrayFunctionsCheckTheLengthTheNameReads)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // The parameter name decides how many values are read: GL_DIFFUSE takes four,
    // GL_SPOT_DIRECTION three, GL_SPOT_CUTOFF one. The same three values therefore pass for a
    // direction and are refused for a colour. The unknown name 12345 with one value is refused
    // too, so a name that is not recognized is not taken to need just one.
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
        // The log is shared by all the cases; without clearing it, the message of an earlier
        // refusal would satisfy the check of a later one.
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


// A run of one script on an engine of its own; the log's texts when it did not finish.
struct SOutcome
{
    bool finished = false;
    std::vector<std::string> said;
};

// The engine is local, so it is destroyed before the caller sees the outcome: what the caller then
// finds in the context is what is left after the engine's own cleanup. The log goes as well, which
// is why its texts are copied out. If the engine or the module cannot be set up, the outcome is
// unfinished with no texts, and a case that expects a refusal still fails, as Says finds no
// message.
SOutcome RunOnItsOwn(const std::string& code)
{
    CASEngine engine;
    CMemMessageLog log;
    SOutcome outcome;
    if (!engine.Create(nullptr) || !engine.LoadModule("OpenGL"))
        return outcome;
    outcome.finished = engine.ExecuteString(code.c_str(), &log);
    outcome.said = Texts(log);
    return outcome;
}

// What a refused script may have left behind in the context: an open glBegin or list, client
// arrays enabled, errors.
void ResetGL()
{
    // The order matters: glEndList is itself an error inside a primitive, so glEnd comes first.
    // With nothing open both calls raise GL_INVALID_OPERATION, which the loop at the end takes
    // away.
    glEnd();
    glEndList();
    for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                               GL_EDGE_FLAG_ARRAY})
        glDisableClientState(array);
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // One call returns one error flag and several may be set, so the loop asks until none is left.
    // It comes last to collect the errors of the calls above as well.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// True when a text begins with the prefix: rfind with position 0 can match only at the start.
// Expected messages may thus stop before a part that varies, such as a list's number. With no
// texts the answer is false.
bool Says(const SOutcome& outcome, const std::string& prefix)
{
    for (const std::string& text : outcome.said)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The calls of a hostile skin's render script, and the rest of their kinds: each is refused with
// its reason, or bounded, on a 16 x 16 surface.
TEST(OpenGLModuleGuardTest, CallsBeyondWhatTheScriptHoldsAreRefused)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // Both ends of a mesh range count: 0 to 2147483647 is 2147483648 points, one more than a
    // signed 32-bit integer holds, and 0 to 1000 on two sides is 1001 x 1001 = 1002001. From
    // -2147483647 to 2147483647 each side has 4294967295 points, and their product no longer fits
    // a signed 64-bit integer; that case compares only the start of the message.
    const struct
    {
        const char* name;
        // Pixel store values given as floats are judged by the integer they round to: 0.5 rows
        // skipped becomes 1 and is refused, while 0.49999997 pixels becomes 0 and passes. In the
        // same way an alignment of 7.5 becomes 8 and is refused, and 1.5 becomes 2 and is
        // accepted.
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
        {"too many vertices at once", "glDrawArrays(GL_POINTS, 0, 100000);",
         "Exception: glDrawArrays: more than 65536 vertices in one call"},
        {"two billion list names", "glGenLists(2147483647);", "Exception: glGenLists: a script makes at most 4096 lists"},
        {"a mesh of two billion points", "glMapGrid1f(2147483647, 0, 1); glEvalMesh1(GL_POINT, 0, 2147483647);",
         "Exception: glEvalMesh1: 2147483648 points, more than 65536 in one call"},
        {"a mesh of a million points", "glEvalMesh2(GL_FILL, 0, 1000, 0, 1000);",
         "Exception: glEvalMesh2: 1002001 points, more than 65536 in one call"},
        {"a mesh whose sides multiply past 64 bits", "glEvalMesh2(GL_FILL, -2147483647, 2147483647, -2147483647, 2147483647);",
         "Exception: glEvalMesh2: "},
        {"an empty mesh that ends at the largest integer", "glEvalMesh2(GL_LINE, 2147483647, 2147483647, 9990, 6);",
         "Exception: glEvalMesh2: grid index 2147483647 beyond 1073741824"},
        {"a line that ends at the largest integer", "glEvalMesh1(GL_LINE, 2147483647, 2147483647);",
         "Exception: glEvalMesh1: grid index 2147483647 beyond 1073741824"},
        {"a range of two billion lists deleted", "glDeleteLists(1, 2147483647);", nullptr},
        {"63 copies of 16384 x 16384",
         "for (uint t = 1; t <= 63; ++t) { glBindTexture(GL_TEXTURE_2D, t); "
         "glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16384, 16384, 0); }",
         "Exception: glCopyTexImage2D: 16384 x 16384 at 0, 0 reaches beyond the 16 x 16 surface"},
        {"a copy far off the surface", "glCopyPixels(2147483647, 0, 1, 1, GL_COLOR);",
         "Exception: glCopyPixels: 1 x 1 at 2147483647, 0 reaches beyond the 16 x 16 surface"},
        {"a sub-image copy too wide", "glBindTexture(GL_TEXTURE_1D, 5); glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 0, 0, 100000);",
         "Exception: glCopyTexSubImage1D: 100000 x 1 at 0, 0 reaches beyond the 16 x 16 surface"},
        {"a copy a list would make into any texture",
         "glNewList(40, GL_COMPILE); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0); glEndList();",
         "Exception: glCopyTexImage2D: not in a display list"},
        {"a texture target beyond OpenGL 1.1", "glBindTexture(0x8513, 1);",
         "Exception: glBindTexture: the target is neither GL_TEXTURE_1D nor GL_TEXTURE_2D"},
        {"rows of another transfer skipped", "glPixelStorei(GL_PACK_ROW_LENGTH, 100000);",
         "Exception: glPixelStorei: a script does not change how pixel transfers are laid out"},
        {"rows skipped, as a float", "glPixelStoref(GL_PACK_SKIP_ROWS, 1e9);",
         "Exception: glPixelStoref: a script does not change how pixel transfers are laid out"},
        {"lists that call each other twice, 64 deep",
         "uint b = glGenLists(64); for (uint i = 0; i < 63; ++i) { glNewList(b + i, GL_COMPILE); glCallList(b + i + 1); "
         "glCallList(b + i + 1); glEndList(); } glNewList(b + 63, GL_COMPILE); glVertex2i(0, 0); glEndList(); glCallList(b);",
         "Exception: glCallList: list "},
        {"a list that calls itself", "uint l = glGenLists(1); glNewList(l, GL_COMPILE); glCallList(l); glCallList(l); glEndList(); glCallList(l);",
         "Exception: glCallList: list "},
        {"a new list that calls itself", "glNewList(60, GL_COMPILE); glCallList(60); glEndList();",
         "Exception: glCallList: list 60 does not exist, and a list being compiled calls only lists that do"},
        {"a missing list called between glBegin and glEnd of a list compiled",
         "glNewList(50, GL_COMPILE); glBegin(GL_QUADS); glCallList(51); glEnd(); glEndList();",
         "Exception: glCallList: list 51 does not exist, and a list being compiled calls only lists that do"},
        {"lists deleted while one is compiled",
         "uint l = glGenLists(2); glNewList(l, GL_COMPILE); glCallList(l + 1); glDeleteLists(l + 1, 1); glEndList();",
         "Exception: glDeleteLists: not while a list is compiled"},
        {"an attribute new to a list compiled, after its vertices",
         "glNewList(80, GL_COMPILE_AND_EXECUTE); glBegin(GL_TRIANGLES); glVertex3i(1, 2, 3); glNormal3b(-1, 11, -128); "
         "glEnd(); glEndList();",
         "Exception: OpenGL: a list being compiled gives a primitive a new attribute only before its first vertex"},
        {"a list that ends inside a primitive", "glNewList(90, GL_COMPILE); glBegin(GL_TRIANGLE_FAN); glVertex3d(-1, 1e9, 1); glEndList();",
         "Exception: glEndList: the list's primitive has no glEnd yet"},
        {"a primitive OpenGL does not have, in a list", "glNewList(91, GL_COMPILE); glBegin(13); glVertex4d(1, -1, 1, 1); glEnd(); glEndList();",
         "Exception: glBegin: no primitive 13"},
        {"lines with adjacency, in a list", "glNewList(91, GL_COMPILE); glBegin(10); glVertex4d(1, -1, 1, 1); glEnd(); glEndList();",
         "Exception: glBegin: no primitive 10"},
        {"a line strip with adjacency, in a list", "glNewList(91, GL_COMPILE); glBegin(11); glVertex2i(1, 1); glEnd(); glEndList();",
         "Exception: glBegin: no primitive 11"},
        {"triangles with adjacency, in a list", "glNewList(91, GL_COMPILE); glBegin(12); glVertex2i(1, 1); glEnd(); glEndList();",
         "Exception: glBegin: no primitive 12"},
        {"patches, in a list", "glNewList(91, GL_COMPILE); glBegin(14); glVertex2i(1, 1); glEnd(); glEndList();",
         "Exception: glBegin: no primitive 14"},
        {"an evaluated vertex after a vertex, in a list",
         "glNewList(92, GL_COMPILE); glBegin(GL_TRIANGLES); glVertex3f(0, 0, 0); glEvalCoord1f(0.5f); glEnd(); glEndList();",
         "Exception: OpenGL: a list being compiled takes evaluated vertices only before its other vertices"},
        {"an evaluated grid point after a vertex and a colour, in a list",
         "glNewList(92, GL_COMPILE_AND_EXECUTE); glBegin(GL_POLYGON); glColor3f(1, 0, 0); glVertex3f(0, 0, 0); "
         "glEvalPoint2(1, 1); glEnd(); glEndList();",
         "Exception: OpenGL: a list being compiled takes evaluated vertices only before its other vertices"},
        {"an attribute new to a list after an evaluated vertex",
         "glNewList(92, GL_COMPILE); glBegin(GL_QUADS); glEvalCoord2f(0.5f, 0.5f); glNormal3f(0, 0, 1); glEnd(); glEndList();",
         "Exception: OpenGL: a list being compiled gives a primitive a new attribute only before its first vertex"},
        {"half a row skipped, as a float OpenGL rounds up", "glPixelStoref(GL_PACK_SKIP_ROWS, 0.5f);",
         "Exception: glPixelStoref: a script does not change how pixel transfers are laid out"},
        {"rows aligned to 8, from 7.5", "glPixelStoref(GL_UNPACK_ALIGNMENT, 7.5f);",
         "Exception: glPixelStoref: a script does not change how pixel transfers are laid out"},
        {"images skipped", "glPixelStorei(0x806B, 1);",
         "Exception: glPixelStorei: a script does not change how pixel transfers are laid out"},
        {"strips, fans and quads of one vertex, many in a list",
         "for (int m = 5; m <= 7; ++m) { glNewList(94, GL_COMPILE_AND_EXECUTE); for (int i = 0; i < 100; ++i) { glBegin(m); "
         "glVertex2f(0, 0); glEnd(); } glEndList(); glCallList(94); }",
         nullptr},
        {"an evaluated vertex after an unfinished primitive, in a list",
         "glNewList(95, GL_COMPILE); glBegin(GL_TRIANGLES); glVertex2f(0, 0); glEnd(); glBegin(GL_TRIANGLES); "
         "glEvalCoord1f(0.5f); glEnd(); glEndList();",
         "Exception: OpenGL: a list being compiled takes evaluated vertices only before its other vertices"},
        {"evaluated vertices before the others, rows aligned to 2 from 1.5",
         "glNewList(93, GL_COMPILE); glBegin(GL_TRIANGLES); glEvalCoord1f(0.5f); glEvalPoint1(1); glVertex3f(0, 0, 0); "
         "glEnd(); glEndList(); glPixelStoref(GL_PACK_ALIGNMENT, 1.5f); glPixelStoref(GL_PACK_SKIP_PIXELS, 0.49999997f); "
         "glPixelStoref(GL_PACK_ALIGNMENT, 2.5f);",
         nullptr},
        {"what a skin draws with",
         "glBindTexture(GL_TEXTURE_2D, 7); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0); "
         "glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 8, 8); glCopyPixels(0, 0, 16, 16, GL_COLOR); "
         "uint l = glGenLists(2); glNewList(l, GL_COMPILE_AND_EXECUTE); glEvalMesh1(GL_POINT, 0, 100); glRecti(0, 0, 1, 1); "
         "glBegin(GL_LINES); glColor3f(1, 0, 0); glNormal3f(0, 0, 1); glVertex2i(0, 0); glColor3f(0, 1, 0); glVertex2i(1, 1); glEnd(); "
         "glBindTexture(GL_TEXTURE_2D, 7); glEndList(); glNewList(l + 1, GL_COMPILE); glCallList(l); glCallList(l); glEndList(); "
         "glCallList(l + 1); glDeleteLists(l, 2); glDrawArrays(GL_POINTS, 0, 3); glPixelStorei(GL_UNPACK_ALIGNMENT, 1); "
         "glPixelStorei(GL_PACK_ALIGNMENT, 4); glRenderMode(GL_RENDER); glFinish();",
         nullptr},
    };
    for (const auto& c : cases)
    {
        const SOutcome outcome = RunOnItsOwn(c.code);
        // Non-fatal checks are used on purpose: after a failed case the loop must still reach
        // ResetGL, and the remaining cases still run.
        EXPECT_EQ(outcome.finished, c.said == nullptr) << c.name << "\n" << testing::PrintToString(outcome.said);
        if (c.said != nullptr)
        {
            EXPECT_TRUE(Says(outcome, c.said)) << c.name << "\n" << testing::PrintToString(outcome.said);
        }
        // The context outlives each case's engine. A client array enabled by the first case could
        // otherwise still be on in the vertex count case, which would then be refused for another
        // reason than the one it expects.
        ResetGL();
    }
}

// Lists, textures and selection buffers of the program that draws are not a script's.
TEST(OpenGLModuleGuardTest, ScriptsUseOnlyTheListsAndTexturesTheyMade)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // This list and the texture below are made by direct GL calls, not by a script, so they stand
    // for objects of the surrounding program. The texture is given a 1 x 1 image so that a
    // script's 16 x 16 copy into it would show in its width at the end.
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glVertex2i(1, 1);
    glEndList();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char pixel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::string l = std::to_string(list);
    const std::string t = std::to_string(texture);
    // The last case turns its own check into the result of the run: if glIsList still knows the
    // first or third of its lists, it writes past the end of an empty array, which throws and
    // leaves the run unfinished. The names are spliced in as text because GL chooses them at run
    // time.
    const struct
    {
        std::string code;
        const char* said;
    } cases[] = {
        {"glNewList(" + l + ", GL_COMPILE); glEndList();", "Exception: glNewList: list "},
        {"glCallList(" + l + ");", "Exception: glCallList: list "},
        {"glBindTexture(GL_TEXTURE_2D, " + t + ");", "Exception: glBindTexture: texture "},
        // The bound texture is the program's: a copy would resize it.
        {"PROGRAM_TEXTURE glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0);", "Exception: glCopyTexImage2D: the bound texture "},
        // Only the script's own lists go, the program's stays.
        {"uint a = glGenLists(3); glDeleteLists(1, 2147483647); if (glIsList(a) != 0 || glIsList(a + 2) != 0) { "
         "array<int> e; e[1] = 0; }",
         nullptr},
    };
    for (const auto& c : cases)
    {
        std::string code = c.code;
        // The prefix is a marker for this loop and not script code. It asks for the program's
        // texture to be bound before the run, and its 16 characters, the space included, are cut
        // off before the code is built.
        if (code.rfind("PROGRAM_TEXTURE ", 0) == 0)
        {
            glBindTexture(GL_TEXTURE_2D, texture);
            code = code.substr(16);
        }
        const SOutcome outcome = RunOnItsOwn(code);
        // Takes the program's texture off the target again, so that the next case starts with no
        // texture bound.
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(outcome.finished, c.said == nullptr) << code << "\n" << testing::PrintToString(outcome.said);
        if (c.said != nullptr)
        {
            EXPECT_TRUE(Says(outcome, c.said)) << code << "\n" << testing::PrintToString(outcome.said);
        }
        // By now the script has run and its engine is destroyed, so these checks cover both:
        // neither the delete over the whole range of names nor the engine's cleanup may take the
        // program's objects.
        EXPECT_TRUE(glIsList(list)) << code;
        EXPECT_TRUE(glIsTexture(texture)) << code;
        ResetGL();
    }
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // A copy that got through would have left a width of 16.
    EXPECT_EQ(width, 1);

    // Selection hits would be written through the program's pointer.
    static GLuint hits[64];
    // GL keeps this pointer after the call, so the array is static and outlives the test. With a
    // buffer set, GL itself would accept GL_SELECT; the refusal expected below can therefore come
    // only from the module.
    glSelectBuffer(64, hits);
    const SOutcome select = RunOnItsOwn("glRenderMode(GL_SELECT); glPushName(1); glRecti(0, 0, 1, 1);");
    EXPECT_FALSE(select.finished);
    EXPECT_TRUE(Says(select, "Exception: glRenderMode: the script gave no selection buffer"))
        << testing::PrintToString(select.said);
    // The exception alone does not show that the mode stayed as it was, so GL is asked directly
    // whether the refused call went through.
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
    glDeleteLists(list, 1);
    glDeleteTextures(1, &texture);
}

// What the objects take is charged to the engine's budget and given back when they go, with the
// engine, or when the budget is full refused.
TEST_F(OpenGLModuleTest, ObjectsAreChargedToTheMemoryBudgetAndGivenBack)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // Releases the reference from Create when the scope ends. The ASSERT macros return from the
    // test at once, and a plain Release at the end would be passed over then.
    struct SBudget
    {
        CScriptMemoryBudget* budget = CScriptMemoryBudget::Create();
        ~SBudget() { budget->Release(); }
    } held;
    CScriptMemoryBudget* budget = held.budget;
    // The budget is set before the first script runs, so that everything the scripts make below is
    // charged to it.
    engine.SetMemoryBudget(budget);
    AngelScript::asIScriptEngine* e = engine.GetEngine();

    ASSERT_TRUE(engine.ExecuteString("uint l = glGenLists(10); glNewList(l, GL_COMPILE); "
                                     "for (int i = 0; i < 100; ++i) glVertex2i(i, i); glEndList(); "
                                     "glBindTexture(GL_TEXTURE_2D, 3); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0);",
                                     &log))
        << testing::PrintToString(Texts(log));
    // The parts the script must be charged for: 100 recorded vertices, and a 16 x 16 image of four
    // bytes a pixel, 1024 bytes. Together with ten list names they are a lower bound, so the
    // module may charge more without failing the test.
    const std::size_t recorded = 100 * SOpenGLScriptLimits::kRecordedCallBytes;
    const std::size_t image = 16 * 16 * 4;
    const std::size_t objects = GetOpenGLChargedBytes(e);
    EXPECT_GE(objects, recorded + image + 10 * SOpenGLScriptLimits::kNameBytes);

    ASSERT_TRUE(engine.ExecuteString("glDeleteLists(1, 2147483647);", &log)) << testing::PrintToString(Texts(log));
    // Deleting every list gives back the recorded calls and the ten names. The texture is still
    // there, so the charge does not have to fall to zero.
    EXPECT_LE(GetOpenGLChargedBytes(e), objects - recorded - 10 * SOpenGLScriptLimits::kNameBytes);

    // Leaves 200 KiB above what is used now. At 1024 bytes or more for each image, about 200
    // textures fill it, far fewer than the 3990 the loop asks for, so the run has to be stopped by
    // the budget.
    budget->SetLimit(budget->GetUsed() + 200 * 1024);
    log.Clear();
    EXPECT_FALSE(engine.ExecuteString("for (uint t = 10; t < 4000; ++t) { glBindTexture(GL_TEXTURE_2D, t); "
                                      "glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16, 16, 0); }",
                                      &log));
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Exception: Script exceeded its memory budget"))
        << testing::PrintToString(Texts(log));
    // A charge that does not fit must be refused before it is counted, or the use would stand
    // above the limit here.
    EXPECT_LE(budget->GetUsed(), budget->GetLimit());

    // Both figures are read before the release, since e belongs to the engine and cannot be used
    // after it. The check that more than 50 images are charged makes sure there is a real amount
    // to give back.
    const std::size_t charged = GetOpenGLChargedBytes(e);
    const std::size_t used = budget->GetUsed();
    EXPECT_GT(charged, 50 * image);
    // Released here by hand, while the context and the test's hold on the budget still exist: the
    // engine's GL objects need the first to be deleted, and the check after it reads the second.
    engine.Release();
    EXPECT_LE(budget->GetUsed(), used - charged);
}

// An engine that goes closes the list its scripts left open before it deletes their lists: Mesa
// fails later on a list deleted while it was compiled.
TEST(OpenGLModuleGuardTest, AnEngineThatGoesClosesTheListItsScriptsLeftOpen)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    for (const char* code : {"glNewList(70, GL_COMPILE); glVertex2i(0, 0);",
                             "glNewList(70, GL_COMPILE_AND_EXECUTE); glBegin(GL_POINTS); glVertex2i(0, 0);"})
    {
        // The engine is already destroyed when this returns, so the checks below see the context
        // as its cleanup left it. The second script also has a primitive open inside the list,
        // which must be ended before the list can be.
        const SOutcome outcome = RunOnItsOwn(code);
        EXPECT_TRUE(outcome.finished) << code << "\n" << testing::PrintToString(outcome.said);
        // Starts at -1 so that a query that fails is noticed: inside an open primitive
        // glGetIntegerv raises an error and gives no value, and -1 is not the expected 0.
        GLint compiling = -1;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        EXPECT_EQ(compiling, 0) << code;
        EXPECT_FALSE(glIsList(70)) << code;
        ResetGL();
    }
}

// A run that leaves a primitive or a list open has them ended as it ends: what the program draws
// after the script (the view's other objects, its own frame) is drawn, not recorded into the
// script's list; the list keeps what the script recorded, for its later runs.
TEST_F(OpenGLModuleTest, WhatARunLeavesOpenIsEndedWithIt)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // All three scripts run on the fixture's engine. The first two leave lists 1 and 2 behind,
    // which the end of the test calls; the third leaves only a primitive open.
    for (const char* code : {"uint l = glGenLists(1); glNewList(l, GL_COMPILE); glBegin(GL_POINTS); glVertex2i(0, 0);",
                             "uint l = glGenLists(1); glNewList(l, GL_COMPILE_AND_EXECUTE); glColor3f(1, 0, 0);",
                             "glBegin(GL_LINES); glVertex2i(0, 0);"})
    {
        log.Clear();
        // Drops errors from before this run, so that the glGetError check below speaks of this
        // case alone.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        EXPECT_TRUE(engine.ExecuteString(code, &log)) << code << "\n" << testing::PrintToString(Texts(log));
        GLint compiling = -1;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        EXPECT_EQ(compiling, 0) << code;
        // A query between glBegin and glEnd raises GL_INVALID_OPERATION, so the absence of an
        // error after glGetIntegerv shows that the primitive was ended, which the list index alone
        // would not tell.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << code << ": the program's query is outside a primitive";
    }
    // The lists stay the script's.
    log.Clear();
    EXPECT_TRUE(engine.ExecuteString("glCallList(1); glCallList(2);", &log)) << testing::PrintToString(Texts(log));
}

// Work piled up call after call, with no pause, stops the script, the clock standing still.
TEST_F(OpenGLModuleTest, WorkOfARunIsBounded)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // Nothing moves this clock forward, so the time budget cannot run out by elapsed time. The
    // refusal expected below has to come from the work counted for the calls.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    // The mesh from 0 to 65535 is 65536 points, exactly what one call may have, so recording it is
    // allowed. Called 1000 times it adds up to 65536000 points in one run, and it is this sum that
    // is refused.
    EXPECT_FALSE(engine.ExecuteString("uint l = glGenLists(1); glNewList(l, GL_COMPILE); glEvalMesh1(GL_POINT, 0, 65535); "
                                      "glEndList(); for (int i = 0; i < 1000; ++i) glCallList(l);",
                                      &log));
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Exception: Script exceeded its time budget in OpenGL"))
        << testing::PrintToString(Texts(log));
    // A run of its own starts afresh.
    log.Clear();
    // List 1 is still the script's after the stopped run, and two calls of it are only 131072
    // points. They would be refused if the count of the run before were carried over.
    EXPECT_TRUE(engine.ExecuteString("glCallList(1); glCallList(1);", &log)) << testing::PrintToString(Texts(log));
}

// What a script may draw in one call is bounded by the pixels it may cover there (points and lines
// by their size, polygons and rectangles by where they land, clears by the scissor box), on a view
// of 1024 x 1024; what stays within it is drawn.
TEST(OpenGLModuleGuardTest, WhatOneCallMayCoverIsBounded)
{
    COffscreenGL gl(1024);
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // However long the drawing takes here, the time budget is not what ends these runs.
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scoped(clock);
    // Built from the limit's own constant, so that a changed limit does not break the expected
    // texts.
    const std::string tooMuch = "may cover more than " + std::to_string(SOpenGLScriptLimits::kMaxCallPixels) + " pixels";
    // A whole view is 1024 x 1024 = 1048576 pixels. A list of 64 full rectangles counts as one
    // glCallList and is refused, while 40 such rectangles drawn by separate calls finish. The list
    // with glScalef shows that the list's own matrix counts: sides of 0.001 become 1, a quarter of
    // the view each. The 5000 small triangles have legs of 0.02, about 10 pixels, and cover some
    // 262144 pixels together.
    const struct
    {
        const char* name;
        const char* code;
        std::string said; // the start of the exception, or empty when the script finishes
    } cases[] = {
        {"4096 points of size 2048", "glPointSize(2048); glBegin(GL_POINTS); for (int i = 0; i < 4096; ++i) glVertex2f(0, 0); glEnd();",
         "Exception: OpenGL: a primitive between glBegin and glEnd " + tooMuch},
        {"4096 lines 2048 wide", "glLineWidth(2048); glBegin(GL_LINES); for (int i = 0; i < 4096; ++i) { glVertex2f(-1, 0); "
         "glVertex2f(1, 0); } glEnd();",
         "Exception: OpenGL: a primitive between glBegin and glEnd " + tooMuch},
        {"triangles over the view, one behind the eye", "glBegin(GL_TRIANGLES); for (int i = 0; i < 64; ++i) { "
         "glVertex4f(-1, -1, 0, 1); glVertex4f(1, -1, 0, -1); glVertex4f(0, 1, 0, 1); } glEnd();",
         "Exception: OpenGL: a primitive between glBegin and glEnd " + tooMuch},
        {"a list of 64 rectangles over the view",
         "glNewList(7, GL_COMPILE); for (int i = 0; i < 64; ++i) glRectf(-1, -1, 1, 1); glEndList(); glCallList(7);",
         "Exception: glCallList: list 7 " + tooMuch},
        {"a list that scales its small rectangles over the view",
         "glNewList(7, GL_COMPILE); glScalef(1000, 1000, 1); for (int i = 0; i < 64; ++i) "
         "glRectf(0, 0, 0.001f, 0.001f); glEndList(); glCallList(7);",
         "Exception: glCallList: list 7 " + tooMuch},
        {"a list of 64 clears", "glNewList(7, GL_COMPILE); for (int i = 0; i < 64; ++i) "
         "glClear(GL_COLOR_BUFFER_BIT); glEndList(); glCallList(7);",
         "Exception: glCallList: list 7 " + tooMuch},
        {"a mesh of 10000 cells", "glEvalMesh2(GL_FILL, 0, 99, 0, 99);", "Exception: glEvalMesh2: " + tooMuch},
        {"smooth points of size 64", "glEnable(GL_POINT_SMOOTH); glPointSize(64); glBegin(GL_POINTS); "
         "for (int i = 0; i < 32768; ++i) glVertex2f(0, 0); glEnd();",
         "Exception: OpenGL: a primitive between glBegin and glEnd " + tooMuch},
        {"small triangles, drawn and from a list",
         "uint l = glGenLists(1); glNewList(l, GL_COMPILE_AND_EXECUTE); glBegin(GL_TRIANGLES); for (int i = 0; i < 5000; ++i) { "
         "float x = -1 + (i % 100) * 0.02f; float y = -1 + (i / 100) * 0.04f; glVertex2f(x, y); glVertex2f(x + 0.02f, y); "
         "glVertex2f(x, y + 0.02f); } glEnd(); glEndList(); for (int i = 0; i < 4; ++i) glCallList(l);",
         ""},
        {"many small points and a few clears within the scissor",
         "glPointSize(4); glBegin(GL_POINTS); for (int i = 0; i < 20000; ++i) glVertex2f(0, 0); glEnd(); "
         "glEnable(GL_SCISSOR_TEST); glScissor(0, 0, 64, 64); for (int i = 0; i < 2000; ++i) glClear(GL_COLOR_BUFFER_BIT); "
         "glDisable(GL_SCISSOR_TEST); for (int i = 0; i < 40; ++i) glRectf(-1, -1, 1, 1);",
         ""},
    };
    for (const auto& c : cases)
    {
        const SOutcome outcome = RunOnItsOwn(c.code);
        EXPECT_EQ(outcome.finished, c.said.empty()) << c.name << "\n" << testing::PrintToString(outcome.said);
        if (!c.said.empty())
        {
            EXPECT_TRUE(Says(outcome, c.said)) << c.name << "\n" << testing::PrintToString(outcome.said);
        }
        ResetGL();
        // Sizes, switches and the matrix stay in the context after a case; a point size of 2048
        // would enlarge the points of the next. This has to follow ResetGL, because these calls
        // are errors inside an open primitive and an open list would record them.
        glPointSize(1);
        glLineWidth(1);
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
}

// A line loop a list records is drawn closed, its closing edge included.
TEST_F(OpenGLModuleTest, ALineLoopInAListIsDrawnClosed)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // The list is compiled without being executed, so the pixels checked below come from
    // glCallList alone. The corners lie at half units, which are pixel centres under this
    // projection, so the left side of the loop falls on column 2.
    ASSERT_TRUE(engine.ExecuteString(R"(
        glViewport(0, 0, 16, 16);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 16, 0, 16, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3f(1, 1, 1);
        uint l = glGenLists(1);
        glNewList(l, GL_COMPILE);
        for (int i = 0; i < 3000; ++i) { glBegin(GL_LINE_LOOP); glVertex2f(2.5f, 2.5f); glVertex2f(12.5f, 2.5f);
            glVertex2f(12.5f, 12.5f); glVertex2f(2.5f, 12.5f); glEnd(); }
        glEndList();
        glCallList(l);
        glFinish();)",
                                     &log))
        << testing::PrintToString(Texts(log));
    // The last edge, from the fourth corner back to the first.
    unsigned char closing[4] = {};
    unsigned char inside[4] = {};
    // Pixel (2, 8) lies on the side from (2.5, 12.5) back to (2.5, 2.5), which no pair of
    // consecutive vertices gives: only closing the loop draws it. Pixel (8, 8) is in the middle
    // and must stay black, as the loop is an outline.
    glReadPixels(2, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, closing);
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    EXPECT_EQ(closing[0], 255);
    EXPECT_EQ(inside[0], 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// What a script changes of how pixels are stored, transferred, read and drawn is its own for its
// run: after it the program's own read of the surface fills exactly its buffer with the picture.
TEST_F(OpenGLModuleTest, PixelTransferStateOfARunIsPutBack)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    // The program's own settings, which are not OpenGL's defaults.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // State that GL reports as integers; the green scale and the zoom are floats and are checked
    // apart. The values are read from the context before the scripts run, because the two
    // alignments are set to 1 here and the buffers depend on the context.
    const GLenum names[] = {GL_PACK_ALIGNMENT,    GL_UNPACK_ALIGNMENT, GL_PACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,
                            GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,   GL_MAP_COLOR,       GL_INDEX_SHIFT,
                            GL_READ_BUFFER,       GL_DRAW_BUFFER};
    std::vector<GLint> before;
    for (const GLenum name : names)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        before.push_back(value);
    }
    for (const char* code : {
             "glPixelStorei(GL_PACK_ALIGNMENT, 2); glPixelStoref(GL_UNPACK_ALIGNMENT, 4); glPixelStoref(GL_PACK_SWAP_BYTES, 0.5f); "
             "glPixelStorei(GL_UNPACK_LSB_FIRST, 1); glPixelTransferi(GL_MAP_COLOR, 1); glPixelTransferf(GL_RED_SCALE, 0); "
             "glPixelTransferf(GL_GREEN_BIAS, -1); glPixelTransferi(GL_INDEX_SHIFT, 3); glPixelZoom(8, -8); "
             "glReadBuffer(GL_FRONT); glDrawBuffer(GL_NONE);",
             // Refused half-way, after some of it was changed.
             "glPixelTransferf(GL_GREEN_SCALE, 0); glPixelStoref(GL_PACK_SKIP_ROWS, 0.5f); glPixelStorei(GL_PACK_ROW_LENGTH, 100000);",
             // Changed by a list it calls.
             "uint l = glGenLists(1); glNewList(l, GL_COMPILE); glPixelTransferf(GL_GREEN_SCALE, 0); glPixelZoom(2, 2); "
             "glEndList(); glCallList(l);"})
    {
        log.Clear();
        // The result is ignored on purpose, since the second script is meant to be refused
        // half-way: the state has to be put back after a run that ends in an exception as well as
        // after one that finishes.
        engine.ExecuteString(code, &log);
        for (std::size_t n = 0; n < std::size(names); ++n)
        {
            GLint value = -1;
            glGetIntegerv(names[n], &value);
            EXPECT_EQ(value, before[n]) << code << "\n" << names[n];
        }
        GLfloat scale = -1;
        GLfloat zoom = -1;
        glGetFloatv(GL_GREEN_SCALE, &scale);
        glGetFloatv(GL_ZOOM_X, &zoom);
        // Neither value was changed by the program, so GL's default of 1 is expected. The third
        // script changes both only through a list it calls, which the restoring has to cover too.
        EXPECT_EQ(scale, 1.0f) << code;
        EXPECT_EQ(zoom, 1.0f) << code;
        // Exactly the buffer: the sanitizer sees a write past it.
        std::vector<std::uint32_t> pixels(COffscreenGL::kSize * COffscreenGL::kSize);
        // The pack settings decide where the rows are written, so a row length or skipped rows
        // left behind would move the writes beyond the buffer. A green scale left at 0 would
        // instead show in the colour, as 0xFF000000 for each pixel.
        glReadPixels(0, 0, COffscreenGL::kSize, COffscreenGL::kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // In a little-endian word, opaque green is 0xFF00FF00: alpha in the top byte, green in the
        // second lowest. The fatal check stops at the first wrong pixel instead of reporting all
        // 256.
        for (const std::uint32_t pixel : pixels)
            ASSERT_EQ(pixel, 0xFF00FF00u) << code;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << code;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// A list a run leaves open keeps what it recorded and gives back, to the budget, what it held
// before; a nested run leaves the outer run's list open, and what the outer run records after it
// is in the list.
TEST_F(OpenGLModuleTest, AListLeftOpenIsChargedForWhatItHoldsAndANestedRunLeavesItOpen)
{
    COffscreenGL gl;
    if (!gl.IsReady())
        GTEST_SKIP() << "no surfaceless Mesa context";
    AngelScript::asIScriptEngine* e = engine.GetEngine();
    ASSERT_TRUE(engine.ExecuteString("uint l = glGenLists(1); glNewList(l, GL_COMPILE); "
                                     "for (int i = 0; i < 100; ++i) glVertex2i(i, i); glEndList();",
                                     &log))
        << testing::PrintToString(Texts(log));
    const std::size_t name = SOpenGLScriptLimits::kNameBytes;
    const std::size_t call = SOpenGLScriptLimits::kRecordedCallBytes;
    // An exact figure: one name and the 100 vertices. The glNewList and glEndList around them are
    // not charged as recorded calls.
    EXPECT_EQ(GetOpenGLChargedBytes(e), name + 100 * call);
    // Compiled anew and left open: ten calls now, the hundred before given back.
    ASSERT_TRUE(engine.ExecuteString("glNewList(1, GL_COMPILE); for (int i = 0; i < 10; ++i) glVertex2i(i, i);", &log))
        << testing::PrintToString(Texts(log));
    // The name is charged once, however often its list is compiled. The ten new calls take the
    // place of the hundred, though no glEndList was given and the end of the run closed the list.
    EXPECT_EQ(GetOpenGLChargedBytes(e), name + 10 * call);
    ASSERT_TRUE(engine.ExecuteString("glDeleteLists(1, 1);", &log)) << testing::PrintToString(Texts(log));
    EXPECT_EQ(GetOpenGLChargedBytes(e), 0u);

    // The script passed to exec runs nested while the list is open, so its blue is recorded too.
    // Had the end of that inner run closed the list, the green after it would be set directly, and
    // the outer glEndList would raise the error looked for next.
    ASSERT_TRUE(engine.ExecuteString("uint l = glGenLists(1); glNewList(l, GL_COMPILE); glColor3f(1, 0, 0); "
                                     "exec(\"glColor3f(0, 0, 1);\"); glColor3f(0, 1, 0); glEndList();",
                                     &log))
        << testing::PrintToString(Texts(log));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "glEndList ended the list the script began";
    // Black is set first so that the green found at the end can come only from the list. The
    // assertion on the list index makes sure that this colour was applied and not recorded.
    glColor3f(0, 0, 0);
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    ASSERT_EQ(list, 0);
    glCallList(2);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // A list cut off before the nested run would leave red as the current colour, and one cut off
    // after it blue. Green with no red shows that recording went on to the outer run's last call.
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 1.0f) << "the last colour the outer run recorded";
}

} // namespace OpenGLModuleTest
