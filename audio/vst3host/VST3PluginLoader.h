#pragma once

// Finding and loading VST 3 plug-ins. A module is a Name.vst3 bundle folder (executable in
// Contents/<arch>-linux/Name.so) or a plain shared object, exporting "GetPluginFactory" and, on
// this system, "ModuleEntry" / "ModuleExit". One module may hold several audio classes.
//
// A module is entered (ModuleEntry) when its first user appears (an adapter, or a class scan) and
// left (ModuleExit) when its last user goes, so entries and exits stay balanced however many
// adapters share it; its bundle stays loaded for the life of the process.
//
// Threads: the control thread; loads and scans may come from several threads (module entry and
// exit are serialised process-wide).

#include "audio/plugin/AudioPlugin.h"
#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "platform/corefoundation/CFBundle.h"
#include "platform/vst3/FUID.h"

namespace Velto::Audio::VST3Host
{

class CVST3PluginAdapter;

struct VST3ClassListEntry
{
    Steinberg::FUID classId;
    Core::CCharString name;
};

using VST3ClassList = Core::TDynamicVector<VST3ClassListEntry>;

// The Mac folder of VST 3 modules; this system's folders for it come from System::MapSystemFolder.
const char* GetSystemVST3Folder();
// "vst3", without the dot.
const char* GetVST3BundleExtension();

// The "Audio Module Class" classes of the module, in factory order; empty when it does not load.
VST3ClassList ListVST3AudioModuleClasses(const char* path);

// A new adapter for the class, owned by the caller; null when the module does not load, its entry
// refuses, or the class cannot be created and initialised.
CVST3PluginAdapter* CreateVST3PluginAdapter(const char* path, const Steinberg::FUID& classId);
// The same; when it answers null, `why` receives the loader's reason: the bundle's (see
// System::LoadBundle: "no such file", "not a plug-in bundle", the dynamic loader's message),
// "the module's entry refused", "no factory", "the factory made no component of that class",
// "no audio processor" or "the component did not initialise".
CVST3PluginAdapter* CreateVST3PluginAdapter(const char* path, const Steinberg::FUID& classId, Core::CCharString& why);
// The same as a framework plug-in.
Plugin::IAudioPlugin* LoadVST3Plugin(const char* path, const Steinberg::FUID& classId);
Plugin::IAudioPlugin* LoadVST3Plugin(const char* path, const Steinberg::FUID& classId, Core::CCharString& why);

// Module uses (for the adapter and the scan): Enter calls the module's entry when it is the first
// use; false, with no use taken, when the entry refuses. Leave gives a use back; the last one calls
// the exit.
bool EnterVST3Module(CFBundleRef bundle);
void LeaveVST3Module(CFBundleRef bundle);
// Uses of the module held now (0 when not entered).
int GetVST3ModuleUses(CFBundleRef bundle);

} // namespace Velto::Audio::VST3Host
