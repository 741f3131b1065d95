#pragma once

// Which plug-in, or which of a skin's scripts, was at work when the process dies of a fatal signal. A hosted plug-in that crashes
// takes the host with it; the host cannot recover, but it can say which slot and file it was
// loading or running. What to say is prepared beforehand, while nothing is wrong; the handler only
// picks a prepared line (by the faulting instruction's address when it lies in a plug-in's code),
// writes it with write(2), and hands the signal on to the handler that was there before (the
// default one, or a sanitizer's), so that the process dies as it would have.
//
// Threads: the setters on the main thread; the handler on whichever thread faults.

#include <cstdint>
#include <string>
#include <vector>

namespace Velto::OfflineHost::FatalSignal
{

// The code of one loaded plug-in file and what to say when a fault lies in it.
struct CCodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::string line;
};

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; once per process.
void Install();
// What to say when no code range holds the faulting instruction (what the host is doing now);
// "" says nothing. Lines longer than a few hundred bytes are cut.
void SetLine(const std::string& line);
// Replaces the code ranges (the first kMaxRanges are kept).
void SetRanges(const std::vector<CCodeRange>& ranges);
inline constexpr std::size_t kMaxRanges = 256;

// The line the handler writes for a fault at `address` (0: not known) on the calling thread, as
// prepared now: a plug-in's whose code holds the address; else, while a skin's script runs on the
// thread (core/ScriptRun.h), "while the script <section>(<line>) of the skin <file> ran" (the file
// and line it has got to; "while the skin's script <section>(<line>) ran" for a script of no known
// skin); else, while a skin's action runs, the skin is torn down or its scripts compiled, "while
// the skin's action <id> of <file>(<line>) ran", "while the skin <file> was closed" or "while the
// script <section> of the skin <file> was compiled"; else the line set.
std::string LineFor(std::uintptr_t address);

// The executable segments of the loaded shared objects whose file is `path` or lies inside the
// folder `path` (a bundle).
std::vector<CCodeRange> FindLoadedCode(const std::string& path);

} // namespace Velto::OfflineHost::FatalSignal
