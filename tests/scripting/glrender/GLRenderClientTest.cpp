// The render process of 3D views as the host meets it: a renderer killed, stopped, failing on a
// frame in the ways its probe build chooses (a call its filter refuses by its arguments, a fault, a
// hang, a picture or an answer it may not give), answering garbage or missing costs the view its
// frame with the reason, and the next frame gets a new renderer, held back after renderers ended in
// quick succession; a frame's round trips and its picture share one budget; and the renderer runs
// contained (through the keeper: an empty environment, only its socket and standard descriptors,
// limits it cannot lift, no new privileges, a filter, nothing it starts outliving it).

#include "scripting/opengl/OpenGLModuleTestSupport.h"
#include "scripting/ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/glrender/GLRenderClient.h"
#include "scripting/glrender/GLRenderProtocol.h"
#include "scripting/glrender/GLRenderTesting.h"
#include "support/ProcessTempFolder.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// Puts `program` in the shipped renderer's place for the test's life, then the shipped one back;
// either way the next start goes at once.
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

// The probe build of the renderer, making the call named before each frame.
std::string ProbeOnFrame(const std::string& call)
{
    std::string file = call;
    for (char& c : file)
        if (c == ' ')
            c = '-';
    return Script("probe-" + file, "exec " + BesideTheTests("tessellar-gl-render-probe") + " '--on-frame=" + call + "'\n");
}

bool Gone(int pid)
{
    return pid <= 0 || ::kill(pid, 0) != 0;
}

// A renderer that ends between frames is charged to the view whose frame it played last, unless
// it was killed from outside (no view's doing); one that stops costs the frame it does not finish.
// Either way every other view draws on in a new renderer.
TEST(GLRenderClient, ARendererEndedOrStoppedCostsTheViewWhoseDrawingItWasAndTheOthersGoOnInANewOne)
{
    const struct
    {
        const char* name;
        int signal;
        bool lastRefused; // the view that drew last is refused when it comes to draw again
        const char* said; // why the view refused was
    } cases[] = {
        {"killed", SIGKILL, false, ""},
        {"crashed", SIGSEGV, true, "the 3D view's renderer ended after this skin's drawing (SIGSEGV)"},
        {"stopped", SIGSTOP, false, "the 3D view's renderer did not finish the frame within the frame budget (2 s)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Client().Reset();
        CViewFrames first;
        CViewFrames last;
        ASSERT_TRUE(first.Draw([] {})) << first.GetFailure();
        ASSERT_TRUE(last.Draw([] {})) << last.GetFailure();
        const int pid = Client().GetRendererProcess();
        const std::uint64_t started = Client().GetStartedCount();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        if (c.signal != SIGSTOP)
        {
            ASSERT_TRUE(ScriptingTest::WaitUntil([&] { return Gone(pid); }));
        }
        // The first view's frame: drawn in a new renderer unless it is the one that stopped.
        const bool firstDrawn = first.Draw([] {});
        EXPECT_EQ(firstDrawn, c.signal != SIGSTOP) << first.GetFailure();
        if (!firstDrawn)
        {
            EXPECT_EQ(first.GetFailure(), c.said);
        }
        EXPECT_TRUE(Gone(pid)) << "the renderer is ended";
        EXPECT_EQ(last.Draw([] {}), !c.lastRefused) << last.GetFailure();
        if (c.lastRefused)
        {
            EXPECT_EQ(last.GetFailure(), c.said);
        }
        EXPECT_EQ(Client().GetStartedCount(), started + 1);
        EXPECT_NE(Client().GetRendererProcess(), pid);
        // Told once: the next frame is drawn.
        EXPECT_TRUE(first.Draw([] {})) << first.GetFailure();
        EXPECT_TRUE(last.Draw([] {})) << last.GetFailure();
    }
}

// Each call the renderer's filter refuses by what its arguments reach, made before a frame as a
// driver gone astray would make it (the probe): the renderer ends, and the frame is refused with
// the call it made; a call of another architecture ends it at once.
TEST(GLRenderClient, TheFilterRefusesEachCallByWhatItsArgumentsReach)
{
    const std::string named = "the 3D view's renderer made a call it may not make (";
    const std::string killed = "the 3D view's renderer ended on this skin's drawing (SIGSYS)";
    const struct
    {
        const char* probe;
        std::string said;
    } cases[] = {
        {"open a file", named + "openat)"},
        {"open a socket", named + "socket)"},
        {"start a process", named + "clone)"},
        {"start a process sharing its memory", named + "clone)"},
        {"run a program", named + "execve)"},
        {"stat an absolute path", named + "newfstatat)"},
        {"stat a descriptor", named + "newfstatat)"},
        {"raise the CPU limit", named + "prlimit64)"},
        {"set the CPU limit", named + "setrlimit)"},
        {"raise the memory limit", named + "prlimit64)"},
        {"ignore SIGXCPU", named + "rt_sigaction)"},
        {"map executable memory", named + "mmap)"},
        {"make memory writable and executable", named + "mprotect)"},
        {"map a descriptor", named + "mmap)"},
        // Memory its limit would not count.
        {"map shared memory", named + "mmap)"},
        {"map memory that grows down", named + "mmap)"},
        {"poison memory", named + "madvise)"},
        {"signal another process", named + "tgkill)"},
        {"signal itself otherwise", named + "tgkill)"},
        {"receive on another descriptor", named + "recvmsg)"},
        {"change what it may dump", named + "prctl)"},
#if !defined(__SANITIZE_ADDRESS__)
        // A sanitized renderer's run time reads and writes pipes of its own and gives its threads
        // signal stacks: there these pass.
        {"change the signal stack", named + "sigaltstack)"},
        {"read another descriptor", named + "read)"},
        {"write another descriptor", named + "write)"},
#endif
        {"call as x32", killed},
        {"call through int 0x80", killed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.probe);
        const CRendererInPlace probe(ProbeOnFrame(c.probe));
        CViewFrames view;
        ASSERT_TRUE(view.Made()) << view.GetFailure();
        const int pid = Client().GetRendererProcess();
        EXPECT_FALSE(view.Draw([] {}));
        EXPECT_EQ(view.GetFailure(), c.said);
        EXPECT_TRUE(Gone(pid)) << "the renderer is ended";
    }
}

// The probe build of the renderer fails on the first frame it is given in the other ways a driver
// gone astray would: each is told by its reason.
TEST(GLRenderClient, EachWayARendererFailsOnAFrameIsToldApart)
{
    const struct
    {
        const char* probe;
        const char* said;
    } cases[] = {
        {"fault at a low address", "the 3D view's renderer ended on this skin's drawing (SIGSEGV)"},
        {"hang", "the 3D view's renderer did not finish the frame within the frame budget (2 s)"},
        {"answer another picture", "the 3D view's renderer answered what it may not (the picture of another view)"},
        {"answer a bad error", "the 3D view's renderer answered what it may not (not a picture)"},
    };
    for (const auto& c : cases)
    {
        const CRendererInPlace probe(ProbeOnFrame(c.probe));
        CViewFrames view;
        ASSERT_TRUE(view.Made()) << c.probe << ": " << view.GetFailure();
        const int pid = Client().GetRendererProcess();
        EXPECT_FALSE(view.Draw([] {})) << c.probe;
        EXPECT_EQ(view.GetFailure(), c.said) << c.probe;
        EXPECT_TRUE(Gone(pid)) << c.probe << ": the renderer is ended";
    }
    // A query answered with what OpenGL does not give refuses the frame from the script's side.
    const CRendererInPlace probe(ProbeOnFrame("answer a bad error"));
    Velto::AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr) && engine.LoadModule("OpenGL"));
    CViewFrames view;
    ScriptingTest::CMemMessageLog log;
    EXPECT_FALSE(view.Draw([&] { EXPECT_FALSE(engine.ExecuteString("GLenum e = glGetError();", &log)); }));
    EXPECT_EQ(view.GetFailure(), "the 3D view's renderer answered glGetError with 12345, which OpenGL does not give");
    EXPECT_TRUE(ScriptingTest::AnyStartsWith(log, "Exception: glGetError: the 3D view's renderer answered glGetError"))
        << testing::PrintToString(ScriptingTest::Texts(log));
}

// A frame's round trips and its picture share one budget: with a renderer that plays each part of
// a frame late, a frame whose parts fit in it is drawn, and one whose script asks more than fits
// is refused once what is left runs out, not after a budget for each part.
TEST(GLRenderClient, AFramesRoundTripsAndPictureShareOneBudget)
{
    constexpr std::chrono::milliseconds kLate{600};
    const CRendererInPlace probe(ProbeOnFrame("answer after " + std::to_string(kLate.count()) + " ms"));
    Velto::AngelScriptEngine::CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr) && engine.LoadModule("OpenGL"));
    engine.SetTimeBudget(60000);
    const auto frame = [&](int queries, std::string& failure)
    {
        CViewFrames view;
        EXPECT_TRUE(view.Made()) << view.GetFailure();
        ScriptingTest::CMemMessageLog log;
        const std::string code = "for (int i = 0; i < " + std::to_string(queries) + "; ++i) glGetError();";
        const auto began = std::chrono::steady_clock::now();
        const bool drawn = view.Draw([&] { engine.ExecuteString(code.c_str(), &log); });
        failure = view.GetFailure();
        Client().Reset();
        return std::make_pair(drawn, std::chrono::steady_clock::now() - began);
    };
    std::string failure;
    // One query and the picture: two late parts, well within the budget.
    EXPECT_TRUE(frame(1, failure).first) << failure;
    // Twenty: twelve seconds of late parts; the frame ends once the budget is spent.
    const auto [drawn, took] = frame(20, failure);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(failure, "the 3D view's renderer did not finish the frame within the frame budget (2 s)");
    EXPECT_GE(took, CGLRenderClient::kFrameBudget);
    EXPECT_LT(took, CGLRenderClient::kFrameBudget + 3 * kLate) << "each part had a budget";
}

// After renderers ended on drawings in quick succession, no new one is started for a while,
// longer each time: views meanwhile are refused with the reason, and no renderer is started for
// them; after a quiet spell a view is made at once.
TEST(GLRenderClient, StartsAreHeldBackAfterRenderersEndOnDrawings)
{
    Velto::System::CManualTimeSource clock(1000000000);
    const Velto::System::CScopedTimeSource scoped(clock);
    const CRendererInPlace probe(ProbeOnFrame("fault at a low address"));
    const std::string crashed = "the 3D view's renderer ended on this skin's drawing (SIGSEGV)";
    const std::string held =
        "the 3D view's renderer ended on an earlier drawing (SIGSEGV); a new renderer is started in a moment";
    // The first endings of a spell start a new renderer at once.
    for (int n = 0; n < 3; ++n)
    {
        const std::uint64_t started = Client().GetStartedCount();
        CViewFrames view;
        EXPECT_FALSE(view.Draw([] {}));
        EXPECT_EQ(view.GetFailure(), crashed) << n;
        EXPECT_EQ(Client().GetStartedCount(), started + 1) << n;
    }
    // Held back, twice as long each time.
    for (const std::uint32_t hold : {500u, 1000u, 2000u})
    {
        SCOPED_TRACE(hold);
        const std::uint64_t started = Client().GetStartedCount();
        {
            CViewFrames view;
            EXPECT_FALSE(view.Made());
            EXPECT_EQ(view.GetFailure(), held);
        }
        clock.AdvanceMilliseconds(hold - 1);
        {
            CViewFrames view;
            EXPECT_FALSE(view.Made());
            EXPECT_EQ(view.GetFailure(), held);
        }
        EXPECT_EQ(Client().GetStartedCount(), started);
        clock.AdvanceMilliseconds(1);
        CViewFrames view;
        EXPECT_FALSE(view.Draw([] {}));
        EXPECT_EQ(view.GetFailure(), crashed);
        EXPECT_EQ(Client().GetStartedCount(), started + 1);
    }
    // A quiet spell: the next view is made at once.
    clock.AdvanceMilliseconds(60000);
    CViewFrames view;
    EXPECT_TRUE(view.Made()) << view.GetFailure();
}

// Views never wait for a renderer's start: they are told to come back later, and once a renderer
// is ready they draw in the order they began to wait (a view that waited behind one that ends every
// renderer still draws in each); the head's turn ends with its frame, or after a while without one.
TEST(GLRenderClient, ViewsWaitForARendererInTheOrderTheyBeganTo)
{
    Client().Reset();
    CGLRenderClient& client = Client();
    const std::uint32_t first = client.NewView();
    const std::uint32_t second = client.NewView();
    const std::uint32_t third = client.NewView();
    std::string why;
    const std::uint64_t started = client.GetStartedCount();
    for (const std::uint32_t view : {first, second, third})
        EXPECT_EQ(client.Poll(view, why), Velto::GLStream::EGLOutcome::kLater) << view;
    EXPECT_EQ(client.GetStartedCount(), started + 1) << "one start for all of them";
    ASSERT_TRUE(client.WaitUntilReady(std::chrono::seconds(30)));
    EXPECT_EQ(client.Poll(second, why), Velto::GLStream::EGLOutcome::kLater);
    ASSERT_EQ(client.Poll(first, why), Velto::GLStream::EGLOutcome::kDone) << why;
    // The first draws its frame: the second's turn.
    CGLRenderClient::SDriverTexts texts;
    ASSERT_EQ(client.MakeView(first, 8, 8, 1 << 20, texts, why), Velto::GLStream::EGLOutcome::kDone) << why;
    std::chrono::nanoseconds left = CGLRenderClient::kFrameBudget;
    const std::uint32_t* picture = nullptr;
    ASSERT_EQ(client.Frame(first, {}, left, picture, why), Velto::GLStream::EGLOutcome::kDone) << why;
    EXPECT_EQ(client.Poll(third, why), Velto::GLStream::EGLOutcome::kLater);
    EXPECT_EQ(client.Poll(second, why), Velto::GLStream::EGLOutcome::kDone) << why;
    // The second does not draw: once its turn has passed, the third's comes.
    std::this_thread::sleep_for(CGLRenderClient::kTurn + std::chrono::milliseconds(50));
    EXPECT_EQ(client.Poll(third, why), Velto::GLStream::EGLOutcome::kDone) << why;
    for (const std::uint32_t view : {first, second, third})
        client.DropView(view);
}

// The renderer's CPU time between frames is bounded beyond what its frames account for: a renderer
// that keeps a core busy after a frame (the probe's spinning thread) is ended once it spent the
// allowance, whether frames of other views keep coming or none comes (the kernel's limit then),
// and the view after whose frame it began is refused; the other views draw on in a new renderer.
TEST(GLRenderClient, ARendererSpinningBetweenFramesIsEnded)
{
    const std::string spent = "the 3D view's renderer kept using the CPU after this skin's drawing";
    const struct
    {
        const char* name;
        bool framesComing;
        std::string said;
    } cases[] = {
        {"frames of another view coming", true, spent},
        {"no frame coming", false, spent + " (SIGXCPU)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CRendererInPlace probe(Script("spins", "exec " + BesideTheTests("tessellar-gl-render-probe") +
                                                         " --on-frame=spin --on-width=7\n"));
        CViewFrames other;
        ASSERT_TRUE(other.Draw([] {})) << other.GetFailure();
        CViewFrames spinning(7);
        ASSERT_TRUE(spinning.Draw([] {})) << spinning.GetFailure();
        const int pid = Client().GetRendererProcess();
        ASSERT_GT(pid, 0);
        const std::uint64_t started = Client().GetStartedCount();
        clockid_t clock = 0;
        ASSERT_EQ(::clock_getcpuclockid(pid, &clock), 0);
        // What the renderer took, as far as it was seen before it ended.
        double cpuSeconds = 0.0;
        const bool ended = ScriptingTest::WaitUntil(
            [&]
            {
                timespec used{};
                if (::clock_gettime(clock, &used) == 0)
                    cpuSeconds = std::max(cpuSeconds, used.tv_sec + used.tv_nsec * 1e-9);
                // Frames as a window draws them, some milliseconds apart.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (c.framesComing)
                {
                    EXPECT_TRUE(other.Draw([] {})) << other.GetFailure();
                }
                return Gone(pid) || Client().GetStartedCount() > started;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(ended) << "the renderer took " << cpuSeconds << " s of CPU time";
        // Its start took a second or two of CPU time; the spinning thread what is allowed.
        EXPECT_LT(cpuSeconds, 6.0);
        EXPECT_FALSE(spinning.Draw([] {}));
        EXPECT_EQ(spinning.GetFailure(), c.said);
        EXPECT_TRUE(other.Draw([] {})) << other.GetFailure();
        EXPECT_NE(Client().GetRendererProcess(), pid);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A skin file that may load soon starts the renderer when it has a 3D view, once, telling it the
// size of that view, and the view's first frame is drawn by that renderer; a file without one, or
// none at all, starts nothing.
TEST(GLRenderClient, ASkinFileWithA3DViewStartsTheRendererBeforeItLoads)
{
    Client().Reset();
    const auto skin = [](const std::string& name, const std::string& text)
    {
        const fs::path path = TessellarTest::ProcessTempPath(name);
        std::ofstream(path) << text;
        return path.string();
    };
    const std::string flat = skin("flat.xml", R"(<SKIN><TEXT value="VIEW_3D" render_script="x"/></SKIN>)");
    const std::string solid = skin("solid.xml", R"(<SKIN><VIEW_3D width="16" height="16"/></SKIN>)");
    const std::uint64_t started = Client().GetStartedCount();
    for (const std::string& path : {flat, TessellarTest::ProcessTempPath("no-skin.xml").string()})
    {
        CGLRenderClient::StartSoonForSkin(path);
        EXPECT_EQ(Client().GetStartedCount(), started) << path;
    }
    CGLRenderClient::StartSoonForSkin(solid);
    CGLRenderClient::StartSoonForSkin(solid);
    EXPECT_EQ(Client().GetStartedCount(), started + 1);
    CViewFrames view;
    EXPECT_TRUE(view.Draw([] {})) << view.GetFailure();
    EXPECT_EQ(Client().GetStartedCount(), started + 1);
    // It was told the size of the file's first view.
    std::string arguments = ReadFile("/proc/" + std::to_string(Client().GetRendererProcess()) + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    EXPECT_NE(arguments.find(" --first-view 16x16"), std::string::npos) << arguments;
}

// What no renderer of ours would say, and renderers that are not there: refused with the reason,
// the host reading no more than an answer may hold.
TEST(GLRenderClient, GarbageAndMissingRenderersAreRefusedWithTheReason)
{
    // The ready message (a memory limit far beyond what the host sets, no CPU limit), then, once
    // the view to make was asked for, the answer to it.
    const std::string ready = "printf '\\015\\000\\000\\000Y\\000\\000\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000'\n"
                              "head -c 17 > /dev/null\n";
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
        {"a ready answer of another kind", Script("unready", "printf '\\001\\000\\000\\000Y'\nexec cat > /dev/null\n"),
         "the 3D view's renderer did not start: its first answer could not be read"},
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

// The fields of /proc/PID/status, by name.
std::map<std::string, std::string> StatusFields(int pid)
{
    std::map<std::string, std::string> fields;
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
            if (const std::size_t value = line.find_first_not_of(" \t", colon + 1); value != std::string::npos)
                fields[line.substr(0, colon)] = line.substr(value);
    return fields;
}

// The soft and hard limits of /proc/PID/limits, by name ("Max cpu time").
std::map<std::string, std::pair<std::string, std::string>> Limits(int pid)
{
    std::map<std::string, std::pair<std::string, std::string>> limits;
    std::istringstream text(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(text, line);)
    {
        // Columns of 26 and 21 characters, then the unit.
        if (line.size() <= 47 || line.rfind("Max ", 0) != 0)
            continue;
        std::istringstream values(line.substr(26));
        std::string soft;
        std::string hard;
        values >> soft >> hard;
        std::string name = line.substr(0, 26);
        name.erase(name.find_last_not_of(' ') + 1);
        limits[name] = {soft, hard};
    }
    return limits;
}

// The renderer holds nothing of the host's: no environment, no descriptor but its socket and the
// standard ones, limits it cannot lift (its life's CPU time, a frame's soft share of it, no file
// size, no locked memory, no core file), no new privileges, a filter of its calls, a process group
// of its own, and where the kernel allows one a PID namespace of its own, in which it is the
// second process (its keeper's is the first).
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
    auto limits = Limits(pid);
    for (const char* none : {"Max file size", "Max locked memory", "Max core file size"})
        EXPECT_EQ(limits[none], std::make_pair(std::string("0"), std::string("0"))) << none;
    const long hard = std::stol(limits["Max cpu time"].second);
    EXPECT_GE(hard, static_cast<long>(Velto::GLStream::kRendererLifetimeCpuSeconds));
    EXPECT_LT(std::stol(limits["Max cpu time"].first), hard) << "a frame's share";
    EXPECT_EQ(limits["Max open files"].first, limits["Max open files"].second);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(limits["Max data size"].second, "unlimited");
    EXPECT_LT(std::stoull(limits["Max data size"].first), std::stoull(limits["Max data size"].second));
#endif
    auto status = StatusFields(pid);
    EXPECT_EQ(status["NoNewPrivs"], "1");
#if !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(status["Seccomp"], "2");
#endif
    const std::string ids = status["NSpid"];
    if (ids.find_first_of(" \t") != std::string::npos)
    {
        EXPECT_EQ(ids.substr(ids.find_last_of(" \t") + 1), "2") << ids;
    }
    EXPECT_NE(::getpgid(pid), ::getpgid(0)) << "a process group of its own";
}

// What a renderer starts ends with it: one that starts a process of its own and one that leaves
// its session and its parent leaves neither behind once it is ended.
TEST(GLRenderClient, WhatARendererStartsEndsWithIt)
{
    const std::string child = "600." + std::to_string(::getpid()) + "3";
    const std::string orphan = "600." + std::to_string(::getpid()) + "4";
    const CRendererInPlace forks(Script("forks", "/bin/sleep " + child + " &\n( /usr/bin/setsid /bin/sleep " + orphan +
                                                     " & )\nexec cat > /dev/null\n"));
    CGLRenderClient::StartSoon();
    ASSERT_TRUE(ScriptingTest::WaitUntil(
        [&] { return ScriptingTest::Sleepers(child) == 1 && ScriptingTest::Sleepers(orphan) == 1; }));
    Client().Reset();
    EXPECT_TRUE(ScriptingTest::WaitUntil(
        [&] { return ScriptingTest::Sleepers(child) == 0 && ScriptingTest::Sleepers(orphan) == 0; }))
        << "what the renderer started still runs";
}

} // namespace GLRenderClientTest
