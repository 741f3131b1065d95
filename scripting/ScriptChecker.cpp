#include "scripting/ScriptChecker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace Velto::AngelScriptEngine
{

using namespace ScriptCheck;

namespace
{

// Records of interfaces kept, and the answers kept: enough for the engines of many skins, bounded
// because exec() may be handed a new text at every timer tick.
constexpr std::size_t kMaxRecords = 64;
constexpr std::size_t kMaxRecordBytes = std::size_t{128} << 20;
constexpr std::size_t kMaxAnswers = 4096;
constexpr std::size_t kMaxAnswerBytes = std::size_t{32} << 20;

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

std::string SecondsText(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += "." + std::to_string((ms % 1000) / 100);
    return text + " s";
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

public:
    SScriptCheckResult Check(const std::shared_ptr<const std::string>& record, ECheckKind kind,
                             const std::string& section, int line, const std::string& text,
                             std::chrono::milliseconds timeLimit)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A process forked from ours (a death test) shares the checker's socket: it starts its own.
        if (m_owner != ::getpid())
        {
            if (m_socket >= 0)
                ::close(m_socket);
            m_socket = -1;
            m_pid = -1;
            m_defined.clear();
            m_owner = ::getpid();
        }
        const std::uint64_t id = Intern(record);
        SAnswerKey key{id, kind, line, section, text};
        if (auto kept = m_answers.find(key); kept != m_answers.end())
            return kept->second;

        SScriptCheckResult result = Ask(id, *record, key, std::max(timeLimit, std::chrono::milliseconds(1)));
        // A time-out depends on the time that was left, not on the text alone.
        if (!m_timedOut)
            Keep(std::move(key), result);
        return result;
    }

    void SetProgramPath(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_program = path;
        StopChecker();
        ForgetAnswers();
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
        StopChecker();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        StopChecker();
        ForgetAnswers();
    }

    std::uint64_t GetStartedCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_started;
    }

    std::uint64_t GetCheckCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_checks;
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
        if (bytes > kMaxAnswerBytes)
            return;
        while (!m_answerOrder.empty() && (m_answers.size() >= kMaxAnswers || m_answerBytes + bytes > kMaxAnswerBytes))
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

    SScriptCheckResult Ask(std::uint64_t id, const std::string& record, const SAnswerKey& key,
                           std::chrono::milliseconds timeLimit)
    {
        m_timedOut = false;
        if (m_socket < 0)
        {
            std::string why;
            if (!StartChecker(why))
                return Refused(why);
        }
        ++m_checks;
        CFrameWriter check;
        check.Byte(static_cast<std::uint8_t>(EFrame::kCheck));
        check.Number64(id);
        check.Byte(static_cast<std::uint8_t>(key.kind));
        check.Number(static_cast<std::uint32_t>(key.line));
        check.String(key.section);
        check.String(key.text);
        check.Number(static_cast<std::uint32_t>((timeLimit.count() + 999) / 1000));
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (m_defined.count(id) == 0)
            {
                CFrameWriter define;
                define.Byte(static_cast<std::uint8_t>(EFrame::kDefine));
                define.Number64(id);
                define.String(record);
                if (!WriteFrame(m_socket, define.GetBytes()))
                    return CheckerEnded(timeLimit);
                m_defined.insert(id);
            }
            if (!WriteFrame(m_socket, check.GetBytes()))
                return CheckerEnded(timeLimit);
            std::string answer;
            const EReadResult read = ReadFrame(m_socket, answer, static_cast<int>(std::min<long long>(timeLimit.count(), INT_MAX)));
            if (read == EReadResult::kTimedOut)
            {
                m_timedOut = true;
                StopChecker();
                return Refused("compiling it took longer than " + SecondsText(timeLimit));
            }
            if (read != EReadResult::kFrame)
                return CheckerEnded(timeLimit);
            CFrameReader reader(answer);
            std::uint8_t type = 0;
            if (!reader.Byte(type))
                return Unreadable();
            if (type == static_cast<std::uint8_t>(EFrame::kUnknown))
            {
                m_defined.erase(id);
                continue;
            }
            if (type != static_cast<std::uint8_t>(EFrame::kResult))
                return Unreadable();
            return ReadResult(reader);
        }
        return Unreadable();
    }

    SScriptCheckResult ReadResult(CFrameReader& reader)
    {
        std::uint8_t compiled = 0;
        std::uint32_t count = 0;
        if (!reader.Byte(compiled) || !reader.Number(count))
            return Unreadable();
        SScriptCheckResult result;
        result.verdict = compiled != 0 ? SScriptCheckResult::EVerdict::kCompiled
                                       : SScriptCheckResult::EVerdict::kNotCompiled;
        // Each message takes at least 8 bytes of the frame: a count beyond that is not believed.
        for (std::uint32_t n = 0; n < count; ++n)
        {
            std::uint32_t severity = 0;
            std::string_view text;
            if (!reader.Number(severity) || !reader.String(text))
                return Unreadable();
            result.messages.emplace_back(static_cast<int>(severity), std::string(text));
        }
        if (!reader.AtEnd())
            return Unreadable();
        return result;
    }

    SScriptCheckResult Unreadable()
    {
        StopChecker();
        return Refused("the script checker's answer could not be read");
    }

    // The checker went away before it answered: why, from how it ended.
    SScriptCheckResult CheckerEnded(std::chrono::milliseconds timeLimit)
    {
        ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        int status = 0;
        pid_t ended = -1;
        while ((ended = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR)
        {
        }
        m_pid = -1;
        if (ended < 0)
            return Refused("the script checker ended without an answer");
        if (WIFSIGNALED(status))
        {
            const int signal = WTERMSIG(status);
            if (signal == SIGXCPU)
            {
                m_timedOut = true;
                return Refused("compiling it took longer than " + SecondsText(timeLimit));
            }
            const char* name = SignalName(signal);
            return Refused(std::string(signal == SIGKILL ? "the script compiler was killed on it"
                                                           : "the script compiler crashed on it") +
                           " (" + (name != nullptr ? name : "signal " + std::to_string(signal)) + ")");
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == kExitMemory)
            return Refused("compiling it took more than " + std::to_string(m_memoryMB) + " MB of memory");
        if (code == kExitStack)
            return Refused("compiling it needed more than " +
                           (m_stackKB % 1024 == 0 ? std::to_string(m_stackKB / 1024) + " MB"
                                                  : std::to_string(m_stackKB) + " KB") +
                           " of stack");
        return Refused("the script compiler crashed on it (exit status " + std::to_string(code) + ")");
    }

    bool StartChecker(std::string& why)
    {
        const std::string program = ProgramPath();
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        {
            why = std::string("the script checker could not be started: ") + std::strerror(errno);
            return false;
        }
        const std::string memory = std::to_string(m_memoryMB);
        const std::string stack = std::to_string(m_stackKB);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory-mb"),
                                   const_cast<char*>(memory.c_str()), const_cast<char*>("--stack-kb"),
                                   const_cast<char*>(stack.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        // What a dying checker prints (a sanitizer's report) is not the host's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
        // Its own process group: Ctrl-C at the host's terminal is the host's to handle.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (spawned != 0)
        {
            ::close(pair[0]);
            why = spawned == ENOENT ? "the script checker " + program + " is missing"
                                    : "the script checker " + program + " could not be started: " +
                                          std::strerror(spawned);
            return false;
        }
        ++m_started;
        m_socket = pair[0];
        m_pid = pid;
        std::string ready;
        const int timeout = static_cast<int>(std::chrono::milliseconds(kStartTimeout).count());
        if (ReadFrame(m_socket, ready, timeout) != EReadResult::kFrame || ready.size() != 1 ||
            ready[0] != static_cast<char>(EFrame::kReady))
        {
            StopChecker();
            why = "the script checker " + program + " did not start";
            return false;
        }
        return true;
    }

    void StopChecker()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_defined.clear();
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
        m_pid = -1;
    }

    std::mutex m_lock;
    std::string m_program;
    std::uint32_t m_memoryMB = kDefaultMemoryLimitMB;
    std::uint32_t m_stackKB = kDefaultStackLimitKB;
    pid_t m_owner = ::getpid();
    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_timedOut = false;
    std::unordered_set<std::uint64_t> m_defined; // ids the running checker was given
    std::uint64_t m_started = 0;
    std::uint64_t m_checks = 0;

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
                                         std::chrono::milliseconds timeLimit)
{
    return m_impl->Check(record, kind, section, line, text, timeLimit);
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

} // namespace Velto::AngelScriptEngine
