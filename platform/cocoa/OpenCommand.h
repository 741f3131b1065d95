#pragma once

// Stand-in for the Mac's "open" command, run without any shell: the program gets its arguments
// as separate elements of an argument vector, so no character of a path is ever interpreted.
//
// Arguments as the Mac command takes them, the program name left out:
//   path                     open a file, folder or address with its default application
//   -R path                  reveal the item in the file browser
//   -a application [path]    open the item with (or just launch) the named application
// Here "open" and "reveal" run xdg-open (reveal opens the folder holding the item) and wait for
// it; "-a" starts the application found on the search path and does not wait for it to quit.
//
// xdg-open itself may take seconds (it waits for the handler to start), and on some desktops it
// stays until the application it started quits, so a GUI thread starts the command with
// StartOpenCommand, which hears of its end on a thread of its own. What StartOpenCommand and "-a"
// start is not a child of this process: a process of its own waits for it (and reaps it), so the
// program never keeps this process, or a bundle holding this code, from ending, and leaves no
// zombie behind. One such command runs at a time: a user does not mean to open many items at once,
// and a document that asks for more must not fill the desktop with openers. One still running after
// a few seconds (some desktops' openers stay until the application they started quits) is let go by
// the next pick, which then starts.

#include <functional>
#include <string>
#include <vector>

namespace CocoaStandIn
{

struct OpenCommandPlan
{
    bool valid = false;            // false: arguments the command does not accept
    std::vector<std::string> argv; // argv[0] is the program to start
    bool waitForExit = true;
};

// What the command would start for these arguments (no side effect).
OpenCommandPlan PlanOpenCommand(const std::vector<std::string>& arguments);

// Runs the command; returns its exit status: 0 on success, non-zero when it failed or could not
// be started. Blocks until the started program exits, except for "-a".
int RunOpenCommand(const std::vector<std::string>& arguments);

enum class EOpenStart
{
    kStarted,
    kBusy,       // another started command has not finished: nothing was started
    kNotAccepted // arguments the command does not accept
};

// Runs the command as RunOpenCommand does, on a thread of its own, and returns at once. `finished`
// gets the exit status on that thread, unless this code is unloaded or the process ends first:
// then the thread leaves at once and the program runs on by itself. Threads: any.
EOpenStart StartOpenCommand(const std::vector<std::string>& arguments,
                            std::function<void(int status)> finished = {});

// True while a command StartOpenCommand started has not finished. Threads: any.
bool IsOpenCommandRunning();

} // namespace CocoaStandIn
