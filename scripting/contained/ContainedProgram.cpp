#include "scripting/contained/ContainedProgram.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__SANITIZE_THREAD__)
#include <seccomp.h>
#endif

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace Velto::Containment
{

namespace
{

std::atomic<std::uint8_t> g_refusedFrame{0};
std::atomic<int> g_refusedStatus{0};

// A call the filter refused: the host is told which one, and the process ends.
void OnRefusedCall(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const auto call = static_cast<std::uint32_t>(info->si_syscall);
    const unsigned char frame[] = {5,
                                   0,
                                   0,
                                   0,
                                   g_refusedFrame.load(),
                                   static_cast<unsigned char>(call),
                                   static_cast<unsigned char>(call >> 8),
                                   static_cast<unsigned char>(call >> 16),
                                   static_cast<unsigned char>(call >> 24)};
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, frame, sizeof frame);
    EndNow(g_refusedStatus.load());
}

bool Limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit both{soft, hard};
    return setrlimit(resource, &both) == 0;
}

} // namespace

void EndNow(int status)
{
    ::syscall(SYS_exit_group, status);
}

void ReportRefusedCalls(std::uint8_t frameType, int status)
{
    g_refusedFrame = frameType;
    g_refusedStatus = status;
    struct sigaction refused{};
    refused.sa_sigaction = OnRefusedCall;
    refused.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSYS, &refused, nullptr);
}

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

std::uint32_t CpuMilliseconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<std::uint32_t>(used.tv_sec * 1000 + used.tv_nsec / 1000000);
}

bool SetHardLimits(const SHardLimits& limits, SLimitsHeld& held)
{
    const rlim_t cpuSeconds = CpuMilliseconds() / 1000 + 1 + limits.cpuSeconds;
    held.cpuLimitMs = static_cast<std::uint32_t>(cpuSeconds * 1000);
    bool ok = Limit(RLIMIT_CPU, cpuSeconds, cpuSeconds) && Limit(RLIMIT_CORE, 0, 0) && Limit(RLIMIT_FSIZE, 0, 0) &&
              Limit(RLIMIT_MEMLOCK, 0, 0) && Limit(RLIMIT_MSGQUEUE, 0, 0) && Limit(RLIMIT_LOCKS, 0, 0) &&
              Limit(RLIMIT_NOFILE, limits.descriptors, limits.descriptors);
    if (limits.noNewThreads)
        ok = ok && Limit(RLIMIT_NPROC, 0, 0);
    held.dataBase = 0;
    if (limits.dataBytes != 0)
    {
        const std::uint64_t now = DataBytes();
        const std::uint64_t soft = limits.dataSoftBytes != 0 ? limits.dataSoftBytes : limits.dataBytes;
        ok = ok && now != 0 && Limit(RLIMIT_DATA, static_cast<rlim_t>(now + soft), static_cast<rlim_t>(now + limits.dataBytes));
        held.dataBase = now;
    }
    return ok;
}

SArgument Is(unsigned index, std::uint64_t value)
{
    return SArgument{index, 0xffffffffu, value & 0xffffffffu};
}

SArgument Masked(unsigned index, std::uint64_t mask, std::uint64_t value)
{
    return SArgument{index, mask, value};
}

#if !defined(__SANITIZE_THREAD__)

CCallFilter::CCallFilter() : m_filter(seccomp_init(SCMP_ACT_TRAP))
{
    m_ok = m_filter != nullptr && seccomp_attr_set(m_filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0 &&
           seccomp_attr_set(m_filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
}

CCallFilter::~CCallFilter()
{
    if (m_filter != nullptr)
        seccomp_release(m_filter);
}

void CCallFilter::Allow(int call, std::initializer_list<SArgument> arguments)
{
    if (!m_ok)
        return;
    std::vector<scmp_arg_cmp> compared;
    for (const SArgument& argument : arguments)
        compared.push_back(scmp_arg_cmp{argument.index, SCMP_CMP_MASKED_EQ, argument.mask, argument.value});
    m_ok = seccomp_rule_add_array(m_filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(compared.size()),
                                  compared.empty() ? nullptr : compared.data()) == 0;
}

void CCallFilter::Fail(int call, int error)
{
    m_ok = m_ok && seccomp_rule_add(m_filter, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, 0) == 0;
}

bool CCallFilter::Load()
{
    return m_ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && seccomp_load(m_filter) == 0;
}

#else

CCallFilter::CCallFilter() = default;
CCallFilter::~CCallFilter() = default;
void CCallFilter::Allow(int, std::initializer_list<SArgument>) {}
void CCallFilter::Fail(int, int) {}

bool CCallFilter::Load()
{
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

#endif

void CCallFilter::AllowBase(int requests, int answers)
{
    // The descriptor of an anonymous mapping: -1 as a 32-bit number.
    constexpr std::uint32_t kNone = 0xffffffffu;

    // Memory: private mappings only, none that grows down. The data limit counts what a private
    // writable mapping holds; a shared one and one that grows down (counted as a stack) it does
    // not, and no contained program needs either.
    Allow(SYS_mmap, {Masked(2, PROT_EXEC, 0), Masked(3, MAP_TYPE | MAP_GROWSDOWN, MAP_PRIVATE), Is(4, kNone)});
    Allow(SYS_mprotect, {Masked(2, PROT_EXEC, 0)});
    Allow(SYS_munmap);
    Allow(SYS_mremap, {Masked(3, ~std::uint64_t{MREMAP_MAYMOVE}, 0)});
    Allow(SYS_brk);
    for (const int advice : {MADV_NORMAL, MADV_DONTNEED, MADV_FREE, MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP,
                             MADV_DODUMP})
        Allow(SYS_madvise, {Is(2, static_cast<std::uint64_t>(advice))});
    // Waits of its own threads.
    for (const int operation : {FUTEX_WAIT, FUTEX_WAKE, FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET})
        Allow(SYS_futex, {Masked(1, FUTEX_CMD_MASK & 0xffffffffu, static_cast<std::uint64_t>(operation))});
    // Time.
    for (const int call : {SYS_clock_gettime, SYS_gettimeofday, SYS_clock_nanosleep, SYS_nanosleep, SYS_sched_yield})
        Allow(call);
    // Signals: the mask, the return from a handler, and an abort's SIGABRT to its own thread.
    Allow(SYS_rt_sigprocmask);
    Allow(SYS_rt_sigreturn);
    // The signal stack may be asked about (a sanitizer does before a call that does not return),
    // not changed.
    Allow(SYS_sigaltstack, {SArgument{0, ~std::uint64_t{0}, 0}});
    Allow(SYS_tgkill, {Is(0, static_cast<std::uint64_t>(::getpid())), Is(2, SIGABRT)});
    // Its own ids, random bytes (hash seeds) and CPUs.
    for (const int call : {SYS_getpid, SYS_gettid, SYS_getrandom})
        Allow(call);
    Allow(SYS_sched_getaffinity, {Is(0, 0)});
    // The socket and standard error.
    Allow(SYS_recvfrom, {Is(0, static_cast<std::uint64_t>(requests))});
    Allow(SYS_sendto, {Is(0, static_cast<std::uint64_t>(answers))});
    Allow(SYS_writev, {Is(0, STDERR_FILENO)});
#if defined(__SANITIZE_ADDRESS__)
    Allow(SYS_pipe2);
    Allow(SYS_read);
    Allow(SYS_write);
#else
    Allow(SYS_read, {Is(0, static_cast<std::uint64_t>(requests))});
    Allow(SYS_write, {Is(0, static_cast<std::uint64_t>(answers))});
    Allow(SYS_write, {Is(0, STDERR_FILENO)});
#endif
    // A poll's first argument is an address, not a descriptor: the socket and standard error are
    // all a poll could wait on that reach outside.
    Allow(SYS_poll);
    Allow(SYS_ppoll);
    // Closing one of its own descriptors reaches nothing else.
    Allow(SYS_close);
    Allow(SYS_exit);
    Allow(SYS_exit_group);
}

} // namespace Velto::Containment
