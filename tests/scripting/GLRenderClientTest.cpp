// The render process of 3D views as the host meets it: a renderer killed, stopped, failing on a
// frame in the ways its probe build chooses (a call its filter refuses, a fault, a hang, a picture
// or an answer it may not give), answering garbage or missing costs the view its frame with the
// reason, and the next frame gets a new renderer; and the renderer runs contained (an empty
// environment, only its socket and standard descriptors, no new privileges, a filter, a process
// group of its own).

#include "OpenGLModuleTestSupport.h"
#include "ScriptingTestSupport.h"
#include "scripting/ASEngine.h"
#include "scripting/glrender/GLRenderClient.h"
#include "scripting/glrender/GLRenderTesting.h"
#include "support/ProcessTempFolder.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace GLRenderClientTest
{

namespace fs = std::filesystem;
using OpenGLModuleTestSupport::CViewFrames;
using Velto::GLStream::CGLRenderClient;

CGLRenderClient& Client()
{
    return CGLRenderClient::Get();
}

// Puts `program` in the shipped renderer's place for the test's life, then the shipped one back.
class CRendererInPlace
{
public:
    explicit CRendererInPlace(const std::string& program) { Client().SetProgramPath(program); }
    ~CRendererInPlace() { Client().SetProgramPath(""); }
    CRendererInPlace(const CRendererInPlace&) = delete;
    CRendererInPlace& operator=(const CRendererInPlace&) = delete;
};

std::string BesideTheTests(const char* name)
{
    return (fs::path(Client().GetProgramPath()).parent_path() / name).string();
}

// A shell script as the renderer, with `body` after its first line.
std::string Script(const std::string& name, const std::string& body)
{
    const fs::path path = TessellarTest::ProcessTempPath(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

bool Gone(int pid)
{
    return pid <= 0 || ::kill(pid, 0) != 0;
}

TEST(GLRenderClient, ARendererKilledOrStoppedCostsTheFrameAndTheOtherViewsGoOnInANewOne)
{
    const struct
    {
        const char* name;
        int signal;
        const char* said;
    } cases[] = {
        {"killed", SIGKILL, "the 3D view's renderer ended on this skin's drawing (SIGKILL)"},
        {"stopped", SIGSTOP, "the 3D view's renderer did not finish the frame within the frame budget (2 s)"},
    };
    for (const auto& c : cases)
    {
        CViewFrames view;
        CViewFrames other;
        ASSERT_TRUE(view.Draw([] {})) << c.name << ": " << view.GetFailure();
        ASSERT_TRUE(other.Draw([] {})) << c.name << ": " << other.GetFailure();
        const int pid = Client().GetRendererProcess();
        const std::uint64_t started = Client().GetStartedCount();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(view.Draw([] {})) << c.name;
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_EQ(view.GetFailure(), c.said) << c.name;
        EXPECT_LT(waited, CGLRenderClient::kFrameBudget + std::chrono::seconds(5)) << c.name;
        EXPECT_TRUE(Gone(pid)) << c.name << ": the renderer is ended";
        // The other view goes on in a new renderer, made again there at its next frame.
        ASSERT_TRUE(other.Draw([] {})) << c.name << ": " << other.GetFailure();
        ASSERT_TRUE(view.Draw([] {})) << c.name << ": " << view.GetFailure();
        EXPECT_EQ(Client().GetStartedCount(), started + 1) << c.name;
        EXPECT_NE(Client().GetRendererProcess(), pid) << c.name;
    }
}

// The probe build of the renderer fails on the first frame it is given, as a driver gone astray
// would: each way is told by its reason.
TEST(GLRenderClient, EachWayARendererFailsOnAFrameIsToldApart)
{
    const struct
    {
        Velto::GLStream::EGLRenderProbeCall call;
        const char* said;
    } cases[] = {
        {Velto::GLStream::kProbeOpenFile, "the 3D view's renderer made a call it may not make (openat)"},
        {Velto::GLStream::kProbeOpenSocket, "the 3D view's renderer made a call it may not make (socket)"},
        {Velto::GLStream::kProbeStartProcess, "the 3D view's renderer made a call it may not make (clone)"},
        {Velto::GLStream::kProbeRunProgram, "the 3D view's renderer made a call it may not make (execve)"},
        {Velto::GLStream::kProbeFaultAtLowAddress, "the 3D view's renderer ended on this skin's drawing (SIGSEGV)"},
        {Velto::GLStream::kProbeHang, "the 3D view's renderer did not finish the frame within the frame budget (2 s)"},
        {Velto::GLStream::kProbeAnswerAnotherPicture, "the 3D view's renderer answered what it may not (the picture "
                                                      "of another view)"},
        {Velto::GLStream::kProbeAnswerBadError, "the 3D view's renderer answered what it may not (not a picture)"},
    };
    for (const auto& c : cases)
    {
        const CRendererInPlace probe(Script("probe-" + std::to_string(c.call), "exec " + BesideTheTests("tessellar-gl-render-probe") +
                                                                             " --on-frame=" + std::to_string(c.call) + "\n"));
        CViewFrames view;
        ASSERT_TRUE(view.Made()) << c.call << ": " << view.GetFailure();
        const int pid = Client().GetRendererProcess();
        EXPECT_FALSE(view.Draw([] {})) << c.call;
        EXPECT_EQ(view.GetFailure(), c.said) << c.call;
        EXPECT_TRUE(Gone(pid)) << c.call << ": the renderer is ended";
    }
    // A query answered with what OpenGL does not give refuses the frame from the script's side.
    const CRendererInPlace probe(Script("probe-query", "exec " + BesideTheTests("tessellar-gl-render-probe") +
                                                           " --on-frame=8\n"));
    Velto::AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr) && engine.LoadModule("OpenGL"));
    CViewFrames view;
    ScriptingTest::CMemMessageLog log;
    EXPECT_FALSE(view.Draw([&] { EXPECT_FALSE(engine.ExecuteString("GLenum e = glGetError();", &log)); }));
    EXPECT_EQ(view.GetFailure(), "the 3D view's renderer answered glGetError with 12345, which OpenGL does not give");
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Exception: glGetError: the 3D view's renderer answered glGetError"))
        << testing::PrintToString(ScriptingTest::Texts(log));
}

// What no renderer of ours would say, and renderers that are not there: refused with the reason,
// the host reading no more than an answer may hold.
TEST(GLRenderClient, GarbageAndMissingRenderersAreRefusedWithTheReason)
{
    // The ready message, then the answer to the view's making: one message of 2 GB announced.
    const std::string ready = "printf '\\001\\000\\000\\000Y'\n";
    const struct
    {
        const char* name;
        std::string program;
        const char* said;
    } cases[] = {
        {"an answer longer than any", Script("huge", ready + "printf '\\377\\377\\377\\177v'\nexec cat > /dev/null\n"),
         "the 3D view's renderer answered what it may not (an answer of more than 4096 bytes)"},
        {"another view made", Script("other", ready + "printf '\\006\\000\\000\\000v\\377\\377\\377\\377\\001'\nexec cat > /dev/null\n"),
         "the 3D view's renderer answered what it may not (not the view it was asked to make)"},
        {"an answer cut short", Script("short", ready + "printf '\\010\\000\\000\\000v'\nexit 0\n"),
         "the 3D view's renderer ended on this skin's drawing (exit status 0)"},
        {"one that never says it is ready", Script("mute", "exit 3\n"),
         "the 3D view's renderer ended on this skin's drawing (exit status 3)"},
        {"one that is missing", TessellarTest::ProcessTempPath("no-renderer").string(), "is missing"},
    };
    for (const auto& c : cases)
    {
        const CRendererInPlace garbage(c.program);
        CViewFrames view;
        EXPECT_FALSE(view.Made()) << c.name;
        EXPECT_NE(view.GetFailure().find(c.said), std::string::npos) << c.name << ": " << view.GetFailure();
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The renderer holds nothing of the host's: no environment, no descriptor but its socket and the
// standard ones, no new privileges, a filter of its calls, a process group of its own.
TEST(GLRenderClient, TheRendererRunsContained)
{
    CViewFrames view;
    ASSERT_TRUE(view.Draw([] {})) << view.GetFailure();
    const int pid = Client().GetRendererProcess();
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_EQ(ReadFile(proc + "/environ"), "");
    std::vector<std::string> descriptors;
    for (const auto& entry : fs::directory_iterator(proc + "/fd"))
        descriptors.push_back(entry.path().filename().string() + " " + fs::read_symlink(entry.path()).string());
    std::sort(descriptors.begin(), descriptors.end());
    ASSERT_GE(descriptors.size(), 3u) << testing::PrintToString(descriptors);
    EXPECT_EQ(descriptors[0].find("0 socket:"), 0u) << testing::PrintToString(descriptors);
    EXPECT_EQ(descriptors[1].find("1 socket:"), 0u) << testing::PrintToString(descriptors);
    EXPECT_EQ(descriptors[2], "2 /dev/null") << testing::PrintToString(descriptors);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitized build's memory watch reads one file of its own.
    EXPECT_EQ(descriptors.size(), 3u) << testing::PrintToString(descriptors);
#endif
    const std::string status = ReadFile(proc + "/status");
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
    EXPECT_EQ(::getpgid(pid), pid) << "a process group of its own";
}

} // namespace GLRenderClientTest
