#pragma once

// Finding and loading VST 2 plug-ins. A plug-in is a shared object exporting "VSTPluginMain" (or
// "main", which older plug-ins export alone), or a Name.vst bundle folder holding one. A shell
// plug-in holds several effects, each with its own id; the id chosen when loading is handed to the
// shell while its entry point runs (audioMasterCurrentId).
//
// Threads: the control thread; listings and loads may come from several threads, and the creation
// of effects is serialised process-wide.

#include "audio/plugin/AudioPlugin.h"
#include "core/CharString.h"
#include "core/DynamicVector.h"

#include <cstdint>

namespace Velto::Audio::VSTHost
{

// One effect of a plug-in file: its shell id (0 when the file is not a shell) and its name.
struct VSTPluginListEntry
{
    std::int32_t shellPluginID = 0;
    Core::CCharString name;
};

using VSTPluginList = Core::TDynamicVector<VSTPluginListEntry>;

// The Mac folder of VST 2 plug-ins; this system's folders for it come from
// System::MapSystemFolder (core/SystemFolders.h).
const char* GetDefaultVSTPluginsFolder();
// The extension of VST 2 bundle folders, without the dot.
const char* GetVSTPluginExtension();

// The effects a plug-in file holds: the shell's list for a shell, else one entry (id 0, named
// after the file without its extension). Empty when the file does not load, has no entry point,
// or its entry point makes no effect.
VSTPluginList ListVSTPluginsInBundle(const char* path);

// A new plug-in of the effect (the shell's effect of that id; 0 for a plain plug-in or the shell's
// default), owned by the caller; null when the file does not load, has no entry point, or its entry
// point makes no usable effect.
Plugin::IAudioPlugin* LoadVSTPlugin(const char* path, std::int32_t shellPluginID);
// The same; when it answers null, `why` receives the loader's reason: the bundle's (see
// System::LoadBundle: "no such file", "not a plug-in bundle", the dynamic loader's message),
// "no entry point", or "entry point returned no effect".
Plugin::IAudioPlugin* LoadVSTPlugin(const char* path, std::int32_t shellPluginID, Core::CCharString& why);

} // namespace Velto::Audio::VSTHost
