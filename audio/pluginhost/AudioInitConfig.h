#pragma once

// The interfaces through which a hosted object (a slot's hosted plug-in value) is fitted to its
// host: IAudioInitConfig turns the audio settings a slot offers into a request its processor can
// use; IMetadataConnect and IPreferencesConnect hand the object the named-object sources of the
// property it belongs to (its metadata, such as "AudioInitConfig") and of the plug-in's
// preferences. Objects answer them through their GetInterface.
//
// Threads: Adjust is a pure function (any thread); the connections are made off the audio thread
// while a value is set up.

#include "audio/dsp/AudioInit.h"
#include "core/TypeInfo.h"

namespace Velto::Runtime
{
class INamedObjectsFactory;
}

namespace Velto::Audio::DSP
{

class IProcessInfo;

// The metadata name under which a property description offers its IAudioInitConfig.
inline constexpr const char* kAudioInitConfigName = "AudioInitConfig";

class IAudioInitConfig
{
public:
    // The request adjusted to the processor; neither argument changes.
    virtual AudioInitInfo Adjust(const IProcessInfo& processInfo, const AudioInitInfo& request) const = 0;
    virtual ~IAudioInitConfig() = default;
};

class IMetadataConnect
{
public:
    // The factory is borrowed for the call; what the object takes from it, it owns.
    virtual void ConnectMetadata(Runtime::INamedObjectsFactory& metadata) = 0;
    virtual void DisconnectMetadata() = 0;
    virtual ~IMetadataConnect() = default;
};

class IPreferencesConnect
{
public:
    // The factory is borrowed for the call; what the object takes from it, it owns.
    virtual void ConnectPreferences(Runtime::INamedObjectsFactory& preferences) = 0;
    virtual void DisconnectPreferences() = 0;
    virtual ~IPreferencesConnect() = default;
};

} // namespace Velto::Audio::DSP

VELTO_TYPE_INFO(Velto::Audio::DSP::IAudioInitConfig, "IAudioInitConfig",
                "{A0BE585B-1E48-4115-926B-735420DD2024}")
VELTO_TYPE_INFO(Velto::Audio::DSP::IMetadataConnect, "IMetadataConnect",
                "{0C7CC0AC-17AF-464C-B487-4463DAC47516}")
VELTO_TYPE_INFO(Velto::Audio::DSP::IPreferencesConnect, "IPreferencesConnect",
                "{E00CA5A9-58FA-4e78-B724-556D1F9F9E2D}")
