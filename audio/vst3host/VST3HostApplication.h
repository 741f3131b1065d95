#pragma once

// The host application object handed to initialize of a hosted plug-in's component and
// controller: it names the host and makes the standard message objects. Its reference counting
// does nothing, so the adapter that creates it deletes it directly once the plug-in is terminated.
//
// Threads: any; no state.

#include "platform/vst3/HostApplication.h"

namespace Velto::Audio::VST3Host
{

inline constexpr const char* kVST3HostName = "Tarnwick's VST3 Host";

class CVST3HostApplication : public Steinberg::Vst::HostApplication
{
public:
    CVST3HostApplication() = default;
    ~CVST3HostApplication() override = default;

    // kVST3HostName as UTF-16, at most 127 characters and a terminator.
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
};

} // namespace Velto::Audio::VST3Host
