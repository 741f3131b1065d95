#pragma once

// What an interrupted run leaves behind. Ctrl-C, SIGTERM and SIGHUP end the program where it
// stands; a file it was writing under a temporary name would stay beside its output. Each writer
// names its temporary file here while it exists (a render and a preset may be written at once),
// the handler removes them (unlink(2), which is safe in a handler) and the signal then ends the
// process with its default action, so that the caller sees the status of that signal.
//
// Threads: Arm and Disarm from one thread at a time (the one that writes the files); the handler
// on whichever thread takes the signal.

#include <cstddef>
#include <string>
#include <vector>

namespace Velto::OfflineHost::InterruptCleanup
{

// How many files may be named at once; paths longer than PATH_MAX are not taken.
inline constexpr std::size_t kMaxArmed = 4;

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (a signal ignored when the program started,
// as nohup leaves SIGHUP, stays ignored); once per process.
void Install();
// A file to remove when one of them arrives; false when it cannot be taken (too long, or
// kMaxArmed named already).
bool Arm(const std::string& path);
// That file no longer.
void Disarm(const std::string& path);
// The paths armed now.
std::vector<std::string> Armed();

} // namespace Velto::OfflineHost::InterruptCleanup
