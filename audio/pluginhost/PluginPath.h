#pragma once

// Which plug-in paths read from a document may be loaded. A state, preset or clipboard names the
// plug-in of a slot by path; only an existing plug-in file or bundle folder of the expected kind is
// ever loaded from it, so that a document cannot steer loading at anything else.

namespace Velto::Audio::PluginHost
{

// True for an existing regular file named *.so or an existing folder named *<bundleExtension>
// (".vst", ".vst3"), whose path has no "." or ".." component.
bool IsAcceptablePluginPath(const char* path, const char* bundleExtension);

} // namespace Velto::Audio::PluginHost
