#include "host/FatalSignal.h"

#include "core/ScriptRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

namespace Velto::OfflineHost::FatalSignal
{

namespace
{

constexpr std::size_t kLineRoom = 512;
constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

struct CPreparedRange
{
    std::uintptr_t begin;
    std::uintptr_t end;
    char line[kLineRoom];
    std::size_t length;
};

// Two copies: the setters fill the one the handler is not reading, then switch over, so a fault
// during an update still finds a whole table.
struct CTable
{
    char line[kLineRoom];
    std::size_t length;
    CPreparedRange ranges[kMaxRanges];
    std::size_t rangeCount;
};

CTable g_tables[2];
std::atomic<int> g_current{0};
struct sigaction g_previous[kSignals.size()];
std::atomic<bool> g_installed{false};

std::size_t Copy(char* target, const std::string& text)
{
    const std::size_t length = std::min(text.size(), kLineRoom - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
    return length;
}

// The table not in use, filled from the one in use.
CTable& Spare()
{
    const int current = g_current.load(std::memory_order_acquire);
    CTable& spare = g_tables[1 - current];
    std::memcpy(&spare, &g_tables[current], sizeof(CTable));
    return spare;
}

void Publish(const CTable& table)
{
    g_current.store(static_cast<int>(&table - g_tables), std::memory_order_release);
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "a fatal signal";
    }
}

constexpr char kScriptPrefix[] = "while the skin's script ";
constexpr char kNamedScriptPrefix[] = "while the script ";
constexpr char kOfTheSkin[] = " of the skin ";
constexpr char kScriptSuffix[] = " ran";
constexpr char kWhile[] = "while ";

// The line for a fault at `address` (0: not known), into `room`: a plug-in's whose code holds the
// address, else the running script's of this thread (the fault is the script's, whatever the host
// was doing), with its skin where known, else what a skin was doing on it (an action, its
// teardown, a compile of its scripts), else the prepared one.
// Async-signal-safe.
std::size_t Compose(const CTable& table, std::uintptr_t address, char (&room)[kLineRoom])
{
    const char* line = table.line;
    std::size_t length = table.length;
    bool inPlugIn = false;
    for (std::size_t r = 0; address != 0 && r < table.rangeCount && !inPlugIn; ++r)
        if (address >= table.ranges[r].begin && address < table.ranges[r].end)
        {
            line = table.ranges[r].line;
            length = table.ranges[r].length;
            inPlugIn = true;
        }
    char place[Core::CScriptRunScope::kPlaceRoom];
    const std::size_t placeLength = inPlugIn ? 0 : Core::DescribeRunningScript(place, sizeof(place));
    char skin[Core::CScriptRunScope::kPlaceRoom];
    const std::size_t skinLength = placeLength > 0 ? Core::DescribeRunningScriptsSkin(skin, sizeof(skin)) : 0;
    char work[Core::CScriptRunScope::kPlaceRoom];
    const std::size_t workLength = inPlugIn || placeLength > 0 ? 0 : Core::DescribeSkinWork(work, sizeof(work));
    std::size_t at = 0;
    auto append = [&](const char* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count && at + 1 < kLineRoom; ++i)
            room[at++] = text[i];
    };
    if (placeLength > 0 && skinLength > 0)
    {
        append(kNamedScriptPrefix, sizeof(kNamedScriptPrefix) - 1);
        append(place, placeLength);
        append(kOfTheSkin, sizeof(kOfTheSkin) - 1);
        append(skin, skinLength);
        append(kScriptSuffix, sizeof(kScriptSuffix) - 1);
    }
    else if (placeLength > 0)
    {
        append(kScriptPrefix, sizeof(kScriptPrefix) - 1);
        append(place, placeLength);
        append(kScriptSuffix, sizeof(kScriptSuffix) - 1);
    }
    else if (workLength > 0)
    {
        append(kWhile, sizeof(kWhile) - 1);
        append(work, workLength);
    }
    else
    {
        append(line, length);
    }
    room[at] = '\0';
    return at;
}

std::uintptr_t FaultingInstruction(void* context)
{
    if (context == nullptr)
        return 0;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    return 0;
#endif
}

void Write(const char* text, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: reads the prepared table, writes, restores the previous handler and hands
// the signal on.
void Handler(int signal, siginfo_t* info, void* context)
{
    const CTable& table = g_tables[g_current.load(std::memory_order_acquire)];
    char line[kLineRoom];
    const std::size_t length = Compose(table, FaultingInstruction(context), line);
    if (length > 0)
    {
        static const char kPrefix[] = "tessellar-host: ";
        const char* name = SignalName(signal);
        Write(kPrefix, sizeof(kPrefix) - 1);
        Write(name, std::strlen(name));
        Write(" ", 1);
        Write(line, length);
        Write("\n", 1);
    }
    for (std::size_t s = 0; s < kSignals.size(); ++s)
        if (kSignals[s] == signal)
            sigaction(signal, &g_previous[s], nullptr);
    // A fault the processor raised comes back as the instruction runs again, now to the handler
    // that was there before, with its own context; a signal sent by the code is sent again.
    if (info != nullptr && info->si_code > 0 && signal != SIGABRT)
        return;
    raise(signal);
}

struct CSearch
{
    const std::string* path;
    std::vector<CCodeRange>* ranges;
};

bool Holds(const std::string& path, const char* file)
{
    if (file == nullptr || file[0] == '\0')
        return false;
    char resolved[PATH_MAX];
    const std::string name = realpath(file, resolved) != nullptr ? resolved : file;
    return name == path ||
           (name.size() > path.size() && name.compare(0, path.size(), path) == 0 && name[path.size()] == '/');
}

int CollectCode(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<CSearch*>(data);
    if (!Holds(*search->path, info->dlpi_name))
        return 0;
    for (int h = 0; h < info->dlpi_phnum; ++h)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[h];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        search->ranges->push_back(CCodeRange{begin, begin + header.p_memsz, std::string()});
    }
    return 0;
}

} // namespace

void Install()
{
    if (g_installed.exchange(true))
        return;
    // A plug-in that overflows its stack still gets its line written: the handler runs on a stack
    // of its own unless one is set already.
    static char alternateStack[64 * 1024];
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0)
    {
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof(alternateStack);
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = &Handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t s = 0; s < kSignals.size(); ++s)
        sigaction(kSignals[s], &action, &g_previous[s]);
}

void SetLine(const std::string& line)
{
    CTable& table = Spare();
    table.length = Copy(table.line, line);
    Publish(table);
}

void SetRanges(const std::vector<CCodeRange>& ranges)
{
    CTable& table = Spare();
    table.rangeCount = std::min(ranges.size(), kMaxRanges);
    for (std::size_t r = 0; r < table.rangeCount; ++r)
    {
        table.ranges[r].begin = ranges[r].begin;
        table.ranges[r].end = ranges[r].end;
        table.ranges[r].length = Copy(table.ranges[r].line, ranges[r].line);
    }
    Publish(table);
}

std::string LineFor(std::uintptr_t address)
{
    char line[kLineRoom];
    const std::size_t length = Compose(g_tables[g_current.load(std::memory_order_acquire)], address, line);
    return std::string(line, length);
}

std::vector<CCodeRange> FindLoadedCode(const std::string& path)
{
    std::vector<CCodeRange> ranges;
    char resolved[PATH_MAX];
    const std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    CSearch search{&target, &ranges};
    dl_iterate_phdr(&CollectCode, &search);
    return ranges;
}

} // namespace Velto::OfflineHost::FatalSignal
