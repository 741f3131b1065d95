#include "scripting/checker/ScriptChecker.h"

#include "core/MessageLog.h"
#include "core/TimeSource.h"
#include "scripting/contained/ContainedProcess.h"
#include "scripting/contained/RestartHold.h"
#include "scripting/checker/ScriptCheckVerdicts.h"
#include "scripting/ScriptCheckWarmUp.h"
#include "scripting/checker/ScriptCheckerStart.h"
#include "scripting/contained/SkinFileScan.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

// The top of the main thread's stack as the process began (the dynamic loader's).
extern "C" void* __libc_stack_end;

namespace Velto::AngelScriptEngine
{

using namespace ScriptCheck;

namespace
{

// What a compile's callers on the host's thread take of the stack below a check, and a signal's
// handling: the check is given the rest.
constexpr std::uint64_t kStackMargin = std::uint64_t{256} << 10;

// A stack's size in powers of two, from 64 KB on: the checks of a text made at about the same
// depth are one.
std::uint64_t Stepped(std::uint64_t bytes)
{
    std::uint64_t step = std::uint64_t{64} << 10;
    if (bytes < step)
        return bytes;
    while (step <= bytes / 2)
        step *= 2;
    return step;
}

// The keepers of the checker running and of the one starting, for the end of the host: they end
// what they keep when told (and when the host's end closes their lifelines). Only the process that
// started them tells them (a forked child shares these).
std::atomic<pid_t> g_owner{0};
std::atomic<pid_t> g_running{0};
std::atomic<pid_t> g_launching{0};

void EndCheckersAtExit()
{
    if (g_owner.load() != ::getpid())
        return;
    for (std::atomic<pid_t>* keeper : {&g_running, &g_launching})
        if (const pid_t pid = keeper->exchange(0); pid > 0)
            ::kill(pid, SIGTERM);
}

// A main thread's stack limit up to which no other mapping can lie within the limit below the
// stack: the kernel places the first mappings at least 128 MB below it (beyond, a limit raised
// while the process runs may reach mappings placed under a lower one).
constexpr rlim_t kStackLimitWithinGap = rlim_t{64} << 20;

// The lowest address the main thread's stack may grow down to: its limit below its top. The C
// library finds it by reading the process's whole map of mappings (a millisecond or more in a
// host that has loaded a few hundred libraries, on the compile that opens a window); the top it
// starts from lies a little below the stack's end, so what is left is, if anything, told short.
// 0 when the limit is none or large (the C library's answer is taken then).
std::uintptr_t MainStackLow()
{
    rlimit limit{};
    const auto top = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur > kStackLimitWithinGap || top == 0 ||
        limit.rlim_cur >= top)
        return 0;
    return top - limit.rlim_cur;
}

// The time a check had: about the whole budget, or what was left of it once most was spent.
std::string LimitText(std::chrono::milliseconds limit, std::chrono::milliseconds budget)
{
    return limit * 10 < budget * 9 ? "the " + CheckerTimeText(limit) + " left of the script's time budget"
                                    : CheckerTimeText(limit);
}

} // namespace

std::uint64_t ThreadStackLeft(const void* here)
{
    thread_local std::uintptr_t low = 0;
    thread_local bool known = false;
    if (!known)
    {
        known = true;
        if (::gettid() == ::getpid())
            low = MainStackLow();
        pthread_attr_t attributes;
        if (low == 0 && pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* bottom = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attributes, &bottom, &size) == 0)
                low = reinterpret_cast<std::uintptr_t>(bottom);
            pthread_attr_destroy(&attributes);
        }
    }
    const auto at = reinterpret_cast<std::uintptr_t>(here);
    return low != 0 && at > low ? at - low : UINT64_MAX;
}

class CScriptChecker::CImpl
{
    using EBound = CScriptCheckVerdicts::EBound;
    using SAnswerKey = CScriptCheckVerdicts::SAnswerKey;
    using SKept = CScriptCheckVerdicts::SKept;

    // How a check ended without an answer: the reason for this text, the same told of an earlier
    // text (for the texts refused while new starts are held back), whether it is about the text
    // (kept as its verdict) and whether it counts as a checker that ended on a text.
    struct SEnding
    {
        std::string reason;
        std::string earlier;
        bool aboutText = false;
        bool ended = true;
        EBound bound = EBound::kNone; // a check's bound it went beyond
    };

public:
    CImpl() { g_owner = ::getpid(); }

    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             SScriptCheckBounds bounds)
    {
        // The stack the host's compile will have: what is left here, less what the compile's own
        // callers and a signal's handling take, in steps of powers of two so that the checks of a
        // text made at about the same depth are one.
        const char here = 0;
        const std::uint64_t left = ThreadStackLeft(&here);
        bounds.stack = std::min(bounds.stack, left > kStackMargin ? left - kStackMargin : 0);
        std::unique_lock<std::mutex> lock(m_lock);
        ForgetIfForked();
        bounds.stack = Stepped(std::min<std::uint64_t>(bounds.stack, std::uint64_t{m_stackKB} << 10));
        bounds.memory = std::min<std::uint64_t>(bounds.memory, std::uint64_t{m_memoryMB} << 20);
        const std::uint64_t id = m_verdicts.Intern(record);
        SAnswerKey key{id, kind, line, section, text};
        if (const SScriptCheckResult* kept = m_verdicts.Find(key, bounds))
            return *kept;

        const auto began = std::chrono::steady_clock::now();
        bounds.time = std::max(bounds.time, std::chrono::milliseconds(1));
        bounds.budget = std::max(bounds.budget, bounds.time);
        bool aboutText = true;
        EBound bound = EBound::kNone;
        std::uint64_t needed = 0;
        std::chrono::nanoseconds startWait{0};
        SScriptCheckResult result = Ask(lock, id, *record, key, bounds, aboutText, bound, needed, startWait);
        m_waited += std::chrono::steady_clock::now() - began;
        if (aboutText)
            m_verdicts.Keep(std::move(key), SKept{result, bound, bounds.memory, bounds.stack, needed});
        result.startWait = startWait;
        return result;
    }

    void ReportMismatch(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                        const std::string& section, int line, const std::string& text, const std::string& reason)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ForgetIfForked();
        SAnswerKey key{m_verdicts.Intern(record), kind, line, section, text};
        m_verdicts.Forget(key);
        m_verdicts.Keep(std::move(key), SKept{Refused(reason), EBound::kNone, 0, 0, 0});
        // A checker that answered otherwise than the host compiles is not asked again.
        StopChecker();
        NoteEnding({reason, "the script checker's answer to an earlier text did not match the host's compile",
                    true, true});
    }

    void StartSoon()
    {
        // A check under way has a checker, or is starting one: nothing to wait for here.
        std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        ForgetIfForked();
        std::string why;
        if (m_socket >= 0 || m_starting || Held(why))
            return;
        BeginStart();
    }

    void SetProgramPath(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_program = path;
        ChangeSurroundings();
    }

    std::string GetProgramPath()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ProgramPath();
    }

    void SetLimits(std::uint32_t memoryMB, std::uint32_t stackKB)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_memoryMB = memoryMB;
        m_stackKB = stackKB;
        ChangeSurroundings();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ChangeSurroundings();
        m_verdicts.ForgetAnswers();
    }

    std::uint64_t GetStartedCount() { return m_started.load(); }

    std::uint64_t GetCheckCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_checks;
    }

    int GetCheckerProcess()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ForgetIfForked();
        return m_socket >= 0 ? m_programPid : 0;
    }

    std::chrono::nanoseconds GetWaitTime()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_waited;
    }

private:
    const std::string& ProgramPath()
    {
        if (m_program.empty())
            m_program = Containment::FolderOfThisCode() + kProgramName;
        return m_program;
    }

    // A process forked from ours (a death test) shares the checker's socket: it starts its own,
    // and leaves the checkers of the process it was forked from alone.
    void ForgetIfForked()
    {
        if (m_owner == ::getpid())
            return;
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        Containment::ForgetContainedProcess(m_process);
        m_programPid = 0;
        m_defined.clear();
        m_starting = false;
        ++m_generation;
        m_owner = ::getpid();
        g_running = 0;
        g_launching = 0;
        g_owner = m_owner;
    }

    // The program or the limits changed, or every answer is forgotten: the checker running or
    // starting is ended, and the next text starts a new one at once.
    void ChangeSurroundings()
    {
        ForgetIfForked();
        StopChecker();
        ++m_generation;
        if (m_starting)
        {
            // Its keeper ends what it keeps and itself; the start's thread collects it.
            if (const pid_t launching = g_launching.load(); launching > 0)
                ::kill(launching, SIGTERM);
            // The start is abandoned here, not when its thread comes back (a while later on a
            // loaded machine): a text meanwhile starts the new checker instead of waiting for the
            // old one and being refused for its patience.
            m_starting = false;
            m_startedOrFailed.notify_all();
        }
        m_hold.Reset();
    }

    static SScriptCheckResult Refused(std::string reason)
    {
        SScriptCheckResult result;
        result.verdict = SScriptCheckResult::EVerdict::kRefused;
        result.reason = std::move(reason);
        return result;
    }

    // ------------------------------------------------------------------------------------------
    // Holding back new starts

    // A checker ended on a text, or would not start: past the first endings of a spell, new starts
    // wait a while, longer each time (RestartHold.h).
    void NoteEnding(const SEnding& ending)
    {
        if (ending.ended)
            m_hold.NoteEnding(System::GetTimeSource(), ending.earlier + "; a new script checker is started in a moment");
    }

    int EndingsInSpell() const { return m_hold.EndingsInSpell(System::GetTimeSource()); }
    bool InSpell() const { return m_hold.InSpell(System::GetTimeSource()); }
    bool Held(std::string& why) const { return m_hold.Held(System::GetTimeSource(), why); }

    // ------------------------------------------------------------------------------------------
    // Starting a checker

    void BeginStart()
    {
        m_starting = true;
        m_startInSpell = InSpell();
        m_startBegan = std::chrono::steady_clock::now();
        const std::uint64_t sequence = ++m_startSequence;
        const std::uint64_t generation = m_generation;
        std::string program = ProgramPath();
        const std::uint32_t memoryMB = m_memoryMB;
        const std::uint32_t stackKB = m_stackKB;
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(EndCheckersAtExit); });
        // The start waits seconds for a process on a loaded machine: on a thread of its own, without
        // the lock (ScriptCheckerStart.h), and back on the lock in Started.
        try
        {
            std::thread([this, sequence, generation, program, memoryMB, stackKB]
                        {
                            Started(sequence, generation,
                                    LaunchScriptChecker(program, memoryMB, stackKB, g_launching, m_started));
                        })
                .detach();
        }
        catch (...)
        {
            m_starting = false;
            m_startFailure = "the script checker " + program + " could not be started: no thread to start it";
            m_failedSequence = sequence;
        }
    }

    // Back on the lock: the start is the checker, unless what it was started for changed meanwhile.
    void Started(std::uint64_t sequence, std::uint64_t generation, SScriptCheckerLaunch launch)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_startSequence == sequence)
            m_starting = false;
        const pid_t keeper = launch.process.keeper;
        if (generation != m_generation || m_owner != ::getpid())
        {
            if (launch.socket >= 0)
            {
                ::close(launch.socket);
                Containment::EndContainedProcess(launch.process);
            }
        }
        else if (launch.socket >= 0)
        {
            m_socket = launch.socket;
            m_process = launch.process;
            m_programPid = launch.program;
            m_cpuUsedMs = launch.cpuUsedMs;
            m_cpuLimitMs = launch.cpuLimitMs;
            g_running = keeper;
        }
        else
        {
            m_startFailure = launch.why;
            m_failedSequence = sequence;
            NoteEnding({launch.why, launch.why, false, true});
        }
        // Only its own: a start abandoned comes back while a newer one may be launching.
        if (pid_t own = keeper; own > 0)
            g_launching.compare_exchange_strong(own, 0);
        m_startedOrFailed.notify_all();
    }

    // A running checker, started or waited for; false with the reason. The wait is bounded by
    // kStartPatience from the start's beginning, and by `textDeadline` when it counts in the text's
    // time (null otherwise).
    bool AwaitChecker(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* textDeadline,
                      std::chrono::milliseconds limit, std::chrono::milliseconds budget, std::string& why)
    {
        for (;;)
        {
            if (m_socket >= 0)
                return true;
            if (!m_starting)
            {
                if (Held(why))
                    return false;
                BeginStart();
                if (!m_starting)
                {
                    why = m_startFailure;
                    return false;
                }
            }
            // Past the first endings of a spell a new checker starts in the background: the texts
            // meanwhile are refused as while it was held, and no thread waits for it.
            if (m_startInSpell)
            {
                why = m_hold.GetReason();
                return false;
            }
            // A start that texts already waited for a good while holds no other: the load goes on.
            const auto patience = m_startBegan + kStartPatience;
            const bool textFirst = textDeadline != nullptr && *textDeadline < patience;
            const std::uint64_t sequence = m_startSequence;
            if (!m_startedOrFailed.wait_until(lock, textFirst ? *textDeadline : patience,
                                              [&] { return !m_starting || m_startSequence != sequence; }))
            {
                why = textFirst ? "the script checker did not start within " + LimitText(limit, budget)
                                : "the script checker " + ProgramPath() + " has not started in " +
                                      CheckerTimeText(kStartPatience);
                return false;
            }
            if (m_socket < 0 && m_failedSequence == sequence)
            {
                why = m_startFailure;
                return false;
            }
        }
    }

    // ------------------------------------------------------------------------------------------
    // Asking

    SScriptCheckResult Ask(std::unique_lock<std::mutex>& lock, std::uint64_t id, const std::string& record,
                           const SAnswerKey& key, const SScriptCheckBounds& bounds, bool& aboutText, EBound& bound,
                           std::uint64_t& needed, std::chrono::nanoseconds& startWait)
    {
        // One text, one budget: what it spent on checkers that did not answer is not given again.
        const std::chrono::milliseconds budget = bounds.budget;
        const std::chrono::milliseconds left = m_verdicts.BudgetLeft(key, budget);
        if (left.count() < 1)
        {
            aboutText = false;
            return Refused(TimedOut(budget, budget).reason);
        }
        const std::chrono::milliseconds limit = std::min(bounds.time, left);
        // A checker that ended while it waited (killed by a user or for memory) is replaced: the
        // text has nothing to do with it; so is one whose life's CPU time this check could reach.
        ReplaceIfEndedWhileIdle();
        if (m_socket >= 0 && std::uint64_t{m_cpuUsedMs} + static_cast<std::uint64_t>(limit.count()) + 2000 >
                                 m_cpuLimitMs)
            StopChecker();
        auto deadline = std::chrono::steady_clock::now() + limit;
        if (m_socket < 0)
        {
            // A start is the machine's work: it is waited for under a bound of its own and left out
            // of the text's time, which counts from when the checker is ready. One that replaces a
            // checker that ended on a text in this spell is the texts' doing (a script may hand a
            // text that crashes the compiler on every tick): it counts in the text's time.
            const bool texts = EndingsInSpell() > 0;
            const auto asked = std::chrono::steady_clock::now();
            std::string why;
            const bool started = AwaitChecker(lock, texts ? &deadline : nullptr, limit, budget, why);
            if (!texts)
            {
                startWait = std::chrono::steady_clock::now() - asked;
                deadline = std::chrono::steady_clock::now() + limit;
            }
            if (!started)
            {
                aboutText = false;
                return Refused(why);
            }
        }
        ++m_checks;
        m_checkBounds = bounds;
        const auto sent = std::chrono::steady_clock::now();
        SScriptCheckResult result = AskChecker(id, record, key, deadline, limit, budget, aboutText, bound, needed);
        if (!aboutText)
            m_verdicts.NoteSpent(key, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent) +
                               std::chrono::milliseconds(1));
        return result;
    }

    // Sends the check to the running checker and reads its answer, by `deadline`.
    SScriptCheckResult AskChecker(std::uint64_t id, const std::string& record, const SAnswerKey& key,
                                  std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit,
                                  std::chrono::milliseconds budget, bool& aboutText, EBound& bound,
                                  std::uint64_t& needed)
    {
        const auto Remaining = [&deadline]
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        };
        LimitCpu(limit);
        CFrameWriter check;
        check.Byte(static_cast<std::uint8_t>(EFrame::kCheck));
        check.Number64(id);
        check.Byte(static_cast<std::uint8_t>(key.kind));
        check.Number(static_cast<std::uint32_t>(key.line));
        check.String(key.section);
        check.String(key.text);
        check.Number64(m_checkBounds.memory);
        check.Number64(m_checkBounds.stack);
        const auto ended = [&](const SEnding& ending)
        {
            bound = ending.bound;
            return Ended(ending, aboutText);
        };
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (m_defined.count(id) == 0)
            {
                CFrameWriter define;
                define.Byte(static_cast<std::uint8_t>(EFrame::kDefine));
                define.Number64(id);
                define.String(record);
                if (!WriteFrame(m_socket, define.GetBytes(), WriteTime(Remaining())))
                    return ended(WriteFailed(limit, budget, Remaining()));
                m_defined.insert(id);
            }
            if (!WriteFrame(m_socket, check.GetBytes(), WriteTime(Remaining())))
                return ended(WriteFailed(limit, budget, Remaining()));
            std::string answer;
            const long long left = std::max<long long>(Remaining().count(), 0);
            const EReadResult read =
                ReadFrame(m_socket, answer, static_cast<int>(std::min<long long>(left, INT_MAX)), kMaxAnswerBytes);
            if (read == EReadResult::kTimedOut)
            {
                StopChecker();
                return ended(TimedOut(limit, budget));
            }
            if (read == EReadResult::kTooLarge)
                return ended(Unreadable());
            if (read != EReadResult::kFrame)
                return ended(CheckerEnded(limit, budget));
            CFrameReader reader(answer);
            std::uint8_t type = 0;
            if (!reader.Byte(type))
                return ended(Unreadable());
            if (type == static_cast<std::uint8_t>(EFrame::kUnknown) && reader.AtEnd())
            {
                m_defined.erase(id);
                continue;
            }
            if (type == static_cast<std::uint8_t>(EFrame::kRefusedCall))
            {
                std::uint32_t call = 0;
                if (!reader.Number(call) || !reader.AtEnd())
                    return ended(Unreadable());
                StopChecker();
                const std::string what = "made a call it may not make (" + Containment::SystemCallName(call) + ")";
                return ended({"the script compiler " + what, "the script compiler " + what + " on an earlier text",
                              true, true});
            }
            if (type != static_cast<std::uint8_t>(EFrame::kResult))
                return ended(Unreadable());
            SScriptCheckResult result;
            if (!ReadResult(reader, result, needed, m_cpuUsedMs))
                return ended(Unreadable());
            return result;
        }
        return ended(Unreadable());
    }

    // The soft limit of the checker's CPU time for a check given `limit`: the checker cannot lift
    // it (nor the hard one it set itself), and one that goes on using the CPU once it answered ends
    // within about as much again.
    void LimitCpu(std::chrono::milliseconds limit)
    {
        if (m_programPid <= 0 || m_cpuLimitMs == 0)
            return;
        const std::uint64_t hard = m_cpuLimitMs / 1000;
        const std::uint64_t soft =
            std::min<std::uint64_t>((std::uint64_t{m_cpuUsedMs} + static_cast<std::uint64_t>(limit.count()) + 999) / 1000 + 1,
                                    hard);
        const rlimit cpu{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
        ::prlimit(m_programPid, RLIMIT_CPU, &cpu, nullptr);
    }

    static int WriteTime(std::chrono::milliseconds left)
    {
        return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }

    // A request that could not be written: the checker went away, or stopped reading and the time
    // ran out.
    SEnding WriteFailed(std::chrono::milliseconds limit, std::chrono::milliseconds budget,
                        std::chrono::milliseconds left)
    {
        if (left.count() > 0)
            return CheckerEnded(limit, budget);
        StopChecker();
        return TimedOut(limit, budget);
    }

    SScriptCheckResult Ended(const SEnding& ending, bool& aboutText)
    {
        NoteEnding(ending);
        aboutText = ending.aboutText;
        return Refused(ending.reason);
    }

    // An answer's result. Its messages are another process's text: shown with their control
    // characters escaped, and one of a severity no compiler gives is an error that says so.
    static bool ReadResult(CFrameReader& reader, SScriptCheckResult& result, std::uint64_t& needed,
                           std::uint32_t& cpuUsedMs)
    {
        std::uint8_t compiled = 0;
        std::uint32_t count = 0;
        if (!reader.Byte(compiled) || !reader.Number64(result.digest) || !reader.Number64(needed) ||
            !reader.Number(cpuUsedMs) || !reader.Number(count))
            return false;
        result.verdict = compiled != 0 ? SScriptCheckResult::EVerdict::kCompiled
                                       : SScriptCheckResult::EVerdict::kNotCompiled;
        // Each message takes at least 8 bytes of the frame: a count beyond that is not believed.
        for (std::uint32_t n = 0; n < count; ++n)
        {
            std::uint32_t severity = 0;
            std::string_view text;
            if (!reader.Number(severity) || !reader.String(text))
                return false;
            std::string shown = EscapeControls(text);
            if (severity > static_cast<std::uint32_t>(Core::kSeverityInfo))
            {
                shown = "Error: the script checker gave a message of unknown severity " + std::to_string(severity) +
                        ": " + shown;
                severity = static_cast<std::uint32_t>(Core::kSeverityError);
            }
            result.messages.emplace_back(static_cast<int>(severity), std::move(shown));
        }
        return reader.AtEnd();
    }

    SEnding Unreadable()
    {
        StopChecker();
        return {"the script checker's answer could not be read",
                "the script checker's answer to an earlier text could not be read", false, true};
    }

    SEnding TimedOut(std::chrono::milliseconds limit, std::chrono::milliseconds budget)
    {
        // Depends on the time that was left, not on the text alone: not kept.
        return {"compiling it took longer than " + LimitText(limit, budget),
                "compiling an earlier text took longer than " + CheckerTimeText(limit), false, true};
    }

    // The checker's connection closed before it answered: why, from how it ended.
    SEnding CheckerEnded(std::chrono::milliseconds limit, std::chrono::milliseconds budget)
    {
        ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        m_programPid = 0;
        g_running = 0;
        int status = 0;
        const bool endedAlone =
            Containment::WaitForContainedProcess(m_process, static_cast<int>(kCheckerEndGrace.count()), status);
        // What it started goes with it.
        Containment::EndContainedProcess(m_process);
        if (!endedAlone)
            return {"the script checker closed its connection without an answer",
                    "the script checker closed its connection without an answer to an earlier text", false, true};
        if (WIFSIGNALED(status))
        {
            const int signal = WTERMSIG(status);
            if (signal == SIGXCPU)
                return TimedOut(limit, budget);
            if (signal == SIGKILL)
                return {"the script checker was killed while it compiled it (SIGKILL)",
                        "the script checker was killed while it compiled an earlier text (SIGKILL)", false, true};
            if (signal == SIGSYS)
                return {"the script compiler made a call it may not make",
                        "the script compiler made a call it may not make on an earlier text", true, true};
            const std::string name = Containment::StatusText(status);
            return {"the script compiler crashed on it (" + name + ")",
                    "the script compiler crashed on an earlier text (" + name + ")", true, true};
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        switch (code)
        {
        case 0:
            return {"the script checker ended before it answered",
                    "the script checker ended before it answered an earlier text", false, true};
        case kExitMemory:
        {
            const std::string what = "more than " + SizeText(m_checkBounds.memory) + " of memory";
            return {"compiling it took " + what, "compiling an earlier text took " + what, true, true,
                    EBound::kMemory};
        }
        case kExitStack:
        {
            const std::string what = "more than " + SizeText(m_checkBounds.stack) + " of stack";
            return {"compiling it needed " + what, "compiling an earlier text needed " + what, true, true,
                    EBound::kStack};
        }
        case kExitRefusedCall:
            return {"the script compiler made a call it may not make",
                    "the script compiler made a call it may not make on an earlier text", true, true};
        case kExitSanitizer:
            return {"the script compiler crashed on it (a memory fault its sanitizer caught)",
                    "the script compiler crashed on an earlier text (a memory fault its sanitizer caught)", true,
                    true};
        case kExitRequest:
            return {"the script checker could not read what it was asked",
                    "the script checker could not read what it was asked about an earlier text", false, true};
        default:
            return {"the script checker ended with " + Containment::StatusText(status) + " before it answered",
                    "the script checker ended with " + Containment::StatusText(status) + " before it answered an earlier text",
                    false, true};
        }
    }

    // A size in whole megabytes, or kilobytes below one.
    static std::string SizeText(std::uint64_t bytes)
    {
        return bytes >= (std::uint64_t{1} << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
    }

    // A checker that is gone, or says something unasked, while no check was under way is ended
    // without a word: the next text starts a new one.
    void ReplaceIfEndedWhileIdle()
    {
        if (m_socket < 0)
            return;
        pollfd entry{m_socket, POLLIN, 0};
        int status = 0;
        const bool spoke = ::poll(&entry, 1, 0) > 0;
        if (!spoke && !Containment::HasContainedProcessEnded(m_process, status))
            return;
        StopChecker();
    }

    void StopChecker()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        m_programPid = 0;
        Containment::EndContainedProcess(m_process);
        g_running = 0;
    }

    std::mutex m_lock;
    std::condition_variable m_startedOrFailed;
    std::string m_program;
    std::uint32_t m_memoryMB = kDefaultMemoryLimitMB;
    std::uint32_t m_stackKB = kDefaultStackLimitKB;
    pid_t m_owner = ::getpid();
    Containment::SContainedProcess m_process; // the keeper of the checker running
    pid_t m_programPid = 0;                   // the checker program it keeps
    // The checker's CPU time as of its last answer and its hard limit, in milliseconds.
    std::uint32_t m_cpuUsedMs = 0;
    std::uint32_t m_cpuLimitMs = 0;
    // The bounds of the check under way (its refusals for memory or stack name them).
    SScriptCheckBounds m_checkBounds;
    int m_socket = -1;
    std::unordered_set<std::uint64_t> m_defined; // ids the running checker was given
    std::atomic<std::uint64_t> m_started{0};
    std::uint64_t m_checks = 0;
    std::chrono::nanoseconds m_waited{0};

    // The start under way, and how the last one failed.
    bool m_starting = false;
    bool m_startInSpell = false;
    std::chrono::steady_clock::time_point m_startBegan;
    std::uint64_t m_startSequence = 0;
    std::uint64_t m_failedSequence = 0;
    std::string m_startFailure;
    // Counts changes of the program and limits: a start begun before one is not the checker.
    std::uint64_t m_generation = 0;

    // Endings of the spell and the hold on new starts.
    Containment::CRestartHold m_hold;

    // The records, the answers kept and the time texts spent, on m_lock.
    CScriptCheckVerdicts m_verdicts;
};

CScriptChecker& CScriptChecker::Get()
{
    // Never destroyed: engines may check texts while the process ends.
    static auto* checker = new CScriptChecker();
    return *checker;
}

CScriptChecker::CScriptChecker() : m_impl(std::make_unique<CImpl>()) {}

CScriptChecker::~CScriptChecker() = default;

SScriptCheckResult CScriptChecker::Check(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                                         const std::string& section, int line, const std::string& text,
                                         std::chrono::milliseconds timeLimit, std::chrono::milliseconds budget)
{
    SScriptCheckBounds bounds;
    bounds.time = timeLimit;
    bounds.budget = budget;
    return m_impl->Check(record, kind, section, line, text, bounds);
}

SScriptCheckResult CScriptChecker::Check(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                                         const std::string& section, int line, const std::string& text,
                                         const SScriptCheckBounds& bounds)
{
    return m_impl->Check(record, kind, section, line, text, bounds);
}

void CScriptChecker::ReportMismatch(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                                    const std::string& section, int line, const std::string& text,
                                    const std::string& reason)
{
    m_impl->ReportMismatch(record, kind, section, line, text, reason);
}

std::uint64_t CScriptChecker::WarmUpDigest()
{
    static std::once_flag once;
    static std::uint64_t digest = 0;
    std::call_once(once, [] { digest = CompileWarmUp(); });
    return digest;
}

void CScriptChecker::StartSoon()
{
    Get().m_impl->StartSoon();
}

void CScriptChecker::StartSoonForSkin(const std::string& path)
{
    if (Containment::SkinFileNames(path, {"<SCRIPT", "script=", "script ="}))
        StartSoon();
}

void CScriptChecker::SetProgramPath(const std::string& path)
{
    m_impl->SetProgramPath(path);
}

std::string CScriptChecker::GetProgramPath()
{
    return m_impl->GetProgramPath();
}

void CScriptChecker::SetLimits(std::uint32_t memoryMB, std::uint32_t stackKB)
{
    m_impl->SetLimits(memoryMB, stackKB);
}

void CScriptChecker::Reset()
{
    m_impl->Reset();
}

std::uint64_t CScriptChecker::GetStartedCount()
{
    return m_impl->GetStartedCount();
}

std::uint64_t CScriptChecker::GetCheckCount()
{
    return m_impl->GetCheckCount();
}

int CScriptChecker::GetCheckerProcess()
{
    return m_impl->GetCheckerProcess();
}

std::chrono::nanoseconds CScriptChecker::GetWaitTime()
{
    return m_impl->GetWaitTime();
}

} // namespace Velto::AngelScriptEngine
