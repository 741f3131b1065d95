// The render process of 3D views (GLRenderClient.h): it plays the command streams the host
// records into OpenGL contexts of its own (Mesa's llvmpipe, EGL surfaceless, one context and
// off-screen surface a view) and writes each view's picture into the memory the host shares with
// it.
//
// Whatever the driver does with a skin's drawing stays here: a crash, an abort, a limit ends this
// process, which the host reports and replaces. Limits the host could not tell from a crash end it
// with statuses of their own (GLRenderProtocol.h): memory beyond what the host allows
// (kRenderExitMemory); CPU time beyond what a frame was given raises SIGXCPU.
//
// Once set up (the driver loaded and a first context made, kept for the first view) and before it
// says it is ready, it holds hard limits it cannot lift (CPU time in its life, memory, no file
// size, no locked memory, a few descriptors), takes no new privileges and filters its own system
// calls down to what playing and answering need, each by its arguments (ContainedProgram.h): memory
// (anonymous, or the picture memory the host hands it, never mapped executable: code the driver
// compiles is made executable once it is no longer writable), its socket, time, threads of its own
// (the rasteriser's) and their waits, and exit. No call may change a limit, a signal's handling or
// the signal stack, and no file, socket or process can be made. Any other call ends it
// (kRenderExitRefusedCall), after it told the host which call it was; a call of another
// architecture ends it at once. Its memory is held by a hard limit of the kernel's, which the host
// sets within it for the views it was charged; a sanitized build, whose run time reserves more
// address space than any limit, watches it instead.
//
// What a skin's script changes of the context is kept from what the product draws after it: each
// script's part of a stream (between kGLOpScriptBegin and kGLOpScriptEnd) starts with every
// attribute, client attribute and matrix saved, cannot pop below what it pushed itself, and ends
// with its primitive closed, the render mode back to drawing and everything it changed put back.
// A script's display lists are kept here as command streams and played through the same checks,
// never compiled by the driver.

#include "scripting/glrender/GLRenderProgram.h"

#include "scripting/contained/ContainedProgram.h"
#include "scripting/contained/FramedSocket.h"
#include "scripting/glrender/GLCommandStream.h"
#include "scripting/glrender/GLRenderProtocol.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' run time reserves terabytes of address space: no kernel limit fits around it.
#define TESSELLAR_RENDERER_WATCHES_MEMORY 1
#endif

#if defined(__SANITIZE_ADDRESS__)
// A fault the sanitizer caught ends the process at once: its report would need calls the filter
// refuses, and no one reads it. A fault it did not catch ends the process with its signal, which
// the host reports. Mesa's own leaks at exit are not ours to report.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:quarantine_size_mb=16:intercept_tls_get_addr=0:handle_segv=0:handle_sigbus=0:"
           "handle_sigfpe=0:handle_sigill=0";
}

extern "C" void __asan_on_error()
{
    Velto::Containment::EndNow(Velto::GLStream::kRenderExitSanitizer);
}
#endif

namespace
{

using namespace Velto::GLStream;

constexpr int kRequests = STDIN_FILENO;
constexpr int kAnswers = STDOUT_FILENO;
// OpenGL's own bound on display lists calling lists (GL_MAX_LIST_NESTING).
constexpr int kListNesting = 64;
// A view's largest side and area, as the host bounds them.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 25;

// Memory the process cannot have ends it with the memory limit's status: the driver does not
// expect to be refused memory, and would crash on it.
[[noreturn]] void OutOfMemory()
{
    Velto::Containment::EndNow(kRenderExitMemory);
    __builtin_unreachable();
}

RenderProbe g_probe = nullptr;

// ---------------------------------------------------------------------------------------------
// Memory

#if defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
std::atomic<long> g_baseline{0};
std::atomic<long> g_limit{long{64} << 20};
int g_statm = -1;

long ResidentBytes()
{
    char text[128];
    const ssize_t got = ::pread(g_statm, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    long pages = 0;
    long resident = 0;
    if (std::sscanf(text, "%ld %ld", &pages, &resident) != 2)
        return 0;
    return resident * sysconf(_SC_PAGESIZE);
}

// The watch of a sanitized build: the process ends once it holds more than the limit beyond what
// it held when it was ready.
void WatchMemory()
{
    g_baseline = ResidentBytes();
    std::thread(
        []
        {
            for (;;)
            {
                if (ResidentBytes() - g_baseline.load() > g_limit.load())
                    Velto::Containment::EndNow(kRenderExitMemory);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
        .detach();
}
#endif

// The host's word of what the process may hold beyond what it held when it was ready: the kernel
// holds it to that (the host sets the limit), except in a sanitized build, whose watch does.
void SetMemoryLimit([[maybe_unused]] std::uint64_t bytes)
{
#if defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
    g_limit = static_cast<long>(std::min<std::uint64_t>(bytes, std::uint64_t{1} << 40));
#endif
}

// The limits it holds from now on: memory up to kRendererMostMemory beyond what it holds now
// (the host sets the soft limit within it, starting from kRendererFirstMemory), CPU time for its
// life (the host lowers the soft limit for each frame), a few descriptors (its socket, the
// picture memory of a view while it maps it), and none of what rendering does not need.
bool LimitResources(Velto::Containment::SLimitsHeld& held)
{
    Velto::Containment::SHardLimits limits;
    limits.cpuSeconds = kRendererLifetimeCpuSeconds;
#if !defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
    limits.dataBytes = kRendererMostMemory;
    limits.dataSoftBytes = kRendererFirstMemory;
#endif
    // Each context the rasteriser draws in makes threads of its own.
    limits.noNewThreads = false;
    limits.descriptors = 16;
    if (!Velto::Containment::SetHardLimits(limits, held))
        return false;
#if defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
    WatchMemory();
#endif
    return true;
}

// ---------------------------------------------------------------------------------------------
// The filter

// Only what playing and answering need pass, each call by its arguments: what every contained
// program needs, and
// - requests that carry the picture memory of a view, and its mapping (shared, of a descriptor,
//   never executable: the host made it, sealed at the view's size, and the process can open nothing
//   else to map; shared anonymous memory, which no limit counts, it cannot map);
// - code the driver's compiler (LLVM, for llvmpipe) wrote into memory of its own, made readable
//   and executable once it is no longer writable: never writable and executable at once;
// - threads of its own (the rasteriser's, a few a context): clone with a thread's flags and no
//   namespace of its own, their start (the robust-futex list, restartable sequences) and names;
//   clone3, whose flags sit where a filter cannot read them, is answered as missing, and the C
//   library falls back to clone;
// - in a sanitized build, reads of the one file its memory watch reads.
bool FilterCalls()
{
    using namespace Velto::Containment;
    CCallFilter filter;
    filter.AllowBase(kRequests, kAnswers);
    filter.Allow(SYS_recvmsg, {Is(0, kRequests)});
    filter.Allow(SYS_mmap, {Masked(2, PROT_EXEC, 0), Masked(3, MAP_TYPE | MAP_ANONYMOUS | MAP_GROWSDOWN, MAP_SHARED)});
    filter.Allow(SYS_mprotect, {Masked(2, PROT_WRITE | PROT_EXEC, PROT_EXEC)});
    constexpr std::uint64_t kThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
    constexpr std::uint64_t kNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                          CLONE_NEWPID | CLONE_NEWNET | CLONE_VFORK | CLONE_PARENT;
    filter.Allow(SYS_clone, {Masked(0, kThread | kNamespaces, kThread)});
    filter.Fail(SYS_clone3, ENOSYS);
    filter.Allow(SYS_set_robust_list);
    filter.Allow(SYS_rseq);
    filter.Allow(SYS_prctl, {Is(0, PR_SET_NAME)});
    // Mesa's drawing threads ask for their own CPUs by their thread's id (pthread_getaffinity_np),
    // which no check of the argument can tell from another process's: a mask of CPUs is all it
    // learns, and refused it ended the renderer as it started on a loaded machine.
    filter.Allow(SYS_sched_getaffinity);
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized renderer's run time gives every thread Mesa starts later (a queue that grows as
    // shaders are compiled) a signal stack of its own.
    filter.Allow(SYS_sigaltstack);
#endif
#if defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
    filter.Allow(SYS_pread64, {Is(0, static_cast<std::uint64_t>(g_statm))});
#endif
    return filter.Load();
}

// ---------------------------------------------------------------------------------------------
// EGL

EGLDisplay g_display = EGL_NO_DISPLAY;

EGLint Attribute(EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(g_display, config, name, &value);
    return value;
}

// The configuration of a view's surface: 8 bits a channel, a depth buffer as near 32 bits as the
// driver has, and multisampling with 4 samples, else 2, else none.
EGLConfig ChooseConfig()
{
    for (const EGLint samples : {4, 2, 0})
    {
        const EGLint wanted[] = {EGL_SURFACE_TYPE,   EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,       8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,      8,               EGL_ALPHA_SIZE,      8,
                                 EGL_DEPTH_SIZE,     1,               EGL_SAMPLE_BUFFERS,  samples > 0 ? 1 : 0,
                                 EGL_SAMPLES,        samples,         EGL_NONE};
        EGLint count = 0;
        eglChooseConfig(g_display, wanted, nullptr, 0, &count);
        std::vector<EGLConfig> configs(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0)
            eglChooseConfig(g_display, wanted, configs.data(), count, &count);
        EGLConfig best = nullptr;
        long bestScore = 0;
        for (EGLint i = 0; i < count; ++i)
        {
            EGLConfig config = configs[static_cast<std::size_t>(i)];
            if (Attribute(config, EGL_RED_SIZE) != 8 || Attribute(config, EGL_ALPHA_SIZE) != 8)
                continue;
            const EGLint got = Attribute(config, EGL_SAMPLES);
            if ((samples == 0 && got > 0) || (samples > 0 && got < samples))
                continue;
            const long score = std::labs(static_cast<long>(Attribute(config, EGL_DEPTH_SIZE)) - 32) * 1000 + got;
            if (best == nullptr || score < bestScore)
            {
                best = config;
                bestScore = score;
            }
        }
        if (best != nullptr)
            return best;
    }
    return nullptr;
}

bool OpenDisplay()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    g_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    return g_display != EGL_NO_DISPLAY && eglInitialize(g_display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API);
}

// ---------------------------------------------------------------------------------------------
// Views

struct SView
{
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    void* picture = nullptr; // the shared memory: width x height words
    std::size_t pictureBytes = 0;
    std::unordered_map<std::uint32_t, std::string> lists;
    GLenum raised = GL_NO_ERROR; // an error the host's recorder raised, before OpenGL's own
    std::vector<std::uint32_t> rows;

    ~SView()
    {
        if (picture != nullptr)
            ::munmap(picture, pictureBytes);
        if (surface != EGL_NO_SURFACE || context != EGL_NO_CONTEXT)
            eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(g_display, surface);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(g_display, context);
    }
};

// A script's part of a stream: the depths of the stacks when it began, below which it cannot pop.
struct SScriptPart
{
    bool open = false;
    GLint attributes = 0;
    GLint clientAttributes = 0;
    GLint matrices[3] = {0, 0, 0}; // modelview, projection, texture
};

constexpr GLenum kMatrixModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
constexpr GLenum kMatrixDepths[3] = {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH};

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

int MatrixIndex(GLint mode)
{
    return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}

// Plays command streams into the current view's context.
class CPlayer
{
public:
    explicit CPlayer(SView& view) : m_view(view) {}

    // False when the stream cannot be read (the host's bytes are not a stream).
    bool Play(std::string_view commands, std::uint32_t* answer)
    {
        CGLStreamReader reader(commands);
        while (!reader.AtEnd())
            if (!Step(reader, 0, answer))
                return false;
        return true;
    }

    // What the stream left open at its end: a script's part is closed as its end would close it.
    void Finish()
    {
        if (m_part.open)
            EndScriptPart();
    }

private:
    template <typename Result, typename... Parameters>
    bool Call(Result (*function)(Parameters...), CGLStreamReader& reader, std::uint32_t* answer)
    {
        std::tuple<std::decay_t<Parameters>...> arguments;
        bool ok = true;
        std::apply([&](auto&... each) { ((ok = ok && reader.Value(each)), ...); }, arguments);
        if (!ok)
            return false;
        if constexpr (std::is_void_v<Result>)
        {
            std::apply(function, arguments);
        }
        else
        {
            const Result result = std::apply(function, arguments);
            if (answer != nullptr)
                *answer = static_cast<std::uint32_t>(result);
        }
        return true;
    }

    template <typename Value, typename Function>
    bool Array(CGLStreamReader& reader, Function function)
    {
        GLenum first = 0;
        GLenum name = 0;
        Value values[4] = {};
        bool ok = reader.Value(first) && reader.Value(name);
        for (Value& value : values)
            ok = ok && reader.Value(value);
        if (ok)
            function(first, name, values);
        return ok;
    }

    bool Matrix(CGLStreamReader& reader, void (*function)(const GLdouble*))
    {
        GLdouble matrix[16];
        for (GLdouble& value : matrix)
            if (!reader.Value(value))
                return false;
        function(matrix);
        return true;
    }

    // Scripts give no client arrays: a call that would read them is left out while one is enabled.
    static bool ClientArrayEnabled()
    {
        static const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY,
                                         GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY, 0x8457 /* fog coordinates */,
                                         0x845E /* secondary colours */};
        for (const GLenum array : kArrays)
            if (glIsEnabled(array))
                return true;
        return false;
    }

    // A pop inside a script's part that would take what was there before it began is left out,
    // with the error OpenGL gives for an empty stack.
    bool MayPop(GLint depth, GLint base)
    {
        if (!m_part.open || depth > base)
            return true;
        if (m_view.raised == GL_NO_ERROR)
            m_view.raised = GL_STACK_UNDERFLOW;
        return false;
    }

    void BeginScriptPart()
    {
        if (m_part.open)
            EndScriptPart();
        const GLint mode = Integer(GL_MATRIX_MODE);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        for (const GLenum each : kMatrixModes)
        {
            glMatrixMode(each);
            glPushMatrix();
        }
        glMatrixMode(static_cast<GLenum>(mode));
        m_part.open = true;
        m_part.attributes = Integer(GL_ATTRIB_STACK_DEPTH);
        m_part.clientAttributes = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
        for (int n = 0; n < 3; ++n)
            m_part.matrices[n] = Integer(kMatrixDepths[n]);
    }

    void EndScriptPart()
    {
        if (m_inPrimitive)
            glEnd();
        m_inPrimitive = false;
        glRenderMode(GL_RENDER);
        while (Integer(GL_ATTRIB_STACK_DEPTH) > m_part.attributes)
            glPopAttrib();
        while (Integer(GL_CLIENT_ATTRIB_STACK_DEPTH) > m_part.clientAttributes)
            glPopClientAttrib();
        for (int n = 0; n < 3; ++n)
        {
            glMatrixMode(kMatrixModes[n]);
            while (Integer(kMatrixDepths[n]) > m_part.matrices[n])
                glPopMatrix();
            glPopMatrix();
        }
        glPopClientAttrib();
        glPopAttrib();
        m_part.open = false;
    }

    bool CallList(GLuint name, int depth)
    {
        if (depth >= kListNesting)
            return true;
        const auto found = m_view.lists.find(name);
        if (found == m_view.lists.end())
            return true;
        // The content is copied: a list may not change under its own play, but the map may grow.
        const std::string content = found->second;
        CGLStreamReader reader(content);
        while (!reader.AtEnd())
            if (!Step(reader, depth + 1, nullptr))
                return false;
        return true;
    }

    bool Step(CGLStreamReader& reader, int depth, std::uint32_t* answer)
    {
        std::uint16_t op = 0;
        if (!reader.Op(op))
            return false;
        switch (op)
        {
        case kGLOp_glBegin:
        {
            GLenum mode = 0;
            if (!reader.Value(mode))
                return false;
            if (!m_inPrimitive)
                m_inPrimitive = mode <= GL_POLYGON;
            glBegin(mode);
            return true;
        }
        case kGLOp_glEnd:
            m_inPrimitive = false;
            glEnd();
            return true;
        case kGLOp_glCallList:
        {
            GLuint name = 0;
            return reader.Value(name) && CallList(name, depth);
        }
        case kGLOp_glPopMatrix:
        {
            const int index = MatrixIndex(Integer(GL_MATRIX_MODE));
            if (MayPop(Integer(kMatrixDepths[index]), m_part.matrices[index]))
                glPopMatrix();
            return true;
        }
        case kGLOp_glPopAttrib:
            if (MayPop(Integer(GL_ATTRIB_STACK_DEPTH), m_part.attributes))
                glPopAttrib();
            return true;
        case kGLOp_glPopClientAttrib:
            if (MayPop(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), m_part.clientAttributes))
                glPopClientAttrib();
            return true;
        case kGLOp_glArrayElement:
        {
            GLint index = 0;
            if (!reader.Value(index))
                return false;
            if (!ClientArrayEnabled())
                glArrayElement(index);
            return true;
        }
        case kGLOp_glDrawArrays:
        {
            GLenum mode = 0;
            GLint first = 0;
            GLsizei count = 0;
            if (!reader.Value(mode) || !reader.Value(first) || !reader.Value(count))
                return false;
            if (!ClientArrayEnabled())
                glDrawArrays(mode, first, count);
            return true;
        }
        case kGLOp_glGetError:
        {
            GLenum error = m_view.raised;
            m_view.raised = GL_NO_ERROR;
            if (error == GL_NO_ERROR)
                error = glGetError();
            if (answer != nullptr)
                *answer = error;
            return true;
        }
        // Kept by the host's recorder, which answers them itself.
        case kGLOp_glGenLists:
        case kGLOp_glIsList:
        case kGLOp_glIsTexture:
        case kGLOp_glNewList:
        case kGLOp_glDeleteLists:
        {
            std::uint32_t ignored[2];
            const std::size_t count = op == kGLOp_glNewList || op == kGLOp_glDeleteLists ? 2 : 1;
            for (std::size_t n = 0; n < count; ++n)
                if (!reader.Value(ignored[n]))
                    return false;
            return true;
        }
        case kGLOp_glEndList:
            return true;
        case kGLOpLightfv: return Array<GLfloat>(reader, glLightfv);
        case kGLOpLightiv: return Array<GLint>(reader, glLightiv);
        case kGLOpMaterialfv: return Array<GLfloat>(reader, glMaterialfv);
        case kGLOpMaterialiv: return Array<GLint>(reader, glMaterialiv);
        case kGLOpMultMatrixd: return Matrix(reader, glMultMatrixd);
        case kGLOpLoadMatrixd: return Matrix(reader, glLoadMatrixd);
        case kGLOpScriptBegin:
            if (depth == 0)
                BeginScriptPart();
            return true;
        case kGLOpScriptEnd:
            if (depth == 0 && m_part.open)
                EndScriptPart();
            return true;
        case kGLOpDefineList:
        {
            std::uint32_t name = 0;
            std::uint32_t length = 0;
            std::string_view content;
            if (!reader.Value(name) || !reader.Value(length) || !reader.Bytes(length, content))
                return false;
            if (depth == 0)
                m_view.lists[name] = std::string(content);
            return true;
        }
        case kGLOpDeleteList:
        {
            std::uint32_t name = 0;
            if (!reader.Value(name))
                return false;
            if (depth == 0)
                m_view.lists.erase(name);
            return true;
        }
        case kGLOpRaiseError:
        {
            std::uint32_t error = 0;
            if (!reader.Value(error))
                return false;
            if (m_view.raised == GL_NO_ERROR)
                m_view.raised = error;
            return true;
        }
        default: return PlayPlain(op, reader, answer);
        }
    }

    // A function called as it was recorded (those above are not).
    bool PlayPlain(std::uint16_t op, CGLStreamReader& reader, std::uint32_t* answer)
    {
        switch (op)
        {
#define TESSELLAR_GL_PLAY(name, declaration) \
    case kGLOp_##name: return Call(&name, reader, answer);
            TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_PLAY)
#undef TESSELLAR_GL_PLAY
        default: return false;
        }
    }

    SView& m_view;
    SScriptPart m_part;
    bool m_inPrimitive = false;
};

// ---------------------------------------------------------------------------------------------
// Serving

class CRenderer
{
public:
    // Does once what the driver does on first use (its screen, a context in the configuration
    // views have), which opens files, before the filter is set, and what the first view's context
    // would do on its first frame whatever the view draws: its surface made current (the driver
    // copies what a multisampled surface shows into it, through code it compiles for surfaces
    // whose sides are or are not powers of two: here a small one whose sides are as the first
    // view's, `width` by `height`, when the host knows them, else as most views' are, neither),
    // cleared and read back as a picture is. Nothing is drawn: what the rasteriser compiles for a
    // drawing is kept for the state and the kind of vertices it was compiled for, and a drawing
    // guessed ahead (coloured triangles, rectangles, lines) took 85 to 100 ms each and did not
    // match what a view's first frame drew unless it drew the same.
    bool WarmUp(std::uint32_t width, std::uint32_t height)
    {
        if (!OpenDisplay())
            return false;
        EGLConfig config = ChooseConfig();
        if (config == nullptr)
            return false;
        // The context is kept for the first view: a context costs the driver its threads and
        // caches, and the first view is made at once.
        m_spare = std::make_unique<SView>();
        const auto powerOfTwo = [](std::uint32_t side) { return side != 0 && (side & (side - 1)) == 0; };
        const std::uint32_t warmWidth = powerOfTwo(width) ? 16 : 9;
        const std::uint32_t warmHeight = powerOfTwo(height) ? 16 : 7;
        if (!MakeContext(*m_spare, config, warmWidth, warmHeight))
            return false;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
        m_spare->rows.resize(std::size_t{warmWidth} * warmHeight);
        glReadPixels(0, 0, static_cast<GLsizei>(warmWidth), static_cast<GLsizei>(warmHeight), GL_BGRA, GL_UNSIGNED_BYTE,
                     m_spare->rows.data());
        return true;
    }

    // Says it is ready, with the limits it holds, and serves the host's requests until the host
    // closes the socket.
    int Serve(const Velto::Containment::SLimitsHeld& held)
    {
        CGLStreamWriter ready;
        ready.Byte(static_cast<std::uint8_t>(EGLMessage::kReady));
        ready.Value(static_cast<std::uint64_t>(held.dataBase));
        ready.Value(held.cpuLimitMs);
        if (!Velto::Containment::WriteFrame(kAnswers, ready.GetBytes()))
            return 0;
        std::string request;
        for (;;)
        {
            int descriptor = -1;
            const Velto::Containment::EReadResult read =
                Velto::Containment::ReadFrame(kRequests, request, -1, kMaxMessageBytes, &descriptor);
            if (read == Velto::Containment::EReadResult::kClosed)
                return 0;
            if (read != Velto::Containment::EReadResult::kFrame || request.empty())
            {
                if (descriptor >= 0)
                    ::close(descriptor);
                return kRenderExitRequest;
            }
            const int status = Handle(request, descriptor);
            if (descriptor >= 0)
                ::close(descriptor);
            if (status != 0)
                return status;
        }
    }

private:
    static std::string Text(GLenum name)
    {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        std::string value = text != nullptr ? text : "";
        if (value.size() > kMaxDriverTextBytes)
            value.resize(kMaxDriverTextBytes);
        return value;
    }

    bool MakeContext(SView& view, EGLConfig config, std::uint32_t width, std::uint32_t height)
    {
        if (view.context == EGL_NO_CONTEXT)
        {
            view.config = config;
            view.context = eglCreateContext(g_display, config, EGL_NO_CONTEXT, nullptr);
            if (view.context == EGL_NO_CONTEXT)
                return false;
        }
        if (view.surface == EGL_NO_SURFACE || view.width != width || view.height != height)
        {
            eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (view.surface != EGL_NO_SURFACE)
                eglDestroySurface(g_display, view.surface);
            const EGLint size[] = {EGL_WIDTH, static_cast<EGLint>(width), EGL_HEIGHT, static_cast<EGLint>(height),
                                   EGL_NONE};
            view.surface = eglCreatePbufferSurface(g_display, view.config, size);
            if (view.surface == EGL_NO_SURFACE)
                return false;
            view.width = width;
            view.height = height;
        }
        return eglMakeCurrent(g_display, view.surface, view.surface, view.context) == EGL_TRUE;
    }

    int Handle(const std::string& request, int descriptor)
    {
        CGLStreamReader reader(std::string_view(request).substr(1));
        switch (static_cast<EGLMessage>(request[0]))
        {
        case EGLMessage::kView: return MakeView(reader, descriptor);
        case EGLMessage::kDropView:
        {
            std::uint32_t id = 0;
            if (!reader.Value(id))
                return kRenderExitRequest;
            m_views.erase(id);
            return 0;
        }
        case EGLMessage::kMemory:
        {
            std::uint64_t bytes = 0;
            if (!reader.Value(bytes))
                return kRenderExitRequest;
            SetMemoryLimit(bytes);
            return 0;
        }
        case EGLMessage::kFrame:
            if (g_probe != nullptr)
                g_probe(FrameNote(reader));
            return Frame(reader);
        case EGLMessage::kProbe:
        {
            if (g_probe == nullptr)
                return kRenderExitRequest;
            g_probe(reader.Rest());
            return 0;
        }
        default: return kRenderExitRequest;
        }
    }

    // What the probe is told of a frame before it is played: "frame of width N" (0: no such view).
    std::string FrameNote(CGLStreamReader reader) const
    {
        std::uint32_t id = 0;
        reader.Value(id);
        const auto found = m_views.find(id);
        return "frame of width " + std::to_string(found != m_views.end() ? found->second->width : 0);
    }

    int MakeView(CGLStreamReader& reader, int descriptor)
    {
        std::uint32_t id = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!reader.Value(id) || !reader.Value(width) || !reader.Value(height) || descriptor < 0 || width == 0 ||
            height == 0 || width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels)
            return kRenderExitRequest;
        std::unique_ptr<SView>& view = m_views[id];
        if (!view)
            view = m_spare ? std::move(m_spare) : std::make_unique<SView>();
        if (view->picture != nullptr)
            ::munmap(view->picture, view->pictureBytes);
        view->pictureBytes = std::size_t{width} * height * 4;
        view->picture = ::mmap(nullptr, view->pictureBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        std::string answer(1, static_cast<char>(EGLMessage::kViewMade));
        CGLStreamWriter head;
        head.Value(id);
        answer += head.GetBytes();
        EGLConfig config = view->config != nullptr ? view->config : ChooseConfig();
        if (view->picture == MAP_FAILED || config == nullptr || !MakeContext(*view, config, width, height))
        {
            if (view->picture == MAP_FAILED)
                view->picture = nullptr;
            m_views.erase(id);
            answer.push_back(0);
            AppendText(answer, "no OpenGL context of that size could be made");
        }
        else
        {
            answer.push_back(1);
            AppendText(answer, Text(GL_VENDOR));
            AppendText(answer, Text(GL_RENDERER));
            AppendText(answer, Text(GL_VERSION));
        }
        return Velto::Containment::WriteFrame(kAnswers, answer) ? 0 : kRenderExitRequest;
    }

    int Frame(CGLStreamReader& reader)
    {
        std::uint32_t id = 0;
        std::uint8_t final = 0;
        if (!reader.Value(id) || !reader.Byte(final))
            return kRenderExitRequest;
        const auto found = m_views.find(id);
        if (found == m_views.end())
            return kRenderExitRequest;
        SView& view = *found->second;
        const std::string_view commands = reader.Rest();
        if (eglMakeCurrent(g_display, view.surface, view.surface, view.context) != EGL_TRUE)
            return kRenderExitRequest;
        if (!m_player || m_playerView != id)
        {
            m_player = std::make_unique<CPlayer>(view);
            m_playerView = id;
        }
        std::uint32_t value = 0;
        if (!m_player->Play(commands, &value))
            return kRenderExitRequest;
        CGLStreamWriter answer;
        if (final == 0)
        {
            answer.Byte(static_cast<std::uint8_t>(EGLMessage::kAnswer));
            answer.Value(value);
            return Velto::Containment::WriteFrame(kAnswers, answer.GetBytes()) ? 0 : kRenderExitRequest;
        }
        m_player->Finish();
        m_player.reset();
        ReadPicture(view);
        answer.Byte(static_cast<std::uint8_t>(EGLMessage::kPicture));
        answer.Value(id);
        answer.Value(view.width);
        answer.Value(view.height);
        return Velto::Containment::WriteFrame(kAnswers, answer.GetBytes()) ? 0 : kRenderExitRequest;
    }

    static void ReadPicture(SView& view)
    {
        glFinish();
        view.rows.resize(std::size_t{view.width} * view.height);
        // The read is laid out as OpenGL's defaults lay it out: what the product's drawing leaves.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(view.width), static_cast<GLsizei>(view.height), GL_BGRA,
                     GL_UNSIGNED_BYTE, view.rows.data());
        auto* to = static_cast<std::uint32_t*>(view.picture);
        for (std::uint32_t y = 0; y < view.height; ++y)
        {
            // BGRA bytes are 0xAARRGGBB words on a little-endian machine; GL's rows run bottom-up.
            const std::uint32_t* from = view.rows.data() + std::size_t{view.height - 1 - y} * view.width;
            std::uint32_t* row = to + std::size_t{y} * view.width;
            for (std::uint32_t x = 0; x < view.width; ++x)
            {
                const std::uint32_t p = from[x];
                const std::uint32_t a = p >> 24;
                const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = (a << 24) | (premultiply((p >> 16) & 0xFF) << 16) | (premultiply((p >> 8) & 0xFF) << 8) |
                         premultiply(p & 0xFF);
            }
        }
    }

    std::map<std::uint32_t, std::unique_ptr<SView>> m_views;
    std::unique_ptr<SView> m_spare; // the context made as the renderer started, until a view takes it
    std::unique_ptr<CPlayer> m_player;
    std::uint32_t m_playerView = 0;
};

} // namespace

int Velto::GLStream::RunGLRenderer(int argc, char** argv, RenderProbe probe)
{
    g_probe = probe;
    // The first view's size, as the host gave it ("160x120"); anything else is no size.
    std::uint32_t firstWidth = 0;
    std::uint32_t firstHeight = 0;
    for (int n = 1; n + 1 < argc; ++n)
        if (std::string_view(argv[n]) == kFirstViewArgument)
        {
            const std::string_view size(argv[n + 1]);
            const char* const end = size.data() + size.size();
            const auto [afterWidth, widthError] = std::from_chars(size.data(), end, firstWidth);
            if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x' ||
                std::from_chars(afterWidth + 1, end, firstHeight).ec != std::errc())
                firstWidth = firstHeight = 0;
        }
    // Whatever descriptor the process that started this one left open is not this one's.
    ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    Velto::Containment::ReportRefusedCalls(static_cast<std::uint8_t>(EGLMessage::kRefusedCall),
                                           kRenderExitRefusedCall);
    std::set_new_handler(OutOfMemory);
    // llvmpipe, Mesa's rasteriser that compiles what it draws, rather than softpipe, which
    // interprets it: the product's views are multisampled (softpipe has none), and although
    // softpipe's first frame of a small view comes sooner (nothing to compile: 70 to 90 ms after
    // the window opened against 210 to 300 ms, Release, two cores), its first frame of a 1024 x
    // 1024 view of 16 blended layers took 1.6 s against 0.55 to 0.6 s, far beyond a frame of
    // 30 a second.
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    // The driver's caches on disk are no place for a skin's drawing, and the filter refuses files.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
#if defined(TESSELLAR_RENDERER_WATCHES_MEMORY)
    // The watch's only file, opened before the filter; the kernel's limit needs none.
    g_statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
#endif
    // The rasteriser's threads (one a core, in each context) need little stack: their memory
    // counts against the limit, and a default stack is 8 MiB.
    pthread_attr_t small;
    if (pthread_attr_init(&small) == 0)
    {
        pthread_attr_setstacksize(&small, std::size_t{512} << 10);
        pthread_setattr_default_np(&small);
        pthread_attr_destroy(&small);
    }

    CRenderer renderer;
    if (!renderer.WarmUp(firstWidth, firstHeight))
        return kRenderExitNoOpenGL;
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Set up: from here on the process is held to what rendering needs.
    Velto::Containment::SLimitsHeld held;
    if (!LimitResources(held) || !FilterCalls())
        return kRenderExitUsage;
    const int status = renderer.Serve(held);
    // Nothing is left to give back: the contexts go with the process.
    Velto::Containment::EndNow(status);
    return status;
}
