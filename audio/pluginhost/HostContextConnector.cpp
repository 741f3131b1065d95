/*
 * Attaches a property value to its metadata and audio set-up, and detaches it again. Both
 * directions ask the value which interfaces it answers and skip those it lacks, so values of other
 * kinds pass through unharmed. Metadata goes first, since the audio mapper is found there.
 */
#include "audio/pluginhost/HostContextConnector.h"

#include "audio/pluginhost/AudioInitConfig.h"
#include "core/DynamicObject.h"
#include "datamodel/CustomPropertyInfo.h"

namespace Velto::Audio::PluginHost
{

void CHostingContextConnector::Connect(DataModel::Objects::IDynamicPropertyValue& value,
                                       const DataModel::Objects::IConstCustomPropertyInfo& info,
                                       const Runtime::IConstDynamicObjectsDictionary* /*namedObjects*/,
                                       const DSP::AudioInitInfo* initInfo)
{
    if (Runtime::IClonableNamedObjectsFactory* metadata = info.GetMetadataFactory())
        if (auto* connect = Runtime::QueryInterface<DSP::IMetadataConnect>(&value))
            connect->ConnectMetadata(*metadata);
    if (initInfo != nullptr)
        Plugin::ConnectAudioInit(value, *initInfo);
}

void DisconnectHostingContext(DataModel::Objects::IDynamicPropertyValue& value, bool metadata)
{
    // Preferences are released whatever the flag says; the flag governs the metadata alone.
    if (auto* preferences = Runtime::QueryInterface<DSP::IPreferencesConnect>(&value))
        preferences->DisconnectPreferences();
    if (metadata)
        if (auto* connect = Runtime::QueryInterface<DSP::IMetadataConnect>(&value))
            connect->DisconnectMetadata();
}

} // namespace Velto::Audio::PluginHost
