#pragma once

// What a VST 3 module exports on each platform, and where its executable sits in the bundle
// folder: Name.vst3/Contents/<architecture>-linux/Name.so on Linux.
//
// A module is entered once after loading and left before unloading. On Linux the entry receives
// the handle that dlopen returned; on the Mac the entry is "bundleEntry" with the CFBundleRef and
// the exit "bundleExit". All answer false on failure; a module without them needs no entry.

namespace Steinberg::Vst
{

// extern "C" IPluginFactory* GetPluginFactory() (see GetFactoryProc in IPluginFactory.h).
inline constexpr const char* kGetPluginFactoryName = "GetPluginFactory";

// Linux.
inline constexpr const char* kLinuxModuleEntryName = "ModuleEntry";
inline constexpr const char* kLinuxModuleExitName = "ModuleExit";
using LinuxModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using LinuxModuleExitFunc = bool (*)();

// Mac OS X (the argument is the bundle's CFBundleRef).
inline constexpr const char* kMacBundleEntryName = "bundleEntry";
inline constexpr const char* kMacBundleExitName = "bundleExit";
using MacBundleEntryFunc = bool (*)(void* bundleRef);
using MacBundleExitFunc = bool (*)();

// The names and types for the platform we build on.
#if defined(__APPLE__)
inline constexpr const char* kModuleEntryName = kMacBundleEntryName;
inline constexpr const char* kModuleExitName = kMacBundleExitName;
using ModuleEntryFunc = MacBundleEntryFunc;
using ModuleExitFunc = MacBundleExitFunc;
#else
inline constexpr const char* kModuleEntryName = kLinuxModuleEntryName;
inline constexpr const char* kModuleExitName = kLinuxModuleExitName;
using ModuleEntryFunc = LinuxModuleEntryFunc;
using ModuleExitFunc = LinuxModuleExitFunc;
#endif

inline constexpr const char* kModuleExtension = "vst3";

// The folder under Contents/ that holds the executable for this machine.
#if defined(__x86_64__)
inline constexpr const char* kModuleArchitectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
inline constexpr const char* kModuleArchitectureFolder = "aarch64-linux";
#elif defined(__i386__)
inline constexpr const char* kModuleArchitectureFolder = "i386-linux";
#else
inline constexpr const char* kModuleArchitectureFolder = "unknown-linux";
#endif

} // namespace Steinberg::Vst
