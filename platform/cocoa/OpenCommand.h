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

} // namespace CocoaStandIn
