// The checking process of skin scripts (scripting/checker/ScriptChecker.h): it builds the interface a host
// engine recorded into an engine of its own and compiles the text it is given there, then answers
// whether it compiled, with a digest of what it compiled and the compiler's messages. It reads
// requests from its standard input and answers on its standard output (both one socket), and ends
// when the host closes it.
//
// Whatever the compiler does with a text stays here: a crash or an abort ends this process, which
// the host reports and replaces. Limits that the host could not tell from a crash end it with
// statuses of their own: memory beyond what the check may take (kExitMemory), a stack deeper than
// the check may use (kExitStack). Each check is bounded by what the host's own compile of the text
// will have: the memory left in the host's budget (counted as the allocator gives and takes back
// blocks, the same in every build) and the stack left on the host's thread, within this process's
// own limits (--memory-mb megabytes for one check, a stack of --stack-kb kilobytes). CPU time: the
// host gives each check a soft limit (SIGXCPU ends it); the process's whole life is held by a hard
// one it sets itself.
//
// The text comes from anywhere, so once the process is set up (its threads made, the library's
// first-use work done) and before it says it is ready, it sets hard limits on its resources, takes
// no new privileges and filters its own system calls down to what compiling and answering need,
// each by its arguments where they say what it reaches: memory (anonymous and never executable),
// its socket, standard error, time, its threads' waits, an abort's signal to itself and exit. No
// call may change a limit, a signal's handling or the signal stack. Any other call ends it
// (kExitRefusedCall), after it told the host which call it was; a call of another architecture's
// (x32, int 0x80) ends the process at once. Its memory as a whole is held by a hard limit of the
// kernel's, except in a sanitized build, whose run time reserves more address space than any limit.

#include "scripting/checker/program/ScriptCheckerProgram.h"

#include "core/MessageLog.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/contained/ContainedProgram.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/ScriptCheckWarmUp.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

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
#include <ctime>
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
// The sanitizers' run time reserves terabytes of address space: no kernel limit fits around it,
// and its allocator is counted through its own hooks.
#define TESSELLAR_CHECKER_SANITIZED 1

extern "C"
{
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                              void (*freed)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build of the checker handles its own faults (a stack overflow is told apart from a
// crash), and keeps little freed memory aside: a checker lives long.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1:detect_leaks=0:quarantine_size_mb=16";
}

// A fault the sanitizer caught in the compiler ends the process at once: its report would need
// calls the filter refuses, and no one reads it.
extern "C" void __asan_on_error()
{
    Velto::Containment::EndNow(Velto::AngelScriptEngine::ScriptCheck::kExitSanitizer);
}
#endif

namespace
{

using namespace Velto;
using namespace Velto::AngelScriptEngine;
using namespace Velto::AngelScriptEngine::ScriptCheck;
using Velto::Containment::EndNow;

constexpr int kRequests = STDIN_FILENO;
constexpr int kAnswers = STDOUT_FILENO;
// Records and engines kept: the interfaces of the few skins a host shows at once.
constexpr std::size_t kMaxRecords = 16;
constexpr std::size_t kMaxEngines = 4;
constexpr std::uintptr_t kPage = 4096;
// The answer to a check against a record that could not be read whole (no compile told why).
constexpr const char* kNotReplayed = "Error: the script checker could not rebuild the interface the script is compiled "
                                     "against";

struct SLimits
{
    std::uint32_t memoryMB = 512;
    std::uint32_t stackKB = 64 * 1024;
};

// The compiling thread's stack: an address in the page below it is an overflow, and so is one in
// the page a check placed at the depth it may reach.
std::atomic<std::uintptr_t> g_stackLow{0};
std::atomic<std::uintptr_t> g_guardLow{0};
std::atomic<std::uintptr_t> g_checkGuard{0};

void OnFault(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t checkGuard = g_checkGuard.load();
    if ((address >= g_guardLow.load() && address < g_stackLow.load() + kPage) ||
        (checkGuard != 0 && address >= checkGuard && address < checkGuard + kPage))
        EndNow(kExitStack);
    // Otherwise a crash: the handler is reset, and the fault happens again with the default action.
}

// Memory the process cannot have ends it with the memory limit's status: the compiler does not
// expect to be refused memory, and would crash on it.
[[noreturn]] void OutOfMemory()
{
    EndNow(kExitMemory);
    __builtin_unreachable();
}

// ---------------------------------------------------------------------------------------------
// Memory a check takes: counted from where it began, ended beyond its limit, its peak kept.

std::atomic<bool> g_checking{false};
std::atomic<std::int64_t> g_checkBase{0};
std::atomic<std::int64_t> g_checkLimit{0};
std::atomic<std::int64_t> g_checkPeak{0};

void NoteInUse(std::int64_t inUse)
{
    const std::int64_t taken = inUse - g_checkBase.load(std::memory_order_relaxed);
    if (taken > g_checkPeak.load(std::memory_order_relaxed))
        g_checkPeak.store(taken, std::memory_order_relaxed);
    if (taken > g_checkLimit.load(std::memory_order_relaxed))
        OutOfMemory();
}

// What the allocator holds for the program, as it gives and takes back blocks: the same count in
// every build, whatever the machine's speed.
std::atomic<std::int64_t> g_inUse{0};

std::int64_t InUse()
{
    return g_inUse.load();
}

#if defined(TESSELLAR_CHECKER_SANITIZED)
void OnAllocated(const volatile void* /*block*/, std::size_t size)
{
    const auto bytes = static_cast<std::int64_t>(size);
    const std::int64_t inUse = g_inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (g_checking.load(std::memory_order_relaxed))
        NoteInUse(inUse);
}

void OnFreed(const volatile void* block)
{
    g_inUse.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}
#else
// The C library's allocator is called through these, which count it and end the process on a
// failure (under the kernel's limit an allocation fails).

void Counted(void* block)
{
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t inUse = g_inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (g_checking.load(std::memory_order_relaxed))
        NoteInUse(inUse);
}

void Uncounted(void* block)
{
    g_inUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

extern "C"
{
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size)
{
    void* block = __libc_malloc(size);
    if (block == nullptr)
        OutOfMemory();
    Counted(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size)
{
    void* block = __libc_calloc(count, size);
    if (block == nullptr)
    {
        if (count != 0 && size != 0)
            OutOfMemory();
        return block;
    }
    Counted(block);
    return block;
}

void* realloc(void* block, std::size_t size)
{
    if (block != nullptr)
        Uncounted(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr)
    {
        if (size != 0)
            OutOfMemory();
        return moved;
    }
    Counted(moved);
    return moved;
}

void free(void* block)
{
    if (block == nullptr)
        return;
    Uncounted(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        OutOfMemory();
    Counted(block);
    return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *out = memalign(alignment, size);
    return 0;
}

void* valloc(std::size_t size)
{
    return memalign(kPage, size);
}

void* pvalloc(std::size_t size)
{
    return memalign(kPage, (size + kPage - 1) & ~(kPage - 1));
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

// What one check may take: set by LimitResources (no bound before).
std::int64_t g_room = std::int64_t{1} << 60;
// What the process may hold beyond what it held when it was ready, besides what one check may
// take: the engines it keeps between checks.
constexpr std::uint64_t kKeptEnginesBytes = std::uint64_t{256} << 20;

// While a text is replayed or compiled: what it takes is counted from here, up to `limit` bytes
// and never beyond what one check may take in this process (--memory-mb). Without a limit, only
// measured.
constexpr std::int64_t kMeasureOnly = -1;

class CCheckMemory
{
public:
    explicit CCheckMemory(std::int64_t limit)
    {
        g_checkBase = InUse();
        g_checkLimit = limit == kMeasureOnly ? INT64_MAX : std::min(limit, g_room);
        g_checkPeak = 0;
        g_checking = true;
    }
    ~CCheckMemory() { g_checking = false; }
    CCheckMemory(const CCheckMemory&) = delete;
    CCheckMemory& operator=(const CCheckMemory&) = delete;
    std::int64_t GetPeak() const { return g_checkPeak.load(); }
};

// A check may go no deeper into the stack than `bytes` below where it begins: the page there is
// made unreadable while it compiles (when it lies within the thread's own stack).
class CCheckStack
{
public:
    explicit CCheckStack(std::uint64_t bytes)
    {
        char here = 0;
        const auto at = reinterpret_cast<std::uintptr_t>(&here);
        if (bytes >= at || at - bytes < g_stackLow.load() + 2 * kPage)
            return;
        m_guard = (at - bytes) & ~(kPage - 1);
        if (::mprotect(reinterpret_cast<void*>(m_guard), kPage, PROT_NONE) != 0)
        {
            m_guard = 0;
            return;
        }
        g_checkGuard = m_guard;
    }
    ~CCheckStack()
    {
        if (m_guard == 0)
            return;
        g_checkGuard = 0;
        ::mprotect(reinterpret_cast<void*>(m_guard), kPage, PROT_READ | PROT_WRITE);
    }
    CCheckStack(const CCheckStack&) = delete;
    CCheckStack& operator=(const CCheckStack&) = delete;

private:
    std::uintptr_t m_guard = 0;
};

using Containment::CpuMilliseconds;

// The hard limits the process holds from now on, soft and hard alike (the host lowers the soft
// limit of CPU time for each check): what it may hold beyond what it holds now (a check's room and
// the engines it keeps), CPU time beyond what it has taken, and none of what compiling does not
// need (files, processes, locked memory). The CPU limit, in milliseconds, in `cpuLimit`; false
// when a limit could not be set.
bool LimitResources(std::uint32_t memoryMB, std::uint32_t& cpuLimit)
{
    g_room = static_cast<std::int64_t>(memoryMB) << 20;
    Containment::SHardLimits limits;
    limits.cpuSeconds = kLifetimeCpuSeconds;
#if !defined(TESSELLAR_CHECKER_SANITIZED)
    limits.dataBytes = (std::uint64_t{memoryMB} << 20) + kKeptEnginesBytes;
#endif
    Containment::SLimitsHeld held;
    const bool ok = Containment::SetHardLimits(limits, held);
    cpuLimit = held.cpuLimitMs;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The filter

// Only what compiling and answering need pass, each call by what its arguments reach: what every
// contained program needs (Containment::CCallFilter::AllowBase), and nothing more.
bool FilterCalls()
{
    Containment::CCallFilter filter;
    filter.AllowBase(kRequests, kAnswers);
    return filter.Load();
}

// ---------------------------------------------------------------------------------------------
// Serving

struct SEngine
{
    std::unique_ptr<AppEngineAngelScript::CASAppScriptEngine> engine;
    bool built = false; // the record's last build compiled (a record without a build: true)
    std::uint64_t digest = 0; // of the module built
    std::int64_t needed = 0;  // the memory the build took beyond an engine's own
    std::vector<std::pair<int, std::string>> messages;
};

class CChecker
{
public:
    explicit CChecker(const SLimits& limits) : m_limits(limits) {}

    // Does once what the library does on first use (its types, the optional module, a compile and
    // a build), which may open files or start things, before the filter is set; the digest of that
    // compile tells the host this process compiles as it does. What an engine holds before it
    // compiles anything is measured on the way: a module's check does not count it.
    void WarmUp()
    {
        {
            const std::int64_t before = InUse();
            const CCheckMemory measure(kMeasureOnly);
            m_warmUpDigest = CompileWarmUp();
            m_engineBytes = std::max(measure.GetPeak(), InUse() - before);
        }
        // The C library reads a setting of the kernel's (/proc/sys/vm/overcommit_memory) the first
        // time it gives memory of a thread's heap back: memory taken and given back here does it.
        std::vector<void*> blocks;
        for (int n = 0; n < 64; ++n)
            blocks.push_back(std::malloc(96 * 1024));
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
            std::free(*block);
    }

    int Serve(std::uint32_t cpuLimit)
    {
        CFrameWriter ready;
        ready.Byte(static_cast<std::uint8_t>(EFrame::kReady));
        ready.Number64(m_warmUpDigest);
        ready.Number(CpuMilliseconds());
        ready.Number(cpuLimit);
        if (!WriteFrame(kAnswers, ready.GetBytes()))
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
        std::uint64_t memory = 0;
        std::uint64_t stack = 0;
        std::string_view section;
        std::string_view text;
        if (type != static_cast<std::uint8_t>(EFrame::kCheck) || !reader.Byte(kind) || !reader.Number(line) ||
            !reader.String(section) || !reader.String(text) || !reader.Number64(memory) ||
            !reader.Number64(stack) || !reader.AtEnd())
            return kExitRequest;
        auto record = m_records.find(id);
        if (record == m_records.end())
            return WriteFrame(kAnswers, std::string(1, static_cast<char>(EFrame::kUnknown))) ? 0 : kExitRequest;
        const auto limit = static_cast<std::int64_t>(std::min<std::uint64_t>(memory, std::uint64_t{1} << 60));
        bool compiled = false;
        std::uint64_t digest = 0;
        std::int64_t needed = 0;
        std::vector<std::pair<int, std::string>> messages;
        {
            const CCheckStack depth(stack);
            if (g_probe != nullptr)
                g_probe(record->second, text);
            if (static_cast<ECheckKind>(kind) == ECheckKind::kModule)
            {
                // The build is the text: what it takes beyond an engine's own counts.
                SEngine& engine = EngineFor(id, record->second, limit + m_engineBytes);
                // An engine kept from a check of a function was built without this bound.
                if (engine.needed > limit)
                    OutOfMemory();
                compiled = engine.built;
                digest = engine.digest;
                needed = engine.needed;
                messages = engine.messages;
            }
            else if (SEngine& engine = EngineFor(id, record->second, kMeasureOnly); !engine.built)
            {
                // What a record that did not replay whole left is not the interface the host
                // compiles the text against: nothing is compiled against it.
                messages = engine.messages;
            }
            else
            {
                // The module was checked when it was built: its replay is no part of this text's.
                const std::string name(section);
                AngelScript::asIScriptFunction* function = nullptr;
                {
                    const CCheckMemory taken(limit);
                    function = engine.engine->GetEngine().CompileFunctionText(std::string(text), name.c_str(),
                                                                              static_cast<int>(line));
                    needed = taken.GetPeak();
                }
                compiled = function != nullptr;
                if (function != nullptr)
                {
                    digest = DigestFunction(*function);
                    function->Release();
                }
                messages = m_log.Take();
            }
        }
        CFrameWriter answer;
        answer.Byte(static_cast<std::uint8_t>(EFrame::kResult));
        answer.Byte(compiled ? 1 : 0);
        answer.Number64(digest);
        answer.Number64(static_cast<std::uint64_t>(std::max<std::int64_t>(needed, 0)));
        answer.Number(CpuMilliseconds());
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

    // The engine of a record, made now unless it is kept: the replay may take `limit` bytes
    // (kMeasureOnly: as much as the process may hold).
    SEngine& EngineFor(std::uint64_t id, const std::string& record, std::int64_t limit)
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
        const CCheckMemory taken(limit);
        entry.engine = std::make_unique<AppEngineAngelScript::CASAppScriptEngine>();
        CASEngine& engine = entry.engine->GetEngine();
        // The host's own budgets judged the text before it was sent; here only this process's
        // limits and the check's bounds do.
        engine.SetTimeBudget(std::int64_t{1} << 40);
        engine.GetMemoryBudget()->SetLimit(std::size_t{1} << 60);
        m_log.Take();
        entry.built = entry.engine->ReplayInterface(record, &m_log);
        entry.messages = m_log.Take();
        if (!entry.built && entry.messages.empty())
            entry.messages.emplace_back(Core::kSeverityError, kNotReplayed);
        if (entry.built && engine.GetModule() != nullptr)
            entry.digest = DigestModule(*engine.GetModule());
        entry.needed = std::max<std::int64_t>(taken.GetPeak() - m_engineBytes, 0);
        return entry;
    }

    SLimits m_limits;
    CCollectingLog m_log;
    std::uint64_t m_warmUpDigest = 0;
    std::int64_t m_engineBytes = 0;
    std::map<std::uint64_t, std::string> m_records;
    std::deque<std::uint64_t> m_recordOrder;
    std::map<std::uint64_t, SEngine> m_engines;
    std::deque<std::uint64_t> m_engineOrder;
};

struct SServe
{
    SLimits limits;
};

// The thread that serves, on a stack of the size asked for. It ends the process itself: a
// thread's end makes calls (its signal stack given back) that the filter refuses.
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
        g_guardLow = reinterpret_cast<std::uintptr_t>(low) - (guard != 0 ? guard : kPage);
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
    std::uint32_t cpuLimit = 0;
    if (!LimitResources(serve->limits.memoryMB, cpuLimit) || !FilterCalls())
        _exit(kExitUsage);
    _exit(checker.Serve(cpuLimit));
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
    Containment::ReportRefusedCalls(static_cast<std::uint8_t>(EFrame::kRefusedCall), kExitRefusedCall);
    std::set_new_handler(OutOfMemory);

#if defined(TESSELLAR_CHECKER_SANITIZED)
    __sanitizer_install_malloc_and_free_hooks(OnAllocated, OnFreed);
#endif
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(std::size_t{serve.limits.stackKB} << 10, PTHREAD_STACK_MIN));
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ServeOnBigStack, &serve) != 0)
        return kExitUsage;
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    _exit(kExitUsage);
}
