#pragma once

// What a program the host does not trust (the script checker, the renderer of 3D views) does to
// itself once it is set up and before it says it is ready: it sets hard limits it can never lift,
// takes no new privileges, and filters its own system calls (libseccomp), admitting each call by
// what its arguments reach. Whatever it is handed afterwards, it cannot change a limit, a signal's
// handling or its signal stack, open a file or a socket, or start a process; a call the filter
// refuses is told to the host on the program's socket (ReportRefusedCalls) and ends the program,
// and a call of another architecture (x32, int 0x80) ends it at once.
//
// Its limits are the host's to lower or raise within the hard ones (the host's prlimit from
// outside: the program itself can no longer set one).
//
// A ThreadSanitizer build makes calls of its own at any time: it takes no new privileges but is
// not filtered.
//
// Threads: set up on one thread before the program serves; the filter holds for all its threads.

#include <cstdint>
#include <initializer_list>

namespace Velto::Containment
{

// Ends the process at once (exit_group), from any thread or a signal handler, under the filter.
// Not declared as a call that does not return: before such a call a sanitized build first
// unpoisons the thread's stack, which asks for the thread's attributes (calls the filter refuses).
void EndNow(int status);

// From now on a call the filter refuses writes a frame on standard output (the socket) that
// names it, [frameType][the call's number (32)], and ends the process with `status`.
void ReportRefusedCalls(std::uint8_t frameType, int status);

// The kernel's count of the process's writable private memory (VmData), in bytes; 0 when it
// cannot be read.
std::uint64_t DataBytes();
// The CPU time of the process so far, in milliseconds.
std::uint32_t CpuMilliseconds();

struct SHardLimits
{
    // CPU time from now on, soft and hard alike (the host lowers the soft limit for each piece
    // of work it hands over).
    std::uint32_t cpuSeconds = 600;
    // Writable private memory beyond what the process holds now: the hard limit, and the soft
    // limit the host may raise up to it (0: the hard one). None at all when dataBytes is 0 (a
    // sanitized build, whose run time reserves more address space than any limit).
    std::uint64_t dataBytes = 0;
    std::uint64_t dataSoftBytes = 0;
    // Whether the program makes no thread from now on: then no process of its user can be made
    // either (a count the kernel keeps for the user, threads included). A program whose threads
    // come and go (the rasteriser's, a context each) is held by its filter instead, which lets
    // through threads of its own and nothing else.
    bool noNewThreads = true;
    // Descriptors it may hold (its socket, what it is handed).
    std::uint32_t descriptors = 32;
};

// What the limits set hold, for the program's ready answer.
struct SLimitsHeld
{
    std::uint32_t cpuLimitMs = 0; // the hard limit of CPU time
    std::uint64_t dataBase = 0;   // what it held when the limits were set (0: no memory limit)
};

// Sets the limits, and none of what a program of ours needs no more of (core files, file sizes,
// locked memory, message queues, file locks); false when one could not be set.
bool SetHardLimits(const SHardLimits& limits, SLimitsHeld& held);

// One argument of a call: the call is admitted when (argument & mask) == value.
struct SArgument
{
    unsigned index;
    std::uint64_t mask;
    std::uint64_t value;
};
// A descriptor, a signal or an option: a 32-bit number, whose register's upper half says nothing
// (a negative one comes sign-extended).
SArgument Is(unsigned index, std::uint64_t value);
SArgument Masked(unsigned index, std::uint64_t mask, std::uint64_t value);

class CCallFilter
{
public:
    // Nothing is admitted yet: every call traps (ReportRefusedCalls tells which), one of another
    // architecture ends the process.
    CCallFilter();
    ~CCallFilter();
    CCallFilter(const CCallFilter&) = delete;
    CCallFilter& operator=(const CCallFilter&) = delete;

    // Admits the call (its number, SYS_...) when all of `arguments` hold; a call may be admitted
    // by several rules, any of which lets it through.
    void Allow(int call, std::initializer_list<SArgument> arguments = {});
    // Answers the call with `error` instead of trapping (a call the C library falls back from).
    void Fail(int call, int error);

    // What every contained program needs, each call by its arguments:
    // - memory: private anonymous mappings, never executable (neither mapped so nor made so) and
    //   none that grows down, so that the data limit counts all a program can hold; mappings moved
    //   or grown only where the kernel chooses; advice that only gives memory back or marks it for
    //   the kernel's huge pages or core files;
    // - the socket: reads of requests on `requests`, writes of answers on `answers`, writes on
    //   standard error (where a failed assertion writes; it is /dev/null);
    // - time, sleeping, yielding, the threads' waits (futex waits and wakes only);
    // - signals: the mask, the return from a handler, a look at the signal stack (never a
    //   change), an abort's SIGABRT to a thread of its own;
    // - its own ids, random bytes, the CPUs it may run on;
    // - poll, close and exit.
    // A sanitized build adds what its run time does while it reports: pipes of its own (the
    // undefined-behaviour sanitizer tells whether memory can be read by writing it into one), and
    // reads and writes of any of its descriptors.
    void AllowBase(int requests, int answers);

    // No new privileges, then the filter, for every thread of the process; false when either
    // could not be set or a rule could not be added (the program then does not serve).
    bool Load();

private:
    void* m_filter = nullptr;
    bool m_ok = true;
};

} // namespace Velto::Containment
