#include "scripting/glrender/GLRenderClient.h"

#include "core/TimeSource.h"
#include "scripting/contained/ContainedProcess.h"
#include "scripting/contained/FramedSocket.h"
#include "scripting/contained/SkinFileScan.h"
#include "scripting/glrender/GLCommandStream.h"
#include "scripting/glrender/GLRecorder.h"
#include "scripting/glrender/GLRenderProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace Velto::GLStream
{

namespace
{

using Clock = std::chrono::steady_clock;
using Containment::EReadResult;

// How long a renderer whose connection closed may take to end by itself before it is ended.
constexpr std::chrono::milliseconds kEndGrace{1000};

int Milliseconds(std::chrono::nanoseconds time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

std::string BudgetText()
{
    return "within the frame budget (" + std::to_string(CGLRenderClient::kFrameBudget.count() / 1000) + " s)";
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

// How a renderer's end is told: while it played a view's request, or after (between requests).
enum class EWhen
{
    kOnDrawing,
    kAfterDrawing,
};

} // namespace

class CGLRenderClient::CImpl
{
public:
    ~CImpl()
    {
        End();
        for (auto& entry : m_views)
            entry.second.Unmap();
    }

    void StartSoon(unsigned width, unsigned height)
    {
        ForgetIfForked();
        if (width != 0 && height != 0)
        {
            m_firstWidth = width;
            m_firstHeight = height;
        }
        std::string held;
        if (m_socket < 0 && m_startFailure.empty() && !m_hold.Held(System::GetTimeSource(), held))
            Spawn();
    }

    std::uint32_t NewView() { return ++m_lastView; }

    std::uint64_t GetGeneration() const { return m_generation; }

    bool IsMade(std::uint32_t id, int width, int height) const
    {
        const auto found = m_views.find(id);
        return m_socket >= 0 && m_ready && m_owner == ::getpid() && found != m_views.end() &&
               found->second.generation == m_generation && found->second.width == width &&
               found->second.height == height;
    }

    EGLOutcome Poll(std::uint32_t id, std::string& why)
    {
        ForgetIfForked();
        if (ChargedBeforeRequest(id, why))
            return EGLOutcome::kRefused;
        if (!m_ready)
        {
            // The view waits for the start; a start that fails is charged to every view waiting.
            Wait(id);
            if (m_socket < 0)
            {
                std::string held;
                if (m_hold.Held(System::GetTimeSource(), held))
                    return EGLOutcome::kLater;
                Spawn();
                if (m_socket < 0)
                {
                    // It failed at once (the keeper is missing, say).
                    FailStart(m_startFailure);
                    m_startFailure.clear();
                }
            }
            if (!TakeReady(std::chrono::milliseconds(0)))
                return TakeCharge(id, why) ? EGLOutcome::kRefused : EGLOutcome::kLater;
        }
        return Turn(id);
    }

    bool WaitUntilReady(std::chrono::milliseconds patience)
    {
        ForgetIfForked();
        CheckBetweenRequests();
        if (m_ready)
            return true;
        if (m_socket < 0)
            return false;
        return TakeReady(patience);
    }

    EGLOutcome MakeView(std::uint32_t id, int width, int height, std::uint64_t bytes, SDriverTexts& texts,
                        std::string& why, bool waitForStart)
    {
        ForgetIfForked();
        if (ChargedBeforeRequest(id, why))
            return EGLOutcome::kRefused;
        if (!m_ready && !waitForStart)
            if (const EGLOutcome polled = Poll(id, why); polled != EGLOutcome::kDone)
                return polled;
        if (const EGLOutcome running = EnsureRunning(id, why); running != EGLOutcome::kDone)
            return running;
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
            return EGLOutcome::kRefused;
        }
        void* mapped = ::mmap(nullptr, pictureBytes, PROT_READ, MAP_SHARED, memory, 0);
        if (mapped == MAP_FAILED)
        {
            ::close(memory);
            why = std::string("the 3D view's picture memory could not be mapped: ") + std::strerror(errno);
            return EGLOutcome::kRefused;
        }
        view.picture = static_cast<const std::uint32_t*>(mapped);
        view.pictureBytes = pictureBytes;
        view.width = width;
        view.height = height;
        view.bytes = bytes;
        view.generation = 0;
        // Making a context is no part of any frame: it has a budget of its own.
        const auto until = Clock::now() + kFrameBudget;
        if (!LimitMemory())
        {
            ::close(memory);
            return Fail(why = Ended(until, "did not take its memory limit", EWhen::kOnDrawing));
        }
        m_lastRequestView = id;
        LimitCpu(kFrameBudget);
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kView));
        request.Value(id);
        request.Value(static_cast<std::uint32_t>(width));
        request.Value(static_cast<std::uint32_t>(height));
        const bool sent = Containment::WriteFrame(m_socket, request.GetBytes(), Milliseconds(until - Clock::now()), memory);
        ::close(memory);
        std::string answer;
        if (!sent)
            return Fail(why = Ended(until, "did not take the view to make", EWhen::kOnDrawing));
        if (!Receive(answer, until, why))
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
                NoteAnswer(id);
                m_views.erase(id);
                return EGLOutcome::kRefused;
            }
            *textsRead[n] = std::string(text);
        }
        NoteAnswer(id);
        view.generation = m_generation;
        return EGLOutcome::kDone;
    }

    void DropView(std::uint32_t id)
    {
        ForgetIfForked();
        LeaveQueue(id);
        m_charged.erase(id);
        if (m_lastRequestView == id)
            m_lastRequestView = 0;
        if (m_idleSuspect == id)
            m_idleSuspect = 0;
        const auto found = m_views.find(id);
        if (found == m_views.end())
            return;
        const bool made = found->second.generation == m_generation;
        found->second.Unmap();
        m_views.erase(found);
        if (m_socket >= 0 && m_ready && made)
        {
            CGLStreamWriter request;
            request.Byte(static_cast<std::uint8_t>(EGLMessage::kDropView));
            request.Value(id);
            if (!Containment::WriteFrame(m_socket, request.GetBytes(), Milliseconds(kFrameBudget)) || !LimitMemory())
                End();
        }
    }

    EGLOutcome Query(std::uint32_t id, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                     std::uint32_t& value, std::string& why)
    {
        ForgetIfForked();
        std::string answer;
        if (const EGLOutcome sent = SendFrame(id, commands, false, waitLeft, answer, why); sent != EGLOutcome::kDone)
            return sent;
        CGLStreamReader reader(answer);
        std::uint8_t type = 0;
        if (!reader.Byte(type) || type != static_cast<std::uint8_t>(EGLMessage::kAnswer) || !reader.Value(value) ||
            !reader.AtEnd())
            return Fail(why = "the 3D view's renderer answered what it may not (not an answer to a query)");
        return EGLOutcome::kDone;
    }

    EGLOutcome Frame(std::uint32_t id, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                     const std::uint32_t*& picture, std::string& why)
    {
        ForgetIfForked();
        std::string answer;
        const EGLOutcome sent = SendFrame(id, commands, true, waitLeft, answer, why);
        // The view's turn ends with its frame, however it went.
        if (sent != EGLOutcome::kLater)
            LeaveQueue(id);
        if (sent != EGLOutcome::kDone)
            return sent;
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
        return EGLOutcome::kDone;
    }

    void Distrust()
    {
        ForgetIfForked();
        // A query that failed has ended the renderer already, and counted so.
        if (m_socket >= 0)
            Fail("the 3D view's renderer answered what OpenGL does not give");
    }

    void SetProgramPath(const std::string& path)
    {
        Reset();
        m_program = path;
    }

    std::string GetProgramPath() const
    {
        return m_program.empty() ? Containment::FolderOfThisCode() + kProgramName : m_program;
    }

    void Reset()
    {
        ForgetIfForked();
        End();
        m_startFailure.clear();
        m_hold.Reset();
        m_queue.clear();
        m_charged.clear();
    }

    std::uint64_t GetStartedCount() const { return m_started; }
    int GetRendererProcess() const { return m_socket >= 0 && m_ready && m_owner == ::getpid() ? m_pid : 0; }

private:
    // A process forked from ours (a death test) shares the renderer's socket: it starts its own,
    // and leaves the renderer of the process it was forked from alone.
    void ForgetIfForked()
    {
        if (m_owner == ::getpid())
            return;
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        Containment::ForgetContainedProcess(m_process);
        m_pid = 0;
        m_ready = false;
        ++m_generation;
        m_owner = ::getpid();
    }

    // Before a request of the view: whether an ending was charged to it, earlier or by what the
    // renderer did since its last answer (CheckBetweenRequests).
    bool ChargedBeforeRequest(std::uint32_t id, std::string& why)
    {
        if (TakeCharge(id, why))
            return true;
        CheckBetweenRequests();
        return TakeCharge(id, why);
    }

    // Whether an ending was charged to the view (its reason in `why`, and the view told only once).
    bool TakeCharge(std::uint32_t id, std::string& why)
    {
        const auto found = m_charged.find(id);
        if (found == m_charged.end())
            return false;
        why = found->second;
        m_charged.erase(found);
        LeaveQueue(id);
        return true;
    }

    void Charge(std::uint32_t id, const std::string& why)
    {
        if (id != 0)
            m_charged[id] = why;
    }

    // The view waits for a renderer, behind those that waited before it.
    EGLOutcome Wait(std::uint32_t id)
    {
        if (std::find(m_queue.begin(), m_queue.end(), id) == m_queue.end())
            m_queue.push_back(id);
        return EGLOutcome::kLater;
    }

    void LeaveQueue(std::uint32_t id)
    {
        const auto at = std::find(m_queue.begin(), m_queue.end(), id);
        if (at == m_queue.end())
            return;
        if (at == m_queue.begin())
            m_turnSince = Clock::time_point();
        m_queue.erase(at);
    }

    // With a renderer ready: the views that waited for it draw one after another, each in its turn
    // (its frame, or kTurn), the others after them.
    EGLOutcome Turn(std::uint32_t id)
    {
        while (!m_queue.empty())
        {
            const auto now = Clock::now();
            if (m_turnSince == Clock::time_point())
                m_turnSince = now;
            if (m_queue.front() == id)
                return EGLOutcome::kDone;
            if (now - m_turnSince < kTurn)
                return Wait(id);
            // Its turn passed without a frame.
            m_queue.pop_front();
            m_turnSince = Clock::time_point();
        }
        return EGLOutcome::kDone;
    }

    // A start that failed: charged to every view that waited for it, counted as an ending.
    void FailStart(const std::string& why)
    {
        for (const std::uint32_t id : m_queue)
            Charge(id, why);
        m_queue.clear();
        m_turnSince = Clock::time_point();
        End();
        NoteEnding(why);
    }

    EGLOutcome SendFrame(std::uint32_t id, std::string_view commands, bool final, std::chrono::nanoseconds& waitLeft,
                         std::string& answer, std::string& why)
    {
        if (ChargedBeforeRequest(id, why))
            return EGLOutcome::kRefused;
        const auto found = m_views.find(id);
        if (m_socket < 0 || !m_ready || found == m_views.end() || found->second.generation != m_generation)
        {
            // Not the view's doing: it is made again in the next renderer, and draws there.
            why = "the 3D view's renderer ended before the frame was drawn";
            return EGLOutcome::kLater;
        }
        const auto began = Clock::now();
        const auto until = began + std::max(waitLeft, std::chrono::nanoseconds(0));
        // What the frame waits is what it has left.
        struct SSpend
        {
            std::chrono::nanoseconds& left;
            Clock::time_point began;
            ~SSpend() { left = std::max(left - (Clock::now() - began), std::chrono::nanoseconds(0)); }
        } spend{waitLeft, began};
        if (waitLeft <= std::chrono::nanoseconds(0))
            return Fail(why = "the 3D view's renderer did not finish the frame " + BudgetText());
        m_lastRequestView = id;
        LimitCpu(waitLeft);
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kFrame));
        request.Value(id);
        request.Byte(static_cast<std::uint8_t>(final ? 1 : 0));
        std::string message = request.Take();
        message.append(commands.data(), commands.size());
        if (!Containment::WriteFrame(m_socket, message, Milliseconds(until - Clock::now())))
            return Fail(why = Ended(until, "did not take the frame " + BudgetText(), EWhen::kOnDrawing));
        if (!Receive(answer, until, why))
            return Fail(why);
        NoteAnswer(id);
        return EGLOutcome::kDone;
    }

    // Reads the renderer's next answer before `until`; false with the reason when it did not come.
    bool Receive(std::string& answer, Clock::time_point until, std::string& why)
    {
        const EReadResult read = Containment::ReadFrame(m_socket, answer, Milliseconds(until - Clock::now()),
                                                        kMaxAnswerBytes);
        if (read == EReadResult::kFrame && !answer.empty())
        {
            if (static_cast<EGLMessage>(answer[0]) != EGLMessage::kRefusedCall)
                return true;
            why = RefusedCall(answer, EWhen::kOnDrawing);
            return false;
        }
        if (read == EReadResult::kTooLarge || read == EReadResult::kFrame)
        {
            why = "the 3D view's renderer answered what it may not (an answer of more than " +
                  std::to_string(kMaxAnswerBytes) + " bytes)";
            return false;
        }
        if (read == EReadResult::kTimedOut)
        {
            why = "the 3D view's renderer did not finish the frame " + BudgetText();
            return false;
        }
        why = Ended(Clock::now() + kEndGrace, "ended", EWhen::kOnDrawing);
        return false;
    }

    static std::string RefusedCall(const std::string& answer, EWhen when)
    {
        std::uint32_t call = 0;
        CGLStreamReader reader(std::string_view(answer).substr(1));
        reader.Value(call);
        return "the 3D view's renderer made a call it may not make (" + Containment::SystemCallName(call) + ")" +
               (when == EWhen::kAfterDrawing ? " after this skin's drawing" : "");
    }

    // Why the renderer stopped answering, told from how it ended (waited for until `until`).
    std::string Ended(Clock::time_point until, const std::string& otherwise, EWhen when)
    {
        int status = 0;
        if (!Containment::WaitForContainedProcess(m_process, Milliseconds(until - Clock::now()), status))
            return "the 3D view's renderer " + otherwise;
        return EndText(status, when);
    }

    // How the renderer's end is told, from its wait status.
    std::string EndText(int status, EWhen when) const
    {
        const std::string drawing = when == EWhen::kOnDrawing ? "on this skin's drawing" : "after this skin's drawing";
        if (WIFSIGNALED(status))
        {
            if (WTERMSIG(status) == SIGXCPU)
                return when == EWhen::kOnDrawing
                           ? "the 3D view's renderer took more CPU time than a frame's budget on this skin's drawing (SIGXCPU)"
                           : "the 3D view's renderer kept using the CPU after this skin's drawing (SIGXCPU)";
            return "the 3D view's renderer ended " + drawing + " (" + Containment::SignalName(WTERMSIG(status)) + ")";
        }
        switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
        {
        case kRenderExitMemory:
            return "the 3D view's renderer took more memory than the skin's budget allows " + drawing;
        case kRenderExitSanitizer: return "the 3D view's renderer ended " + drawing + " (a fault its sanitizer caught)";
        case kRenderExitRefusedCall: return "the 3D view's renderer made a call it may not make";
        case kRenderExitRequest: return "the 3D view's renderer could not read the frame's commands";
        case kRenderExitNoOpenGL: return "the 3D view's renderer found no OpenGL it can draw with";
        case Containment::kExitProgramMissing: return "the 3D view's renderer " + GetProgramPath() + " is missing";
        case Containment::kExitProgramUnusable:
            return "the 3D view's renderer " + GetProgramPath() + " could not be started";
        default: return "the 3D view's renderer ended " + drawing + " (" + Containment::StatusText(status) + ")";
        }
    }

    // Ends the renderer on a failure of the caller's request, which counts as one that ended on a
    // drawing: the caller's view is refused; the views made in it are made again in the next one,
    // which starts at once or after the hold.
    EGLOutcome Fail(const std::string& why)
    {
        End();
        NoteEnding(why);
        return EGLOutcome::kRefused;
    }

    void NoteEnding(const std::string& why)
    {
        std::string earlier = why;
        for (const char* drawing : {"this skin's drawing", "an earlier drawing"})
            if (const std::size_t at = earlier.find(drawing); at != std::string::npos)
            {
                earlier.replace(at, std::strlen(drawing), "an earlier drawing");
                break;
            }
        m_hold.NoteEnding(System::GetTimeSource(), earlier + "; a new renderer is started in a moment");
    }

    // Between requests the renderer has nothing to do: one that ended then, said something no one
    // asked for (a call its filter refused), or spent more CPU time than kIdleCpuAllowance beyond
    // kIdleCpuShare of the time since its last answer is ended, and charged to the view whose
    // drawing came before (for the CPU, the drawing after which it began to spend it); one killed
    // from outside is nobody's doing.
    void CheckBetweenRequests()
    {
        if (m_socket < 0 || !m_ready)
            return;
        pollfd entry{m_socket, POLLIN, 0};
        std::string why;
        std::uint32_t charged = m_lastRequestView;
        bool fromOutside = false;
        if (::poll(&entry, 1, 0) > 0)
        {
            std::string said;
            int status = 0;
            if (Containment::ReadFrame(m_socket, said, Milliseconds(kEndGrace), kMaxAnswerBytes) == EReadResult::kFrame &&
                !said.empty() && static_cast<EGLMessage>(said[0]) == EGLMessage::kRefusedCall)
                why = RefusedCall(said, EWhen::kAfterDrawing);
            else if (!Containment::WaitForContainedProcess(m_process, Milliseconds(kEndGrace), status))
                why = "the 3D view's renderer answered what it may not (what no one asked for)";
            else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGTERM))
                fromOutside = true; // no view's doing
            else
                why = EndText(status, EWhen::kAfterDrawing);
        }
        else if (!IdleCpuWithinAllowance())
        {
            why = "the 3D view's renderer kept using the CPU after this skin's drawing";
            charged = m_idleSuspect;
        }
        else
        {
            return;
        }
        End();
        if (fromOutside)
            return;
        Charge(charged, why);
        NoteEnding(why);
    }

    // The renderer's CPU time so far, in milliseconds; negative when it cannot be read.
    double RendererCpuMilliseconds() const
    {
        clockid_t clock = 0;
        timespec used{};
        if (m_pid <= 0 || ::clock_getcpuclockid(m_pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
            return -1.0;
        return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) * 1e-6;
    }

    // Counts what the renderer spent since its last answer beyond its share of the time: false
    // once the count is beyond the allowance.
    bool IdleCpuWithinAllowance()
    {
        const double cpu = RendererCpuMilliseconds();
        if (cpu < 0 || m_cpuAtAnswer < 0)
            return true;
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - m_answeredAt).count();
        const double spent = std::max(0.0, cpu - m_cpuAtAnswer);
        // A spell of spending begins with the first gap in which the renderer was busy (a fifth of
        // a core at least, and more than a moment): the drawing before it began the spell.
        const bool busy = spent > 1.0 && spent > 0.2 * gap;
        if (busy && m_idleSpent < 1.0)
            m_idleSuspect = m_lastRequestView;
        m_idleSpent = std::max(0.0, m_idleSpent + spent - gap * kIdleCpuShare);
        m_cpuAtAnswer = cpu;
        m_answeredAt = now;
        return m_idleSpent <= static_cast<double>(kIdleCpuAllowance.count());
    }

    // The renderer answered the view's request: from now on it is idle, and may spend what is left
    // of its allowance before the kernel ends it (a soft limit of whole seconds, one more for the
    // rounding).
    void NoteAnswer(std::uint32_t id)
    {
        m_lastRequestView = id;
        m_cpuAtAnswer = RendererCpuMilliseconds();
        m_answeredAt = Clock::now();
        if (m_cpuAtAnswer < 0 || m_cpuLimitMs == 0)
            return;
        const double left = std::max(0.0, static_cast<double>(kIdleCpuAllowance.count()) - m_idleSpent);
        const std::uint64_t hard = m_cpuLimitMs / 1000;
        const auto seconds = static_cast<std::uint64_t>((m_cpuAtAnswer + left) / 1000.0) + 2;
        const rlimit cpu{static_cast<rlim_t>(std::min(seconds, hard)), static_cast<rlim_t>(hard)};
        ::prlimit(m_pid, RLIMIT_CPU, &cpu, nullptr);
    }

    void End()
    {
        // The views made in it are made again in the next one (its keeper may be collected already).
        if (m_socket >= 0 || m_process.keeper > 0)
            ++m_generation;
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        // What it started goes with it.
        Containment::EndContainedProcess(m_process);
        m_pid = 0;
        m_ready = false;
        m_cpuAtAnswer = -1.0;
        m_idleSpent = 0.0;
        m_idleSuspect = 0;
        m_turnSince = Clock::time_point();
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
        // Its ready answer names the program, which the keeper started, by its credentials.
        const int passCredentials = 1;
        ::setsockopt(pair[0], SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
        std::string why;
        std::vector<std::string> arguments;
        if (m_firstWidth != 0 && m_firstHeight != 0)
            arguments = {kFirstViewArgument, std::to_string(m_firstWidth) + "x" + std::to_string(m_firstHeight)};
        const bool started = Containment::StartContainedProcess(Containment::KeeperPath(), program, arguments, pair[1],
                                                                m_process, why);
        ::close(pair[1]);
        if (!started)
        {
            ::close(pair[0]);
            m_startFailure = "the 3D view's renderer " + program + " could not be started: " + why;
            return;
        }
        ++m_started;
        m_socket = pair[0];
        m_ready = false;
        m_startedAt = Clock::now();
    }

    // Blocks until a renderer is ready, starting one when none runs: kLater with the reason while
    // starts are held back, kRefused when the start the view waited for failed (a failure charged
    // to every view that waited for it).
    EGLOutcome EnsureRunning(std::uint32_t id, std::string& why)
    {
        if (m_socket >= 0 && m_ready)
            return EGLOutcome::kDone;
        if (m_socket < 0)
        {
            if (m_hold.Held(System::GetTimeSource(), why))
                return EGLOutcome::kLater;
            Spawn();
        }
        Wait(id);
        if (m_socket < 0)
        {
            FailStart(m_startFailure);
            m_startFailure.clear();
        }
        else if (TakeReady(std::chrono::duration_cast<std::chrono::milliseconds>(m_startedAt + kStartPatience - Clock::now())))
        {
            // A caller that waits has no turn to take.
            LeaveQueue(id);
            return EGLOutcome::kDone;
        }
        TakeCharge(id, why);
        return EGLOutcome::kRefused;
    }

    // Reads the ready answer of the renderer starting, waiting up to `patience` for it: true once
    // it is ready; false while it has not answered, and when its start failed (then it is ended,
    // every view that waited for it charged with the reason).
    bool TakeReady(std::chrono::milliseconds patience)
    {
        if (m_ready)
            return true;
        if (m_socket < 0)
            return false;
        // Its answer comes in one piece once it comes: a look that finds none waits no longer.
        pollfd entry{m_socket, POLLIN, 0};
        const bool timedOut = Clock::now() >= m_startedAt + kStartPatience;
        if (!timedOut && ::poll(&entry, 1, std::max(0, Milliseconds(patience))) <= 0)
        {
            if (Clock::now() < m_startedAt + kStartPatience)
                return false;
        }
        std::string ready;
        pid_t writer = 0;
        const EReadResult read = Containment::ReadFirstFrame(
            m_socket, ready, writer, std::max(0, Milliseconds(m_startedAt + kStartPatience - Clock::now())), 64);
        CGLStreamReader reader(ready);
        std::uint8_t type = 0;
        std::uint64_t dataBase = 0;
        std::uint32_t cpuLimitMs = 0;
        std::string why;
        if (read == EReadResult::kFrame && reader.Byte(type) && type == static_cast<std::uint8_t>(EGLMessage::kReady) &&
            reader.Value(dataBase) && reader.Value(cpuLimitMs) && reader.AtEnd() && writer > 0)
        {
            m_pid = writer;
            m_dataBase = dataBase;
            m_cpuLimitMs = cpuLimitMs;
            m_ready = true;
            if (LimitMemory())
            {
                NoteAnswer(0);
                return true;
            }
            why = Ended(Clock::now() + kEndGrace, "did not take its memory limit", EWhen::kOnDrawing);
        }
        else if (read == EReadResult::kFrame && !ready.empty() && ready[0] == static_cast<char>(EGLMessage::kRefusedCall))
            why = "the 3D view's renderer made a call it may not make while it started";
        else if (read == EReadResult::kTimedOut)
            why = "the 3D view's renderer did not start within " + std::to_string(kStartPatience.count()) + " s";
        else if (read == EReadResult::kFrame || read == EReadResult::kTooLarge)
            why = "the 3D view's renderer did not start: its first answer could not be read";
        else
            why = Ended(Clock::now() + kEndGrace, "could not be started", EWhen::kOnDrawing);
        FailStart(why);
        return false;
    }

    // The renderer's memory from now on: the frame it holds while it plays it, what it keeps for
    // the scripts besides the views, and the views. The kernel holds it to that, within the hard
    // limit it set itself (the host sets the soft one); one that watches its memory is told. False
    // when the renderer did not take it.
    bool LimitMemory()
    {
        if (m_socket < 0 || !m_ready)
            return true;
        std::uint64_t total = kScriptObjectBytes + CGLFrameRecorder::kMaxFrameBytes;
        for (const auto& entry : m_views)
            total += entry.second.bytes;
        if (m_dataBase != 0)
        {
            rlimit limit{};
            if (::prlimit(m_pid, RLIMIT_DATA, nullptr, &limit) != 0)
                return false;
            const std::uint64_t soft = m_dataBase + total;
            limit.rlim_cur = limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max ? limit.rlim_max : soft;
            return ::prlimit(m_pid, RLIMIT_DATA, &limit, nullptr) == 0;
        }
        CGLStreamWriter request;
        request.Byte(static_cast<std::uint8_t>(EGLMessage::kMemory));
        request.Value(total);
        return Containment::WriteFrame(m_socket, request.GetBytes(), Milliseconds(kFrameBudget));
    }

    // The soft limit of the renderer's CPU time for a part of a frame that may wait `left`: as
    // long again on each of the cores its threads may use, and a second. The renderer cannot lift
    // it (nor the hard one it set itself); once it answered, NoteAnswer lowers it again. A
    // renderer whose life's CPU time a frame could reach is replaced first: its views are made
    // again at their next frames.
    void LimitCpu(std::chrono::nanoseconds left)
    {
        const double used = RendererCpuMilliseconds();
        if (used < 0 || m_cpuLimitMs == 0)
            return;
        const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::uint64_t seconds =
            static_cast<std::uint64_t>(used / 1000.0) + 1 +
            (static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count()) + 1) * cores;
        const std::uint64_t hard = m_cpuLimitMs / 1000;
        const rlimit cpu{static_cast<rlim_t>(std::min(seconds, hard)), static_cast<rlim_t>(hard)};
        ::prlimit(m_pid, RLIMIT_CPU, &cpu, nullptr);
    }

    std::string m_program;
    std::string m_startFailure;     // why the last spawn failed at once
    pid_t m_owner = ::getpid();
    Containment::SContainedProcess m_process; // the keeper of the renderer running
    pid_t m_pid = 0;                          // the renderer program it keeps, once ready
    int m_socket = -1;
    bool m_ready = false;
    std::uint64_t m_dataBase = 0;   // what it held as it set its limits (0: it watches its memory)
    std::uint32_t m_cpuLimitMs = 0; // its hard limit of CPU time
    Clock::time_point m_startedAt;
    std::uint64_t m_started = 0;
    std::uint64_t m_generation = 1;
    std::uint32_t m_lastView = 0;
    // The size of the first view a renderer started will draw, as far as a skin told (0: unknown).
    unsigned m_firstWidth = 0;
    unsigned m_firstHeight = 0;
    std::map<std::uint32_t, SView> m_views;
    Containment::CRestartHold m_hold;
    // The views waiting for a renderer, in the order they began to; the head's turn since when.
    std::deque<std::uint32_t> m_queue;
    Clock::time_point m_turnSince;
    // Endings charged to views that have not been told yet.
    std::map<std::uint32_t, std::string> m_charged;
    // The view whose request the renderer played last, and the idle renderer's count of its CPU.
    std::uint32_t m_lastRequestView = 0;
    double m_cpuAtAnswer = -1.0;
    Clock::time_point m_answeredAt;
    double m_idleSpent = 0.0;
    std::uint32_t m_idleSuspect = 0;
};

CGLRenderClient& CGLRenderClient::Get()
{
    // Never destroyed: views may go while the process ends. The renderer ends with the process's
    // lifeline to its keeper.
    static auto* client = new CGLRenderClient();
    return *client;
}

CGLRenderClient::CGLRenderClient() : m_impl(std::make_unique<CImpl>()) {}

CGLRenderClient::~CGLRenderClient() = default;

void CGLRenderClient::StartSoon(unsigned width, unsigned height)
{
    CGLRenderClient& client = Get();
    const std::lock_guard<std::mutex> guard(client.m_lock);
    client.m_impl->StartSoon(width, height);
}

void CGLRenderClient::StartSoonForSkin(const std::string& path)
{
    unsigned width = 0;
    unsigned height = 0;
    if (Containment::SkinFileFirstTagSize(path, "<VIEW_3D", width, height))
        StartSoon(width, height);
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

EGLOutcome CGLRenderClient::Poll(std::uint32_t view, std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_impl->Poll(view, why);
}

bool CGLRenderClient::WaitUntilReady(std::chrono::milliseconds patience)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->WaitUntilReady(patience);
}

EGLOutcome CGLRenderClient::MakeView(std::uint32_t view, int width, int height, std::uint64_t bytes,
                                     SDriverTexts& texts, std::string& why, bool waitForStart)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->MakeView(view, width, height, bytes, texts, why, waitForStart);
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

EGLOutcome CGLRenderClient::Query(std::uint32_t view, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                                  std::uint32_t& answer, std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->Query(view, commands, waitLeft, answer, why);
}

EGLOutcome CGLRenderClient::Frame(std::uint32_t view, std::string_view commands, std::chrono::nanoseconds& waitLeft,
                                  const std::uint32_t*& picture, std::string& why)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const CWaited waited(m_waited);
    return m_impl->Frame(view, commands, waitLeft, picture, why);
}

void CGLRenderClient::Distrust()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_impl->Distrust();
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
