#pragma once

// What an interrupted run leaves behind. Ctrl-C, SIGTERM and SIGHUP end the program where it
// stands; a file it was writing under a temporary name would stay beside the output. The writer
// names its temporary file here while it exists, the handler removes it (unlink(2), which is safe
// in a handler) and the signal then ends the process with its default action, so that the caller
// sees the status of that signal.
//
// Threads: Arm and Disarm from one thread at a time (the one that writes the file); the handler on
// whichever thread takes the signal.

#include <string>

namespace Velto::OfflineHost::InterruptCleanup
{

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (a signal ignored when the program started,
// as nohup leaves SIGHUP, stays ignored); once per process.
void Install();
// The file to remove when one of them arrives; "" removes nothing. Paths longer than PATH_MAX are
// not taken.
void Arm(const std::string& path);
void Disarm();
// The path armed now ("" for none).
std::string Armed();

} // namespace Velto::OfflineHost::InterruptCleanup
