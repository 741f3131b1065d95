#pragma once

// The plug-in core: one per plug-in instance. It turns one DSP filter into a hostable plug-in:
// it owns the filter and the plug-in's GUI object, puts a "Bypass" parameter in front of the
// filter's parameters, publishes thread-safe copies of every input and output value for the GUI,
// keeps the MIDI CC settings, the undo history and the presets, writes and reads the whole state,
// and runs the processing entry points and their locks. It does not process audio itself: its
// creator (the host adapter, or CAudioPluginFromCore) runs the filter through the bypass manager
// between the core's operations.
//
// Why this shape: the host's render thread must never wait for the user interface, a preset load
// or a file. So every value crosses threads through an object that is safe to read at any time
// (atomic numbers, reference-counted input values, output objects published under a lock the
// audio thread only tries), and everything that may block (files, presets, program changes,
// releasing retired values, output updates while the host is not rendering) happens on the core's
// own message-loop thread or on the GUI thread.
//
// Threads:
// - owner (the host's main thread): construction, Connect, SetProcessingInfo, Shutdown,
//   destruction; state and preset operations (also the GUI thread).
// - audio thread: BeginProcessing/EndProcessing, ApplyMIDIInputEvent, PrepareBlock,
//   TryLockCore/UnlockCore, CommitVariations, AdvanceOutputSync, UpdateOutputs(false),
//   GetOutputMIDIEvent. After the first block none of them allocates or waits for a lock.
// - message-loop thread (one per core): the collector (100 ms), the outputs watchdog (50 ms) and,
//   unless the GUI applies them, pending program changes (50 ms).
// - GUI thread: the GUI service command.
//
// Locks, always taken in this order: processingLock, presetsLock, objectsLock or outputsLock,
// coreLock. The audio thread only tries them: when processingLock or coreLock is busy (new
// processing settings are being applied, an internal DSP state is read) the creator renders
// silence for that block; when objectsLock is busy the input objects are gathered at the next
// block; when outputsLock is busy the output publication is retried later. coreLock is used only
// when the filter has an internal DSP state object (asked once, at construction).

#include "audio/dsp/AudioInit.h"
#include "audio/dsp/FilterBypassManager.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/FilterUpkeep.h"
#include "audio/dsp/OutputDataSync.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginModel.h"
#include "audio/plugin/CustomPluginGUI.h"
#include "audio/plugin/GUIConnections.h"
#include "audio/plugin/MIDIController.h"
#include "audio/plugin/MIDIControllerState.h"
#include "audio/plugin/PackageInfo.h"
#include "audio/plugin/PluginInternalsOptions.h"
#include "audio/plugin/PresetsManager.h"
#include "core/CharString.h"
#include "core/Collection.h"
#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoop.h"
#include "datamodel/MTCaptureObjectFactory.h"
#include "datamodel/MTCaptureParam.h"
#include "datamodel/MTRefCountCaptureObjectFactory.h"
#include "serialization/IncrementalHistoryManager.h"
#include "serialization/XMLPresetFile.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Velto::Audio::MIDI
{
class IConstMIDIEvent;
class IMIDIEvent;
} // namespace Velto::Audio::MIDI

namespace Velto::Audio::Plugin
{

// The period of the processing watchdog's timer, in which its counter of silent ticks counts.
inline constexpr std::int32_t kWatchdogPeriodMs = 50;

// A value with a thread-safe change event, read from any thread: notifies only on a change.
template <class T> class TMTValue : public virtual Core::TIValue<T>
{
public:
    explicit TMTValue(T value = T()) : m_value(value) {}
    TMTValue(const TMTValue&) = delete;
    TMTValue& operator=(const TMTValue&) = delete;
    ~TMTValue() override = default;

    Core::IEventProvider& GetValueChangedEvent() const override { return m_changed; }
    T GetValue() const override { return m_value.load(std::memory_order_acquire); }
    void SetValue(T value) override
    {
        if (m_value.exchange(value, std::memory_order_acq_rel) != value)
            m_changed.Notify();
    }

private:
    std::atomic<T> m_value;
    mutable System::CMTEventProvider m_changed;
};

// Two read-only vectors shown one after the other; owns neither.
template <class I> class TConstVectorMux : public virtual Containers::IConstVector<I>
{
public:
    TConstVectorMux(const Containers::IConstVector<I>& first, const Containers::IConstVector<I>& second)
        : m_first(first), m_second(second)
    {
    }
    int GetCount() const override { return m_first.GetCount() + m_second.GetCount(); }
    const I& GetAt(int index) const override
    {
        const int split = m_first.GetCount();
        return index < split ? m_first.GetAt(index) : m_second.GetAt(index - split);
    }

private:
    const Containers::IConstVector<I>& m_first;
    const Containers::IConstVector<I>& m_second;
};

// The construction record: filter and GUI pass to the core; the informations are copied.
struct CPluginInternalsParams
{
    DSP::IFilter* filter = nullptr;
    ICustomPluginGUI* gui = nullptr; // may be null
    double defaultOutputRefreshRate = 50.0;
    const DSP::IConstFilterProductInfo* productInfo = nullptr; // may be null
    const IPackageInfo* packageInfo = nullptr;                 // may be null
    CPluginInternalsOptions options;
};

class CAudioPluginLegacyPresets;

class CAudioPluginInternalsBase : public virtual Serialization::ISerializable,
                                  public virtual IPresetsManager,
                                  public virtual IPresetFileOwner
{
public:
    using IStaticSettings = IAudioPluginStaticSettings;
    using CParamInfoList = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;
    using CInputStringFactories = TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                                    DataModel::Objects::CStringInfo>;
    using CInputCurveFactories = TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                                   DataModel::Objects::CCurveInfo>;
    using CInputSurfaceFactories =
        TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                          DataModel::Objects::CSurfaceInfo>;
    using CInputCustomPropertyFactories =
        TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                          DataModel::Objects::IConstCustomPropertyInfo,
                                          DataModel::Objects::CCustomPropertyInfo>;
    using COutputStringFactories = TConstMTCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                                  DataModel::Objects::CStringInfo>;
    using COutputCurveFactories = TConstMTCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                                 DataModel::Objects::CCurveInfo>;
    using COutputSurfaceFactories =
        TConstMTCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                       DataModel::Objects::CSurfaceInfo>;
    using COutputCustomPropertyFactories =
        TConstMTCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                       DataModel::Objects::IConstCustomPropertyInfo,
                                       DataModel::Objects::CCustomPropertyInfo>;
    using CPrivateOutputParams =
        CoreUtilities::TCollection<DataModel::Objects::CMTCaptureParam, DataModel::IConstCaptureParam>;
    using CHostInputParams = Containers::IVector<DataModel::ICaptureParam>;
    using CHostOutputParams = Containers::IVector<DataModel::IConstCaptureParam>;

    // The user presets of one scan: the files, their tree, the bank starts (global indices) and
    // the default preset among them. Never changed once published.
    struct CUserPresetsSnapshot
    {
        CUserPresetsSnapshot() : tree("User Presets") {}
        CoreUtilities::TCollection<CXMLPresetFile, IPreset, IPresets> presets;
        Containers::Folder<int> tree;
        std::vector<int> bankStarts;
    };

    static constexpr const char* kBypassName = "Bypass";
    static constexpr const char* kDefaultSettingsName = "Default Settings";
    static constexpr const char* kDefaultPresetName = "Default";
    static constexpr const char* kDefaultPresetFileName = "Default.preset";
    static constexpr std::int32_t kStateVersion = 4;
    // Deeper preset folders are not scanned.
    static constexpr int kMaxPresetFolderDepth = 16;

    // Owner thread. Takes the filter (and the GUI); the static settings are borrowed.
    CAudioPluginInternalsBase(const CPluginInternalsParams& params, IStaticSettings& staticSettings);
    CAudioPluginInternalsBase(const CAudioPluginInternalsBase&) = delete;
    CAudioPluginInternalsBase& operator=(const CAudioPluginInternalsBase&) = delete;
    // Owner thread: Shutdown, then everything is freed.
    ~CAudioPluginInternalsBase() override;

    // --- construction and objects (owner thread) ---

    // Binds the host-side parameter objects (inputParams[0] is "Bypass") and the two commands
    // (either may be null), fills the GUI connections record and hands it to the plug-in model and
    // the GUI. Once, after construction.
    void Connect(CHostInputParams* inputParams, CHostOutputParams* outputParams, Core::ICommand* onInputsChanged,
                 Core::ICommand* onOutputsUpdated);
    // Owner thread, after Connect and before processing: a count the host-side input parameters raise
    // after every value they store (null: none, the default). While it stays where the last
    // comparison found it, an audio block compares no input value: an unchanged block costs the
    // same however many parameters there are.
    void SetInputChangeCount(const std::atomic<std::uint64_t>* count);
    // Set-up: the host's set of changed parameters (host index i is bit i % 64 of word i / 64, set
    // before the count moves; null: none), so that a block compares only the values that moved.
    void SetInputChangedWords(std::atomic<std::uint64_t>* words, int wordCount);
    // Detaches everything and deletes the filter; the second call does nothing.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown.load(std::memory_order_acquire); }

    // Any thread: the core's copy, else the filter's, else an empty one.
    const DSP::IConstFilterProductInfo* GetProductInfo() const;
    // Audio thread too: the filter's synchroniser, else the core's.
    DSP::IOutputDataSync* GetOutputDataSync();
    // Null after Shutdown.
    DSP::IFilter* GetFilter() const { return m_filter; }
    ICustomPluginGUI* GetGUI() const { return m_gui; }
    // Index 0 is "Bypass", index i + 1 the filter's parameter i.
    const CParamInfoList& GetInputParamInfos() const { return m_inputParamInfos; }
    const CParamInfoList& GetOutputParamInfos() const { return *m_outputParamInfos; }
    Core::IEventProvider& GetStateChangedEvent() { return m_stateChangedEvent; }
    CMIDIController& GetMIDIController() { return m_midiController; }
    Serialization::CIncrementalHistoryManager& GetUndoHistory() { return m_undoHistory; }
    const CGUIConnections& GetGUIConnections() const { return m_guiConnections; }
    CAudioPluginModel& GetPluginModel() { return m_pluginModel; }
    DSP::CFilterBypassManager& GetBypassManager() { return m_bypassManager; }
    DSP::CFilterPropertiesVariations& GetFilterPropertiesVariations() { return m_variations; }
    IStaticSettings& GetStaticSettings() { return m_staticSettings; }
    const IPackageInfo& GetPackageInfo() const { return m_packageInfo; }
    System::CMessageLoop& GetMessageLoop() { return m_messageLoop; }
    System::ITimerProvider& GetTimerProvider() { return m_messageLoop; }
    const CPluginInternalsOptions& GetOptions() const { return m_options; }
    bool IsLoadingState() const { return m_loadingState.load(std::memory_order_acquire); }
    CHostInputParams* GetHostInputParams() const { return m_inputParams.load(std::memory_order_acquire); }

    CInputStringFactories& GetInputStrings() { return m_inputStrings; }
    CInputCurveFactories& GetInputCurves() { return m_inputCurves; }
    CInputSurfaceFactories& GetInputSurfaces() { return m_inputSurfaces; }
    CInputCustomPropertyFactories& GetInputCustomProperties() { return m_inputCustomProperties; }
    COutputStringFactories& GetOutputStrings() { return m_outputStrings; }
    COutputCurveFactories& GetOutputCurves() { return m_outputCurves; }
    COutputSurfaceFactories& GetOutputSurfaces() { return m_outputSurfaces; }
    COutputCustomPropertyFactories& GetOutputCustomProperties() { return m_outputCustomProperties; }
    CPrivateOutputParams& GetPrivateOutputParams() { return m_privateOutputParams; }

    TMTValue<bool>& GetMIDIInputDefault() { return m_midiInputDefault; }
    TMTValue<bool>& GetMIDIOutputDefault() { return m_midiOutputDefault; }
    TMTValue<int>& GetConnectedInputsCount() { return m_connectedInputsCount; }
    TMTValue<int>& GetConnectedOutputsCount() { return m_connectedOutputsCount; }
    TMTValue<int>& GetInputBusesCount() { return m_inputBusesCount; }
    TMTValue<int>& GetOutputBusesCount() { return m_outputBusesCount; }
    TMTValue<double>& GetSampleRate() { return m_sampleRate; }
    TMTValue<double>& GetMaxBlockSize() { return m_maxBlockSize; }

    // The locks, for creators that coordinate with them and for tests.
    System::CCriticalSection& GetProcessingLock() { return m_processingLock; }
    System::CCriticalSection& GetObjectsLock() { return m_objectsLock; }
    System::CCriticalSection& GetOutputsLock() { return m_outputsLock; }
    System::CCriticalSection& GetCoreLock() { return m_coreLock; }
    System::CCriticalSection& GetPresetsLock() { return m_presetsLock; }
    bool UsesCoreLock() const { return m_useCoreLock; }

    // --- processing (see the thread list above) ---

    // Owner thread, between construction and Shutdown: applies a new sample rate, block size or
    // channel set-up. Holds processingLock throughout, so a render meanwhile gets silence.
    void SetProcessingInfo(double sampleRate, const DSP::CProcessSetup& setup);
    // Any thread, between renders: whether the host renders offline, at whatever pace the work
    // takes (a bounce), rather than in real time (false, the default). Offline, a render must come
    // out the same every time: what real time leaves to timers is tied to the blocks instead.
    // After each block, on the thread that rendered it, the filter's upkeep runs (what a hosted
    // plug-in announced in block K is followed from block K + 1) and a pending program change is
    // loaded, while the timers leave both alone; and a block waits for the locks a real-time block
    // only tries, so that no other thread decides whether it runs or what it takes.
    void SetOfflineRendering(bool offline) { m_offline.store(offline, std::memory_order_release); }
    bool IsOfflineRendering() const { return m_offline.load(std::memory_order_acquire); }
    // Audio thread, around each block. False when processingLock is busy (never offline): render
    // silence and do not call EndProcessing.
    bool BeginProcessing();
    void EndProcessing();
    // Audio thread, before each block: the variations when an input changed, else null. Once
    // processing has started, call it between BeginProcessing and EndProcessing. Before the
    // first block the host runs, what was stored goes to the filter at once (null): that block
    // plays it already.
    const DSP::IConstFilterPropertiesVariations* PrepareBlock(int sampleCount);
    // Audio thread, after a block for which PrepareBlock answered variations.
    void CommitVariations();
    // Around every call into the filter; they take coreLock only when the core uses it.
    void LockCore();
    // Audio thread: false (render silence) when coreLock is busy; offline it waits.
    bool TryLockCore();
    void UnlockCore();
    // Audio thread, after each block.
    void AdvanceOutputSync(int sampleCount);
    // Publishes the filter's output objects. Not forced (audio thread): false when outputsLock or
    // coreLock is busy, nothing published; forced: waits and always publishes.
    bool UpdateOutputs(bool force);
    bool IsOutputsUpdatePending() const { return m_outputsUpdatePending.load(std::memory_order_acquire); }
    void SetOutputsUpdatePending(bool pending) { m_outputsUpdatePending.store(pending, std::memory_order_release); }
    // Audio thread, for each incoming event before the block: program change bookkeeping and
    // controller changes to the input parameters (as gestures). Fills message with a controller
    // change; false for other events or an unconnected core.
    bool ApplyMIDIInputEvent(const MIDI::IConstMIDIEvent& event, IMIDICCMessage& message);
    // Audio thread, after a due output refresh: the controller change of output `index` when its
    // 7-bit value changed.
    bool GetOutputMIDIEvent(int index, MIDI::IMIDIEvent& event);
    // Owner thread: the filter's Stop under the processing and core locks.
    void StopProcessing();
    // Any thread but the audio thread: hands pending input changes to the filter.
    void ApplyInputChanges();
    // Off the audio thread: the filter's upkeep with the custom property values stored now.
    void RunFilterUpkeep();
    // The same for a value just stored, unless a state is being read (it is followed whole).
    void UpkeepStoredValue();
    // The timer's upkeep: with the values the last upkeep took (a store brings its own upkeep).
    // Nothing while the host renders offline: the blocks run it.
    void RunTimedFilterUpkeep();
    void UpkeepFilter(bool takeStoredValues);
    void GetFilterChannelCounts(int& inputs, int& outputs) const;
    void LockOutputs() { m_outputsLock.Lock(); }
    void UnlockOutputs() { m_outputsLock.Unlock(); }
    double ControllerToInputValue(int index, int value) const;
    int OutputValueToController(int index, double value) const;
    bool IsProcessingActive() const { return m_processingActive.load(std::memory_order_acquire); }
    bool IsProcessingInfoSet() const { return m_processingInfoSet.load(std::memory_order_acquire); }
    bool IsActivitySeen() const { return m_activitySeen.load(std::memory_order_acquire); }

    // Message-loop thread timers (public for tests that drive them directly).
    void CollectRetiredValues();
    void ServiceProgramChange();
    void WatchOutputs();
    // GUI thread: retires custom property values and applies program changes when the options
    // give them to the GUI.
    void ServiceOnGUIThread();

    // --- state (never the audio thread) ---

    // The whole state, root fields of a "Preset" document; true when every write succeeded.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Reads the whole state. A full stream must carry "version"; one that does not is another kind
    // of document: false, nothing changed. Incremental (undo) streams are always read; false when
    // one of their updates could not reach its object (a slot holding a kept record is never read
    // into), so that the history hands over the whole state instead.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // The host chunk: nothing when the option serializeState is clear.
    bool SerializePresetState(Serialization::IWriteDataStream& stream) const;
    // Reads a host chunk; a document whose root is not "Preset" is refused (false, nothing
    // changed). The empty chunk a core without serializeState writes resets to defaults.
    bool DeSerializePresetState(const Serialization::IReadDataStream& stream);

    // --- presets (never the audio thread) ---

    IPresets& GetPresets() override;
    const IPresetsFolder& GetPresetsTree() override { return m_factoryPresetsTree; }
    IPresets& GetUserPresets() override;
    const IPresetsFolder& GetUserPresetsTree() override;
    void RefreshUserPresets() override;
    char* GetCurrentPresetName() override;
    char* GetCurrentPresetFilePath() override;
    void PreviousPreset() override;
    void NextPreset() override;
    Core::IEventProvider& GetPresetsChangedEvent() override { return m_presetsChangedEvent; }
    bool SavePreset(const char* path) override;
    bool LoadPreset(const char* path) override;
    bool SaveDefaultPreset() override;
    bool ResetToDefaultSettings() override;
    void DeleteDefaultPreset() override;
    // Called by a preset just before or after it loads itself.
    void SetCurrentPreset(int index) override;
    void LoadCurrentPreset();
    // MIDI program changes: program p of bank b (bank 0: the factory presets).
    void LoadProgram(int bank, int program);
    // A shared reference on the current user presets snapshot.
    std::shared_ptr<const CUserPresetsSnapshot> GetUserPresetsSnapshot();
    int GetCurrentPresetIndex();
    int GetCurrentBank() const { return m_midiState.GetCurrentBank(); }
    IPreset* GetDefaultPreset();

protected:
    class CInputParamsSerializer;
    class CInputStringsSerializer;
    class CInputStringsDeSerializer;

private:
    // An IConstVector of objects over the filter's value vector of references.
    template <class U> class TObjectValues : public virtual Containers::IConstVector<U>
    {
    public:
        explicit TObjectValues(const Containers::IConstValueVector<const U&>& values) : m_values(values) {}
        int GetCount() const override { return m_values.GetCount(); }
        const U& GetAt(int index) const override { return m_values.GetValue(index); }

    private:
        const Containers::IConstValueVector<const U&>& m_values;
    };

    // Construction steps.
    void BuildPrivateOutputParams();
    void ScanFactoryPresets();
    void RegisterStateListeners();
    // Stops following the global settings; the second call does nothing.
    void DetachFromDefaultSettings();

    // Processing helpers. `audioThread`: only try the locks.
    const DSP::IConstFilterProperties* CollectInputChanges(bool audioThread);
    // False when the input change count has not moved since the values were last compared; notes
    // the count for the comparison about to be made (processingLock).
    bool InputValuesMayHaveMoved();
    void SetPropertiesUnderCoreLock(const DSP::IConstFilterProperties& properties);
    void IdleUpdate();
    // After a block rendered offline, on its thread: what the timers do in real time.
    void FollowOfflineBlock();
    // The program change timer: nothing while the host renders offline.
    void RunTimedProgramChange();
    // Off the audio thread: room in the bypass manager's dry rings for `latency` (m_upkeepLock,
    // which also keeps it apart from the manager's set-up).
    void PrepareBypassRoom(int latency);
    // The same for the latency the blocks read last, for a filter without an upkeep of its own.
    void PrepareBypassRoomForReportedLatency();
    void OnDefaultInputCCChanged();
    void OnDefaultOutputCCChanged();
    void OnOutputRefreshRateChanged();
    void NotifyStateChanged();
    void ReleaseRetired(bool includeCustomProperties);
    DSP::AudioInitInfo MakeAudioInitInfo();
    bool HasInputObjects() const;
    bool HasOutputObjects() const;

    // State helpers.
    bool ReadState(const Serialization::IReadDataStream& stream);
    // Values made while reading are connected to the host context first. False when an update of
    // an incremental stream could not be read into the value it updates.
    bool ReadCustomProperties(const Serialization::IReadDataStream& stream);
    void ResetInputsToDefaults();
    void ResetObjectsToDefaults();

    // Preset helpers (presetsLock held by the caller where noted).
    // Appends the preset files below the folder to `found` (global index firstIndex + position)
    // and their positions to the node; answers how many it added. Links to folders, folders seen
    // before (a loop) and folders deeper than kMaxPresetFolderDepth are skipped.
    int ScanPresetsFolder(const char* folder, Containers::Folder<int>& node, int firstIndex, std::vector<int>* bankStarts,
                          int depth, std::vector<std::pair<unsigned long, unsigned long>>& visited,
                          std::vector<std::unique_ptr<CXMLPresetFile>>& found);
    int GetFactoryCount();
    void PublishUserPresets(std::shared_ptr<CUserPresetsSnapshot> snapshot); // presetsLock
    void ChooseDefaultPreset();                                              // presetsLock
    void SetCurrentIndexAndBank(int index);                                  // presetsLock
    void FollowCurrentPresetFile();                                          // presetsLock
    bool WritePresetFile(const char* path);

    // Owned objects.
    DSP::IFilter* m_filter;      // owner thread; deleted by Shutdown; read by every thread while it lives
    ICustomPluginGUI* m_gui;     // owner thread
    DSP::CFilterBypassManager m_bypassManager; // configured under processingLock; audio thread per block
    DataModel::Objects::CParamInfo m_bypassInfo;
    CoreUtilities::TCollection<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo> m_ownParamInfos;
    TConstVectorMux<DataModel::Objects::IConstParamInfo> m_inputParamInfos;
    const CParamInfoList* m_outputParamInfos;
    CGUIConnections m_guiConnections;
    CAudioPluginModel m_pluginModel;
    DSP::CFilterProductInfo* m_productInfo = nullptr;
    CMIDIController m_midiController;
    // Controller changes and the last output values sent: audio thread only.
    CMIDIControllerState m_midiState;
    TMTValue<bool> m_midiInputDefault{true};
    TMTValue<bool> m_midiOutputDefault{true};
    TMTValue<int> m_connectedInputsCount{0};
    TMTValue<int> m_connectedOutputsCount{0};
    TMTValue<int> m_inputBusesCount{0};
    TMTValue<int> m_outputBusesCount{0};
    TMTValue<double> m_sampleRate{0.0};
    TMTValue<double> m_maxBlockSize{0.0};
    // Program change state. Written by the audio thread, taken by the message-loop or GUI thread.
    // Raised by state loads and set-ups; the audio thread resets the last output values.
    std::atomic<bool> m_resetOutputValues{false};
    Serialization::CIncrementalHistoryManager m_undoHistory;
    IStaticSettings& m_staticSettings;
    // Written by the audio thread in a block, by set-ups and idle updates under processingLock.
    DSP::CFilterPropertiesVariations m_variations;
    std::atomic<bool> m_variationsPrepared{false}; // audio thread and idle updates
    std::atomic<bool> m_outputsUpdatePending{false}; // audio thread and watchdog
    CPackageInfo m_packageInfo;
    Core::CCharString m_currentPresetName;     // presetsLock
    Core::CCharString m_currentPresetFilePath; // presetsLock
    int m_currentPresetIndex = -1;             // presetsLock
    System::CCriticalSection m_objectsLock;
    // Raised by every store into an input object factory (under objectsLock), taken by the audio
    // thread's pass: a block in which nothing was stored skips the lock and the factories.
    std::atomic<bool> m_inputObjectsStored{true};
    System::CCriticalSection m_coreLock;
    System::CCriticalSection m_outputsLock;
    System::CCriticalSection m_presetsLock;
    bool m_useCoreLock = false; // set at construction
    System::CMTEventProvider m_presetsChangedEvent;
    CInputCurveFactories m_inputCurves;
    CInputStringFactories m_inputStrings;
    CInputSurfaceFactories m_inputSurfaces;
    CInputCustomPropertyFactories m_inputCustomProperties;
    CPrivateOutputParams m_privateOutputParams;
    TObjectValues<Math::IFunction> m_outputCurveValues;
    TObjectValues<Math::IBinaryFunction> m_outputSurfaceValues;
    TObjectValues<DataModel::Objects::IDynamicPropertyValue> m_outputCustomPropertyValues;
    COutputCurveFactories m_outputCurves;
    COutputStringFactories m_outputStrings;
    COutputSurfaceFactories m_outputSurfaces;
    COutputCustomPropertyFactories m_outputCustomProperties;
    // Marks of UpdateOutputs, one per output object: set under outputsLock by a publisher (the
    // audio thread or a forced update), taken by whichever publisher notifies first.
    std::unique_ptr<std::atomic<bool>[]> m_outputMarks;
    DSP::COutputDataSync m_outputDataSync; // atomics; audio thread and watchdog
    Containers::IVector<IPreset>* m_factoryPresets = nullptr; // fixed after construction
    CAudioPluginLegacyPresets* m_legacyPresets = nullptr;
    CoreUtilities::TCollection<CXMLPresetFile, IPreset, IPresets>* m_factoryPresetFiles = nullptr;
    Containers::Folder<int> m_factoryPresetsTree{"Factory Presets"};
    std::shared_ptr<CUserPresetsSnapshot> m_userPresets;              // presetsLock
    std::vector<std::shared_ptr<CUserPresetsSnapshot>> m_oldUserPresets; // presetsLock; kept alive
    IPreset* m_defaultPreset = nullptr;                                // presetsLock
    std::atomic<bool> m_propertiesSent{false}; // audio thread, set-ups, idle updates
    CPluginInternalsOptions m_options;
    System::CMessageLoop m_messageLoop;
    Core::TCommand<CAudioPluginInternalsBase>* m_collectorCommand = nullptr;
    Core::TCommand<CAudioPluginInternalsBase>* m_programChangeCommand = nullptr;
    Core::TCommand<CAudioPluginInternalsBase>* m_watchdogCommand = nullptr;
    Core::TCommand<CAudioPluginInternalsBase>* m_inputCCListener = nullptr;
    Core::TCommand<CAudioPluginInternalsBase>* m_outputCCListener = nullptr;
    Core::TCommand<CAudioPluginInternalsBase>* m_refreshRateListener = nullptr;
    Core::TCommand<CAudioPluginInternalsBase> m_guiServiceCommand{this, &CAudioPluginInternalsBase::ServiceOnGUIThread};
    Core::TCommand<CAudioPluginInternalsBase> m_stateChangeCommand{this, &CAudioPluginInternalsBase::NotifyStateChanged};
    // The filter's upkeep (DSP::IFilterUpkeep), when it has one: run whenever a custom property
    // value is stored, after a set-up and on the message loop's timer.
    DSP::IFilterUpkeep* m_filterUpkeep = nullptr; // set at construction, cleared by Shutdown; m_upkeepLock
    std::recursive_mutex m_upkeepLock;
    Core::TCommand<CAudioPluginInternalsBase> m_upkeepCommand{this, &CAudioPluginInternalsBase::UpkeepStoredValue};
    // The custom property values as the last upkeep took them, held between upkeeps so that the
    // timer's runs need not take the objects lock: held by a thread that the system preempts,
    // that lock would keep stored values from the blocks meanwhile. Never changed once taken (a
    // later take makes another set), so that an upkeep holds them for its call at the cost of one
    // count, not one per value. m_upkeepLock; null until taken.
    using CUpkeepValues = DSP::TRefCountItemValues<const DataModel::Objects::IDynamicPropertyValue&>;
    std::shared_ptr<const CUpkeepValues> m_upkeepValues;
    Core::TCommand<CAudioPluginInternalsBase>* m_upkeepTimer = nullptr;
    System::CMTEventProvider m_stateChangedEvent;
    // Set on every processing call (audio thread, set-ups); cleared by the watchdog.
    std::atomic<bool> m_activitySeen{false};
    // Held for a whole set-up, block or idle update.
    System::CCriticalSection m_processingLock;
    // Set by set-ups and BeginProcessing; cleared by the watchdog after 1.5 s without processing.
    std::atomic<bool> m_processingActive{true};
    // Set by the first BeginProcessing, cleared by the PrepareBlock after it: audio thread only.
    bool m_blockBegun = false;
    bool m_firstBlock = false;
    int m_watchdogCounter = 0; // message-loop thread only
    std::atomic<CHostInputParams*> m_inputParams{nullptr};   // set by Connect; read by the audio thread
    // Set by the owner thread; read by the audio thread.
    std::atomic<const std::atomic<std::uint64_t>*> m_inputChangeCount{nullptr};
    // The input change count when the values were last compared, and whether it holds: processingLock.
    std::uint64_t m_inputChangesCompared = 0;
    bool m_inputChangesKnown = false;
    std::atomic<std::uint64_t>* m_inputChangedWords = nullptr;
    int m_inputChangedWordCount = 0;
    // Every value was compared once since the words were set: from then on the words name the
    // values that moved.
    bool m_inputsComparedWhole = false;
    CHostOutputParams* m_outputParams = nullptr;             // owner thread
    Core::ICommand* m_onInputsChanged = nullptr;             // owner thread
    std::atomic<Core::ICommand*> m_onOutputsUpdated{nullptr}; // set by Connect / Shutdown; read by the watchdog
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_loadingState{false}; // state loads; read by the watchdog
    std::atomic<bool> m_processingInfoSet{false};
    std::atomic<bool> m_offline{false}; // set by the host between renders; read by every thread
};

// The plug-in core of the product: bound to the process-wide static configuration.
class CAudioPluginInternals : public CAudioPluginInternalsBase
{
public:
    explicit CAudioPluginInternals(const CPluginInternalsParams& params);
    ~CAudioPluginInternals() override;
};

// A core bound to the configuration shared by name (cores built inside a host application).
class CSharedAudioPluginInternals : public CAudioPluginConfigHolder, public CAudioPluginInternalsBase
{
public:
    CSharedAudioPluginInternals(const char* name, const CPluginInternalsParams& params);
    ~CSharedAudioPluginInternals() override;
};

} // namespace Velto::Audio::Plugin
