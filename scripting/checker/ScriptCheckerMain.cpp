// The checking process of skin scripts (scripting/ScriptChecker.h): it builds the interface a host
// engine recorded into an engine of its own and compiles the text it is given there, then answers
// whether it compiled, with the compiler's messages. It reads requests from its standard input and
// answers on its standard output (both one socket), and ends when the host closes it.
//
// Whatever the compiler does with a text stays here: a crash or an abort ends this process, which
// the host reports and replaces. Limits that the host could not tell from a crash end it with
// statuses of their own: memory beyond --memory-mb megabytes more than it held when it was ready
// (kExitMemory), a stack deeper than --stack-kb kilobytes (kExitStack); CPU time beyond what the
// check was given raises SIGXCPU.

#include "core/MessageLog.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/ScriptCheckProtocol.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A sanitized build of the checker handles its own faults (a stack overflow is told apart from a
// crash), and keeps freed memory for a short while only: its memory is measured whole.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1:detect_leaks=0:quarantine_size_mb=16";
}

namespace
{

using namespace Velto;
using namespace Velto::AngelScriptEngine;
using namespace Velto::AngelScriptEngine::ScriptCheck;

constexpr int kRequests = STDIN_FILENO;
constexpr int kAnswers = STDOUT_FILENO;
// Records and engines kept: the interfaces of the few skins a host shows at once.
constexpr std::size_t kMaxRecords = 16;
constexpr std::size_t kMaxEngines = 4;
// What one answer carries of the compiler's messages.
constexpr std::size_t kMaxMessages = 1000;
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

struct SLimits
{
    std::uint32_t memoryMB = 512;
    std::uint32_t stackKB = 64 * 1024;
};

// The compiling thread's stack: an address in the page below it is an overflow.
std::atomic<std::uintptr_t> g_stackLow{0};
std::atomic<std::uintptr_t> g_guardLow{0};

void OnFault(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= g_guardLow.load() && address < g_stackLow.load() + 4096)
        _exit(kExitStack);
    // Otherwise a crash: the handler is reset, and the fault happens again with the default action.
}

class CCollectingLog : public Core::IMessageLog
{
public:
    void Log(int severity, const char* text, std::uint32_t /*level*/) override
    {
        const std::size_t length = text != nullptr ? std::strlen(text) : 0;
        if (m_messages.size() >= kMaxMessages || m_bytes + length > kMaxMessageBytes)
            return;
        m_bytes += length;
        m_messages.emplace_back(severity, std::string(text != nullptr ? text : ""));
    }
    std::vector<std::pair<int, std::string>> Take()
    {
        m_bytes = 0;
        return std::exchange(m_messages, {});
    }

private:
    std::vector<std::pair<int, std::string>> m_messages;
    std::size_t m_bytes = 0;
};

struct SEngine
{
    std::unique_ptr<AppEngineAngelScript::CASAppScriptEngine> engine;
    bool built = false; // the record's last build compiled (a record without a build: true)
    std::vector<std::pair<int, std::string>> messages;
};

class CChecker
{
public:
    explicit CChecker(const SLimits& limits) : m_limits(limits) {}

    int Serve()
    {
        if (!WriteFrame(kAnswers, std::string(1, static_cast<char>(EFrame::kReady))))
            return 0;
        std::string request;
        for (;;)
        {
            const EReadResult read = ReadFrame(kRequests, request, -1);
            if (read == EReadResult::kClosed)
                return 0;
            if (read != EReadResult::kFrame || !Handle(request))
                return kExitUsage;
        }
    }

private:
    bool Handle(std::string_view request)
    {
        CFrameReader reader(request);
        std::uint8_t type = 0;
        std::uint64_t id = 0;
        if (!reader.Byte(type) || !reader.Number64(id))
            return false;
        if (type == static_cast<std::uint8_t>(EFrame::kDefine))
        {
            std::string_view record;
            if (!reader.String(record) || !reader.AtEnd())
                return false;
            Define(id, record);
            return true;
        }
        std::uint8_t kind = 0;
        std::uint32_t line = 0;
        std::uint32_t seconds = 0;
        std::string_view section;
        std::string_view text;
        if (type != static_cast<std::uint8_t>(EFrame::kCheck) || !reader.Byte(kind) || !reader.Number(line) ||
            !reader.String(section) || !reader.String(text) || !reader.Number(seconds) || !reader.AtEnd())
            return false;
        auto record = m_records.find(id);
        if (record == m_records.end())
            return WriteFrame(kAnswers, std::string(1, static_cast<char>(EFrame::kUnknown)));
        LimitCpu(seconds);
        SEngine& engine = EngineFor(id, record->second);
        bool compiled = engine.built;
        std::vector<std::pair<int, std::string>> messages = engine.messages;
        if (static_cast<ECheckKind>(kind) == ECheckKind::kFunction)
        {
            const std::string name(section);
            AngelScript::asIScriptFunction* function =
                engine.engine->GetEngine().CompileFunctionText(std::string(text), name.c_str(), static_cast<int>(line));
            compiled = function != nullptr;
            if (function != nullptr)
                function->Release();
            messages = m_log.Take();
        }
        CFrameWriter answer;
        answer.Byte(static_cast<std::uint8_t>(EFrame::kResult));
        answer.Byte(compiled ? 1 : 0);
        answer.Number(static_cast<std::uint32_t>(messages.size()));
        for (const auto& [severity, message] : messages)
        {
            answer.Number(static_cast<std::uint32_t>(severity));
            answer.String(message);
        }
        return WriteFrame(kAnswers, answer.GetBytes());
    }

    void Define(std::uint64_t id, std::string_view record)
    {
        if (m_records.count(id) == 0)
        {
            while (m_records.size() >= kMaxRecords)
            {
                m_engines.erase(m_recordOrder.front());
                std::erase(m_engineOrder, m_recordOrder.front());
                m_records.erase(m_recordOrder.front());
                m_recordOrder.pop_front();
            }
            m_recordOrder.push_back(id);
        }
        m_records[id] = std::string(record);
        m_engines.erase(id);
        std::erase(m_engineOrder, id);
    }

    SEngine& EngineFor(std::uint64_t id, const std::string& record)
    {
        if (auto found = m_engines.find(id); found != m_engines.end())
            return found->second;
        while (m_engines.size() >= kMaxEngines)
        {
            m_engines.erase(m_engineOrder.front());
            m_engineOrder.pop_front();
        }
        SEngine& entry = m_engines[id];
        m_engineOrder.push_back(id);
        entry.engine = std::make_unique<AppEngineAngelScript::CASAppScriptEngine>();
        CASEngine& engine = entry.engine->GetEngine();
        // The host's own budgets judged the text before it was sent; here only this process's
        // limits do.
        engine.SetTimeBudget(std::int64_t{1} << 40);
        engine.GetMemoryBudget()->SetLimit(std::size_t{1} << 60);
        m_log.Take();
        entry.built = entry.engine->ReplayInterface(record, &m_log);
        entry.messages = m_log.Take();
        return entry;
    }

    static void LimitCpu(std::uint32_t seconds)
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
        rlimit limit{};
        getrlimit(RLIMIT_CPU, &limit);
        limit.rlim_cur = used + seconds + 1;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
            limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CPU, &limit);
    }

    SLimits m_limits;
    CCollectingLog m_log;
    std::map<std::uint64_t, std::string> m_records;
    std::deque<std::uint64_t> m_recordOrder;
    std::map<std::uint64_t, SEngine> m_engines;
    std::deque<std::uint64_t> m_engineOrder;
};

long ResidentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    long pages = 0;
    long resident = 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

// Ends the process once it holds more than the limit beyond what it held at the start.
void WatchMemory(std::uint32_t limitMB)
{
    const long start = ResidentBytes();
    const long limit = static_cast<long>(limitMB) << 20;
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ResidentBytes() - start > limit)
            _exit(kExitMemory);
    }
}

struct SServe
{
    SLimits limits;
    int status = 0;
};

void* ServeOnBigStack(void* argument)
{
    auto* serve = static_cast<SServe*>(argument);
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        void* low = nullptr;
        std::size_t size = 0;
        std::size_t guard = 0;
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_getguardsize(&attributes, &guard);
        pthread_attr_destroy(&attributes);
        g_stackLow = reinterpret_cast<std::uintptr_t>(low);
        g_guardLow = reinterpret_cast<std::uintptr_t>(low) - (guard != 0 ? guard : 4096);
    }
    // The fault handler needs a stack of its own when the thread's is used up.
    static char alternate[256 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
    CChecker checker(serve->limits);
    serve->status = checker.Serve();
    return nullptr;
}

bool ReadNumber(const char* text, std::uint32_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    return error == std::errc() && rest == end && value > 0;
}

} // namespace

int main(int argc, char** argv)
{
    SServe serve;
    for (int n = 1; n < argc; ++n)
    {
        const std::string_view option = argv[n];
        std::uint32_t* value = option == "--memory-mb" ? &serve.limits.memoryMB
                               : option == "--stack-kb" ? &serve.limits.stackKB
                                                        : nullptr;
        if (value == nullptr || n + 1 >= argc || !ReadNumber(argv[++n], *value))
        {
            std::fprintf(stderr, "usage: %s [--memory-mb N] [--stack-kb N]\n", argv[0]);
            return kExitUsage;
        }
    }
    // A crash leaves no core file behind.
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    struct sigaction fault{};
    fault.sa_sigaction = OnFault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigaction(SIGSEGV, &fault, nullptr);
    sigaction(SIGBUS, &fault, nullptr);

    std::thread(WatchMemory, serve.limits.memoryMB).detach();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(std::size_t{serve.limits.stackKB} << 10, PTHREAD_STACK_MIN));
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ServeOnBigStack, &serve) != 0)
        return kExitUsage;
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    // Nothing is left to give back: the engines go with the process.
    _exit(serve.status);
}
