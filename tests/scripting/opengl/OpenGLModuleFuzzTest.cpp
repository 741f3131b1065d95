// The OpenGL module's functions called with random arguments in random orders through the
// product's engine, each script in a frame of a 256 x 256 view played by the render process: no
// call ends this program (the renderer may end: a crash, a limit or a frame beyond its budget costs
// the view that frame, and the next frame gets a new renderer), and what the module charges stays
// within the memory budget. Seeded, so a failing run is repeated by its seed (printed); the
// renderer's endings are counted by their reasons and printed at the end.
// TESSELLAR_GL_FUZZ_SECONDS runs it for that long instead of the quick round CTest runs;
// TESSELLAR_GL_FUZZ_SEED starts from another seed; TESSELLAR_GL_FUZZ_SHOW prints each script before
// it runs, and TESSELLAR_GL_FUZZ_REPLAY runs the scripts of a file (one a line) instead, to narrow a
// failure down.

#include "scripting/opengl/OpenGLModuleTestSupport.h"
#include "scripting/ScriptingTestSupport.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/opengl/OpenGLModuleGuard.h"
#include "scripting/budgets/ScriptMemory.h"

#include <GL/gl.h>
#include <angelscript.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace OpenGLModuleFuzzTest
{

using namespace Velto::AngelScriptEngine;
using OpenGLModuleTestSupport::CViewFrames;

// A registered function, with the script types of its parameters.
struct SFunction
{
    std::string name;
    std::vector<std::string> parameters;
};

std::vector<SFunction> RegisteredFunctions(AngelScript::asIScriptEngine* engine)
{
    std::vector<SFunction> functions;
    for (AngelScript::asUINT n = 0; n < engine->GetGlobalFunctionCount(); ++n)
    {
        AngelScript::asIScriptFunction* function = engine->GetGlobalFunctionByIndex(n);
        const std::string name = function->GetName();
        if (name.rfind("gl", 0) != 0)
            continue;
        SFunction entry{name, {}};
        for (AngelScript::asUINT p = 0; p < function->GetParamCount(); ++p)
        {
            int typeId = 0;
            function->GetParam(p, &typeId);
            entry.parameters.push_back(engine->GetTypeDeclaration(typeId));
        }
        functions.push_back(entry);
    }
    return functions;
}

class CScriptMaker
{
public:
    CScriptMaker(std::uint64_t seed, const std::vector<SFunction>& functions) : m_random(seed), m_functions(functions) {}

    // A script of a few dozen calls, some of them inside loops, list definitions or glBegin.
    std::string Make()
    {
        std::string code;
        const int statements = Pick(5, 40);
        for (int s = 0; s < statements; ++s)
        {
            switch (Pick(0, 9))
            {
            case 0:
                code += "for (int i = 0; i < " + std::to_string(Pick(1, 300)) + "; ++i) { " + Call() + Call() + "} ";
                break;
            case 1:
                code += "glNewList(" + Name() + ", " + (Pick(0, 1) == 0 ? "GL_COMPILE" : "GL_COMPILE_AND_EXECUTE") +
                        "); " + Call() + Call() + Call() + "glEndList(); ";
                break;
            case 2:
                code += "glBegin(" + std::to_string(Pick(0, 14)) + "); " + Call() + Call() + "glEnd(); ";
                break;
            case 4:
                code += LargePrimitive();
                break;
            case 5:
                code += EvaluatorInList();
                break;
            case 3:
                code += "glCallList(" + Name() + "); ";
                break;
            case 6:
                code += DriverForm();
                break;
            default:
                code += Call();
                break;
            }
        }
        return code;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // Large, wide, smooth or many primitives over the surface, drawn or recorded and called.
    std::string LargePrimitive()
    {
        static const char* const kSetUp[] = {"glPointSize(" , "glLineWidth(", "glEnable(GL_POINT_SMOOTH); glPointSize(",
                                             "glEnable(GL_LINE_SMOOTH); glLineWidth("};
        static const char* const kShapes[] = {"glVertex2f(0, 0); ", "glVertex2f(-1, -1); glVertex2f(1, 1); ",
                                              "glVertex3f(-1e9, -1, 0); glVertex3f(1, 1e9, 0); glVertex4f(0, 0, 0, 0); ",
                                              "glRectf(-1, -1, 1, 1); ", "glEvalCoord1f(0.5f); "};
        std::string code = std::string(kSetUp[Pick(0, 3)]) + Real() + "); ";
        const std::string count = std::to_string(Pick(1, 5000));
        const std::string shape = kShapes[Pick(0, static_cast<int>(std::size(kShapes)) - 1)];
        const std::string body = shape.rfind("glRect", 0) == 0 ? shape
                                                               : "glBegin(" + std::to_string(Pick(0, 9)) + "); " + shape + "glEnd(); ";
        if (Pick(0, 1) == 0)
            return code + "for (int i = 0; i < " + count + "; ++i) { " + body + "} ";
        const std::string list = Name();
        return code + "glNewList(" + list + ", GL_COMPILE); for (int i = 0; i < " + count + "; ++i) { " + body +
               "} glEndList(); glCallList(" + list + "); ";
    }

    // What ended a host with the driver in it: buffers read or drawn that the view may not have,
    // pixel transfers before copies, texture levels and filters far from what is held, the
    // accumulation buffer, all followed by a textured draw.
    std::string DriverForm()
    {
        static const char* const kBuffers[] = {"GL_NONE", "GL_FRONT", "GL_BACK", "GL_AUX0", "GL_FRONT_AND_BACK", "GL_LEFT"};
        static const char* const kTransfers[] = {"glPixelTransferf(GL_RED_SCALE, ", "glPixelTransferf(GL_GREEN_BIAS, ",
                                                 "glPixelTransferi(GL_MAP_COLOR, ", "glPixelTransferf(GL_DEPTH_SCALE, ",
                                                 "glPixelTransferi(GL_INDEX_SHIFT, ", "glPixelZoom(2, "};
        static const char* const kParameters[] = {"0x813C", "0x813D", "0x84FE", "0x8501", "GL_TEXTURE_MIN_FILTER",
                                                  "0x8191", "0x813A", "0x813B"};
        const std::string buffer = kBuffers[Pick(0, static_cast<int>(std::size(kBuffers)) - 1)];
        std::string code = Pick(0, 1) == 0 ? "glReadBuffer(" + buffer + "); " : "glDrawBuffer(" + buffer + "); ";
        if (Pick(0, 1) == 0)
            code += std::string(kTransfers[Pick(0, static_cast<int>(std::size(kTransfers)) - 1)]) + Real() + "); ";
        const std::string side = std::to_string(Pick(0, 3) == 0 ? Pick(1, 300) : 1 << Pick(0, 8));
        const std::string level = std::to_string(Pick(0, 3) == 0 ? Pick(0, 16) : 0);
        code += "glBindTexture(GL_TEXTURE_2D, " + std::to_string(Pick(1, 4)) + "); ";
        code += Pick(0, 1) == 0 ? "glCopyTexImage2D(GL_TEXTURE_2D, " + level + ", GL_RGBA, 0, 0, " + side + ", " + side + ", 0); "
                                : "glCopyTexImage1D(GL_TEXTURE_1D, " + level + ", GL_RGBA, 0, 0, " + side + ", 0); ";
        for (int n = Pick(0, 3); n > 0; --n)
            code += "glTexParameterf(GL_TEXTURE_2D, " + std::string(kParameters[Pick(0, static_cast<int>(std::size(kParameters)) - 1)]) +
                    ", " + Real() + "); ";
        if (Pick(0, 2) == 0)
            code += "glAccum(GL_LOAD, 1); glAccum(GL_RETURN, " + Real() + "); ";
        if (Pick(0, 2) == 0)
            code += "glRasterPos2f(-1, -1); glCopyPixels(0, 0, " + side + ", " + side + ", GL_COLOR); ";
        return code + "glEnable(GL_TEXTURE_2D); glBegin(GL_QUADS); glTexCoord2f(0, 0); glVertex3f(-1, -1, 0); "
                      "glTexCoord2f(" + Real() + ", 0); glVertex3f(1, -1, -1); glTexCoord2f(1, 1); glVertex3f(1, 1, -20); "
                      "glTexCoord2f(0, " + Real() + "); glVertex3f(-1, 1, 0); glEnd(); ";
    }

    // Vertices of evaluators, among others and attributes, in a primitive a list records.
    std::string EvaluatorInList()
    {
        static const char* const kCalls[] = {"glVertex3f(0, 0, 0); ", "glEvalCoord1f(0.5f); ", "glEvalCoord2d(0.5, 1); ",
                                             "glEvalPoint1(1); ", "glEvalPoint2(1, 1); ", "glNormal3f(0, 0, 1); ",
                                             "glColor3f(1, 0, 0); ", "glTexCoord2f(0, 1); "};
        std::string code = "glNewList(" + Name() + ", " + (Pick(0, 1) == 0 ? "GL_COMPILE" : "GL_COMPILE_AND_EXECUTE") +
                           "); glBegin(" + std::to_string(Pick(0, 14)) + "); ";
        for (int n = Pick(1, 6); n > 0; --n)
            code += kCalls[Pick(0, static_cast<int>(std::size(kCalls)) - 1)];
        return code + "glEnd(); glEndList(); ";
    }

    // List and texture names: the first few, or anywhere.
    std::string Name() { return Pick(0, 3) == 0 ? Integer("uint") : std::to_string(Pick(0, 8)); }

    // Calls whose arguments give counts, sizes, ranges, names or client arrays come up more often.
    const SFunction& PickFunction()
    {
        static const char* const kWeighty[] = {
            "glEnableClientState", "glArrayElement",    "glDrawArrays",      "glGenLists",          "glDeleteLists",
            "glNewList",           "glEndList",         "glCallList",        "glBindTexture",       "glCopyTexImage1D",
            "glCopyTexImage2D",    "glCopyTexSubImage1D", "glCopyTexSubImage2D", "glCopyPixels",       "glEvalMesh1",
            "glEvalMesh2",         "glPixelStorei",     "glPixelStoref",     "glRenderMode",        "glLightfv",
            "glMaterialiv",        "glMapGrid1f",       "glMapGrid2d",       "glPushClientAttrib",  "glPopClientAttrib",
            "glPixelStoref",       "glPixelStorei",     "glPixelTransferf",  "glPixelZoom",         "glReadBuffer",
            "glEvalCoord1f",       "glEvalPoint2",      "glRectf",           "glClear",             "glPointSize"};
        if (Pick(0, 9) < 4)
        {
            const std::string wanted = kWeighty[Pick(0, static_cast<int>(std::size(kWeighty)) - 1)];
            for (const SFunction& function : m_functions)
                if (function.name == wanted)
                    return function;
        }
        return m_functions[static_cast<std::size_t>(Pick(0, static_cast<int>(m_functions.size()) - 1))];
    }

    std::string Call()
    {
        const SFunction& function = PickFunction();
        m_pixelName = function.name.rfind("glPixelStore", 0) == 0 || function.name.rfind("glPixelTransfer", 0) == 0;
        std::string call = function.name + "(";
        for (std::size_t p = 0; p < function.parameters.size(); ++p)
        {
            if (p > 0)
                call += ", ";
            call += Argument(function.parameters[p]);
        }
        return call + "); ";
    }

    std::string Argument(const std::string& type)
    {
        // Pixel storage and transfer: every name with fractional, negative and extreme values.
        if (m_pixelName && type == "uint")
        {
            static const char* const kNames[] = {
                "GL_PACK_SWAP_BYTES",  "GL_PACK_LSB_FIRST",  "GL_PACK_ROW_LENGTH",  "GL_PACK_SKIP_ROWS",
                "GL_PACK_SKIP_PIXELS", "GL_PACK_ALIGNMENT",  "GL_UNPACK_SWAP_BYTES", "GL_UNPACK_ROW_LENGTH",
                "GL_UNPACK_SKIP_ROWS", "GL_UNPACK_ALIGNMENT", "0x806C",             "0x806D",
                "0x806B",              "0x806E",             "GL_MAP_COLOR",        "GL_RED_SCALE",
                "GL_INDEX_SHIFT",      "GL_ALPHA_BIAS",      "0x8758",              "0x912B"};
            m_pixelName = false;
            return kNames[Pick(0, static_cast<int>(std::size(kNames)) - 1)];
        }
        if (type.find("array<float>") != std::string::npos)
            return "array<float> = {" + Real() + ", " + Real() + ", " + Real() + ", " + Real() + "}";
        if (type.find("array<int>") != std::string::npos)
            return "array<int> = {" + Integer("int") + ", " + Integer("int") + "}";
        if (type == "float" || type == "double")
            return Real();
        return Integer(type);
    }

    // Enumerations OpenGL knows, edges of the type, small counts and indices.
    std::string Integer(const std::string& type)
    {
        static const char* const kEnums[] = {
            "GL_VERTEX_ARRAY", "GL_COLOR_ARRAY",       "GL_TEXTURE_2D",   "GL_TEXTURE_1D",    "GL_POINTS",
            "GL_TRIANGLES",    "GL_QUADS",             "GL_COMPILE",      "GL_SELECT",        "GL_FEEDBACK",
            "GL_RENDER",       "GL_PACK_ROW_LENGTH",   "GL_UNPACK_ALIGNMENT", "GL_PACK_SKIP_ROWS", "GL_RGBA",
            "GL_LUMINANCE",    "GL_COLOR",             "GL_DEPTH",        "GL_FILL",          "GL_LINE",
            "GL_POINT",        "GL_LIGHT0",            "GL_POSITION",     "GL_DIFFUSE",       "GL_MAP1_VERTEX_3",
            "GL_MAP2_VERTEX_3", "GL_AUTO_NORMAL",      "GL_COLOR_BUFFER_BIT", "GL_ALL_ATTRIB_BITS", "GL_FRONT",
            "GL_BACK",         "GL_AUX0",              "GL_ACCUM",        "GL_LOAD",          "GL_RETURN"};
        const bool small = type == "int8" || type == "uint8" || type == "int16" || type == "uint16";
        switch (Pick(0, 5))
        {
        case 0:
            return small ? std::to_string(Pick(-128, 127)) : kEnums[Pick(0, static_cast<int>(std::size(kEnums)) - 1)];
        case 1:
            return type.rfind("u", 0) == 0 ? "4294967295" : small ? "-1" : "2147483647";
        case 2:
            return type.rfind("u", 0) == 0 ? "0" : small ? "-128" : "-2147483647";
        case 3:
            return std::to_string(Pick(0, 70000));
        default:
            return std::to_string(Pick(-2, 20));
        }
    }

    std::string Real()
    {
        static const char* const kReals[] = {"0",     "1",      "-1",          "0.5",  "1e30", "-1e30", "1e-30",
                                             "16",    "65536",  "1e9",         "0.49999997", "1.5", "2.5", "-0.5",
                                             "3.4e38", "4096.5", "2147483647.0", "0.0/0.0",    "1.0/0.0", "2048"};
        return kReals[Pick(0, static_cast<int>(std::size(kReals)) - 1)];
    }

    std::mt19937_64 m_random;
    const std::vector<SFunction>& m_functions;
    bool m_pixelName = false; // the next name argument is a pixel storage or transfer name
};

double FuzzSeconds()
{
    const char* text = std::getenv("TESSELLAR_GL_FUZZ_SECONDS");
    return text != nullptr ? std::atof(text) : 0.0;
}

std::uint64_t FuzzSeed()
{
    const char* text = std::getenv("TESSELLAR_GL_FUZZ_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261218;
}

TEST(OpenGLModuleFuzzTest, RandomCallsNeitherCrashNorGoBeyondTheBudget)
{
    // Large enough that large primitives take the renderer a while.
    CViewFrames view(256);
    ASSERT_TRUE(view.Made()) << view.GetFailure();
    std::map<std::string, int> endings;
    const double seconds = FuzzSeconds();
    const std::uint64_t seed = FuzzSeed();
    // A quick round is a fixed number of scripts; a long one runs for the time asked.
    const int quickScripts = 150;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    struct SBudget
    {
        CScriptMemoryBudget* budget = CScriptMemoryBudget::Create(std::size_t{8} << 20);
        ~SBudget() { budget->Release(); }
    } held;
    CScriptMemoryBudget* budget = held.budget;
    int scripts = 0;
    std::vector<std::string> replay;
    std::size_t replayed = 0;
    if (const char* file = std::getenv("TESSELLAR_GL_FUZZ_REPLAY"))
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            replay.push_back(line);
    }
    for (std::uint64_t round = 0;; ++round)
    {
        if (!replay.empty() ? replayed == replay.size()
                            : seconds > 0 ? std::chrono::steady_clock::now() >= end : scripts >= quickScripts)
            break;
        // A fresh engine now and then: its objects are given back as it goes.
        CASEngine engine;
        engine.SetMemoryBudget(budget);
        ASSERT_TRUE(engine.Create(nullptr));
        ASSERT_TRUE(engine.LoadModule("OpenGL"));
        const std::vector<SFunction> functions = RegisteredFunctions(engine.GetEngine());
        ASSERT_GE(functions.size(), 187u);
        CScriptMaker maker(seed + round, functions);
        for (int n = 0; n < 10; ++n, ++scripts)
        {
            std::string code = maker.Make();
            if (!replay.empty())
            {
                if (replayed == replay.size())
                    break;
                code = replay[replayed++];
            }
            if (std::getenv("TESSELLAR_GL_FUZZ_SHOW") != nullptr)
                std::fprintf(stderr, "seed %llu: %s\n", static_cast<unsigned long long>(seed + round), code.c_str());
            ScriptingTest::CMemMessageLog log;
            const bool drawn = view.Draw(
                [&]
                {
                    Velto::GLStream::GLRecordScriptBegin();
                    engine.ExecuteString(code.c_str(), &log);
                    Velto::GLStream::GLRecordScriptEnd();
                });
            if (!drawn)
            {
                ++endings[view.GetFailure()];
                // The fuzz is of the host, not of the hold on restarts: the next script gets a new
                // renderer at once.
                Velto::GLStream::CGLRenderClient::Get().Reset();
                if (std::getenv("TESSELLAR_GL_FUZZ_SHOW") != nullptr)
                    std::fprintf(stderr, "seed %llu: the frame was refused: %s\n",
                                 static_cast<unsigned long long>(seed + round), view.GetFailure().c_str());
            }
            ASSERT_LE(GetOpenGLChargedBytes(engine.GetEngine()), budget->GetLimit())
                << "seed " << seed + round << "\n" << code;
            ASSERT_LE(budget->GetUsed(), budget->GetLimit() + (std::size_t{1} << 20)) << "seed " << seed + round << "\n"
                                                                                          << code;
        }
    }
    RecordProperty("scripts", scripts);
    for (const auto& [why, count] : endings)
        std::printf("renderer endings: %d x %s\n", count, why.c_str());
    // After all that, a new renderer draws a plain frame.
    EXPECT_TRUE(view.Draw([] {})) << view.GetFailure();
}

} // namespace OpenGLModuleFuzzTest
