/*
 * Makes one chosen system call or fault from inside the checking process, picked by a phrase in
 * the check's own input. MakeCallForTesting looks for the phrases of kProbes in the interface
 * record and the text, and runs the function of the first entry found. The probe functions hand
 * nothing back, so a call that merely fails lets control return to the caller. Several use
 * syscall() with an explicit number, so that the C library cannot substitute a different call.
 */
#include "scripting/checker/ScriptCheckerTesting.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <ctime>

namespace Velto::AngelScriptEngine::ScriptCheck
{

namespace
{

// Each call a compiler gone astray might make, by the name a text gives it, made with the
// arguments that reach beyond what compiling needs (or, for the calls of another architecture,
// any arguments at all).
struct SProbe
{
    const char* name;
    void (*call)();
};

void OpenAFile()
{
    ::open("/etc/hostname", O_RDONLY);
}

void OpenASocket()
{
    ::socket(AF_INET, SOCK_STREAM, 0);
}

void FaultAtALowAddress()
{
    // Volatile keeps the compiler from reasoning about a store to a constant address; 64 lies in
    // the first page, which is normally unmapped.
    volatile std::uintptr_t low = 64;
    *reinterpret_cast<volatile int*>(low) = 1;
}

void StatAnAbsolutePath()
{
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
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::syscall(SYS_prlimit64, 0, RLIMIT_CPU, &unlimited, nullptr);
}

// Asks for the same as RaiseTheCpuLimit under another call number, which a rule about prlimit64
// alone would not match.
void SetTheCpuLimit()
{
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::syscall(SYS_setrlimit, RLIMIT_CPU, &unlimited);
}

void IgnoreSigxcpu()
{
    struct sigaction ignored{};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGXCPU, &ignored, nullptr);
}

void ChangeTheSignalStack()
{
    // Static, because the kernel would keep using this memory after the function returns if the
    // call succeeded.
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
    static char page[8192];
    // Rounds up to a page boundary. Two pages of array always hold one whole aligned page:
    // starting 16 bytes into a page, the boundary is 4080 bytes in and 4112 remain, so no
    // neighbouring data changes protection.
    const auto at = (reinterpret_cast<std::uintptr_t>(page) + 4095) & ~std::uintptr_t{4095};
    ::mprotect(reinterpret_cast<void*>(at), 4096, PROT_READ | PROT_EXEC);
}

void MapADescriptor()
{
    ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, STDERR_FILENO, 0);
}

void PoisonMemory()
{
    static char page[8192];
    const auto at = (reinterpret_cast<std::uintptr_t>(page) + 4095) & ~std::uintptr_t{4095};
    ::syscall(SYS_madvise, at, 4096, 100 /* MADV_HWPOISON */);
}

// Signal 0 delivers nothing, so process 1 is unharmed even if the call is let through.
void SignalAnotherProcess()
{
    ::syscall(SYS_tgkill, 1, 1, 0);
}

// The target is the caller itself, so only the signal number differs from the tgkill by which
// abort() raises SIGABRT.
void SignalItselfOtherwise()
{
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGUSR1);
}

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

// A compiler that never finishes: it sleeps, taking no CPU time, until it is ended.
void NeverAnswer()
{
    // A CPU limit cannot end this; a sleep cut short by a signal simply starts again.
    for (;;)
    {
        timespec second{1, 0};
        ::nanosleep(&second, nullptr);
    }
}

// A checker taken over that answers what it likes: a result whose messages hold escape sequences,
// a carriage return and a NUL, and one of a severity no compiler gives; then it ends.
void AnswerWithControlCharacters()
{
    std::string frame;
    // Appends the low byte first: number(2, 4) gives 02 00 00 00.
    const auto number = [&frame](std::uint64_t value, int bytes)
    {
        for (int n = 0; n < bytes; ++n)
            frame += static_cast<char>((value >> (8 * n)) & 0xff);
    };
    const auto message = [&](std::uint32_t severity, const std::string& text)
    {
        number(severity, 4);
        number(text.size(), 4);
        frame += text;
    };
    frame += 'R';
    number(0, 1);  // not compiled
    number(0, 8);  // digest
    number(0, 8);  // memory needed
    number(0, 4);  // CPU time
    number(2, 4);  // messages
    // The NUL is added as a char because a literal converted to std::string stops at its first
    // NUL, which would lose "tail".
    message(0, std::string("Error: \x1b]2;owned\x07\x1b[2J\rhidden") + '\0' + "tail");
    message(9, "Warning: of no severity");
    // The length prefix leaves itself out: 26 bytes of header, 41 and 31 of messages make 98, so
    // 102 bytes are written.
    std::string whole;
    for (int n = 0; n < 4; ++n)
        whole += static_cast<char>((frame.size() >> (8 * n)) & 0xff);
    whole += frame;
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, whole.data(), whole.size());
    ::syscall(SYS_exit_group, 0);
}

void CallX32()
{
    // x32 calls carry this bit on top of the number, so a comparison with plain SYS_getpid does
    // not match.
    constexpr long kX32 = 0x40000000;
    ::syscall(kX32 | SYS_getpid);
}

void CallInt80()
{
    long result = 20; // getpid, as the 32-bit calls number it
    asm volatile("int $0x80" : "+a"(result) : : "memory");
}

// Table order decides when several phrases occur, not their place in the text; a phrase contained
// in a later one would hide it.
constexpr SProbe kProbes[] = {
    {"probe: open a file", &OpenAFile},
    {"probe: open a socket", &OpenASocket},
    {"probe: fault at a low address", &FaultAtALowAddress},
    {"probe: stat an absolute path", &StatAnAbsolutePath},
    {"probe: stat a descriptor", &StatADescriptor},
    {"probe: raise the CPU limit", &RaiseTheCpuLimit},
    {"probe: set the CPU limit", &SetTheCpuLimit},
    {"probe: ignore SIGXCPU", &IgnoreSigxcpu},
    {"probe: change the signal stack", &ChangeTheSignalStack},
    {"probe: map executable memory", &MapExecutableMemory},
    {"probe: make memory executable", &MakeMemoryExecutable},
    {"probe: map a descriptor", &MapADescriptor},
    {"probe: poison memory", &PoisonMemory},
    {"probe: signal another process", &SignalAnotherProcess},
    {"probe: signal itself otherwise", &SignalItselfOtherwise},
    {"probe: ask about another process", &AskAboutAnotherProcess},
    {"probe: read another descriptor", &ReadAnotherDescriptor},
    {"probe: write another descriptor", &WriteAnotherDescriptor},
    {"probe: never answer", &NeverAnswer},
    {"probe: answer with control characters", &AnswerWithControlCharacters},
    {"probe: call as x32", &CallX32},
    {"probe: call through int 0x80", &CallInt80},
};

} // namespace

void MakeCallForTesting(std::string_view record, std::string_view text)
{
    const auto names = [&](std::string_view what)
    { return record.find(what) != std::string_view::npos || text.find(what) != std::string_view::npos; };
    for (const SProbe& probe : kProbes)
        if (names(probe.name))
        {
            probe.call();
            return;
        }
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
