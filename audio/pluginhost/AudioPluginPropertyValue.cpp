/*
 * Keeps a slot's plug-in processor set up for the current settings, and reads and writes the parts
 * of the slot record that the plug-in kinds share. New settings, a new I/O map and a newly
 * installed plug-in all lead to InitProcessor, which derives the set-up afresh from the stored
 * values. ConnectMetadata only stores its object, so a configuration takes effect at the next
 * initialisation. The state and name helpers carry on past a part that fails and report it in
 * their result, leaving the kind to decide what a partial record means.
 */
#include "audio/pluginhost/AudioPluginPropertyValue.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessData.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/pluginhost/IOConfigurationQueries.h"
#include "core/ObjectsFactory.h"
#include "datamodel/NamedObjectsFactory.h"
#include "serialization/StorableText.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::PluginHost
{

namespace
{

// Compares the text of the ids, not their addresses, so an id held elsewhere still matches. strcmp
// needs two real strings, which is why GetInterface turns a null id away first.
template <class T> bool Is(const char* id)
{
    return std::strcmp(id, Runtime::TTypeInfo<T>::TypeId) == 0;
}

using CInitConfigItem =
    Core::MTRefCountItem<const DSP::IAudioInitConfig&, Core::OwnedPtr<DSP::IAudioInitConfig>>;

// Both records are listed so that they can be looked up by id; neither class is created by id.
const bool s_typesListed =
    Runtime::RegisterTypeInfo(Runtime::TTypeInfo<IAudioPluginPropertyValue>::GetInstance()) &&
    Runtime::RegisterTypeInfo(Runtime::TTypeInfo<CAudioPluginPropertyValue>::GetInstance());

} // namespace

// The initialiser list copies bare pointers; the AddRef calls then give this copy its own
// reference to each object, which the destructor gives back. The source holds its references
// meanwhile, so neither count can reach zero in between. m_recordProblem starts empty, as it
// describes a record the source read.
CAudioPluginPropertyValue::CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
      IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
      IAudioPluginPropertyValue(), m_initInfo(other.m_initInfo), m_plugin(other.m_plugin),
      m_ioMap(other.m_ioMap), m_initConfig(other.m_initConfig), m_missingReason(other.m_missingReason),
      m_recordExtras(other.m_recordExtras)
{
    (void)s_typesListed;
    if (m_plugin != nullptr)
        m_plugin->AddRef();
    if (m_initConfig != nullptr)
        m_initConfig->AddRef();
}

CAudioPluginPropertyValue::~CAudioPluginPropertyValue()
{
    if (m_plugin != nullptr)
        m_plugin->Release();
    if (m_initConfig != nullptr)
        m_initConfig->Release();
}

const void* CAudioPluginPropertyValue::GetInterface(const char* id) const
{
    return const_cast<CAudioPluginPropertyValue*>(this)->GetInterface(id);
}

// Each interface is cast to its own type before it becomes void*, because with several bases, some
// of them virtual, a base part can lie at another address than the object. The caller must cast
// the result back to exactly the type it asked for. No reference is added, and the map's pointer
// leads into this value.
void* CAudioPluginPropertyValue::GetInterface(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (Is<CAudioPluginPropertyValue>(id))
        return static_cast<void*>(this);
    if (Is<IAudioPluginPropertyValue>(id))
        return static_cast<void*>(static_cast<IAudioPluginPropertyValue*>(this));
    if (Is<DSP::IAudioInit>(id))
        return static_cast<void*>(static_cast<DSP::IAudioInit*>(this));
    if (Is<DSP::IPreferencesConnect>(id))
        return static_cast<void*>(static_cast<DSP::IPreferencesConnect*>(this));
    if (Is<DSP::IMetadataConnect>(id))
        return static_cast<void*>(static_cast<DSP::IMetadataConnect*>(this));
    if (Is<Plugin::IAudioPlugin>(id))
        return m_plugin != nullptr ? static_cast<void*>(&m_plugin->Get()) : nullptr;
    if (Is<DSP::CProcessorIOMap>(id))
        return m_ioMap.IsDefined() ? static_cast<void*>(&m_ioMap) : nullptr;
    if (Is<Plugin::IRecordProblem>(id))
        return static_cast<void*>(static_cast<Plugin::IRecordProblem*>(this));
    if (Is<Plugin::IRecordExtras>(id))
        return static_cast<void*>(static_cast<Plugin::IRecordExtras*>(this));
    return nullptr;
}

bool CAudioPluginPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    const auto* value = static_cast<const CAudioPluginPropertyValue*>(
        other.GetInterface(Runtime::TTypeInfo<CAudioPluginPropertyValue>::TypeId));
    if (value == nullptr)
        return false;
    if (m_ioMap != value->m_ioMap)
        return false;
    // Two different plug-ins make the values differ, but a value with a plug-in and one without
    // still count as equal when their maps match. The address decides, so two instances of the
    // same product are different.
    if (m_plugin != nullptr && value->m_plugin != nullptr && &m_plugin->Get() != &value->m_plugin->Get())
        return false;
    return true;
}

void CAudioPluginPropertyValue::SetIOMap(const DSP::CProcessorIOMap& map)
{
    if (map == m_ioMap)
        return;
    m_ioMap = map;
    // No reset to defaults is asked for here, as the plug-in may already be in use; only
    // InstallPlugin asks for one.
    InitProcessor(false);
}

void CAudioPluginPropertyValue::ConnectMetadata(Runtime::INamedObjectsFactory& metadata)
{
    // Letting go first means that metadata without the object leaves the value with no
    // configuration, not with one from an earlier property.
    DisconnectMetadata();
    void* object =
        metadata.GetObject(DSP::kAudioInitConfigName, Runtime::TTypeInfo<DSP::IAudioInitConfig>::TypeId);
    if (object != nullptr)
        m_initConfig = new CInitConfigItem(static_cast<DSP::IAudioInitConfig*>(object));
}

void CAudioPluginPropertyValue::DisconnectMetadata()
{
    if (m_initConfig != nullptr)
        m_initConfig->Release();
    // Clearing the pointer lets this be called again without effect and keeps the destructor from
    // releasing the same reference twice.
    m_initConfig = nullptr;
}

void CAudioPluginPropertyValue::Init(DSP::AudioInitInfo info)
{
    if (info == m_initInfo)
        return;
    // Stored even while no plug-in is held, so that InstallPlugin can initialise a later one with
    // it.
    m_initInfo = info;
    InitProcessor(false);
}

// The counts are settled in a fixed order: the configuration, then the map, then the processor's
// limits. With 2 connected inputs, a map that gives 4 and a processor that has 3, the count goes
// from 2 to 4 to 3, and 3 is what the configuration search and the set-up receive. Without a
// plug-in or a processor nothing happens.
void CAudioPluginPropertyValue::InitProcessor(bool resetToDefaults)
{
    if (m_plugin == nullptr)
        return;
    Plugin::IAudioProcessor* processor = m_plugin->Get().GetAudioProcessor();
    if (processor == nullptr)
        return;

    // Works on a copy and adjusts from m_initInfo each time, so adjustments cannot pile up and
    // Init can compare a new request with the one last made.
    DSP::AudioInitInfo info = m_initInfo;
    if (m_initConfig != nullptr)
        info = m_initConfig->Get().Adjust(processor->GetProcessInfo(), m_initInfo);
    if (m_ioMap.IsDefined())
    {
        // A negative count means that the map does not route this direction, so the adjusted count
        // stands; 0 is a real count and replaces it.
        if (m_ioMap.GetInputsCount() >= 0)
            info.connectedInputsCount = m_ioMap.GetInputsCount();
        if (m_ioMap.GetOutputsCount() >= 0)
            info.connectedOutputsCount = m_ioMap.GetOutputsCount();
    }

    const DSP::IProcessInfo& processInfo = processor->GetProcessInfo();
    int inputs = info.connectedInputsCount;
    int outputs = info.connectedOutputsCount;
    if (inputs > processInfo.GetInputs().GetCount())
        inputs = processInfo.GetInputs().GetCount();
    if (outputs > processInfo.GetOutputs().GetCount())
        outputs = processInfo.GetOutputs().GetCount();

    DSP::CProcessSetup setup;
    setup.resetToDefaults = resetToDefaults;
    setup.maxBlockSize = info.maxBlockSize;
    setup.variationCapacity = 2;
    // The search gets the same lowered counts that go into the set-up below, so the chosen index
    // and the channel counts belong together. The bus counts pass as the adjusted settings give
    // them.
    setup.ioConfigurationIndex =
        FindBestIOConfiguration(processInfo, inputs, outputs, info.inputBussesCount, info.outputBussesCount);
    setup.inputChannelCount = inputs;
    setup.outputChannelCount = outputs;

    // Another copy of this value may be running the processor on the audio thread.
    m_plugin->EnterSetUp();
    // The set-up is worked out before EnterSetUp, so the processor is claimed for this call alone.
    // The sample rate is the adjusted one, which may differ from that in m_initInfo.
    processor->Init(info.sampleRate, setup);
    m_plugin->LeaveSetUp();
    ReportRefusedLatency();
}

namespace
{

// Null when there is no plug-in, no processor, or a processor without IProcessorUpkeep: a
// dynamic_cast of null gives null, so one check in the caller covers all three.
Plugin::IProcessorUpkeep* ProcessorUpkeep(CSharedAudioPlugin* plugin)
{
    Plugin::IAudioProcessor* processor = plugin != nullptr ? plugin->Get().GetAudioProcessor() : nullptr;
    return dynamic_cast<Plugin::IProcessorUpkeep*>(processor);
}

} // namespace

void CAudioPluginPropertyValue::FollowAnnouncements()
{
    if (Plugin::IProcessorUpkeep* upkeep = ProcessorUpkeep(m_plugin))
        FollowAnnouncements(*upkeep);
}

// Upkeep() stands first in the condition so that it runs even for a value never initialised; the
// sample rate only decides whether its true answer leads to a new set-up. InitProcessor reports a
// refused latency at its end, so both branches do.
void CAudioPluginPropertyValue::FollowAnnouncements(Plugin::IProcessorUpkeep& upkeep)
{
    // A value never initialised has no settings to set the processor up with: its first Init
    // reads the new counts anyway.
    if (upkeep.Upkeep() && m_initInfo.sampleRate > 0.0)
        InitProcessor(false);
    else
        ReportRefusedLatency(&upkeep);
}

Plugin::IProcessorUpkeep* CAudioPluginPropertyValue::GetProcessorUpkeep() const
{
    return ProcessorUpkeep(m_plugin);
}

void CAudioPluginPropertyValue::ReportRefusedLatency()
{
    ReportRefusedLatency(ProcessorUpkeep(m_plugin));
}

void CAudioPluginPropertyValue::ReportRefusedLatency(Plugin::IProcessorUpkeep* upkeep)
{
    // A missing upkeep counts as 0. With nothing refused the call ends before the name is fetched
    // or a text is built, which keeps repeated calls cheap.
    const long long refused = upkeep != nullptr ? upkeep->TakeRefusedLatency() : 0;
    if (refused <= 0)
        return;
    const Core::CCharString name = GetPluginName();
    Plugin::ReportHostingProblem(std::string(name.GetString() != nullptr ? name.GetString() : "") +
                                 ": reports a latency of " + std::to_string(refused) +
                                 " samples, beyond the " + std::to_string(Plugin::kMaxAlignedLatency) +
                                 " (10 s at 192 kHz) that are aligned; it runs without latency compensation");
}

// A stored reason is held back while a plug-in is held. The text belongs to the value or is a
// literal, so a caller must not free it and must copy what it keeps.
const char* CAudioPluginPropertyValue::GetMissingReason() const
{
    return m_plugin == nullptr && m_missingReason.GetString() != nullptr ? m_missingReason.GetString() : "";
}

const char* CAudioPluginPropertyValue::GetRecordProblem() const
{
    return m_recordProblem.GetString() != nullptr ? m_recordProblem.GetString() : "";
}

void CAudioPluginPropertyValue::KeepRecordExtras(std::shared_ptr<const Serialization::CXmlRecordImage> extras)
{
    m_recordExtras = std::move(extras);
}

// The pointer is borrowed: it is good only while this value, or another holder of the shared
// image, keeps it.
const Serialization::CXmlRecordImage* CAudioPluginPropertyValue::GetRecordExtras() const
{
    return m_plugin == nullptr ? m_recordExtras.get() : nullptr;
}

void CAudioPluginPropertyValue::SetRecordProblem(const std::string& problem)
{
    m_recordProblem = Core::CCharString(problem.c_str());
}

std::string CAudioPluginPropertyValue::FindForeignState(const Serialization::IReadDataStream& stream,
                                                        const char* stateKey)
{
    constexpr const char* kPrefix = "plugin";
    const std::size_t prefix = std::strlen(kPrefix);
    const std::vector<std::string> keys = Plugin::Detail::ListChildObjects(stream);
    std::string foreign;
    // An exact key anywhere wins, so the scan goes on after a foreign one is found. With the keys
    // "plugin12" and "plugin7", a stateKey of "plugin7" gives "", while "plugin9" gives
    // "plugin12", the first foreign key.
    for (const std::string& key : keys)
    {
        if (key == kPrefix || (stateKey != nullptr && key == stateKey))
            return "";
        if (foreign.empty() && key.size() > prefix && key.compare(0, prefix, kPrefix) == 0)
            foreign = key;
    }
    return foreign;
}

// Leaves m_plugin alone, so the reason shows through GetMissingReason only when no plug-in is
// held. The null checks below are needed because a std::string cannot be built from null.
void CAudioPluginPropertyValue::SetMissing(const char* what, const char* reason)
{
    m_missingReason = Core::CCharString(reason);
    Plugin::ReportHostingProblem(std::string(what != nullptr ? what : "") + ": plug-in missing (" +
                         (reason != nullptr ? reason : "") + "); the slot keeps its record");
}

void CAudioPluginPropertyValue::ReportPartialRecord(const char* what)
{
    Plugin::ReportHostingProblem(std::string(what != nullptr ? what : "") +
                         ": the slot record was read in part; what it lacks keeps the plug-in's own values");
}

void CAudioPluginPropertyValue::ReportRefusedState(const char* reason) const
{
    const Core::CCharString name = GetPluginName();
    Plugin::ReportHostingProblem(std::string(name.GetString() != nullptr ? name.GetString() : "") + ": " +
                                 (reason != nullptr ? reason : "") +
                                 "; it runs with its own values, and the slot keeps the state it refused "
                                 "as it came until the plug-in is changed");
}

namespace
{

// Finds a "chunk" or "controllerChunk" that is there as text but does not decode.
class CDamagedChunkProbe final : public Serialization::IDeSerialize
{
public:
    // Two reads of the same key tell damage from absence: text that is there but does not decode
    // is damage, while a key without text is not. The flag gathers over both keys, so a good
    // "controllerChunk" cannot hide a bad "chunk". The answer is true even for damage, which is
    // told through the flag alone.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        for (const char* key : {"chunk", "controllerChunk"})
        {
            std::uint32_t length = 0;
            char* text = nullptr;
            const bool decodes = stream.ReadDataInto(key, nullptr, length);
            const bool present = stream.ReadString(key, text);
            delete[] text;
            damaged = damaged || (present && !decodes);
        }
        return true;
    }
    bool damaged = false;
};

} // namespace

bool CAudioPluginPropertyValue::HasDamagedChunk(const Serialization::IReadDataStream& stream, const char* stateKey)
{
    CDamagedChunkProbe probe;
    // Looks under the two keys in the same order as ReadStateChild. When neither child can be read
    // the probe keeps its false, so a missing state is not called damaged.
    if (!stream.ReadObject(stateKey, probe))
        stream.ReadObject("plugin", probe);
    return probe.damaged;
}

// The new item is in place before the old reference is released, so m_plugin does not point at a
// plug-in that may be going away. Installing null keeps the missing reason, so SetMissing may come
// before or after it.
void CAudioPluginPropertyValue::InstallPlugin(Plugin::IAudioPlugin* plugin)
{
    if (plugin != nullptr)
        m_missingReason = Core::CCharString();
    CSharedAudioPlugin* previous = m_plugin;
    m_plugin = plugin != nullptr ? new CSharedAudioPlugin(plugin) : nullptr;
    if (previous != nullptr)
        previous->Release();
    // Without a sample rate there is nothing to initialise with yet, but a latency already refused
    // is still reported.
    if (m_plugin != nullptr && m_initInfo.sampleRate > 0.0)
        InitProcessor(true);
    else
        ReportRefusedLatency();
}

Core::CCharString CAudioPluginPropertyValue::GetProductName(const Plugin::IAudioPlugin& plugin)
{
    const DSP::IConstFilterProductInfo* info = plugin.GetProductInfo();
    return Core::CCharString(info != nullptr ? info->GetName() : nullptr);
}

// The held map is copied, not changed; it takes SetIOMap to apply the result and set the processor
// up again.
bool CAudioPluginPropertyValue::ReadRecordHead(const Serialization::IReadDataStream& stream,
                                               DSP::CProcessorIOMap& map) const
{
    map = m_ioMap;
    // For a whole record a failed read is replaced by a fresh map, which drops both the held
    // routes and anything the read left half done.
    if (!stream.ReadObject("ioMap", map) && !stream.IsIncremental())
        map = DSP::CProcessorIOMap();
    char* text = nullptr;
    if (!stream.ReadString("type", text))
        return false;
    delete[] text;
    return true;
}

bool CAudioPluginPropertyValue::ReadStateFlag(const Serialization::IReadDataStream& stream, bool& hasState)
{
    hasState = stream.IsIncremental();
    if (stream.ReadBool("savedState", hasState))
        return true;
    // Set again so that the result does not depend on what a failed ReadBool left behind. An
    // incremental record without the flag thus gives hasState true and the answer false.
    hasState = stream.IsIncremental();
    return false;
}

bool CAudioPluginPropertyValue::ReadStateChild(const Serialization::IReadDataStream& stream, const char* stateKey,
                                               Serialization::IDeSerialize* savedState)
{
    // A running plug-in comes first, and savedState is then left untouched. With neither there is
    // nothing to read into, which counts as success.
    Serialization::IDeSerialize* target = m_plugin != nullptr ? &m_plugin->Get() : savedState;
    return target == nullptr || stream.ReadObject(stateKey, *target) || stream.ReadObject("plugin", *target);
}

// The flag is written before the state and is true exactly when one follows, which tells
// ReadStateAndName whether to look for the child. A flag that is not taken does not stop the state
// from being written.
bool CAudioPluginPropertyValue::WriteState(Serialization::IWriteDataStream& stream, const char* stateKey,
                                           const Serialization::ISerialize* kept, bool& flagTaken) const
{
    const Serialization::ISerialize* state = m_plugin != nullptr ? &m_plugin->Get() : kept;
    flagTaken = stream.WriteBool("savedState", state != nullptr);
    return state == nullptr || stream.WriteObject(stateKey, *state);
}

bool CAudioPluginPropertyValue::WriteStateAndName(Serialization::IWriteDataStream& stream, const char* stateKey,
                                                  const Serialization::ISerialize* kept) const
{
    bool flagTaken = false;
    bool ok = WriteState(stream, stateKey, kept, flagTaken);
    // The write stands left of && so that the name is stored even when the state was not; the
    // other way round, a false ok would skip it.
    ok = stream.WriteString("pluginName", Serialization::StorableText(GetPluginName().GetString()).GetString()) && ok;
    return ok && flagTaken;
}

bool CAudioPluginPropertyValue::ReadStateAndName(const Serialization::IReadDataStream& stream, const char* stateKey,
                                                 Serialization::IDeSerialize* savedState, Core::CCharString& name)
{
    bool hasState = false;
    bool whole = ReadStateFlag(stream, hasState);
    // Here too the read comes before whole, so a child is still read when the flag was missing but
    // hasState is true.
    if (hasState)
        whole = ReadStateChild(stream, stateKey, savedState) && whole;

    char* text = nullptr;
    if (stream.ReadString("pluginName", text))
    {
        // Takes over the array that ReadString handed out, so it is freed with delete[] even if
        // making the storable copy throws.
        const std::unique_ptr<char[]> owned(text);
        name = Serialization::StorableText(owned.get());
    }
    else if (!stream.IsIncremental())
        name = Core::CCharString();
    return whole;
}

} // namespace Velto::Audio::PluginHost
