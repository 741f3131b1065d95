#pragma once

// Which plug-in paths read from a document may be loaded. A state, preset or clipboard names the
// plug-in of a slot by path; only an existing plug-in file or bundle folder of the expected kind is
// ever loaded from it, so that a document cannot steer loading at anything else.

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

} // namespace Velto::Audio::PluginHost
