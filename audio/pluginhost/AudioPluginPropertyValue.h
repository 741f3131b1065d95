#pragma once

// The value of a plug-in slot's custom property: the one object through which the rest of the
// system reaches a hosted plug-in. It holds the loaded plug-in (shared by every copy of the value),
// the I/O map that routes the slot's channels to the plug-in's pins and the audio settings the
// processor was initialised with, and keeps the processor initialised: whenever the settings, the
// map or the plug-in change, it chooses the processor's I/O configuration and initialises it again
// (only then: an unchanged setting does nothing).
//
// CAudioPluginPropertyValue is the part that does not depend on the plug-in format; each format's
// kind adds the stored reference, its writing and reading, and loading, and installs what it
// loaded with InstallPlugin.
//
// The audio side reaches the plug-in and the map through GetInterface ("IAudioPlugin",
// "CProcessorIOMap"; the map only while it routes a direction), by way of the processor holder.
//
// Threads: a value is built, connected and changed off the audio thread; copies live on several
// threads at once (the model, the holders, undo snapshots, the clipboard) and share the plug-in and
// the I/O configuration object through atomic counts. Whoever drops the last reference destroys
// the plug-in: the audio side hands its references to a reclaim queue instead. A set-up of the
// shared processor waits for a block in progress on another copy (see CSharedAudioPlugin).

#include "audio/dsp/AudioInit.h"
#include "audio/plugin/KeptRecordPropertyValue.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/pluginhost/AudioInitConfig.h"
#include "audio/pluginhost/SharedAudioPlugin.h"
#include "core/CharString.h"
#include "core/TypeInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/RefCountItem.h"

#include <memory>
#include <string>

namespace Velto::Audio::Plugin
{
class IProcessorUpkeep;
} // namespace Velto::Audio::Plugin

namespace Velto::Audio::PluginHost
{

class IAudioPluginPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue,
                                  public virtual DSP::IAudioInit,
                                  public virtual DSP::IPreferencesConnect,
                                  public virtual DSP::IMetadataConnect
{
public:
    virtual Core::CCharString GetPluginName() const = 0;
    // The shared plug-in reference, or null when none is loaded. A caller that keeps the plug-in
    // beyond the life of the value takes its own reference.
    virtual IAudioPluginItem* GetPlugin() const = 0;
    virtual const DSP::CProcessorIOMap& GetIOMap() const = 0;
    // A different map is copied and the processor initialised again; an equal one does nothing.
    virtual void SetIOMap(const DSP::CProcessorIOMap& map) = 0;
    // Why the plug-in the value names is not running ("no such file", "failed to load"...); ""
    // while it runs or when the value names none.
    virtual const char* GetMissingReason() const = 0;
};

class CAudioPluginPropertyValue : public virtual IAudioPluginPropertyValue,
                                  public Plugin::IRecordProblem,
                                  public Plugin::IRecordExtras
{
public:
    using IAudioInitConfigItem = Core::IRefCountItem<const DSP::IAudioInitConfig&>;

    ~CAudioPluginPropertyValue() override;

    // In this order: null for null; the value for "CAudioPluginPropertyValue"; the value as
    // IAudioPluginPropertyValue, IAudioInit, IPreferencesConnect or IMetadataConnect; the plug-in
    // for "IAudioPlugin" (null when none); the I/O map for "CProcessorIOMap" while it is defined;
    // the value as IRecordProblem or IRecordExtras; null for anything else (IDynamicPropertyValue
    // included). Kinds answer their own class id first.
    const void* GetInterface(const char* id) const override;
    void* GetInterface(const char* id) override;
    // Another hosted plug-in value with an equal I/O map and, when both hold one, the same plug-in.
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override;

    IAudioPluginItem* GetPlugin() const override { return m_plugin; }
    const DSP::CProcessorIOMap& GetIOMap() const override { return m_ioMap; }
    void SetIOMap(const DSP::CProcessorIOMap& map) override;
    const char* GetMissingReason() const override;
    // Why the record last read cannot be used as it stands (a whole state then keeps the record
    // itself in the slot); "" when it can. Not copied.
    const char* GetRecordProblem() const override;
    // What the slot's record held beside the value's own content, written back while no plug-in
    // runs (the record a running plug-in writes is this version's own). Copied with the value.
    void KeepRecordExtras(std::shared_ptr<const Serialization::CXmlRecordImage> extras) override;
    const Serialization::CXmlRecordImage* GetRecordExtras() const override;

    // Takes the "AudioInitConfig" object of the metadata (replacing the one held); does not
    // initialise the processor.
    void ConnectMetadata(Runtime::INamedObjectsFactory& metadata) override;
    void DisconnectMetadata() override;
    // A different record is stored and the processor initialised again; an equal one does nothing.
    void Init(DSP::AudioInitInfo info) override;

    const DSP::AudioInitInfo& GetInitInfo() const { return m_initInfo; }
    CSharedAudioPlugin* GetSharedPlugin() const { return m_plugin; }
    IAudioInitConfigItem* GetInitConfig() const { return m_initConfig; }

    // Initialises the held processor for the current settings: the configuration adjusts them to
    // the processor, the I/O map's counts replace the connected counts it routes, the counts are
    // lowered to what the processor has, and the best configuration is chosen for them.
    void InitProcessor(bool resetToDefaults);

    // Off the audio thread, also while blocks run the plug-in (the chain's upkeep): follows what
    // the plug-in announced from inside its blocks (Plugin::IProcessorUpkeep): room for a longer
    // latency, a new set-up (once the value has been initialised) for new input or output counts,
    // and a report naming the plug-in when it gave a latency beyond what is aligned.
    void FollowAnnouncements();
    // The same with the processor's upkeep (GetProcessorUpkeep), found once by a caller that
    // follows the value again and again.
    void FollowAnnouncements(Plugin::IProcessorUpkeep& upkeep);
    // What the held processor takes care of off the audio thread, or null.
    Plugin::IProcessorUpkeep* GetProcessorUpkeep() const;

protected:
    CAudioPluginPropertyValue() = default;
    // Shares the plug-in and the configuration; copies the settings and the map.
    CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other);
    CAudioPluginPropertyValue& operator=(const CAudioPluginPropertyValue&) = delete;

    // Takes a newly loaded plug-in (null: none), releasing the one held; initialises it with
    // resetToDefaults when a sample rate is known (else the next Init will). A plug-in clears the
    // missing reason.
    void InstallPlugin(Plugin::IAudioPlugin* plugin);

    // Keeps why the plug-in named `what` is not running and reports it to the hosting log.
    void SetMissing(const char* what, const char* reason);
    // Reports to the hosting log that the record of the plug-in named `what` was read in part.
    static void ReportPartialRecord(const char* what);
    // Reports to the hosting log that the held plug-in refused the state it was given, `reason`
    // saying how: it runs with its own values, and its format keeps the record it refused.
    void ReportRefusedState(const char* reason) const;
    // Reports, once, a latency the held processor refused as beyond what is aligned.
    void ReportRefusedLatency();
    // Sets the problem of the record being read ("" clears it); kinds clear it as they begin.
    void SetRecordProblem(const std::string& problem);
    // The key of a state child stored for another plug-in ("plugin" and another id) when the
    // record holds none under `stateKey` nor under "plugin"; "" otherwise.
    static std::string FindForeignState(const Serialization::IReadDataStream& stream, const char* stateKey);
    // True when the state child under `stateKey` (else "plugin") holds a "chunk" or
    // "controllerChunk" that is there but does not decode: the plug-in's state cannot be used.
    static bool HasDamagedChunk(const Serialization::IReadDataStream& stream, const char* stateKey);

    // The product name `plugin` gives; empty when it gives none.
    static Core::CCharString GetProductName(const Plugin::IAudioPlugin& plugin);

    // The head of every kind's record: "ioMap" into `map` (a copy of the held map, which a record
    // without one leaves as it is when incremental and undefined when whole), then "type", read and
    // ignored (the kind that reads the record decides). True when "type" was read.
    bool ReadRecordHead(const Serialization::IReadDataStream& stream, DSP::CProcessorIOMap& map) const;
    // "savedState" into `hasState`, which a record without it (false is answered) leaves at
    // whether the stream is incremental.
    static bool ReadStateFlag(const Serialization::IReadDataStream& stream, bool& hasState);
    // The state child under `stateKey`, else under "plugin", into the running plug-in, or into
    // `savedState` (may be null) when none runs. False when a reader was there and read neither.
    bool ReadStateChild(const Serialization::IReadDataStream& stream, const char* stateKey,
                        Serialization::IDeSerialize* savedState);
    // "savedState" (whether a state follows), then the running plug-in's state, else `kept` (may be
    // null), under `stateKey`. `flagTaken` receives the answer for "savedState"; the result is the
    // answer for the state (true when none is written).
    bool WriteState(Serialization::IWriteDataStream& stream, const char* stateKey,
                    const Serialization::ISerialize* kept, bool& flagTaken) const;
    // The tail of the VST kinds' records: WriteState, then "pluginName" (GetPluginName, made
    // storable). True when every write was taken.
    bool WriteStateAndName(Serialization::IWriteDataStream& stream, const char* stateKey,
                           const Serialization::ISerialize* kept) const;

    // The tail of the VST kinds' records: "savedState", then the state child (under `stateKey`,
    // else under "plugin") into the running plug-in, or into `savedState` (may be null) when none
    // runs, then "pluginName" into `name` (made storable; cleared when a whole record lacks it).
    // False when a whole record lacked "savedState" or a state child it announced, or when the
    // plug-in or the holder did not read the child whole.
    bool ReadStateAndName(const Serialization::IReadDataStream& stream, const char* stateKey,
                          Serialization::IDeSerialize* savedState, Core::CCharString& name);

private:
    // The same for the processor's upkeep, found already (null: nothing to report).
    void ReportRefusedLatency(Plugin::IProcessorUpkeep* upkeep);

    DSP::AudioInitInfo m_initInfo;
    CSharedAudioPlugin* m_plugin = nullptr; // one reference
    DSP::CProcessorIOMap m_ioMap;
    IAudioInitConfigItem* m_initConfig = nullptr; // one reference
    Core::CCharString m_missingReason;
    Core::CCharString m_recordProblem;
    std::shared_ptr<const Serialization::CXmlRecordImage> m_recordExtras;
};

} // namespace Velto::Audio::PluginHost

VELTO_TYPE_INFO(Velto::Audio::PluginHost::IAudioPluginPropertyValue, "IAudioPluginPropertyValue",
                "{1CB9A905-C305-400d-8779-1D74B17255AB}")
VELTO_TYPE_INFO(Velto::Audio::PluginHost::CAudioPluginPropertyValue, "CAudioPluginPropertyValue",
                "{5E522DDD-C426-466f-ACBD-6CBAA35C2FE6}")
