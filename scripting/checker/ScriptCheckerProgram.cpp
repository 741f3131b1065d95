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
//
// The text comes from anywhere, so once the process is set up (its threads made, the library's
// first-use work done) and before it says it is ready, it takes no new privileges and filters its
// own system calls down to what compiling and answering need: memory, its socket, time, its
// threads' waits, signals to itself and exit. Any other call ends it (kExitRefusedCall), after it
// told the host which call it was. Its memory is held by a hard limit of the kernel's; a sanitized
// build, whose run time reserves more address space than any limit, watches it instead, and only
// while it compiles.

#include "scripting/checker/ScriptCheckerProgram.h"

#include "core/MessageLog.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/ASEngine.h"
#include "scripting/ScriptCheckProtocol.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__SANITIZE_THREAD__)
#include <seccomp.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' run time reserves terabytes of address space: no kernel limit fits around it.
#define TESSELLAR_CHECKER_WATCHES_MEMORY 1
#endif

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build of the checker handles its own faults (a stack overflow is told apart from a
// crash), and keeps freed memory for a short while only: its memory is measured whole.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1:detect_leaks=0:quarantine_size_mb=16";
}

// A fault the sanitizer caught in the compiler ends the process at once: its report would need
// calls the filter refuses, and no one reads it.
extern "C" void __asan_on_error()
{
    _exit(Velto::AngelScriptEngine::ScriptCheck::kExitSanitizer);
}
#endif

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

// A call the filter refused: the host is told which one, and the process ends.
void OnRefusedCall(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const auto call = static_cast<std::uint32_t>(info->si_syscall);
    const unsigned char frame[] = {5,
                                   0,
                                   0,
                                   0,
                                   static_cast<unsigned char>(EFrame::kRefusedCall),
                                   static_cast<unsigned char>(call),
                                   static_cast<unsigned char>(call >> 8),
                                   static_cast<unsigned char>(call >> 16),
                                   static_cast<unsigned char>(call >> 24)};
    [[maybe_unused]] const ssize_t written = ::write(kAnswers, frame, sizeof frame);
    _exit(kExitRefusedCall);
}

// Memory the process cannot have ends it with the memory limit's status: the compiler does not
// expect to be refused memory, and would crash on it.
[[noreturn]] void OutOfMemory()
{
    _exit(kExitMemory);
}

#if !defined(TESSELLAR_CHECKER_WATCHES_MEMORY)
} // namespace

extern "C"
{
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

// Under the kernel's limit an allocation fails rather than the process being watched: the C
// library's allocator is called through these, which end the process on a failure.
void* malloc(std::size_t size)
{
    void* block = __libc_malloc(size);
    if (block == nullptr)
        OutOfMemory();
    return block;
}

void* calloc(std::size_t count, std::size_t size)
{
    void* block = __libc_calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        OutOfMemory();
    return block;
}

void* realloc(void* block, std::size_t size)
{
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        OutOfMemory();
    return moved;
}
}

namespace
{
#endif

// What runs before each compile, once the filter is set: nothing in the shipped checker.
CompileProbe g_probe = nullptr;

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

// ---------------------------------------------------------------------------------------------
// Memory

// The process's size as the kernel counts it: /proc/self/statm, opened before the filter.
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

// The watch of a sanitized build: the process is measured only while it compiles, and ended once
// it holds more than the limit beyond what it held when it was ready.
class CMemoryWatch
{
public:
    void Start(std::uint32_t limitMB)
    {
        m_limit = static_cast<long>(limitMB) << 20;
        std::thread([this] { Run(); }).detach();
    }
    void SetBaseline() { m_start = ResidentBytes(); }
    void Compiling(bool compiling)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_compiling = compiling;
        }
        m_changed.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_compiling; });
            while (m_compiling)
            {
                if (ResidentBytes() - m_start > m_limit)
                    _exit(kExitMemory);
                m_changed.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_compiling = false;
    long m_limit = 0;
    std::atomic<long> m_start{0};
};

CMemoryWatch g_watch;

// While a text is replayed or compiled.
class CCompiling
{
public:
    CCompiling() { g_watch.Compiling(true); }
    ~CCompiling() { g_watch.Compiling(false); }
    CCompiling(const CCompiling&) = delete;
    CCompiling& operator=(const CCompiling&) = delete;
};

#if !defined(TESSELLAR_CHECKER_WATCHES_MEMORY)
// The kernel's count of the process's writable private memory, in bytes (VmData).
std::uint64_t DataBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    std::uint64_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmData:", 7) == 0)
        {
            const char* at = line + 7;
            while (*at == ' ' || *at == '\t')
                ++at;
            std::from_chars(at, line + std::strlen(line), kilobytes);
        }
    std::fclose(status);
    return kilobytes << 10;
}
#endif

// What one check may hold beyond what the process holds now: a hard limit of the kernel's, or the
// watch's in a sanitized build. False when no limit could be set.
bool LimitMemory(std::uint32_t limitMB)
{
#if defined(TESSELLAR_CHECKER_WATCHES_MEMORY)
    (void)limitMB;
    g_watch.SetBaseline();
    return true;
#else
    const std::uint64_t now = DataBytes();
    if (now == 0)
        return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(now + (std::uint64_t{limitMB} << 20));
    return setrlimit(RLIMIT_DATA, &limit) == 0;
#endif
}

// ---------------------------------------------------------------------------------------------
// The filter

#if !defined(__SANITIZE_THREAD__)
// Only what compiling and answering need pass: memory, the socket (and standard error, where a
// failed assertion writes), the statm file the watch reads, time, the threads' waits, a signal to
// itself (abort), its own CPU limit, and exit. Everything else traps into OnRefusedCall.
bool FilterCalls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
    if (filter == nullptr)
        return false;
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const auto allow = [&](int call) { ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; };
    const auto allowOn = [&](int call, int descriptor)
    {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                    SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(descriptor))) == 0;
    };
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
                           SCMP_SYS(mprotect), SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday),
                           SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(sched_yield),
                           SCMP_SYS(getrusage), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn),
                           SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(sigaltstack),
                           SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(close),
                           SCMP_SYS(sched_getaffinity)})
        allow(call);
    allowOn(SCMP_SYS(recvfrom), kRequests);
    allowOn(SCMP_SYS(sendto), kAnswers);
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour sanitizer tells whether memory can be read by writing it into a
    // pipe of its own (the dynamic type checks). Pipes reach nothing outside.
    allow(SCMP_SYS(pipe2));
    allow(SCMP_SYS(read));
    allow(SCMP_SYS(write));
#else
    allowOn(SCMP_SYS(read), kRequests);
    allowOn(SCMP_SYS(write), kAnswers);
    allowOn(SCMP_SYS(write), STDERR_FILENO);
#endif
    allowOn(SCMP_SYS(writev), STDERR_FILENO);
    allowOn(SCMP_SYS(fstat), STDERR_FILENO);
    allowOn(SCMP_SYS(newfstatat), STDERR_FILENO);
    allowOn(SCMP_SYS(pread64), g_statm);
    // A poll's first argument is an address, not a descriptor: the socket and standard error are
    // the only ones the process has that a poll could wait on.
    allow(SCMP_SYS(poll));
    allow(SCMP_SYS(ppoll));
    // Signals only to this process (abort raises SIGABRT at its own thread).
    allowOn(SCMP_SYS(tgkill), ::getpid());
    // Its CPU limit, which each check sets, and no other.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU)) == 0;
    ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}
#else
// ThreadSanitizer's run time makes calls of its own at any time: that build goes unfiltered.
bool FilterCalls()
{
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}
#endif

// ---------------------------------------------------------------------------------------------
// Serving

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

    // Does once what the library does on first use (its types, the optional module, a compile and
    // a build), which may open files or start things, before the filter is set.
    void WarmUp()
    {
        using EStep = CASEngine::EInterfaceStep;
        CFrameWriter record;
        const auto step = [&record](EStep kind, std::initializer_list<std::string_view> texts)
        {
            record.Byte(static_cast<std::uint8_t>(kind));
            record.Number(0);
            record.Number(static_cast<std::uint32_t>(texts.size()));
            for (std::string_view text : texts)
                record.String(text);
        };
        step(EStep::kAppTypes, {});
        step(EStep::kImport, {"OpenGL"});
        step(EStep::kModule, {""});
        step(EStep::kSection, {"warm", "class W { array<string> a; dictionary d; } void w() { W x; x.a.insertLast(\"1\"); }"});
        step(EStep::kBuild, {});
        SEngine& engine = EngineFor(0, record.GetBytes());
        AngelScript::asIScriptFunction* function =
            engine.engine->GetEngine().CompileFunctionText("void v() { int n = 1; n++; }", "warm", 1);
        if (function != nullptr)
            function->Release();
        m_log.Take();
        m_engines.erase(0);
        std::erase(m_engineOrder, 0);
        // The C library reads a setting of the kernel's (/proc/sys/vm/overcommit_memory) the first
        // time it gives memory of a thread's heap back: memory taken and given back here does it.
        std::vector<void*> blocks;
        for (int n = 0; n < 64; ++n)
            blocks.push_back(std::malloc(96 * 1024));
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
            std::free(*block);
    }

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
            if (read != EReadResult::kFrame)
                return kExitRequest;
            const int status = Handle(request);
            if (status != 0)
                return status;
        }
    }

private:
    // 0, or the status to end with: a request that cannot be read, or an answer that cannot be
    // written (the host has gone).
    int Handle(std::string_view request)
    {
        CFrameReader reader(request);
        std::uint8_t type = 0;
        std::uint64_t id = 0;
        if (!reader.Byte(type) || !reader.Number64(id))
            return kExitRequest;
        if (type == static_cast<std::uint8_t>(EFrame::kDefine))
        {
            std::string_view record;
            if (!reader.String(record) || !reader.AtEnd())
                return kExitRequest;
            Define(id, record);
            return 0;
        }
        std::uint8_t kind = 0;
        std::uint32_t line = 0;
        std::uint32_t seconds = 0;
        std::string_view section;
        std::string_view text;
        if (type != static_cast<std::uint8_t>(EFrame::kCheck) || !reader.Byte(kind) || !reader.Number(line) ||
            !reader.String(section) || !reader.String(text) || !reader.Number(seconds) || !reader.AtEnd())
            return kExitRequest;
        auto record = m_records.find(id);
        if (record == m_records.end())
            return WriteFrame(kAnswers, std::string(1, static_cast<char>(EFrame::kUnknown))) ? 0 : kExitRequest;
        LimitCpu(seconds);
        bool compiled = false;
        std::vector<std::pair<int, std::string>> messages;
        {
            const CCompiling compiling;
            if (g_probe != nullptr)
                g_probe(record->second, text);
            SEngine& engine = EngineFor(id, record->second);
            compiled = engine.built;
            messages = engine.messages;
            if (static_cast<ECheckKind>(kind) == ECheckKind::kFunction)
            {
                const std::string name(section);
                AngelScript::asIScriptFunction* function = engine.engine->GetEngine().CompileFunctionText(
                    std::string(text), name.c_str(), static_cast<int>(line));
                compiled = function != nullptr;
                if (function != nullptr)
                    function->Release();
                messages = m_log.Take();
            }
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
        return WriteFrame(kAnswers, answer.GetBytes()) ? 0 : kExitRequest;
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
    checker.WarmUp();
    // Set up: from here on the process is held to what compiling needs.
    if (!LimitMemory(serve->limits.memoryMB) || !FilterCalls())
    {
        serve->status = kExitUsage;
        return nullptr;
    }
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

int Velto::AngelScriptEngine::ScriptCheck::RunScriptChecker(int argc, char** argv, CompileProbe probe)
{
    g_probe = probe;
    // Whatever descriptor the process that started this one left open is not this one's.
    ::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0);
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
    struct sigaction refused{};
    refused.sa_sigaction = OnRefusedCall;
    refused.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSYS, &refused, nullptr);
    std::set_new_handler(OutOfMemory);

    g_statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
#if defined(TESSELLAR_CHECKER_WATCHES_MEMORY)
    g_watch.Start(serve.limits.memoryMB);
#endif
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
