#pragma once

// A program the host does not trust, started so that nothing it starts outlives it or the host:
// through the keeper program kKeeperName (scripting/contained/ProcessKeeperMain.cpp), shipped beside
// the executable that holds this code. The keeper runs the program in a PID namespace of its own
// where the kernel allows one (every process left there ends with it), else as the subreaper of
// what it starts; it ends the program and all it started when the host closes the lifeline or
// ends itself. The program gets its socket as standard input and output, /dev/null as standard
// error, no other descriptor of the host's, an empty environment, the default handling of every
// signal, a process group of its own (Ctrl-C at the host's terminal is the host's), and the
// ordinary scheduling policy and priority whatever the starting thread's (a host's real-time
// thread hands on neither).
//
// The keeper's end is the program's: its wait status is the program's (127: the program is
// missing, 126: it could not be run).
//
// Threads: any; one thread at a time for one process.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Velto::Containment
{

inline constexpr const char* kKeeperName = "tessellar-process-keeper";
inline constexpr int kExitProgramMissing = 127;
inline constexpr int kExitProgramUnusable = 126;

struct SContainedProcess
{
    pid_t keeper = -1;  // the host's child, to wait for and end
    int lifeline = -1;  // the host's end: closing it ends the program and all it started
};

// The folder of the executable or bundle this code was linked into, with a '/' at its end (empty
// when that is unknown): where the programs it starts are shipped.
std::string FolderOfThisCode();

// The keeper in that folder (empty when that is unknown).
std::string KeeperPath();

// Starts `program` with `arguments` (argv[1] on) through the keeper at `keeper`, `socket` as its
// standard input and output. False with the reason in `why` (the keeper missing or not started).
bool StartContainedProcess(const std::string& keeper, const std::string& program,
                           const std::vector<std::string>& arguments, int socket, SContainedProcess& process,
                           std::string& why);

// Whether the keeper has ended, with its wait status; collects it and closes the lifeline (the
// process is then empty). Does not wait.
bool HasContainedProcessEnded(SContainedProcess& process, int& status);

// Waits up to `milliseconds` for the keeper to end on its own: true with its wait status, the
// process collected as by HasContainedProcessEnded.
bool WaitForContainedProcess(SContainedProcess& process, int milliseconds, int& status);

// Ends the program and everything it started, and collects the keeper: its wait status (that of
// the program when it had ended already). The process is empty afterwards.
int EndContainedProcess(SContainedProcess& process);

// In a process forked from the host: forgets the process without ending it (it is the host's).
void ForgetContainedProcess(SContainedProcess& process);

// How a contained program's end is told: the name of a signal ("SIGSEGV"; "signal 40" for one
// without a name here), of a wait status ("SIGSEGV", "exit status 3"), and of a system call its
// filter refused ("openat"; "system call 999" for one that is not worth a name).
std::string SignalName(int signal);
std::string StatusText(int status);
std::string SystemCallName(std::uint32_t number);

} // namespace Velto::Containment
