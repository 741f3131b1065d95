#include "scripting/glrender/GLRenderClient.h"

#include "scripting/glrender/GLCommandStream.h"
#include "scripting/glrender/GLRecorder.h"
#include "scripting/glrender/GLRenderProtocol.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Velto::GLStream
{

namespace
{

using Clock = std::chrono::steady_clock;

// The renderer running, for the end of the host: its process group is ended with it. Only the
// process that started it ends it (a forked child shares this).
std::atomic<pid_t> g_owner{0};
std::atomic<pid_t> g_running{0};

void EndRendererAtExit()
{
    if (g_owner.load() != ::getpid())
        return;
    if (const pid_t pid = g_running.exchange(0); pid > 0)
        ::kill(-pid, SIGKILL);
}

// The folder of the executable or bundle this code was linked into, with a '/' at its end.
std::string FolderOfThisCode()
{
    Dl_info ours{};
    if (dladdr(reinterpret_cast<void*>(&FolderOfThisCode), &ours) == 0)
        return std::string();
    std::string object = ours.dli_fname != nullptr ? ours.dli_fname : "";
    Dl_info main{};
    const auto entry = reinterpret_cast<void*>(getauxval(AT_ENTRY));
    if (object.empty() || (entry != nullptr && dladdr(entry, &main) != 0 && main.dli_fbase == ours.dli_fbase))
    {
        char path[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        object = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    }
    else if (char* real = ::realpath(object.c_str(), nullptr))
    {
        object = real;
        std::free(real);
    }
    const std::size_t slash = object.rfind('/');
    return slash == std::string::npos ? std::string() : object.substr(0, slash + 1);
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGXCPU: return "SIGXCPU";
    case SIGTERM: return "SIGTERM";
    case SIGSYS: return "SIGSYS";
    default: return nullptr;
    }
}

std::string CallName(std::uint32_t number)
{
    struct SCall
    {
        long number;
        const char* name;
    };
    static constexpr SCall kCalls[] = {
        {SYS_open, "open"},       {SYS_openat, "openat"},   {SYS_creat, "creat"},     {SYS_socket, "socket"},
        {SYS_connect, "connect"}, {SYS_bind, "bind"},       {SYS_execve, "execve"},   {SYS_execveat, "execveat"},
        {SYS_fork, "fork"},       {SYS_vfork, "vfork"},     {SYS_clone, "clone"},     {SYS_kill, "kill"},
        {SYS_unlink, "unlink"},   {SYS_unlinkat, "unlinkat"}, {SYS_ptrace, "ptrace"}, {SYS_mkdir, "mkdir"},
        {SYS_ioctl, "ioctl"},
    };
    for (const SCall& call : kCalls)
        if (call.number == static_cast<long>(number))
            return call.name;
    return "system call " + std::to_string(number);
}

// Waits up to `patience` for the process to end by itself; its status when it did.
bool WaitForEnd(pid_t pid, std::chrono::milliseconds patience, int& status)
{
    const auto until = Clock::now() + patience;
    for (;;)
    {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return true;
        if (ended < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int Milliseconds(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

struct SView
{
    int width = 0;
    int height = 0;
    std::uint64_t bytes = 0;
    std::uint64_t generation = 0; // the renderer it is made in
    const std::uint32_t* picture = nullptr;
    std::size_t pictureBytes = 0;

    void Unmap()
    {
        if (picture != nullptr)
            ::munmap(const_cast<std::uint32_t*>(picture), pictureBytes);
        picture = nullptr;
        pictureBytes = 0;
    }
};

} // namespace

class CGLRenderClient::CImpl
{
public:
    CImpl()
    {
        g_owner = ::getpid();
        std::atexit(EndRendererAtExit);
    }

    ~CImpl()
    {
        End();
        for (auto& entry : m_views)
            entry.second.Unmap();
    }

    void StartSoon()
    {
        if (m_pid <= 0 && m_startFailure.empty())
            Spawn();
    }

    std::uint32_t NewView() { return ++m_lastView; }

    std::uint64_t GetGeneration() const { return m_generation; }

    bool IsMade(std::uint32_t id, int width, int height) const
    {
        const auto found = m_views.find(id);
        return m_pid > 0 && m_ready && found != m_views.end() && found->second.generation == m_generation &&
               found->second.width == width && found->second.height == height;
    }

    bool MakeView(std::uint32_t id, int width, int height, std::uint64_t bytes, SDriverTexts& texts, std::string& why)
    {
        if (!EnsureRunning(why))
            return false;
        SView& view = m_views[id];
        view.Unmap();
        const std::size_t pictureBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        // The picture's memory: its size sealed, so that the renderer can neither shrink it under
        // the host's reads nor grow it.
        const int memory = ::memfd_create("tessellar-3d-view", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (memory < 0 || ::ftruncate(memory, static_cast<off_t>(pictureBytes)) != 0 ||
            ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        {
            if (memory >= 0)
                ::close(memory);
            why = std::string("the 3D view's picture memory could not be made: ") + std::strerror(errno);
            return false;
        }
        void* mapped = ::mmap(nullptr, pictureBytes, PROT_READ, MAP_SHARED, memory, 0);
        if (mapped == MAP_FAILED)
        {
            ::close(memory);
            why = std::string("the 3D view's picture memory could not be mapped: ") + std::strerror(errno);
            return false;
        }
        view.picture = static_cast<const std::uint32_t*>(mapped);
        view.pictureBytes = pictureBytes;
        view.width = width;
        view.height = height;
        view.bytes = bytes;
        view.generation = 0;
        const auto until = Clock::now() + kFrameBudget;
        if (!SendMemoryLimit())
        {
            why = Ended(until, "did not take its memory limit");
            return Fail(why);
        }
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kView));
        request.Value(id);
        request.Value(static_cast<std::uint32_t>(width));
        request.Value(static_cast<std::uint32_t>(height));
        const bool sent = SendMessage(m_socket, request.GetBytes(), memory, Milliseconds(until));
        ::close(memory);
        std::string answer;
        if (!sent)
            why = Ended(until, "did not take the view to make");
        if (!sent || !Receive(answer, until, why))
            return Fail(why);
        CGLStreamReader reader(answer);
        std::uint8_t type = 0;
        std::uint32_t answered = 0;
        std::uint8_t made = 0;
        if (!reader.Byte(type) || type != static_cast<std::uint8_t>(EGLMessage::kViewMade) || !reader.Value(answered) ||
            answered != id || !reader.Byte(made))
            return Fail(why = "the 3D view's renderer answered what it may not (not the view it was asked to make)");
        std::string* textsRead[] = {&texts.vendor, &texts.renderer, &texts.version};
        for (std::size_t n = 0; n < (made != 0 ? 3u : 1u); ++n)
        {
            std::uint32_t length = 0;
            std::string_view text;
            if (!reader.Value(length) || length > kMaxDriverTextBytes || !reader.Bytes(length, text))
                return Fail(why = "the 3D view's renderer answered what it may not (a text of the driver's too long)");
            if (made == 0)
            {
                why = "the 3D view's renderer could not make it: " + std::string(text);
                m_views.erase(id);
                return false;
            }
            *textsRead[n] = std::string(text);
        }
        view.generation = m_generation;
        return true;
    }

    void DropView(std::uint32_t id)
    {
        const auto found = m_views.find(id);
        if (found == m_views.end())
            return;
        const bool made = found->second.generation == m_generation;
        found->second.Unmap();
        m_views.erase(found);
        if (m_pid > 0 && m_ready && made)
        {
            CGLStreamWriter request;
            request.Byte(static_cast<std::uint8_t>(EGLMessage::kDropView));
            request.Value(id);
            if (!SendMessage(m_socket, request.GetBytes(), -1, static_cast<int>(kFrameBudget.count())) ||
                !SendMemoryLimit())
                End();
        }
    }

    bool Query(std::uint32_t id, std::string_view commands, std::uint32_t& value, std::string& why)
    {
        std::string answer;
        if (!SendFrame(id, commands, false, answer, why))
            return false;
        CGLStreamReader reader(answer);
        std::uint8_t type = 0;
        if (!reader.Byte(type) || type != static_cast<std::uint8_t>(EGLMessage::kAnswer) || !reader.Value(value) ||
            !reader.AtEnd())
            return Fail(why = "the 3D view's renderer answered what it may not (not an answer to a query)");
        return true;
    }

    bool Frame(std::uint32_t id, std::string_view commands, const std::uint32_t*& picture, std::string& why)
    {
        std::string answer;
        if (!SendFrame(id, commands, true, answer, why))
            return false;
        const SView& view = m_views[id];
        CGLStreamReader reader(answer);
        std::uint8_t type = 0;
        std::uint32_t answered = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!reader.Byte(type) || type != static_cast<std::uint8_t>(EGLMessage::kPicture) || !reader.Value(answered) ||
            !reader.Value(width) || !reader.Value(height) || !reader.AtEnd())
            return Fail(why = "the 3D view's renderer answered what it may not (not a picture)");
        if (answered != id)
            return Fail(why = "the 3D view's renderer answered what it may not (the picture of another view)");
        if (static_cast<int>(width) != view.width || static_cast<int>(height) != view.height)
            return Fail(why = "the 3D view's renderer gave a picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " for a view of " + std::to_string(view.width) + " x " +
                              std::to_string(view.height));
        picture = view.picture;
        return true;
    }

    void SetProgramPath(const std::string& path)
    {
        End();
        m_program = path;
        m_startFailure.clear();
    }

    std::string GetProgramPath() const
    {
        return m_program.empty() ? FolderOfThisCode() + kProgramName : m_program;
    }

    void Reset()
    {
        End();
        m_startFailure.clear();
    }

    std::uint64_t GetStartedCount() const { return m_started; }
    int GetRendererProcess() const { return m_pid; }

private:
    bool SendFrame(std::uint32_t id, std::string_view commands, bool final, std::string& answer, std::string& why)
    {
        const auto found = m_views.find(id);
        if (m_pid <= 0 || !m_ready || found == m_views.end() || found->second.generation != m_generation)
        {
            why = "the 3D view's renderer ended before the frame was drawn";
            return false;
        }
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kFrame));
        request.Value(id);
        request.Byte(static_cast<std::uint8_t>(final ? 1 : 0));
        // The renderer's CPU time for the frame: the budget, on each of the cores its threads use.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kFrameBudget).count() + 1;
        request.Value(static_cast<std::uint32_t>(seconds * std::max(1u, std::thread::hardware_concurrency())));
        std::string message = request.Take();
        message.append(commands.data(), commands.size());
        const auto until = Clock::now() + kFrameBudget;
        if (!SendMessage(m_socket, message, -1, Milliseconds(until)))
        {
            why = Ended(until, "did not take the frame within the frame budget (" +
                                   std::to_string(kFrameBudget.count() / 1000) + " s)");
            return Fail(why);
        }
        if (!Receive(answer, until, why))
            return Fail(why);
        return true;
    }

    // Reads the renderer's next answer before `until`; false with the reason when it did not come.
    bool Receive(std::string& answer, Clock::time_point until, std::string& why)
    {
        const EReceiveResult read = ReceiveMessage(m_socket, answer, Milliseconds(until), kMaxAnswerBytes);
        if (read == EReceiveResult::kMessage && !answer.empty())
        {
            if (static_cast<EGLMessage>(answer[0]) != EGLMessage::kRefusedCall)
                return true;
            std::uint32_t call = 0;
            CGLStreamReader reader(std::string_view(answer).substr(1));
            reader.Value(call);
            why = "the 3D view's renderer made a call it may not make (" + CallName(call) + ")";
            return false;
        }
        if (read == EReceiveResult::kTooLarge || read == EReceiveResult::kMessage)
        {
            why = "the 3D view's renderer answered what it may not (an answer of more than " +
                  std::to_string(kMaxAnswerBytes) + " bytes)";
            return false;
        }
        if (read == EReceiveResult::kTimedOut)
        {
            why = "the 3D view's renderer did not finish the frame within the frame budget (" +
                  std::to_string(kFrameBudget.count() / 1000) + " s)";
            return false;
        }
        why = Ended(Clock::now() + std::chrono::seconds(1), "ended");
        return false;
    }

    // Why the renderer stopped answering, told from how it ended (waited for until `until`).
    std::string Ended(Clock::time_point until, const std::string& otherwise)
    {
        int status = 0;
        if (m_pid <= 0 || !WaitForEnd(m_pid, std::chrono::milliseconds(Milliseconds(until)), status))
            return "the 3D view's renderer " + otherwise;
        m_reaped = true;
        if (WIFSIGNALED(status))
        {
            const char* name = SignalName(WTERMSIG(status));
            const std::string signal = name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
            if (WTERMSIG(status) == SIGXCPU)
                return "the 3D view's renderer took more CPU time than a frame's budget on this skin's drawing (SIGXCPU)";
            return "the 3D view's renderer ended on this skin's drawing (" + signal + ")";
        }
        if (WIFEXITED(status))
        {
            switch (WEXITSTATUS(status))
            {
            case kRenderExitMemory:
                return "the 3D view's renderer took more memory than the skin's budget allows on this skin's drawing";
            case kRenderExitSanitizer:
                return "the 3D view's renderer ended on this skin's drawing (a fault its sanitizer caught)";
            case kRenderExitRefusedCall: return "the 3D view's renderer made a call it may not make";
            case kRenderExitRequest: return "the 3D view's renderer could not read the frame's commands";
            default:
                return "the 3D view's renderer ended on this skin's drawing (exit status " +
                       std::to_string(WEXITSTATUS(status)) + ")";
            }
        }
        return "the 3D view's renderer " + otherwise;
    }

    // Ends the renderer on a failure: the views made in it are made again in the next one.
    bool Fail(const std::string&)
    {
        End();
        return false;
    }

    void End()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        if (m_pid > 0)
        {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            if (!m_reaped)
            {
                int status = 0;
                while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            }
            g_running = 0;
            ++m_generation;
        }
        m_pid = -1;
        m_ready = false;
        m_reaped = false;
    }

    void Spawn()
    {
        const std::string program = GetProgramPath();
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        {
            m_startFailure = std::string("the 3D view's renderer could not be started: ") + std::strerror(errno);
            return;
        }
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
        char* environment[] = {nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (spawned != 0)
        {
            ::close(pair[0]);
            m_startFailure = spawned == ENOENT ? "the 3D view's renderer " + program + " is missing"
                                               : "the 3D view's renderer " + program + " could not be started: " +
                                                     std::strerror(spawned);
            return;
        }
        ++m_started;
        m_pid = pid;
        g_running = pid;
        m_socket = pair[0];
        m_ready = false;
        m_startedAt = Clock::now();
    }

    bool EnsureRunning(std::string& why)
    {
        if (m_pid > 0 && m_ready)
            return true;
        if (m_pid <= 0)
            Spawn();
        if (m_pid <= 0)
        {
            why = m_startFailure;
            m_startFailure.clear();
            return false;
        }
        std::string ready;
        const auto until = m_startedAt + kStartPatience;
        const EReceiveResult read = ReceiveMessage(m_socket, ready, Milliseconds(until), 16);
        if (read == EReceiveResult::kMessage && ready.size() == 1 && ready[0] == static_cast<char>(EGLMessage::kReady))
        {
            m_ready = true;
            return true;
        }
        if (read == EReceiveResult::kMessage && !ready.empty() && ready[0] == static_cast<char>(EGLMessage::kRefusedCall))
            why = "the 3D view's renderer made a call it may not make while it started";
        else if (read == EReceiveResult::kTimedOut)
            why = "the 3D view's renderer did not start within " + std::to_string(kStartPatience.count()) + " s";
        else
        {
            why = Ended(Clock::now() + std::chrono::seconds(1), "could not be started");
            int status = 0;
            (void)status;
            if (why.find("exit status " + std::to_string(kRenderExitNoOpenGL)) != std::string::npos)
                why = "the 3D view's renderer found no OpenGL it can draw with";
        }
        End();
        return false;
    }

    // False when the renderer did not take it.
    bool SendMemoryLimit()
    {
        if (m_pid <= 0 || !m_ready)
            return true;
        // The frame it holds while it plays it, and what it keeps for the scripts besides the views.
        std::uint64_t total = kScriptObjectBytes + CGLFrameRecorder::kMaxFrameBytes;
        for (const auto& entry : m_views)
            total += entry.second.bytes;
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kMemory));
        request.Value(total);
        return SendMessage(m_socket, request.GetBytes(), -1, static_cast<int>(kFrameBudget.count()));
    }

    std::string m_program;
    std::string m_startFailure;
    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_ready = false;
    bool m_reaped = false;
    Clock::time_point m_startedAt;
    std::uint64_t m_started = 0;
    std::uint64_t m_generation = 1;
    std::uint32_t m_lastView = 0;
    std::map<std::uint32_t, SView> m_views;
};

CGLRenderClient& CGLRenderClient::Get()
{
    static CGLRenderClient client;
    return client;
}

CGLRenderClient::CGLRenderClient() : m_impl(std::make_unique<CImpl>()) {}

CGLRenderClient::~CGLRenderClient() = default;

void CGLRenderClient::StartSoon()
{
    const std::lock_guard<std::mutex> guard(Get().m_lock);
    Get().m_impl->StartSoon();
}

std::uint32_t CGLRenderClient::NewView()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->NewView();
}

namespace
{

// Adds the time of its life to a total.
class CWaited
{
public:
    explicit CWaited(std::chrono::nanoseconds& total) : m_total(total), m_start(Clock::now()) {}
    ~CWaited() { m_total += Clock::now() - m_start; }
    CWaited(const CWaited&) = delete;
    CWaited& operator=(const CWaited&) = delete;

private:
    std::chrono::nanoseconds& m_total;
    Clock::time_point m_start;
};

} // namespace

bool CGLRenderClient::MakeView(std::uint32_t view, int width, int height, std::uint64_t bytes, SDriverTexts& texts,
                               std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->MakeView(view, width, height, bytes, texts, why);
}

void CGLRenderClient::DropView(std::uint32_t view)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_impl->DropView(view);
}

std::uint64_t CGLRenderClient::GetGeneration() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->GetGeneration();
}

bool CGLRenderClient::IsMade(std::uint32_t view, int width, int height) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->IsMade(view, width, height);
}

bool CGLRenderClient::Query(std::uint32_t view, std::string_view commands, std::uint32_t& answer, std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->Query(view, commands, answer, why);
}

bool CGLRenderClient::Frame(std::uint32_t view, std::string_view commands, const std::uint32_t*& picture,
                            std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->Frame(view, commands, picture, why);
}

void CGLRenderClient::SetProgramPath(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_impl->SetProgramPath(path);
}

std::string CGLRenderClient::GetProgramPath() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->GetProgramPath();
}

void CGLRenderClient::Reset()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_impl->Reset();
}

std::chrono::nanoseconds CGLRenderClient::GetWaitTime() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_waited;
}

std::uint64_t CGLRenderClient::GetStartedCount() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->GetStartedCount();
}

int CGLRenderClient::GetRendererProcess() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->GetRendererProcess();
}

} // namespace Velto::GLStream
