#pragma once

// The host's side of the render process of 3D views. OpenGL drivers trust their caller, and a
// skin's render scripts come from anywhere: round after round, calls were found that crash Mesa,
// write outside its buffers or take gigabytes and minutes in one call. So no OpenGL call is made
// in the host's process for a view: each frame is recorded as a command stream (GLRecorder.h) and
// played by a render process of the bundle's own (the program kProgramName beside the executable
// that holds this code), which draws it into an off-screen context of its own and hands the
// picture back through memory shared with the host.
//
// The renderer is contained as the script checker is: it runs under the keeper
// (scripting/contained/ContainedProcess.h), in a PID and user namespace of its own where the kernel allows
// one and otherwise as the subreaper of what it starts, so that nothing it starts outlives it or
// the host; it is spawned with an argument vector, an empty environment, its socket as input and
// output, /dev/null for errors and no other descriptor of the host's, in a process group of its
// own. Once set up it holds hard limits it cannot lift, takes no new privileges and filters its
// system calls by their arguments (GLRenderProgram.cpp); the host sets its memory limit (what the
// views were charged and one skin's memory budget for what scripts make there) and, for each part
// of a frame, its CPU time, from outside.
//
// An ending is charged to the view whose drawing it was. A renderer that crashes, exceeds a limit,
// does not answer in time, or answers what it may not (a picture of another size or view, an
// answer OpenGL does not give) while it plays a view's request is ended, and that view is refused
// with the reason. One that ends, or keeps using the CPU, between requests is ended and charged to
// the view whose drawing came before (for the CPU, the drawing after which it began to spend it),
// unless it was killed from outside (SIGKILL, SIGTERM: no view's doing). Every other view is made
// again in the next renderer and draws again there: a view never waits for a renderer's start
// (Poll), and while one starts, views are let in in the order they began to wait for it, so that
// a view that ends every renderer it meets cannot keep the others from their frames.
//
// Between requests a renderer is idle: the CPU time it spends then beyond a small share of the
// time between them (kIdleCpuShare) is counted, and one that has counted kIdleCpuAllowance is
// ended; the kernel's soft limit of its CPU time, which the host lowers to what is left of that
// as each request is answered, ends one that spends it while no request comes.
//
// One frame, one budget: every round trip a frame's scripts make and its picture share
// kFrameBudget (CGLFrameRecorder::WaitLeft); a renderer that does not answer within what is left
// is ended. Making a view's context (once for each size) has a budget of its own, and a start the
// patience of kStartPatience (a process start, whose time the machine's load decides).
//
// Starts are bounded as the checker's are (scripting/contained/RestartHold.h): after renderers ended on
// drawings in quick succession, new starts are held back, longer each time up to kMaxHold, and
// views wait meanwhile, so that a skin that ends the renderer on every view cannot keep the host
// starting processes.
//
// One renderer serves every view of the process (of this bundle image), one context each. It is
// started in the background as soon as a skin with a 3D view may load (StartSoonForSkin, as the
// bundle loads or an instance gets its GUI) and at the latest as one begins to load (StartSoon):
// its driver is loaded and its first context made while the skin still loads.
//
// Threads: any, one call at a time (every view draws on the GUI thread; a skin may load elsewhere).

#include "scripting/contained/RestartHold.h"
#include "scripting/glrender/GLRecorder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Velto::GLStream
{

// What became of a view's request: done; not now, and not the view's doing (no renderer is ready:
// one is starting, starts are held back, or it ended between requests), so that the view draws
// again later; or refused, the view's own drawing having ended the renderer, with the reason.
enum class EGLOutcome
{
    kDone,
    kLater,
    kRefused,
};

class CGLRenderClient
{
public:
    static constexpr const char* kProgramName = "tessellar-gl-render";
    // The longest the host waits for a frame's round trips and its picture, in all.
    static constexpr std::chrono::milliseconds kFrameBudget = CGLFrameRecorder::kFrameBudget;
    // How long a renderer may take to start (outside any frame's budget: a process start, whose
    // time the machine's load decides).
    static constexpr std::chrono::seconds kStartPatience{10};
    // What the scripts of the skins may make in the renderer besides the views' surfaces.
    static constexpr std::uint64_t kScriptObjectBytes = std::uint64_t{64} << 20;
    // The longest a new start is held back after renderers ended on drawings.
    static constexpr std::chrono::seconds kMaxHold = Containment::CRestartHold::kMaxHold;
    // The CPU time an idle renderer may take between requests: a share of one core over the time
    // between them, and beyond it, counted across requests, an allowance that ends it once spent.
    static constexpr double kIdleCpuShare = 0.05;
    static constexpr std::chrono::milliseconds kIdleCpuAllowance{1000};
    // How long the view at the head of those waiting for a renderer has to draw once it is ready,
    // before the next one's turn comes all the same (a view that is not drawn: hidden, say).
    static constexpr std::chrono::milliseconds kTurn{250};

    static CGLRenderClient& Get();

    CGLRenderClient(const CGLRenderClient&) = delete;
    CGLRenderClient& operator=(const CGLRenderClient&) = delete;

    // Starts the renderer unless one runs, is starting or starts are held back; never waits for it.
    // `width` and `height`, when known, are the size of the first view it will draw (0: not
    // known): its start prepares what a surface of that kind needs (GLRenderProgram.cpp).
    static void StartSoon(unsigned width = 0, unsigned height = 0);
    // The same, earlier: a skin may be loaded from the file soon (the bundle was loaded, a plug-in
    // instance got its GUI), and the renderer starts when the file has a 3D view (a VIEW_3D in its
    // first Containment::kSkinScanBytes, whose size the file gives). Reads the file; never waits
    // for the renderer.
    static void StartSoonForSkin(const std::string& path);

    // A new name for a view, never given twice in the process.
    std::uint32_t NewView();

    // Whether the view may draw now, never waiting: kDone when a renderer is ready and it is the
    // view's turn, kLater while one starts (this starts one unless starts are held back) or the
    // views that waited longer have their turn, kRefused with the reason when the view's drawing
    // ended a renderer between requests or the start it waited for failed.
    EGLOutcome Poll(std::uint32_t view, std::string& why);
    // Waits up to `patience` for a renderer to be ready (a picture of the window is taken, say):
    // false when none is and none starts, or the start failed.
    bool WaitUntilReady(std::chrono::milliseconds patience);

    struct SDriverTexts
    {
        std::string vendor;
        std::string renderer;
        std::string version;
    };
    // Makes the view's context and surface of that size in the renderer (again, when the renderer
    // is not the one it was made in), charged `bytes` of the renderer's memory. Without a renderer
    // ready it starts one and, with `waitForStart`, waits for it (else kLater). The texts are the
    // driver's.
    EGLOutcome MakeView(std::uint32_t view, int width, int height, std::uint64_t bytes, SDriverTexts& texts,
                        std::string& why, bool waitForStart = true);
    void DropView(std::uint32_t view);
    // The renderer the view was last made in (changes when a renderer ends).
    std::uint64_t GetGeneration() const;
    // Whether the view is made, at that size, in the renderer running now.
    bool IsMade(std::uint32_t view, int width, int height) const;

    // Plays commands into the view that end with a query, and gives its answer. The wait is taken
    // from `waitLeft`, what is left of the frame's budget.
    EGLOutcome Query(std::uint32_t view, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                     std::uint32_t& answer, std::string& why);
    // Plays a frame's last commands and gives the view's picture (width x height premultiplied
    // 0xAARRGGBB words, top-down), valid until the view's next frame; the wait as for Query.
    EGLOutcome Frame(std::uint32_t view, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                     const std::uint32_t*& picture, std::string& why);
    // The renderer answered what OpenGL does not give: it is ended, as one that ended on a drawing
    // (nothing more when it has ended already).
    void Distrust();

    // The program: by default kProgramName in the folder of the executable or bundle that holds
    // this code. Setting it ends the renderer running and lets the next start go at once.
    void SetProgramPath(const std::string& path);
    std::string GetProgramPath() const;
    // Ends the renderer running (its views are made again by their next frames) and lets the next
    // start go at once.
    void Reset();
    // How long the callers waited for renderers (starts, views made, frames and queries played)
    // since the process began: time a window's work spent in another process.
    std::chrono::nanoseconds GetWaitTime() const;
    // How many renderers were started, and the renderer program running once it is ready (0 for
    // none); the keeper that holds it is its parent or grandparent.
    std::uint64_t GetStartedCount() const;
    int GetRendererProcess() const;

private:
    CGLRenderClient();
    ~CGLRenderClient();

    class CImpl;
    // A skin may load on another thread than the one that draws: each call holds the lock.
    mutable std::mutex m_lock;
    std::chrono::nanoseconds m_waited{0};
    std::unique_ptr<CImpl> m_impl;
};

} // namespace Velto::GLStream
