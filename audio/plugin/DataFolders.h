#pragma once

// Where a plug-in's files are: the factory data folder shipped next to its executable module
// ("<module> data", inside a bundle's Contents/Resources), and per-user folders below the system's
// Preferences and Documents folders, one level for the maker and one for the product.
//
// Every function hands its path out through `out` as an array-new text that the caller frees with
// delete[]. Per-user folders are created on the way (owner-only rights); a failed creation does not
// fail the call. When the system names no base folder, nothing is created, `out` is "" and the
// answer is false: a per-user path is never made relative to the current folder.
//
// Threads: no shared state; any thread.

namespace Velto::Audio::Plugin
{

// Creates base (with its missing parents), then base/first (skipped when first is empty), then the level
// `second` below it; `out` receives the deepest path. False, creating nothing, when base is empty.
bool CreateDataFolderPath(const char* base, const char* first, const char* second, char*& out);

// base / maker / name, for the three base folders and three name sources. An empty maker skips
// its level. The host name is the process executable's file name without extension, the plug-in
// name that of the module holding the plug-in's code.
bool GetNamedUserPreferencesFolder(const char* maker, const char* name, char*& out);
bool GetHostUserPreferencesFolder(const char* maker, char*& out);
bool GetPluginUserPreferencesFolder(const char* maker, char*& out);
bool GetNamedUserDocumentsFolder(const char* maker, const char* name, char*& out);
bool GetHostUserDocumentsFolder(const char* maker, char*& out);
bool GetPluginUserDocumentsFolder(const char* maker, char*& out);
bool GetNamedSharedPreferencesFolder(const char* maker, const char* name, char*& out);
bool GetHostSharedPreferencesFolder(const char* maker, char*& out);
bool GetPluginSharedPreferencesFolder(const char* maker, char*& out);

// The factory data folder of the plug-in's own module, without a trailing '/'; nothing is created.
void GetPluginDataFolder(char*& out);
// The same rule for the process executable.
void GetHostDataFolder(char*& out);
// The rule itself, for any module file: …/X.bundle/Contents/MacOS/X gives
// …/X.bundle/Contents/Resources/X data, a module elsewhere "<its folder>/<name> data". "" for an
// empty path.
void GetModuleDataFolder(const char* modulePath, char*& out);
// bundlePath/Contents/Resources/<bundle name without extension> data
void GetBundleDataFolder(const char* bundlePath, char*& out);
// <folder of filePath><file name without extension> data
void GetFileDataFolder(const char* filePath, char*& out);

} // namespace Velto::Audio::Plugin
