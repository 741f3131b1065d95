#include "scripting/ScriptChecker.h"

#include "core/TimeSource.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace ScriptCheck;

namespace
{

// Records of interfaces kept, and the answers kept: enough for the engines of many skins, bounded
// because exec() may be handed a new text at every timer tick.
constexpr std::size_t kMaxRecords = 64;
constexpr std::size_t kMaxRecordBytes = std::size_t{128} << 20;
constexpr std::size_t kMaxKeptAnswers = 4096;
constexpr std::size_t kMaxKeptAnswerBytes = std::size_t{32} << 20;

// Starts after checkers ended on texts: the first endings of a spell start a new checker at once
// (a skin may hold a text or two that crash the compiler); after more, each new start waits,
// twice as long as the last up to kMaxHold, and then starts in the background while texts are
// refused. A spell ends once no checker ended for a while.
constexpr int kFreeEndings = 2;
constexpr std::chrono::milliseconds kFirstHold{500};
constexpr std::chrono::seconds kQuietSpell{30};
// How long a checker whose connection closed may take to end on its own before it is ended.
constexpr std::chrono::milliseconds kEndGrace{1000};

// The checker running and the one starting, for the end of the host: their process groups are
// ended with it. Only the process that started them ends them (a forked child shares these).
std::atomic<pid_t> g_owner{0};
std::atomic<pid_t> g_running{0};
std::atomic<pid_t> g_launching{0};

void EndCheckersAtExit()
{
    if (g_owner.load() != ::getpid())
        return;
    for (std::atomic<pid_t>* group : {&g_running, &g_launching})
        if (const pid_t pid = group->exchange(0); pid > 0)
            ::kill(-pid, SIGKILL);
}

// Ends a checker and whatever it started, and collects it: its wait status.
int EndProcessGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

// The folder of the executable or bundle this code was linked into, with a '/' at its end.
std::string FolderOfThisCode()
{
    Dl_info ours{};
    if (dladdr(reinterpret_cast<void*>(&FolderOfThisCode), &ours) == 0)
        return std::string();
    std::string object = ours.dli_fname != nullptr ? ours.dli_fname : "";
    // The main program's own name is not always a path that can be opened: ask the kernel.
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
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGKILL:
        return "SIGKILL";
    default:
        return nullptr;
    }
}

std::string TimeText(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += "." + std::to_string((ms % 1000) / 100);
    return text + " s";
}

// The time a check had: about the whole budget, or what was left of it once most was spent.
std::string LimitText(std::chrono::milliseconds limit, std::chrono::milliseconds budget)
{
    return limit * 10 < budget * 9 ? "the " + TimeText(limit) + " left of the script's time budget" : TimeText(limit);
}

// The system calls a compiler may try that are worth naming; the rest go by number.
std::string CallName(std::uint32_t number)
{
    struct SCall
    {
        long number;
        const char* name;
    };
    static constexpr SCall kCalls[] = {
        {SYS_open, "open"},       {SYS_openat, "openat"},   {SYS_creat, "creat"},       {SYS_socket, "socket"},
        {SYS_connect, "connect"}, {SYS_bind, "bind"},       {SYS_execve, "execve"},     {SYS_execveat, "execveat"},
        {SYS_fork, "fork"},       {SYS_vfork, "vfork"},     {SYS_clone, "clone"},       {SYS_kill, "kill"},
        {SYS_unlink, "unlink"},   {SYS_unlinkat, "unlinkat"}, {SYS_ptrace, "ptrace"},   {SYS_mkdir, "mkdir"},
    };
    for (const SCall& call : kCalls)
        if (call.number == static_cast<long>(number))
            return call.name;
    return "system call " + std::to_string(number);
}

} // namespace

class CScriptChecker::CImpl
{
    struct SAnswerKey
    {
        std::uint64_t record = 0;
        ECheckKind kind = ECheckKind::kFunction;
        int line = 0;
        std::string section;
        std::string text;

        bool operator==(const SAnswerKey& other) const
        {
            return record == other.record && kind == other.kind && line == other.line && section == other.section &&
                   text == other.text;
        }
    };

    struct SAnswerKeyHash
    {
        std::size_t operator()(const SAnswerKey& key) const
        {
            std::size_t hash = std::hash<std::string_view>()(key.text);
            hash ^= std::hash<std::string_view>()(key.section) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
            hash ^= std::hash<std::uint64_t>()(key.record * 31 + static_cast<std::uint64_t>(key.kind) * 7 +
                                               static_cast<std::uint64_t>(key.line)) +
                    0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
            return hash;
        }
    };

    // How a check ended without an answer: the reason for this text, the same told of an earlier
    // text (for the texts refused while new starts are held back), whether it is about the text
    // (kept as its verdict) and whether it counts as a checker that ended on a text.
    struct SEnding
    {
        std::string reason;
        std::string earlier;
        bool aboutText = false;
        bool ended = true;
    };

    // A checker started by Launch.
    struct SLaunch
    {
        pid_t pid = -1;
        int socket = -1;
        std::string why; // why it is not running
    };

public:
    CImpl() { g_owner = ::getpid(); }

    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             std::chrono::milliseconds timeLimit, std::chrono::milliseconds budget)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ForgetIfForked();
        const std::uint64_t id = Intern(record);
        SAnswerKey key{id, kind, line, section, text};
        if (auto kept = m_answers.find(key); kept != m_answers.end())
            return kept->second;

        const auto began = std::chrono::steady_clock::now();
        timeLimit = std::max(timeLimit, std::chrono::milliseconds(1));
        bool aboutText = true;
        std::chrono::nanoseconds startWait{0};
        SScriptCheckResult result =
            Ask(lock, id, *record, key, timeLimit, std::max(budget, timeLimit), aboutText, startWait);
        m_waited += std::chrono::steady_clock::now() - began;
        if (aboutText)
            Keep(std::move(key), result);
        result.startWait = startWait;
        return result;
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
        ForgetAnswers();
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
        return m_pid > 0 ? m_pid : (m_starting ? g_launching.load() : 0);
    }

    std::chrono::nanoseconds GetWaitTime()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_waited;
    }

private:
    struct SRecord
    {
        std::shared_ptr<const std::string> record;
        std::uint64_t id = 0;
        std::vector<std::shared_ptr<const std::string>> aliases; // equal records of other engines
    };
    static constexpr std::size_t kMaxAliases = 8;

    const std::string& ProgramPath()
    {
        if (m_program.empty())
            m_program = FolderOfThisCode() + kProgramName;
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
        m_pid = -1;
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
            if (const pid_t launching = g_launching.load(); launching > 0)
                ::kill(-launching, SIGKILL);
            // The start is abandoned here, not when its thread comes back (a while later on a
            // loaded machine): a text meanwhile starts the new checker instead of waiting for the
            // old one and being refused for its patience.
            m_starting = false;
            m_startedOrFailed.notify_all();
        }
        m_endings = 0;
        m_holdDelay = std::chrono::milliseconds(0);
    }

    // The id under which the record's content is known: equal records share one.
    std::uint64_t Intern(const std::shared_ptr<const std::string>& record)
    {
        // The record an engine hands over again is the very one kept: known without reading it.
        if (auto same = m_recordsByAddress.find(record.get()); same != m_recordsByAddress.end())
            return same->second;
        const std::size_t hash = std::hash<std::string_view>()(*record);
        auto [first, last] = m_recordsByHash.equal_range(hash);
        for (auto entry = first; entry != last; ++entry)
        {
            SRecord& kept = m_records[entry->second];
            if (kept.record == record || *kept.record == *record)
            {
                // Another engine's equal record: known by its address too from now on.
                if (kept.aliases.size() < kMaxAliases && m_recordsByAddress.emplace(record.get(), kept.id).second)
                    kept.aliases.push_back(record);
                return kept.id;
            }
        }
        while (m_records.size() >= kMaxRecords || (m_recordBytes + record->size() > kMaxRecordBytes && !m_records.empty()))
            DropOldestRecord();
        const std::uint64_t id = ++m_lastId;
        m_records.emplace(id, SRecord{record, id, {}});
        m_recordsByAddress.emplace(record.get(), id);
        m_recordOrder.push_back(id);
        m_recordsByHash.emplace(hash, id);
        m_recordBytes += record->size();
        return id;
    }

    void DropOldestRecord()
    {
        const std::uint64_t id = m_recordOrder.front();
        m_recordOrder.pop_front();
        auto found = m_records.find(id);
        const std::size_t hash = std::hash<std::string_view>()(*found->second.record);
        m_recordBytes -= found->second.record->size();
        m_recordsByAddress.erase(found->second.record.get());
        for (const auto& alias : found->second.aliases)
            m_recordsByAddress.erase(alias.get());
        for (auto [entry, last] = m_recordsByHash.equal_range(hash); entry != last; ++entry)
            if (entry->second == id)
            {
                m_recordsByHash.erase(entry);
                break;
            }
        m_records.erase(found);
        // The answers given against it can no longer be found.
        for (auto answer = m_answers.begin(); answer != m_answers.end();)
            answer = answer->first.record == id ? EraseAnswer(answer) : std::next(answer);
        std::erase_if(m_answerOrder, [id](const SAnswerKey& key) { return key.record == id; });
    }

    using AnswerMap = std::unordered_map<SAnswerKey, SScriptCheckResult, SAnswerKeyHash>;

    AnswerMap::iterator EraseAnswer(AnswerMap::iterator answer)
    {
        m_answerBytes -= AnswerBytes(answer->first);
        return m_answers.erase(answer);
    }

    static std::size_t AnswerBytes(const SAnswerKey& key) { return key.text.size() + key.section.size() + 64; }

    void Keep(SAnswerKey key, const SScriptCheckResult& result)
    {
        const std::size_t bytes = AnswerBytes(key);
        if (bytes > kMaxKeptAnswerBytes)
            return;
        while (!m_answerOrder.empty() && (m_answers.size() >= kMaxKeptAnswers || m_answerBytes + bytes > kMaxKeptAnswerBytes))
        {
            auto oldest = m_answers.find(m_answerOrder.front());
            m_answerOrder.pop_front();
            if (oldest != m_answers.end())
                EraseAnswer(oldest);
        }
        m_answerOrder.push_back(key);
        m_answerBytes += bytes;
        m_answers.emplace(std::move(key), result);
    }

    void ForgetAnswers()
    {
        m_answers.clear();
        m_answerOrder.clear();
        m_answerBytes = 0;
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

    std::uint64_t Now(const System::ITimeSource& clock) const { return clock.GetAbsoluteTime(); }

    static std::uint64_t Units(const System::ITimeSource& clock, std::chrono::milliseconds time)
    {
        std::uint32_t numer = 1;
        std::uint32_t denom = 1;
        clock.GetTimeBase(numer, denom);
        const long double units = static_cast<long double>(time.count()) * 1e6L * (denom != 0 ? denom : 1) /
                                  (numer != 0 ? numer : 1);
        return static_cast<std::uint64_t>(units);
    }

    // A checker ended on a text, or would not start: past the first endings of a spell, new starts
    // wait a while, longer each time.
    void NoteEnding(const SEnding& ending)
    {
        if (!ending.ended)
            return;
        const System::ITimeSource& clock = System::GetTimeSource();
        const std::uint64_t now = Now(clock);
        if (m_holdClock != &clock || now < m_lastEnding || now - m_lastEnding > Units(clock, kQuietSpell))
        {
            m_endings = 0;
            m_holdDelay = std::chrono::milliseconds(0);
        }
        m_holdClock = &clock;
        m_lastEnding = now;
        if (++m_endings <= kFreeEndings)
            return;
        m_holdDelay = m_holdDelay.count() == 0
                          ? kFirstHold
                          : std::min<std::chrono::milliseconds>(2 * m_holdDelay, std::chrono::milliseconds(kMaxHold));
        m_holdUntil = now + Units(clock, m_holdDelay);
        m_holdReason = ending.earlier + "; a new script checker is started in a moment";
    }

    // How many checkers ended on texts (or would not start) in a spell that is still going on.
    int EndingsInSpell() const
    {
        const System::ITimeSource& clock = System::GetTimeSource();
        const std::uint64_t now = Now(clock);
        const bool going = m_holdClock == &clock && now >= m_lastEnding && now - m_lastEnding <= Units(clock, kQuietSpell);
        return going ? m_endings : 0;
    }

    // Whether checkers ended on texts beyond the first few of a spell that is still going on.
    bool InSpell() const { return EndingsInSpell() > kFreeEndings; }

    // Whether new starts are held back now, and the reason the texts meanwhile are refused with.
    bool Held(std::string& why) const
    {
        const System::ITimeSource& clock = System::GetTimeSource();
        // Time on another clock (a test's) says nothing about this one.
        if (m_holdDelay.count() == 0 || m_holdClock != &clock || Now(clock) >= m_holdUntil)
            return false;
        why = m_holdReason;
        return true;
    }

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
        try
        {
            std::thread([this, sequence, generation, program, memoryMB, stackKB]
                        { Started(sequence, generation, Launch(program, memoryMB, stackKB)); })
                .detach();
        }
        catch (...)
        {
            m_starting = false;
            m_startFailure = "the script checker " + program + " could not be started: no thread to start it";
            m_failedSequence = sequence;
        }
    }

    // Runs on the thread of the start, without the lock: the checker is spawned with an argument
    // vector, its socket, /dev/null and no other descriptor of ours, an environment of its own, in
    // a process group of its own, and waited for until it says it is ready.
    SLaunch Launch(const std::string& program, std::uint32_t memoryMB, std::uint32_t stackKB)
    {
        SLaunch launch;
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        {
            launch.why = std::string("the script checker could not be started: ") + std::strerror(errno);
            return launch;
        }
        const std::string memory = std::to_string(memoryMB);
        const std::string stack = std::to_string(stackKB);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory-mb"),
                                   const_cast<char*>(memory.c_str()), const_cast<char*>("--stack-kb"),
                                   const_cast<char*>(stack.c_str()), nullptr};
        char* environment[] = {nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        // What a dying checker prints (a sanitizer's report) is not the host's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The host's files opened without close-on-exec (a library's) are not the checker's.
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
        // Its own process group: Ctrl-C at the host's terminal is the host's to handle, and the
        // group is ended with the checker.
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
            launch.why = spawned == ENOENT ? "the script checker " + program + " is missing"
                                           : "the script checker " + program + " could not be started: " +
                                                 std::strerror(spawned);
            return launch;
        }
        g_launching = pid;
        ++m_started;
        std::string ready;
        const int timeout = static_cast<int>(std::chrono::milliseconds(kStartTimeout).count());
        const EReadResult read = ReadFrame(pair[0], ready, timeout, 16);
        if (read == EReadResult::kFrame && ready.size() == 1 && ready[0] == static_cast<char>(EFrame::kReady))
        {
            launch.pid = pid;
            launch.socket = pair[0];
            return launch;
        }
        ::close(pair[0]);
        // How it ended, if it did by itself; otherwise it is ended here.
        int status = 0;
        const bool endedAlone = WaitForEnd(pid, read == EReadResult::kTimedOut ? std::chrono::milliseconds(0) : kEndGrace, status);
        if (!endedAlone)
            status = EndProcessGroup(pid);
        else
            EndProcessGroup(pid);
        pid_t own = pid;
        g_launching.compare_exchange_strong(own, 0);
        launch.why = "the script checker " + program + " did not start";
        if (read == EReadResult::kTimedOut)
            launch.why += " within " + TimeText(std::chrono::milliseconds(kStartTimeout));
        else if (endedAlone)
            launch.why += " (" + StatusText(status) + ")";
        return launch;
    }

    // Back on the lock: the start is the checker, unless what it was started for changed meanwhile.
    void Started(std::uint64_t sequence, std::uint64_t generation, SLaunch launch)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_startSequence == sequence)
            m_starting = false;
        if (generation != m_generation || m_owner != ::getpid())
        {
            if (launch.pid > 0)
            {
                ::close(launch.socket);
                EndProcessGroup(launch.pid);
            }
        }
        else if (launch.pid > 0)
        {
            m_socket = launch.socket;
            m_pid = launch.pid;
            g_running = launch.pid;
        }
        else
        {
            m_startFailure = launch.why;
            m_failedSequence = sequence;
            NoteEnding({launch.why, launch.why, false, true});
        }
        // Only its own: a start abandoned comes back while a newer one may be launching.
        if (pid_t own = launch.pid; own > 0)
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
                why = m_holdReason;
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
                                      TimeText(kStartPatience);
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
                           const SAnswerKey& key, std::chrono::milliseconds limit, std::chrono::milliseconds budget,
                           bool& aboutText, std::chrono::nanoseconds& startWait)
    {
        // A checker that ended while it waited (killed by a user or for memory) is replaced: the
        // text has nothing to do with it.
        ReplaceIfEndedWhileIdle();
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
        const auto Remaining = [&deadline]
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        };
        CFrameWriter check;
        check.Byte(static_cast<std::uint8_t>(EFrame::kCheck));
        check.Number64(id);
        check.Byte(static_cast<std::uint8_t>(key.kind));
        check.Number(static_cast<std::uint32_t>(key.line));
        check.String(key.section);
        check.String(key.text);
        check.Number(static_cast<std::uint32_t>((std::max<long long>(Remaining().count(), 1) + 999) / 1000));
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (m_defined.count(id) == 0)
            {
                CFrameWriter define;
                define.Byte(static_cast<std::uint8_t>(EFrame::kDefine));
                define.Number64(id);
                define.String(record);
                if (!WriteFrame(m_socket, define.GetBytes(), WriteTime(Remaining())))
                    return Ended(WriteFailed(limit, budget, Remaining()), aboutText);
                m_defined.insert(id);
            }
            if (!WriteFrame(m_socket, check.GetBytes(), WriteTime(Remaining())))
                return Ended(WriteFailed(limit, budget, Remaining()), aboutText);
            std::string answer;
            const long long left = std::max<long long>(Remaining().count(), 0);
            const EReadResult read =
                ReadFrame(m_socket, answer, static_cast<int>(std::min<long long>(left, INT_MAX)), kMaxAnswerBytes);
            if (read == EReadResult::kTimedOut)
            {
                StopChecker();
                return Ended(TimedOut(limit, budget), aboutText);
            }
            if (read == EReadResult::kTooLarge)
                return Ended(Unreadable(), aboutText);
            if (read != EReadResult::kFrame)
                return Ended(CheckerEnded(limit, budget), aboutText);
            CFrameReader reader(answer);
            std::uint8_t type = 0;
            if (!reader.Byte(type))
                return Ended(Unreadable(), aboutText);
            if (type == static_cast<std::uint8_t>(EFrame::kUnknown) && reader.AtEnd())
            {
                m_defined.erase(id);
                continue;
            }
            if (type == static_cast<std::uint8_t>(EFrame::kRefusedCall))
            {
                std::uint32_t call = 0;
                if (!reader.Number(call) || !reader.AtEnd())
                    return Ended(Unreadable(), aboutText);
                StopChecker();
                const std::string what = "made a call it may not make (" + CallName(call) + ")";
                return Ended({"the script compiler " + what, "the script compiler " + what + " on an earlier text",
                              true, true},
                             aboutText);
            }
            if (type != static_cast<std::uint8_t>(EFrame::kResult))
                return Ended(Unreadable(), aboutText);
            SScriptCheckResult result;
            if (!ReadResult(reader, result))
                return Ended(Unreadable(), aboutText);
            return result;
        }
        return Ended(Unreadable(), aboutText);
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

    static bool ReadResult(CFrameReader& reader, SScriptCheckResult& result)
    {
        std::uint8_t compiled = 0;
        std::uint32_t count = 0;
        if (!reader.Byte(compiled) || !reader.Number(count))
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
            result.messages.emplace_back(static_cast<int>(severity), std::string(text));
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
                "compiling an earlier text took longer than " + TimeText(limit), false, true};
    }

    // The checker's connection closed before it answered: why, from how it ended.
    SEnding CheckerEnded(std::chrono::milliseconds limit, std::chrono::milliseconds budget)
    {
        ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        const pid_t pid = m_pid;
        m_pid = -1;
        g_running = 0;
        int status = 0;
        if (!WaitForEnd(pid, kEndGrace, status))
        {
            EndProcessGroup(pid);
            return {"the script checker closed its connection without an answer",
                    "the script checker closed its connection without an answer to an earlier text", false, true};
        }
        // What it started goes with it.
        ::kill(-pid, SIGKILL);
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
            const std::string name = StatusText(status);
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
            const std::string what = "more than " + std::to_string(m_memoryMB) + " MB of memory";
            return {"compiling it took " + what, "compiling an earlier text took " + what, true, true};
        }
        case kExitStack:
        {
            const std::string what = "more than " +
                                     (m_stackKB % 1024 == 0 ? std::to_string(m_stackKB / 1024) + " MB"
                                                            : std::to_string(m_stackKB) + " KB") +
                                     " of stack";
            return {"compiling it needed " + what, "compiling an earlier text needed " + what, true, true};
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
            return {"the script checker ended with " + StatusText(status) + " before it answered",
                    "the script checker ended with " + StatusText(status) + " before it answered an earlier text",
                    false, true};
        }
    }

    static std::string StatusText(int status)
    {
        if (WIFSIGNALED(status))
        {
            const char* name = SignalName(WTERMSIG(status));
            return name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
        }
        return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    // Waits up to `grace` for the process to end on its own: true with its status when it did.
    static bool WaitForEnd(pid_t pid, std::chrono::milliseconds grace, int& status)
    {
        const auto until = std::chrono::steady_clock::now() + grace;
        for (;;)
        {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                return true;
            if (ended < 0 && errno != EINTR)
            {
                status = 0;
                return true; // not ours to wait for any more
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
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
        if (!spoke && ::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return;
        ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        EndProcessGroup(m_pid);
        m_pid = -1;
        g_running = 0;
    }

    void StopChecker()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        if (m_pid > 0)
            EndProcessGroup(m_pid);
        m_pid = -1;
        g_running = 0;
    }

    std::mutex m_lock;
    std::condition_variable m_startedOrFailed;
    std::string m_program;
    std::uint32_t m_memoryMB = kDefaultMemoryLimitMB;
    std::uint32_t m_stackKB = kDefaultStackLimitKB;
    pid_t m_owner = ::getpid();
    pid_t m_pid = -1;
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

    // Endings of the spell and the hold on new starts, on the clock they were measured with.
    const System::ITimeSource* m_holdClock = nullptr;
    std::uint64_t m_lastEnding = 0;
    std::uint64_t m_holdUntil = 0;
    int m_endings = 0;
    std::chrono::milliseconds m_holdDelay{0};
    std::string m_holdReason;

    std::uint64_t m_lastId = 0;
    std::unordered_map<std::uint64_t, SRecord> m_records;
    std::unordered_multimap<std::size_t, std::uint64_t> m_recordsByHash;
    // Kept records by address: each is held by m_records, so its address names it alone.
    std::unordered_map<const std::string*, std::uint64_t> m_recordsByAddress;
    std::deque<std::uint64_t> m_recordOrder;
    std::size_t m_recordBytes = 0;

    AnswerMap m_answers;
    std::deque<SAnswerKey> m_answerOrder;
    std::size_t m_answerBytes = 0;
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
    return m_impl->Check(record, kind, section, line, text, timeLimit, budget);
}

void CScriptChecker::StartSoon()
{
    Get().m_impl->StartSoon();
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
