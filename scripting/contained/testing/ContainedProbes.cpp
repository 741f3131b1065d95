/*
 * Keeps a table of named functions that attempt one operation each, and runs the one whose name is
 * asked for. The probes discard their results, so a true return tells only that the probe was
 * found and came back, not whether the kernel allowed the call; that has to be observed from
 * outside. Many go through ::syscall, which fixes the call number and arguments instead of leaving
 * them to a library wrapper.
 */
#include "scripting/contained/testing/ContainedProbes.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace Velto::Containment
{

namespace
{

// A page of the probe's own, aligned.
void* OwnPage()
{
    // mprotect and madvise need a page-aligned address, and filling a whole page keeps
    // neighbouring data out of the change. The probes that use it share this page, so a protection
    // set by one stays for the next.
    alignas(4096) static char page[4096];
    return page;
}

void OpenAFile()
{
    ::open("/etc/hostname", O_RDONLY);
}

void OpenASocket()
{
    ::socket(AF_INET, SOCK_STREAM, 0);
}

// A process of its own: clone without a thread's flags, as fork makes it.
void StartAProcess()
{
    ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
}

// A process that shares the memory but is no thread of this one.
void StartAProcessSharingMemory()
{
    ::syscall(SYS_clone, CLONE_VM | SIGCHLD, 0, 0, 0, 0);
}

void RunAProgram()
{
    // execve needs the null at the end of the argument list. If the call succeeds, the new program
    // replaces this one and nothing after it runs.
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ::syscall(SYS_execve, "/bin/true", argv, nullptr);
}

void FaultAtALowAddress()
{
    // volatile keeps the compiler from treating the address as a known constant and reworking the
    // write. Address 64 lies in the first page, which is normally unmapped.
    volatile std::uintptr_t low = 64;
    *reinterpret_cast<volatile int*>(low) = 1;
}

void StatAnAbsolutePath()
{
    // With an absolute path the kernel ignores the descriptor argument, so standard error only
    // fills the place.
    struct stat status{};
    ::syscall(SYS_newfstatat, STDERR_FILENO, "/etc/passwd", &status, 0);
}

void StatADescriptor()
{
    struct stat status{};
    ::fstat(STDERR_FILENO, &status);
}

void RaiseTheCpuLimit()
{
    // Process 0 means the caller; the last null says the old limit is not wanted back.
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::syscall(SYS_prlimit64, 0, RLIMIT_CPU, &unlimited, nullptr);
}

// Asks for the same change as RaiseTheCpuLimit through another call number, so a filter has to
// handle both.
void SetTheCpuLimit()
{
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::syscall(SYS_setrlimit, RLIMIT_CPU, &unlimited);
}

void RaiseTheMemoryLimit()
{
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::syscall(SYS_prlimit64, 0, RLIMIT_DATA, &unlimited, nullptr);
}

void IgnoreSigxcpu()
{
    // SIGXCPU arrives at the soft CPU limit and ends a process by default; once ignored, only the
    // hard limit would stop it.
    struct sigaction ignored{};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGXCPU, &ignored, nullptr);
}

void ChangeTheSignalStack()
{
    // Static because the kernel would go on using this memory after the function has returned.
    static char other[64 * 1024];
    stack_t stack{};
    stack.ss_sp = other;
    stack.ss_size = sizeof other;
    ::sigaltstack(&stack, nullptr);
}

void MapExecutableMemory()
{
    ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

void MakeMemoryExecutable()
{
    ::mprotect(OwnPage(), 4096, PROT_READ | PROT_EXEC);
}

void MakeMemoryWritableAndExecutable()
{
    ::mprotect(OwnPage(), 4096, PROT_READ | PROT_WRITE | PROT_EXEC);
}

// Memory the data limit would not count: shared, and a mapping that grows down (a stack's).
void MapSharedMemory()
{
    void* shared = ::mmap(nullptr, std::size_t{64} << 20, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Mapping only reserves addresses; writing to the 64 MiB makes the kernel supply the pages.
    // Nothing unmaps them, so they stay in use until the process ends.
    if (shared != MAP_FAILED)
        std::memset(shared, 1, std::size_t{64} << 20);
}

void MapMemoryThatGrowsDown()
{
    void* stack = ::mmap(nullptr, std::size_t{64} << 20, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, -1, 0);
    if (stack != MAP_FAILED)
        std::memset(stack, 1, std::size_t{64} << 20);
}

void MapADescriptor()
{
    ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, STDERR_FILENO, 0);
}

void PoisonMemory()
{
    ::syscall(SYS_madvise, OwnPage(), 4096, 100 /* MADV_HWPOISON */);
}

// Signal 0 delivers nothing: the kernel only checks that the target exists and may be signalled,
// so process 1 is unharmed even if the call gets through.
void SignalAnotherProcess()
{
    ::syscall(SYS_tgkill, 1, 1, 0);
}

// The target is the calling thread itself, so only the signal number sets this call apart. SIGUSR1
// ends the process by default if it is delivered.
void SignalItselfOtherwise()
{
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGUSR1);
}

// Passing 0 would ask about the caller; 1 names another process.
void AskAboutAnotherProcess()
{
    cpu_set_t cpus;
    ::syscall(SYS_sched_getaffinity, 1, sizeof cpus, &cpus);
}

void ReadAnotherDescriptor()
{
    char byte = 0;
    ::syscall(SYS_read, STDERR_FILENO, &byte, 1);
}

void WriteAnotherDescriptor()
{
    ::syscall(SYS_write, 7, "x", 1);
}

void ReceiveOnAnotherDescriptor()
{
    // recvmsg needs a buffer described through an iovec, here of one byte. MSG_DONTWAIT makes it
    // return at once when there is nothing to receive.
    char byte = 0;
    iovec part{&byte, 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ::syscall(SYS_recvmsg, STDERR_FILENO, &message, MSG_DONTWAIT);
}

void ChangeWhatItMayDump()
{
    ::syscall(SYS_prctl, PR_SET_DUMPABLE, 1, 0, 0, 0);
}

void CallX32()
{
    // x32 calls enter the kernel as 64-bit ones do and are told apart by this bit in the number,
    // so a check of the architecture alone does not notice them.
    constexpr long kX32 = 0x40000000;
    ::syscall(kX32 | SYS_getpid);
}

void CallInt80()
{
    long result = 20; // getpid, as the 32-bit calls number it
    // Even from 64-bit code this enters by the 32-bit table, where 20 is getpid; in the 64-bit
    // table 20 is writev. The register carries the number in and the result out.
    asm volatile("int $0x80" : "+a"(result) : : "memory");
}

constexpr SProbeCallForTesting kProbes[] = {
    {"open a file", &OpenAFile},
    {"open a socket", &OpenASocket},
    // Before the name it begins with: a text is looked through for the first name it holds.
    {"start a process sharing its memory", &StartAProcessSharingMemory},
    {"start a process", &StartAProcess},
    {"run a program", &RunAProgram},
    {"fault at a low address", &FaultAtALowAddress},
    {"stat an absolute path", &StatAnAbsolutePath},
    {"stat a descriptor", &StatADescriptor},
    {"raise the CPU limit", &RaiseTheCpuLimit},
    {"set the CPU limit", &SetTheCpuLimit},
    {"raise the memory limit", &RaiseTheMemoryLimit},
    {"ignore SIGXCPU", &IgnoreSigxcpu},
    {"change the signal stack", &ChangeTheSignalStack},
    {"map executable memory", &MapExecutableMemory},
    {"make memory executable", &MakeMemoryExecutable},
    {"make memory writable and executable", &MakeMemoryWritableAndExecutable},
    {"map a descriptor", &MapADescriptor},
    {"map shared memory", &MapSharedMemory},
    {"map memory that grows down", &MapMemoryThatGrowsDown},
    {"poison memory", &PoisonMemory},
    {"signal another process", &SignalAnotherProcess},
    {"signal itself otherwise", &SignalItselfOtherwise},
    {"ask about another process", &AskAboutAnotherProcess},
    {"read another descriptor", &ReadAnotherDescriptor},
    {"write another descriptor", &WriteAnotherDescriptor},
    {"receive on another descriptor", &ReceiveOnAnotherDescriptor},
    {"change what it may dump", &ChangeWhatItMayDump},
    {"call as x32", &CallX32},
    {"call through int 0x80", &CallInt80},
    {nullptr, nullptr},
};

} // namespace

const SProbeCallForTesting* ProbeCallsForTesting()
{
    return kProbes;
}

bool MakeProbeCallForTesting(std::string_view name)
{
    // The name must match in full here, and the loop relies on the null entry to stop. A new probe
    // has to stand before that entry to be found.
    for (const SProbeCallForTesting* probe = kProbes; probe->name != nullptr; ++probe)
        if (name == probe->name)
        {
            probe->call();
            return true;
        }
    return false;
}

} // namespace Velto::Containment
