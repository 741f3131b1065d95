#pragma once

// Where LibAccess.cpp looks for the DAE by path when the host has not registered it by identifier:
// the folder that holds the host application's bundle (empty: the bundle of the running program),
// then the system's frameworks folder. Process-wide variables of the module; in a bundle nothing
// changes them. The module's tests point them at folders of their own.

#include <string>

namespace LibAccessState
{
extern std::string applicationBundlePath;
extern std::string systemFrameworksFolder;
}
