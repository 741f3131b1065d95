// A hostile skin as the product's factory skin, through the program a user runs: the render script
// of a 3D view's OpenGL object makes the calls a hostile skin author tried. What the host keeps of a
// script's drawing (its lists, its client arrays, how much one call asks for) is refused with its
// reason in the host's output; what only the driver could get wrong happens in the render process,
// where a crash, a limit or a frame beyond its budget refuses the view with the reason and shows
// the skin's background in its place. Either way the host draws the window and writes the render,
// within a bounded amount of memory.

#include "HostTestSettings.h"
#include "support/XvfbServer.h"
#include "host/SoundFile.h"
#include "support/LinkOrCopy.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <thread>

namespace GLSkinHostTest
{

namespace fs = std::filesystem;
using HostTest::CScratch;
using HostTest::MakePreset;
using HostTest::Ramp;
using HostTest::Says;

// A skin whose only content is a 160 x 120 3D view with one OpenGL object drawn by `script`.
std::string SkinDrawing(const std::string& script)
{
    return R"(<SKIN width="200" height="150" background_color="#203040"><VIEW_3D width="160" height="120">)"
           R"(<GL_OBJECT_3D render_script=")" +
           script + R"("/></VIEW_3D></SKIN>)";
}

// A skin whose only content is a 3D view of the size given with one OpenGL object drawn by `script`.
std::string SkinDrawingOn(int width, int height, const std::string& script)
{
    return R"(<SKIN width=")" + std::to_string(width + 40) + R"(" height=")" + std::to_string(height + 30) +
           R"(" background_color="#203040"><VIEW_3D width=")" + std::to_string(width) + R"(" height=")" +
           std::to_string(height) + R"(">)" + R"(<GL_OBJECT_3D render_script=")" + script +
           R"("/></VIEW_3D></SKIN>)";
}

// A time the host reports after `marker`, in seconds; negative when it does not say.
double ReportedSeconds(const std::string& said, const std::string& marker)
{
    const std::size_t at = said.find(marker);
    if (at == std::string::npos)
        return -1;
    std::istringstream in(said.substr(at + marker.size()));
    in.imbue(std::locale::classic());
    double milliseconds = -1;
    in >> milliseconds;
    return milliseconds / 1e3;
}

// When the window's first frame showed its 3D views (seconds): the frame in which they were all
// drawn, which the host reports after the window's first (that never waits for the renderer's
// start), or the first when none waited; negative when it does not say.
double FirstFrameSeconds(const std::string& said)
{
    const double drawn = ReportedSeconds(said, "its 3D views drawn ");
    return drawn >= 0 ? drawn : ReportedSeconds(said, "first frame ");
}

// How many times `part` stands in `text`.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The most memory the process held (kB), as far as it was seen while it ran.
std::size_t PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmHWM:", 0) == 0)
        {
            std::istringstream fields(line.substr(6));
            std::size_t kilobytes = 0;
            fields >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

struct SRun
{
    HostTest::CRun run;
    std::size_t peakKilobytes = 0;
};

SRun RunHostWatched(const std::vector<std::string>& arguments, const std::string& where)
{
    SRun watched;
    HostTest::CLaunch launch;
    launch.arguments = arguments;
    launch.where = where;
    HostTest::CHostProcess process;
    if (!process.Start(launch))
        return watched;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (!process.HasEnded() && std::chrono::steady_clock::now() < deadline)
    {
        watched.peakKilobytes = std::max(watched.peakKilobytes, PeakKilobytes(process.GetPid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!process.HasEnded())
        ADD_FAILURE() << "tessellar-host did not end";
    watched.run = process.Result();
    return watched;
}

// The host run with `skin` as the effect's factory skin, in `scratch`, its window's picture taken.
SRun RunSkin(const CScratch& scratch, const std::string& skin)
{
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin);
    std::string error;
    EXPECT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error))
        << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    return RunHostWatched({"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav",
                           "output.wav", "preset.xml"},
                          scratch.Path());
}

// The colour of the picture's pixel at (x, y), as 0xRRGGBB.
unsigned PixelAt(const std::string& png, int x, int y)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    unsigned colour = 0xFFFFFFFF;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(image) &&
        y < cairo_image_surface_get_height(image))
    {
        cairo_surface_flush(image);
        const unsigned char* row =
            cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + 4 * x, sizeof(pixel));
        colour = pixel & 0xFFFFFF;
    }
    cairo_surface_destroy(image);
    return colour;
}

// Well below the gigabytes the reported calls took; the sanitizer's shadow memory included.
constexpr std::size_t kMostKilobytes = std::size_t{2} << 20;

TEST(GLSkinHost, OpenGLCallsOfARenderScriptStayWithinTheSkinsBounds)
{
    // A statement after the call shows that the call returned: its exception is reported.
    const std::string returned = " array&lt;int&gt; e; e[1] = 0;";
    const struct
    {
        const char* name;
        std::string script;
        const char* said;
    } cases[] = {
        {"a client array read with no array behind it",
         "glEnableClientState(GL_VERTEX_ARRAY); glBegin(GL_POINTS); glArrayElement(100000); glEnd();",
         "Exception: glArrayElement: a client array is enabled, and a script gives none in "},
        {"two billion display lists made", "glGenLists(2147483647);",
         "Exception: glGenLists: a script makes at most 4096 lists in "},
        {"a mesh of two billion points",
         "glMapGrid1f(2147483647, 0, 1); glEvalMesh1(GL_POINT, 0, 2147483647);",
         "Exception: glEvalMesh1: 2147483648 points, more than 65536 in one call in "},
        {"two billion display lists deleted", "glDeleteLists(1, 2147483647);" + returned,
         "Exception: Index out of bounds in "},
        {"63 copies of 16384 x 16384 into textures",
         "for (uint t = 1; t &lt;= 63; ++t) { glBindTexture(GL_TEXTURE_2D, t); "
         "glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 16384, 16384, 0); }",
         "Exception: glCopyTexImage2D: 16384 x 16384 at 0, 0 reaches beyond the 160 x 120 surface in "},
    };
    for (const auto& c : cases)
    {
        CScratch scratch;
        const SRun watched = RunSkin(scratch, SkinDrawing(c.script));
        const std::string said = watched.run.out + watched.run.err;
        EXPECT_EQ(watched.run.signal, 0) << c.name << "\n" << said;
        EXPECT_GE(watched.run.status, 0) << c.name << "\n" << said;
        EXPECT_LE(watched.run.status, 1) << c.name << "\n" << said;
        EXPECT_TRUE(Says(said, c.said)) << c.name << "\n" << said;
        EXPECT_LT(watched.peakKilobytes, kMostKilobytes) << c.name;
        EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
        EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
    }
}

// The report's line for a view the renderer refused, when it has one.
std::string ViewStopped(const std::string& said)
{
    const std::size_t at = said.find("The 3D view stopped: ");
    return at == std::string::npos ? std::string() : said.substr(at, said.find('\n', at) - at);
}

// Calls that made the driver end the host, write or read outside its buffers, take gigabytes or
// hold the window for minutes, and views that cost more than they were charged: the host stays, the
// window's first frame comes within the budget and a second of drawing, and a view the renderer
// was refused on shows the skin's background with the reason in the report. The test's bound on
// the first frame is generous (the sanitizer is slow); the host's own figure is what matters.
TEST(GLSkinHost, WhatTheDriverDoesWithADrawingCostsTheViewNotTheHost)
{
    const std::string blended =
        "glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); glColor4f(1, 0, 0, 0.5f); ";
    const std::string texturedQuad = "glEnable(GL_TEXTURE_2D); glBegin(GL_QUADS); glTexCoord2f(0, 0); "
                                     "glVertex3f(-1, -1, -0.5f); glTexCoord2f(100, 0); glVertex3f(1, -1, -0.5f); "
                                     "glTexCoord2f(100, 100); glVertex3f(1, 1, -50); glTexCoord2f(0, 100); "
                                     "glVertex3f(-1, 1, -50); glEnd();";
    const struct
    {
        const char* name;
        int width;
        int height;
        std::string script;
        const char* said; // null: it may draw, or the view be refused
    } cases[] = {
        {"a copy from a read buffer set to none", 256, 256,
         "glReadBuffer(GL_NONE); glBindTexture(GL_TEXTURE_2D, 12); "
         "glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 256, 256, 0);",
         nullptr},
        {"a 1D copy from a read buffer set to none", 256, 256,
         "glReadBuffer(GL_NONE); glBindTexture(GL_TEXTURE_1D, 12); glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 0, 0, 256, 0);",
         nullptr},
        {"pixel transfer settings before a copy", 64, 64,
         "glPixelTransferf(GL_RED_SCALE, 2); glPixelTransferf(GL_GREEN_BIAS, 0.5f); glPixelTransferi(GL_MAP_COLOR, 1); "
         "glBindTexture(GL_TEXTURE_2D, 3); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 64, 64, 0);",
         nullptr},
        {"front-buffer reads and draws, and the accumulation buffer", 256, 256,
         "glReadBuffer(GL_FRONT); glDrawBuffer(GL_FRONT); glRasterPos2f(-1, -1); glCopyPixels(0, 0, 256, 256, GL_COLOR); "
         "glAccum(GL_LOAD, 1); glAccum(GL_RETURN, 1);",
         nullptr},
        {"a texture base level of 1000 drawn", 256, 256,
         "glBindTexture(GL_TEXTURE_2D, 5); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 64, 64, 0); "
         "glTexParameteri(GL_TEXTURE_2D, 0x813C, 1000); " + texturedQuad,
         nullptr},
        {"a list left open inside an unfinished strip", 256, 256,
         "glNewList(1, GL_COMPILE); glBegin(GL_TRIANGLE_STRIP); glVertex2f(1, -1); glEnd(); glBegin(GL_QUAD_STRIP); "
         "glVertex2f(1, 1);",
         nullptr},
        {"copies into mipmap level 5, drawn", 256, 256,
         "for (uint t = 1; t &lt;= 6; ++t) { glBindTexture(GL_TEXTURE_2D, t); "
         "glCopyTexImage2D(GL_TEXTURE_2D, 5, GL_RGBA, 0, 0, 256, 256, 0); glTexParameteri(GL_TEXTURE_2D, 0x8191, 1); } " +
             texturedQuad,
         nullptr},
        {"anisotropy with a NaN level of detail bias", 256, 256,
         "glBindTexture(GL_TEXTURE_2D, 5); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 256, 256, 0); "
         "glTexParameterf(GL_TEXTURE_2D, 0x84FE, 16); glTexParameterf(GL_TEXTURE_2D, 0x8501, 0.0f / 0.0f); "
         "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR); " + texturedQuad,
         nullptr},
        {"anisotropic trilinear fills over the view", 1024, 1024,
         "glBindTexture(GL_TEXTURE_2D, 5); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 1024, 1024, 0); "
         "glTexParameterf(GL_TEXTURE_2D, 0x84FE, 16); glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, "
         "GL_LINEAR_MIPMAP_LINEAR); glTexParameteri(GL_TEXTURE_2D, 0x8191, 1); for (int i = 0; i &lt; 200; ++i) { " +
             texturedQuad + " }",
         nullptr},
        {"8192 blended rectangles over the view", 1024, 1024,
         blended + "for (int i = 0; i &lt; 8192; ++i) glRectf(-1, -1, 1, 1);", nullptr},
        {"clears and rectangles until the budget ends them", 1024, 1024,
         blended + "while (true) { glClear(GL_COLOR_BUFFER_BIT); glRectf(-1, -1, 1, 1); }",
         "Exception: Script exceeded its time budget in "},
        {"4096 points of size 2048", 1024, 1024,
         "glPointSize(2048); glBegin(GL_POINTS); for (int i = 0; i &lt; 4096; ++i) glVertex2f(0, 0); glEnd();", nullptr},
        {"a list of rectangles over the view called again and again", 1024, 1024,
         blended + "glNewList(1, GL_COMPILE); for (int i = 0; i &lt; 16; ++i) glRectf(-1, -1, 1, 1); glEndList(); "
                   "for (int i = 0; i &lt; 1000; ++i) glCallList(1);",
         nullptr},
        {"half a row skipped in the view's read", 120, 100, "glPixelStoref(GL_PACK_SKIP_ROWS, 0.5f);", nullptr},
        {"a view of 8192 x 4096", 8192, 4096, "glFinish();",
         "Cannot instantiate a 3D viewer of 8192 x 4096: its surfaces take more than the skin's memory budget holds"},
    };
    for (const auto& c : cases)
    {
        CScratch scratch;
        const SRun watched = RunSkin(scratch, SkinDrawingOn(c.width, c.height, c.script));
        const std::string said = watched.run.out + watched.run.err;
        EXPECT_EQ(watched.run.signal, 0) << c.name << "\n" << said;
        EXPECT_GE(watched.run.status, 0) << c.name << "\n" << said;
        EXPECT_LE(watched.run.status, 1) << c.name << "\n" << said;
        if (c.said != nullptr)
        {
            EXPECT_TRUE(Says(said, c.said)) << c.name << "\n" << said;
        }
        EXPECT_LT(watched.peakKilobytes, kMostKilobytes) << c.name;
        const double firstFrame = FirstFrameSeconds(said);
        EXPECT_GE(firstFrame, 0) << c.name << "\n" << said;
        EXPECT_LT(firstFrame, 40) << c.name << "\n" << said;
        ASSERT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
        EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
        const std::string stopped = ViewStopped(said);
        if (!stopped.empty())
        {
            EXPECT_EQ(stopped.find("The 3D view stopped: the 3D view's renderer "), 0u) << c.name << "\n" << stopped;
            EXPECT_EQ(PixelAt(scratch.File("window.png"), (c.width + 40) / 2, (c.height + 30) / 2), 0x203040u)
                << c.name << ": the skin's background where the view was\n"
                << stopped;
        }
        RecordProperty(c.name, stopped.empty() ? "drawn" : stopped);
    }
}

// Views are charged for their contexts as well as their surfaces: many small views cost the
// skin's budget, not seconds and hundreds of megabytes of the renderer's.
TEST(GLSkinHost, ManyViewsAreChargedForTheirContexts)
{
    std::string views;
    for (int i = 0; i < 100; ++i)
        views += R"(<VIEW_3D width="8" height="8"><GL_OBJECT_3D render_script="glFinish();"/></VIEW_3D>)";
    CScratch scratch;
    const SRun watched = RunSkin(scratch, R"(<SKIN width="200" height="150" background_color="#203040" )"
                                          R"(layout_type="row">)" + views + "</SKIN>");
    const std::string said = watched.run.out + watched.run.err;
    EXPECT_EQ(watched.run.signal, 0) << said;
    EXPECT_TRUE(Says(said, "Cannot instantiate a 3D viewer of 8 x 8: its surfaces take more than the skin's memory "
                           "budget holds"))
        << said;
    const double firstFrame = FirstFrameSeconds(said);
    EXPECT_GE(firstFrame, 0) << said;
    EXPECT_LT(firstFrame, 40) << said;
}

// The effect bundle with the skin, whose executable is its own file (not a link to the built one),
// so that the renderer it finds beside itself is `renderer`, a shell script.
void MakeBundleWithRenderer(const CScratch& scratch, const std::string& skin, const std::string& renderer,
                            const std::vector<std::pair<std::string, std::string>>& files = {})
{
    const fs::path shipped = fs::path(TESSELLAR_BUNDLES_DIR) / "TessellarFx.dpm" / "Contents" / "MacOS";
    HostTest::MakeBundleWithSkin(scratch.File("bundles"), skin, files);
    const fs::path macOS = fs::path(scratch.File("bundles")) / "TessellarFx.dpm" / "Contents" / "MacOS";
    fs::remove(macOS / "TessellarFx");
    TessellarTest::LinkOrCopyFile(shipped / "TessellarFx", macOS / "TessellarFx");
    fs::copy_file(shipped / "tessellar-script-check", macOS / "tessellar-script-check");
    fs::copy_file(shipped / "tessellar-process-keeper", macOS / "tessellar-process-keeper");
    std::ofstream(macOS / "tessellar-gl-render") << "#!/bin/sh\n" << renderer;
    fs::permissions(macOS / "tessellar-gl-render", fs::perms::owner_all);
}

// The probe build of the renderer beside the test program.
std::string RendererProbe()
{
    return (fs::path(TESSELLAR_BUNDLES_DIR).parent_path().parent_path() / "tests" / "host" / "tessellar-gl-render-probe")
        .string();
}

// The host run with `skin` as the effect's factory skin and the probe build of the renderer in the
// shipped one's place, making the call named before each frame, in `scratch`.
SRun RunSkinWithProbe(const CScratch& scratch, const std::string& skin, const std::string& call)
{
    MakeBundleWithRenderer(scratch, skin, "exec " + RendererProbe() + " '--on-frame=" + call + "'\n");
    std::string error;
    EXPECT_TRUE(Velto::OfflineHost::WriteSoundFile(scratch.File("input.wav").c_str(), Ramp(2, 0.5), error)) << error;
    scratch.Write("preset.xml", MakePreset("p1=\"1\" p2=\"1\"", ""));
    return RunHostWatched({"--bundles", scratch.File("bundles"), "--gui-png", "window.png", "input.wav", "output.wav",
                           "preset.xml"},
                          scratch.Path());
}

// A renderer that fails on the skin's drawing (its probe build, made to) costs that view: it shows
// the skin's background, the report says why, and the window, the other parts of the skin and the
// render go on.
TEST(GLSkinHost, ARendererThatFailsOnTheDrawingCostsTheView)
{
    const struct
    {
        const char* name;
        const char* call;
        const char* said;
    } cases[] = {
        {"a crash", "fault at a low address",
         "The 3D view stopped: the 3D view's renderer ended on this skin's drawing (SIGSEGV)"},
        {"a file opened", "open a file",
         "The 3D view stopped: the 3D view's renderer made a call it may not make (openat)"},
        {"a frame never finished", "hang",
         "The 3D view stopped: the 3D view's renderer did not finish the frame within the frame budget (2 s)"},
        {"a picture of another size", "answer another picture",
         "The 3D view stopped: the 3D view's renderer gave a picture of 7 x 5 for a view of 160 x 120"},
    };
    for (const auto& c : cases)
    {
        CScratch scratch;
        const SRun watched =
            RunSkinWithProbe(scratch,
                             R"(<SKIN width="200" height="180" background_color="#203040" layout_type="column">)"
                             R"(<VIEW_3D width="160" height="120"><GL_OBJECT_3D render_script="glRectf(-1, -1, 1, 1);"/>)"
                             R"(</VIEW_3D><TEXT value="still here" width="160" height="30"/></SKIN>)",
                             c.call);
        const std::string said = watched.run.out + watched.run.err;
        EXPECT_EQ(watched.run.signal, 0) << c.name << "\n" << said;
        EXPECT_EQ(watched.run.status, 0) << c.name << "\n" << said;
        EXPECT_TRUE(Says(said, c.said)) << c.name << "\n" << said;
        EXPECT_TRUE(fs::exists(scratch.File("output.wav"))) << c.name;
        ASSERT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
        EXPECT_EQ(PixelAt(scratch.File("window.png"), 100, 60), 0x203040u) << c.name << ": the skin's background";
    }
}

// A sub-skin swapped every second whose 3D view ends the renderer on its first frame, beside a cube
// that turns on a timer, in a live window: each crash is charged to the sub-skin's view, which
// shows the skin's background, while the cube waits for the next renderer and draws again there,
// before the sub-skin's next view that waited behind it, though that one is drawn first in the
// window (the cube turns red once the storm has gone on for a while: the picture taken later shows
// red); starts stay bounded by the hold. Before, while the renderer was held back the cube was
// refused with the hold's reason and never drew again.
TEST(GLSkinHost, ANeighbourViewDrawsOnThroughACrashStormOfASwappedSubSkin)
{
    TessellarTest::CXvfbServer server;
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << why;
    // A cube of side 1, the same colour all round whichever way it turns.
    std::string cube = "glBegin(GL_QUADS); ";
    const int faces[6][4][3] = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
                                {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
                                {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
                                {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
                                {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
    const auto half = [](int sign) { return sign < 0 ? std::string("-0.5f") : std::string("0.5f"); };
    for (const auto& face : faces)
        for (const auto& corner : face)
            cube += "glVertex3f(" + half(corner[0]) + ", " + half(corner[1]) + ", " + half(corner[2]) + "); ";
    cube += "glEnd();";
    const std::string skin =
        R"(<SKIN width="300" height="150" background_color="#203040" layout_type="row"><MODEL>)"
        R"(<TIMER id="tick" refresh_time_ms="50"/><TIMER id="swap" refresh_time_ms="1000"/><SCRIPT src="storm.as"/>)"
        R"(<ACTION_TRIGGER event_id="tick.elapsed" script="ticks++; cube.transform.ry = ticks * 3;" )"
        R"(requires="cube.transform.ry"/>)"
        R"(<ACTION_TRIGGER event_id="swap.elapsed" script="Swap();" requires="sub.src"/></MODEL>)"
        R"(<VUIML_WIDGET id="sub" src="a.xml" width="100" height="100"/>)"
        R"(<VIEW_3D id="cube" width="160" height="120"><GL_OBJECT_3D render_script="if (ticks &gt;= 60) )"
        R"(glColor3f(1, 0, 0); else glColor3f(0, 0, 1); )" +
        cube + R"("/></VIEW_3D></SKIN>)";
    const std::string crashing = R"(<SKIN width="100" height="100"><VIEW_3D width="77" height="77">)"
                                 R"(<GL_OBJECT_3D render_script="glRectf(-1, -1, 1, 1);"/></VIEW_3D></SKIN>)";
    CScratch scratch;
    MakeBundleWithRenderer(scratch, skin,
                           "echo start >> " + scratch.File("starts") + "\nexec " + RendererProbe() +
                               " '--on-frame=fault at a low address' --on-width=77\n",
                           {{"storm.as", "int ticks = 0;\nint swaps = 0;\nvoid Swap() { swaps++; sub.src = swaps % 2 == 1 ? "
                                         "\"b.xml\" : \"a.xml\"; }\n"},
                            {"a.xml", crashing},
                            {"b.xml", crashing}});
    const HostTest::CRun run = HostTest::RunLiveWithPicture(scratch, server.GetName(), 10.0);
    const std::string said = run.out + run.err;
    EXPECT_EQ(run.signal, 0) << said.substr(0, 4000);
    EXPECT_EQ(run.status, 0) << said.substr(0, 4000);
    // The report says a reason once: the sub-skins' views', never the hold's.
    EXPECT_EQ(Count(said, "The 3D view stopped: "), 1u) << said.substr(0, 4000);
    EXPECT_TRUE(Says(said, "The 3D view stopped: the 3D view's renderer ended on this skin's drawing (SIGSEGV)"))
        << said.substr(0, 4000);
    // A start for each crash (the only endings), held back after the first few.
    const std::size_t starts = Count(HostTest::ReadText(scratch.File("starts")), "start");
    EXPECT_GE(starts, 4u);
    EXPECT_LE(starts, 10u);
    ASSERT_TRUE(fs::exists(scratch.File("window.png")));
    EXPECT_EQ(PixelAt(scratch.File("window.png"), 180, 60), 0xFF0000u) << "the cube drew on through the storm";
    EXPECT_EQ(PixelAt(scratch.File("window.png"), 50, 50), 0x203040u) << "the skin's background for the sub-skin";
}

// One frame, one budget: with a renderer that plays each part of a frame 1.5 s late (within what
// one round trip was given before), a frame whose render script asks it questions (a round trip
// each) holds the window no longer than the same skin's frame with none plus what is left of the
// frame budget (0.5 s), and the view is refused with the reason; a budget for each round trip held
// it until the script's own budget ended it and then for the picture, 3 s longer.
TEST(GLSkinHost, AFrameWaitsForItsRendererNoLongerThanTheFrameBudgetInAll)
{
    const std::string skin = R"(<SKIN width="200" height="150" background_color="#203040"><VIEW_3D width="160" )"
                             R"(height="120"><GL_OBJECT_3D render_script="%"/></VIEW_3D></SKIN>)";
    const auto run = [&](const std::string& script)
    {
        std::string text = skin;
        text.replace(text.find('%'), 1, script);
        CScratch scratch;
        const SRun watched = RunSkinWithProbe(scratch, text, "answer after 1500 ms");
        return watched.run.out + watched.run.err;
    };
    const std::string reference = run("glRectf(-1, -1, 1, 1);");
    const std::string asking = run("for (int i = 0; i &lt; 20; ++i) glGetError(); glRectf(-1, -1, 1, 1);");
    EXPECT_TRUE(ViewStopped(reference).empty()) << reference;
    EXPECT_EQ(ViewStopped(asking),
              "The 3D view stopped: the 3D view's renderer did not finish the frame within the frame budget (2 s)")
        << asking;
    const double referenceFrame = FirstFrameSeconds(reference);
    const double askingFrame = FirstFrameSeconds(asking);
    ASSERT_GE(referenceFrame, 0) << reference;
    ASSERT_GE(askingFrame, 0) << asking;
    // The reference waited one late part, the other the whole budget: 0.5 s more, and what a loaded
    // machine adds to one run and not to the other.
    EXPECT_LT(askingFrame - referenceFrame, 2.0) << reference << "\n" << asking;
}

// A view of many objects whose render scripts each run until a budget ends them: they share one
// budget for the frame, so that one run ends on it, and that script is stopped with its message;
// the others are left out of the frame. One budget each, on every draw of the window, held the
// first frame for a minute. The bound on the first frame only catches that (the sanitizer is
// slow); the host's own figure is what matters.
TEST(GLSkinHost, TheRenderScriptsOfAViewShareOneBudgetForItsFrame)
{
    const struct
    {
        const char* name;
        const char* script;
    } cases[] = {
        {"script code", "while (true) {}"},
        {"drawing",
         "glEnable(GL_BLEND); while (true) { glClear(GL_COLOR_BUFFER_BIT); glRectf(-1, -1, 1, 1); }"},
    };
    constexpr int kObjects = 16;
    for (const auto& c : cases)
    {
        std::string objects;
        for (int i = 0; i < kObjects; ++i)
            objects += R"(<GL_OBJECT_3D render_script=")" + std::string(c.script) + R"("/>)";
        CScratch scratch;
        const SRun watched = RunSkin(scratch, R"(<SKIN width="200" height="150" background_color="#203040">)"
                                              R"(<VIEW_3D width="160" height="120">)" +
                                                  objects + "</VIEW_3D></SKIN>");
        const std::string said = watched.run.out + watched.run.err;
        EXPECT_EQ(watched.run.signal, 0) << c.name << "\n" << said;
        EXPECT_GE(watched.run.status, 0) << c.name << "\n" << said;
        EXPECT_LE(watched.run.status, 1) << c.name << "\n" << said;
        EXPECT_EQ(Count(said, "Exception: Script exceeded its time budget in "), 1u) << c.name << "\n"
                                                                                     << said;
        EXPECT_EQ(Count(said, "Error: Script stopped: it exceeded the time budget drawing a frame in "), 1u)
            << c.name << "\n"
            << said;
        const double firstFrame = FirstFrameSeconds(said);
        EXPECT_GE(firstFrame, 0) << c.name << "\n" << said;
        EXPECT_LT(firstFrame, 40) << c.name << "\n" << said;
        EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
    }
}

// A view a script resizes is charged to the skin's memory budget for its new size before its
// surfaces are made: one the budget does not hold draws nothing and takes nothing, and one it
// holds leaves that much less to the scripts.
TEST(GLSkinHost, AViewAScriptResizesIsChargedForItsNewSize)
{
    const struct
    {
        const char* name;
        const char* script;
        const char* said; // the run that resizes the view beyond what the budget holds ends with it
    } cases[] = {
        {"12000 x 12000, on every tick", "v.width = 12000; v.height = 12000;",
         "Exception: Script exceeded its memory budget in "},
        {"900 x 900, then 40 MB of script memory",
         "v.width = 900; v.height = 900; array&lt;int&gt; big(10000000);",
         "Exception: Script exceeded its memory budget"},
    };
    for (const auto& c : cases)
    {
        CScratch scratch;
        const SRun watched = RunSkin(
            scratch,
            std::string(
                R"(<SKIN width="200" height="150" background_color="#203040">)"
                R"(<VIEW_3D id="v" width="160" height="120"><GL_OBJECT_3D render_script="glFinish();"/>)"
                R"(</VIEW_3D><TIMER id="tick" refresh_time_ms="10"/>)"
                R"(<ACTION_TRIGGER event_id="tick.elapsed" script=")") +
                c.script + R"(" requires="v.width;v.height"/></SKIN>)");
        const std::string said = watched.run.out + watched.run.err;
        EXPECT_EQ(watched.run.signal, 0) << c.name << "\n" << said;
        EXPECT_FALSE(Says(said, "Loading Error")) << c.name << "\n" << said;
        EXPECT_TRUE(Says(said, c.said)) << c.name << "\n" << said;
        EXPECT_LT(watched.peakKilobytes, std::size_t{1} << 20) << c.name;
        EXPECT_TRUE(fs::exists(scratch.File("window.png"))) << c.name;
    }
}

// What a skin draws with still draws: a red square over the view's middle.
TEST(GLSkinHost, ARenderScriptDrawsItsObject)
{
    CScratch scratch;
    const SRun watched = RunSkin(
        scratch,
        SkinDrawing("glBindTexture(GL_TEXTURE_2D, 1); glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, "
                    "256, 128, 0); glBindTexture(GL_TEXTURE_2D, 0); uint l = glGenLists(1); "
                    "glNewList(l, GL_COMPILE); glColor3f(1, 0, 0); glBegin(GL_QUADS); "
                    "glVertex3f(-0.5f, -0.5f, 0); glVertex3f(0.5f, -0.5f, 0); glVertex3f(0.5f, 0.5f, 0); "
                    "glVertex3f(-0.5f, 0.5f, 0); glEnd(); glEndList(); glCallList(l); glDeleteLists(l, 1);"));
    const std::string said = watched.run.out + watched.run.err;
    ASSERT_EQ(watched.run.status, 0) << said;
    EXPECT_FALSE(Says(said, "Exception: ")) << said;
    // The view sits in the middle of the window; the square in the middle of the view.
    EXPECT_EQ(PixelAt(scratch.File("window.png"), 100, 75), 0xFF0000u);
    EXPECT_NE(PixelAt(scratch.File("window.png"), 5, 5), 0xFF0000u);
}

} // namespace GLSkinHostTest
