#pragma once

// The host's side of the render process of 3D views. OpenGL drivers trust their caller, and a
// skin's render scripts come from anywhere: round after round, calls were found that crash Mesa,
// write outside its buffers or take gigabytes and minutes in one call. So no OpenGL call is made
// in the host's process for a view: each frame is recorded as a command stream (GLRecorder.h) and
// played by a render process of the bundle's own (the program kProgramName beside the executable
// that holds this code), which draws it into an off-screen context of its own and hands the
// picture back through memory shared with the host.
//
// The renderer is contained as the script checker is: it is spawned with an argument vector, an
// empty environment, its socket as input and output, /dev/null for errors and no other descriptor
// of the host's, in a process group of its own that is ended with it and when the host ends; once
// set up it takes no new privileges and filters its system calls (no file, socket or process can
// be made), under hard limits of memory (what the views were charged and one skin's memory budget
// for what scripts make there) and CPU time (a frame's budget). The host waits for a frame at most
// kFrameBudget. A renderer that crashes, exceeds a limit, does not answer in time, or answers what
// it may not (a picture of another size or view, an answer OpenGL does not give) is ended; the
// view whose frame it was playing is refused with the reason (Refusal), the other views are made
// again in the next renderer, which the next frame starts.
//
// One renderer serves every view of the process (of this bundle image), one context each. It is
// started in the background as soon as a skin with a 3D view begins to load (StartSoon).
//
// Threads: any, one call at a time (every view draws on the GUI thread; a skin may load elsewhere).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Velto::GLStream
{

class CGLRenderClient
{
public:
    static constexpr const char* kProgramName = "tessellar-gl-render";
    // The longest the host waits for a frame's picture or a query's answer.
    static constexpr std::chrono::milliseconds kFrameBudget{2000};
    // How long a renderer may take to start (outside any frame's budget: a process start, whose
    // time the machine's load decides).
    static constexpr std::chrono::seconds kStartPatience{10};
    // What the scripts of the skins may make in the renderer besides the views' surfaces.
    static constexpr std::uint64_t kScriptObjectBytes = std::uint64_t{64} << 20;

    static CGLRenderClient& Get();

    CGLRenderClient(const CGLRenderClient&) = delete;
    CGLRenderClient& operator=(const CGLRenderClient&) = delete;

    // Starts the renderer unless one runs or is starting; never waits for it.
    static void StartSoon();

    // A new name for a view, never given twice in the process.
    std::uint32_t NewView();

    struct SDriverTexts
    {
        std::string vendor;
        std::string renderer;
        std::string version;
    };
    // Makes the view's context and surface of that size in the renderer (again, when the renderer
    // is not the one it was made in), charged `bytes` of the renderer's memory; false with the
    // reason when it cannot. The texts are the driver's.
    bool MakeView(std::uint32_t view, int width, int height, std::uint64_t bytes, SDriverTexts& texts,
                  std::string& why);
    void DropView(std::uint32_t view);
    // The renderer the view was last made in (changes when a renderer ends).
    std::uint64_t GetGeneration() const;
    // Whether the view is made, at that size, in the renderer running now.
    bool IsMade(std::uint32_t view, int width, int height) const;

    // Plays commands into the view that end with a query, and gives its answer.
    bool Query(std::uint32_t view, std::string_view commands, std::uint32_t& answer, std::string& why);
    // Plays a frame's last commands and gives the view's picture (width x height premultiplied
    // 0xAARRGGBB words, top-down), valid until the view's next frame.
    bool Frame(std::uint32_t view, std::string_view commands, const std::uint32_t*& picture, std::string& why);

    // The program: by default kProgramName in the folder of the executable or bundle that holds
    // this code. Setting it ends the renderer running.
    void SetProgramPath(const std::string& path);
    std::string GetProgramPath() const;
    // Ends the renderer running (its views are made again by their next frames).
    void Reset();
    // How long the callers waited for renderers (starts, views made, frames and queries played)
    // since the process began: time a window's work spent in another process.
    std::chrono::nanoseconds GetWaitTime() const;
    // How many renderers were started, and the one running (0 for none).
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
