#pragma once

// Connects a custom property value that the plug-in core has just made (while reading a state) to
// its host context, for the values of plug-in hosting: the property's metadata (the slot
// descriptions carry the automatic I/O mapping factory) for values that answer IMetadataConnect,
// then the sample rate and the audio set-up. The product registers one with
// Plugin::SetHostContextConnector for as long as it lives.
//
// Preferences need a thread-safe named-objects proxy over the global model; until one exists,
// values are not connected to preferences here.
//
// Threads: the thread that restores the state; no state of its own.

#include "audio/plugin/CustomPropertyValuePostCreateCallback.h"

namespace Velto::Audio::PluginHost
{

class CHostingContextConnector : public virtual Plugin::IHostContextConnector
{
public:
    void Connect(DataModel::Objects::IDynamicPropertyValue& value,
                 const DataModel::Objects::IConstCustomPropertyInfo& info,
                 const Runtime::IConstDynamicObjectsDictionary* namedObjects,
                 const DSP::AudioInitInfo* initInfo) override;
};

// What the plug-in core's DisconnectHostContext needs for these values: the disconnections of
// whichever interfaces the value answers.
void DisconnectHostingContext(DataModel::Objects::IDynamicPropertyValue& value, bool metadata);

} // namespace Velto::Audio::PluginHost
