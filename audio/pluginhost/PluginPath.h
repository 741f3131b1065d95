#pragma once

// Which plug-in paths read from a document may be loaded. A state, preset or clipboard names the
// plug-in of a slot by path; only an existing plug-in file or bundle folder of the expected kind is
// ever loaded from it, so that a document cannot steer loading at anything else.

#include <string>
#include <vector>

namespace Velto::Audio::PluginHost
{

// Why a path named by a document is not loaded.
enum class EPluginPathProblem
{
    kNone,
    kRefusedPath,  // empty, or with a "." or ".." component
    kNoSuchFile,   // nothing there
    kNotAPlugin,   // there, but not a plug-in file or bundle folder of the kind
    kFailedToLoad, // accepted, but the plug-in did not load
};

// kNone for an existing regular file named *.so or an existing folder named *<bundleExtension>
// (".vst", ".vst3"), whose path has no "." or ".." component.
EPluginPathProblem CheckPluginPath(const char* path, const char* bundleExtension);
bool IsAcceptablePluginPath(const char* path, const char* bundleExtension);

// "no such file", "not a plug-in of that format", "refused path", "failed to load"; "" for kNone.
const char* DescribePluginPathProblem(EPluginPathProblem problem);

// The plug-in file a document's path names, in every form a document may give it: the stored form
// without its extension (PATH + `bundleExtension`, then PATH + ".so"), then the path as written
// (a file name with its extension, a bundle folder with its own); a relative path inside each of
// `folders` in turn, the stored forms in all of them first, an absolute one as it is. The first
// acceptable plug-in path, or "" when there is none; `tried`, when given, receives every place
// looked at, in order.
std::string FindPluginFile(const char* text, const std::vector<std::string>& folders, const char* bundleExtension,
                           std::vector<std::string>* tried = nullptr);

} // namespace Velto::Audio::PluginHost
