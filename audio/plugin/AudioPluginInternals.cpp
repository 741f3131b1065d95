/*
 * Builds, connects and takes down the shared core of a plug-in around the filter it owns.
 * Construction joins the filter's descriptions with a bypass parameter, copies the global settings
 * and listens for their changes, finds presets and starts timers for background work. Connect then
 * gathers pointers to these parts in one record for the plug-in model and the GUI, and hooks up
 * the host's commands. Shutdown undoes this in a strict order: whatever could still call the
 * filter is stopped or detached before the filter is deleted. Two small subclasses differ in where
 * the static settings come from.
 */
#include "audio/plugin/AudioPluginInternals.h"

#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/LegacyPresets.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPluginLegacyPresets.h"
#include "audio/plugin/HostContextConnect.h"
#include "datamodel/EnumToText.h"

namespace Velto::Audio::Plugin
{

using DataModel::Objects::CParamInfo;

namespace
{

// Interval at which values retired by the input objects are collected.
constexpr std::int32_t kCollectorPeriodMs = 100;
// How often the filter's upkeep looks at what its hosted objects announced while they ran.
constexpr std::int32_t kUpkeepPeriodMs = 50;
constexpr std::int32_t kProgramChangePeriodMs = 50;
// The same capacity as the one in the processor's initial setup.
constexpr int kVariationCapacity = 2;

// type 0 (on/off), 0..1, default 0, "Off;On".
CParamInfo MakeBypassInfo()
{
    return CParamInfo(0, 0.0, 1.0, 0.0, CAudioPluginInternalsBase::kBypassName, "", "",
                      new DataModel::Objects::CEnumToText("Off;On"), nullptr);
}

// The lists hold different factory types, so the callers pass generic lambdas or ones that capture
// for such use; the function is called once per factory, in index order.
template <class Factories, class F> void ForEachFactory(Factories& factories, F&& function)
{
    for (int i = 0; i < factories.GetCount(); ++i)
        function(factories.GetFactory(i));
}

} // namespace

// Takes over the filter, which must not be null, and the GUI, which may be; package and product
// information are copied. The bypass is one more input than the filter knows, hence the + 1 for
// the MIDI controller: a filter with 3 inputs gives 4. The objects lock is shared by the four
// kinds of input objects and the outputs lock by the four kinds of output objects.
CAudioPluginInternalsBase::CAudioPluginInternalsBase(const CPluginInternalsParams& params,
                                                     IStaticSettings& staticSettings)
    : m_filter(params.filter), m_gui(params.gui), m_bypassInfo(MakeBypassInfo()),
      m_inputParamInfos(m_ownParamInfos, params.filter->GetInputParamInfos()),
      m_outputParamInfos(&params.filter->GetOutputParamInfos()),
      m_midiController(params.filter->GetInputParamInfos().GetCount() + 1,
                       params.filter->GetOutputParamInfos().GetCount()),
      m_midiState(m_midiController),
      m_undoHistory(this), m_staticSettings(staticSettings), m_currentPresetName(kDefaultSettingsName),
      m_inputCurves(params.filter->GetInputCurveInfos(), &m_objectsLock, &m_inputObjectsStored),
      m_inputStrings(params.filter->GetInputStringInfos(), &m_objectsLock, &m_inputObjectsStored),
      m_inputSurfaces(params.filter->GetInputSurfaceInfos(), &m_objectsLock, &m_inputObjectsStored),
      m_inputCustomProperties(params.filter->GetInputCustomPropertyInfos(), &m_objectsLock, &m_inputObjectsStored),
      m_outputCurveValues(params.filter->GetOutputCurveValues()),
      m_outputSurfaceValues(params.filter->GetOutputSurfaceValues()),
      m_outputCustomPropertyValues(params.filter->GetOutputCustomPropertyValues()),
      m_outputCurves(params.filter->GetOutputCurveInfos(), m_outputCurveValues, &m_outputsLock),
      m_outputStrings(params.filter->GetOutputStringInfos(), params.filter->GetOutputStringValues(), &m_outputsLock),
      m_outputSurfaces(params.filter->GetOutputSurfaceInfos(), m_outputSurfaceValues, &m_outputsLock),
      m_outputCustomProperties(params.filter->GetOutputCustomPropertyInfos(), m_outputCustomPropertyValues,
                               &m_outputsLock),
      m_options(params.options)
{
    // The single description the core adds itself; the filter's own inputs are joined to it in the
    // combined list.
    m_ownParamInfos.Reset(1);
    m_ownParamInfos.SetItem(0, new CParamInfo(m_bypassInfo));

    const int outputObjects = m_outputStrings.GetCount() + m_outputCurves.GetCount() + m_outputSurfaces.GetCount() +
                              m_outputCustomProperties.GetCount();
    // One flag for each output object, and a single one when there are none, so the array is not
    // empty.
    m_outputMarks = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(outputObjects > 0 ? outputObjects : 1));
    m_userPresets = std::make_shared<CUserPresetsSnapshot>();

    if (params.packageInfo != nullptr)
    {
        m_packageInfo.Assign(*params.packageInfo);
        // Points at the core's copy, so the caller's record need not outlive the constructor.
        m_guiConnections.GetItems().packageInfo = &m_packageInfo;
    }
    BuildPrivateOutputParams();

    CAudioPluginDefaultSettings& defaults = m_staticSettings.GetDefaultSettings();
    m_inputCCListener = new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::OnDefaultInputCCChanged);
    m_outputCCListener =
        new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::OnDefaultOutputCCChanged);
    m_refreshRateListener =
        new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::OnOutputRefreshRateChanged);
    // Listening starts before the settings are copied below. A change made by another instance in
    // the meantime is then either in the copy or announced; in the opposite order it could be
    // missed.
    defaults.GetInputCCSettingsChangedEvent().AddListener(m_inputCCListener);
    defaults.GetOutputCCSettingsChangedEvent().AddListener(m_outputCCListener);
    defaults.GetOutputRefreshRateChangedEvent().AddListener(m_refreshRateListener);

    // Without this record GetProductInfo falls back on the filter's own.
    if (params.productInfo != nullptr)
        m_productInfo = new DSP::CFilterProductInfo(*params.productInfo);

    m_variations.ResetToDefaults(*m_filter, kVariationCapacity);

    m_undoHistory.SetMaxDepth(m_options.undoHistoryDepth);
    m_undoHistory.SetIncrementalRestore(true);

    // The default rate is in place before Init receives the parameter lists, and the settings are
    // read after it. The copies of the CC lists stop at the shorter list, so lists not yet sized
    // to the parameters would leave assignments out.
    defaults.SetDefaultOutputRefreshRate(params.defaultOutputRefreshRate);
    m_staticSettings.Init(m_inputParamInfos, *m_outputParamInfos);
    defaults.GetInputCCSettings(m_midiController.GetInputCCSettings());
    defaults.GetOutputCCSettings(m_midiController.GetOutputCCSettings());
    m_outputDataSync.SetRefreshRate(defaults.GetOutputRefreshRate());
    // Both syncs get the rate, because GetOutputDataSync prefers the filter's own and falls back
    // on the core's.
    if (DSP::IOutputDataSync* own = m_filter->GetOutputDataSync())
        own->SetRefreshRate(defaults.GetOutputRefreshRate());

    ScanFactoryPresets();
    RefreshUserPresets();

    // The core lock matters when something besides the audio thread reads the filter's internal
    // state. A filter that exposes none leaves this false.
    m_useCoreLock = m_filter->GetInternalDSPState() != nullptr;

    m_messageLoop.Start();

    // Without input objects no collector is made, and its command stays null for Shutdown to skip.
    if (HasInputObjects())
    {
        if (m_options.releaseCustomPropertiesOnGUIThread)
            ForEachFactory(m_inputCustomProperties, [](auto& factory) { factory.SetReleaseThread(); });
        m_collectorCommand =
            new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::CollectRetiredValues);
        m_messageLoop.AddTimer(kCollectorPeriodMs, m_collectorCommand);
    }

    const DSP::IProcessInfo& processInfo = m_filter->GetProcessInfo();
    // Starting values for the GUI, taken from the filter's present configuration.
    m_connectedInputsCount.SetValue(processInfo.GetInputs().GetCount());
    m_connectedOutputsCount.SetValue(processInfo.GetOutputs().GetCount());

    RegisterStateListeners();

    // Upkeep is an optional interface. A filter without it yields null, and neither the listeners
    // nor the timer below are set up.
    m_filterUpkeep = dynamic_cast<DSP::IFilterUpkeep*>(m_filter);
    if (m_filterUpkeep != nullptr)
    {
        // A stored value reaches the upkeep before a block can meet it.
        ForEachFactory(m_inputCustomProperties,
                       [this](auto& f) { f.GetValueChangedEvent().AddListener(m_upkeepCommand); });
        m_upkeepTimer =
            new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::RunTimedFilterUpkeep);
        // The timer covers what happens between stored values, which the listeners above do not
        // see.
        m_messageLoop.AddTimer(kUpkeepPeriodMs, m_upkeepTimer);
    }

    m_watchdogCommand = new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::WatchOutputs);
    m_messageLoop.AddTimer(kWatchdogPeriodMs, m_watchdogCommand);
    // With the option set, Connect gives the GUI a service command in place of this timer.
    if (!m_options.programChangesOnGUIThread)
    {
        m_programChangeCommand =
            new Core::TCommand<CAudioPluginInternalsBase>(this, &CAudioPluginInternalsBase::RunTimedProgramChange);
        m_messageLoop.AddTimer(kProgramChangePeriodMs, m_programChangeCommand);
    }
}

// Shutdown comes first because it disconnects the GUI and deletes the filter, leaving a null
// pointer whose delete here does nothing. The GUI itself is deleted just after it has been
// disconnected.
CAudioPluginInternalsBase::~CAudioPluginInternalsBase()
{
    Shutdown();
    delete m_gui;
    m_gui = nullptr;
    delete m_filter;
    m_filter = nullptr;
    delete m_productInfo;
    delete m_legacyPresets;
    delete m_factoryPresetFiles;
    DetachFromDefaultSettings();
}

void CAudioPluginInternalsBase::DetachFromDefaultSettings()
{
    CAudioPluginDefaultSettings& defaults = m_staticSettings.GetDefaultSettings();
    // Each removal waits for a notification running on another thread, so that no listener of this
    // core runs once it returns.
    const auto remove = [](Core::IEventProvider& event, Core::TCommand<CAudioPluginInternalsBase>*& command)
    {
        Core::ICommand* listener = command;
        // Cleared before the removal, so a second call finds null and does nothing. That matters
        // because both Shutdown and the destructor come here.
        command = nullptr;
        if (listener != nullptr)
            event.RemoveListener(listener, true);
    };
    remove(defaults.GetInputCCSettingsChangedEvent(), m_inputCCListener);
    remove(defaults.GetOutputCCSettingsChangedEvent(), m_outputCCListener);
    remove(defaults.GetOutputRefreshRateChangedEvent(), m_refreshRateListener);
}

// Gives each private output of the filter a parameter object at the same index, with its own copy
// of the description and the default as its value. Connect offers the list to the GUI apart from
// the host's outputs.
void CAudioPluginInternalsBase::BuildPrivateOutputParams()
{
    const CParamInfoList& infos = m_filter->GetPrivateOutputParamInfos();
    m_privateOutputParams.Reset(infos.GetCount());
    for (int i = 0; i < infos.GetCount(); ++i)
    {
        auto* param = new DataModel::Objects::CMTCaptureParam();
        param->GetParamInfo().Assign(infos.GetAt(i));
        param->SetValue(infos.GetAt(i).GetDefault());
        m_privateOutputParams.SetItem(i, param);
    }
}

void CAudioPluginInternalsBase::ScanFactoryPresets()
{
    const DSP::ILegacyPresets& legacy = m_filter->GetLegacyPresets();
    // Presets built into the filter take precedence: with at least one of them the factory folder
    // is not scanned, and the tree is a flat list of their indexes.
    if (legacy.GetCount() > 0)
    {
        m_legacyPresets = new CAudioPluginLegacyPresets(*this);
        m_factoryPresets = m_legacyPresets;
        for (int i = 0; i < m_legacyPresets->GetCount(); ++i)
            m_factoryPresetsTree.AddItem(i);
        return;
    }
    m_factoryPresetFiles = new CoreUtilities::TCollection<CXMLPresetFile, IPreset, IPresets>();
    // Just one of the two preset owners is created; m_factoryPresets borrows whichever it is, and
    // the destructor deletes both pointers.
    m_factoryPresets = m_factoryPresetFiles;
    std::vector<std::pair<unsigned long, unsigned long>> visited;
    std::vector<std::unique_ptr<CXMLPresetFile>> found;
    ScanPresetsFolder(m_staticSettings.GetDataPath().GetFactoryPresetsFolder(), m_factoryPresetsTree, 0, nullptr, 0,
                      visited, found);
    // The scan collects into a vector first because the collection needs its size up front.
    // Ownership then moves over entry by entry, in the order found.
    m_factoryPresetFiles->Reset(static_cast<int>(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        m_factoryPresetFiles->SetItem(static_cast<int>(i), found[i].release());
}

// Sends changes of the input objects, the GUI and the plug-in model to one command. Shutdown
// detaches that command from the same sources, so a source added here needs its counterpart there.
void CAudioPluginInternalsBase::RegisterStateListeners()
{
    ForEachFactory(m_inputStrings, [this](auto& f) { f.GetValueChangedEvent().AddListener(m_stateChangeCommand); });
    ForEachFactory(m_inputCurves, [this](auto& f) { f.GetValueChangedEvent().AddListener(m_stateChangeCommand); });
    ForEachFactory(m_inputSurfaces, [this](auto& f) { f.GetValueChangedEvent().AddListener(m_stateChangeCommand); });
    ForEachFactory(m_inputCustomProperties,
                   [this](auto& f) { f.GetValueChangedEvent().AddListener(m_stateChangeCommand); });
    if (m_gui != nullptr)
        m_gui->GetStateChangeEvent().AddListener(m_stateChangeCommand);
    m_pluginModel.GetStateChangedEvent().AddListener(m_stateChangeCommand);
}

bool CAudioPluginInternalsBase::HasInputObjects() const
{
    // Decides whether the constructor needs a collector for retired values.
    return m_inputStrings.GetCount() + m_inputCurves.GetCount() + m_inputSurfaces.GetCount() +
               m_inputCustomProperties.GetCount() >
           0;
}

bool CAudioPluginInternalsBase::HasOutputObjects() const
{
    return m_outputStrings.GetCount() + m_outputCurves.GetCount() + m_outputSurfaces.GetCount() +
               m_outputCustomProperties.GetCount() >
           0;
}

// Fills the whole record before the model and the GUI receive it. The record holds raw pointers
// into this core, the filter and the caller's parameter lists, so they must stay alive until
// Shutdown withdraws it. The two commands are borrowed as well and may be null.
void CAudioPluginInternalsBase::Connect(CHostInputParams* inputParams, CHostOutputParams* outputParams,
                                        Core::ICommand* onInputsChanged, Core::ICommand* onOutputsUpdated)
{
    CGUIConnectionItems& items = m_guiConnections.GetItems();
    items.productInfo = GetProductInfo();
    items.processInfo = &m_filter->GetProcessInfo();
    items.connectedInputsCount = &m_connectedInputsCount;
    items.connectedOutputsCount = &m_connectedOutputsCount;
    items.inputBusesCount = &m_inputBusesCount;
    items.outputBusesCount = &m_outputBusesCount;
    items.inputParams = inputParams;
    items.inputStrings = &m_inputStrings;
    items.inputCurves = &m_inputCurves;
    items.inputSurfaces = &m_inputSurfaces;
    items.inputCustomProperties = &m_inputCustomProperties;
    items.outputParams = outputParams;
    items.privateOutputParams = &m_privateOutputParams;
    items.outputStrings = &m_outputStrings;
    items.outputCurves = &m_outputCurves;
    items.outputSurfaces = &m_outputSurfaces;
    items.outputCustomProperties = &m_outputCustomProperties;
    items.pluginModel = &m_pluginModel;
    items.state = this;
    items.undoHistory = &m_undoHistory;
    items.midiController = &m_midiController;
    items.defaultSettings = &m_staticSettings.GetDefaultSettings();
    items.midiInputDefault = &m_midiInputDefault;
    items.midiOutputDefault = &m_midiOutputDefault;
    items.dataPath = &m_staticSettings.GetDataPath();
    items.presetsManager = this;
    items.sampleRate = &m_sampleRate;
    items.maxBlockSize = &m_maxBlockSize;
    items.options = m_options;
    items.guiServiceCommand = nullptr;
    // Set when at least one option leaves work to the GUI thread: releasing custom properties or
    // running program changes. Otherwise it stays null.
    if (m_options.releaseCustomPropertiesOnGUIThread || m_options.programChangesOnGUIThread)
    {
        Core::ICommand& service = m_guiServiceCommand;
        items.guiServiceCommand = &service;
    }
    // The release store makes the contents of the list visible to a thread that loads the pointer
    // with acquire.
    m_inputParams.store(inputParams, std::memory_order_release);
    m_outputParams = outputParams;

    m_pluginModel.SetConnections(&m_guiConnections);
    if (m_gui != nullptr)
        m_gui->Connect(&m_guiConnections);

    // Remembered so that Shutdown can detach the same command from the input objects.
    m_onInputsChanged = onInputsChanged;
    if (onInputsChanged != nullptr)
    {
        ForEachFactory(m_inputStrings, [=](auto& f) { f.GetValueChangedEvent().AddListener(onInputsChanged); });
        ForEachFactory(m_inputCurves, [=](auto& f) { f.GetValueChangedEvent().AddListener(onInputsChanged); });
        ForEachFactory(m_inputSurfaces, [=](auto& f) { f.GetValueChangedEvent().AddListener(onInputsChanged); });
        ForEachFactory(m_inputCustomProperties,
                       [=](auto& f) { f.GetValueChangedEvent().AddListener(onInputsChanged); });
    }
    // Published last, when the connections are complete, since another thread may use the command
    // from here on.
    m_onOutputsUpdated.store(onOutputsUpdated, std::memory_order_release);
}

void CAudioPluginInternalsBase::Shutdown()
{
    // Makes a repeated call harmless: the processor's destructor shuts the core down, and the
    // core's own destructor then calls again.
    if (m_shutDown.load(std::memory_order_acquire))
        return;
    // The global settings are shared with other instances, whose windows may change them on
    // another thread at any time: their listeners reach the filter, which goes below.
    DetachFromDefaultSettings();

    // Commands that were not created are null and are skipped, such as the upkeep timer of a
    // filter without upkeep.
    auto removeTimer = [this](Core::TCommand<CAudioPluginInternalsBase>*& command) {
        if (command != nullptr)
            m_messageLoop.RemoveTimer(command, true);
        command = nullptr;
    };
    // The timers go before the loop stops, and both before the filter is deleted, because their
    // callbacks work on this core and its filter.
    removeTimer(m_collectorCommand);
    removeTimer(m_watchdogCommand);
    removeTimer(m_programChangeCommand);
    removeTimer(m_upkeepTimer);
    m_messageLoop.Stop();

    auto detach = [this](auto& factory) {
        if (m_onInputsChanged != nullptr)
            factory.GetValueChangedEvent().DetachListener(m_onInputsChanged);
        factory.GetValueChangedEvent().DetachListener(&m_stateChangeCommand);
        // The constructor added this command to the custom properties alone, and just for a filter
        // with upkeep; the shared lambda asks for its removal from the other kinds too.
        factory.GetValueChangedEvent().DetachListener(&m_upkeepCommand);
    };
    ForEachFactory(m_inputStrings, detach);
    ForEachFactory(m_inputCurves, detach);
    ForEachFactory(m_inputSurfaces, detach);
    ForEachFactory(m_inputCustomProperties, [&](auto& factory) {
        detach(factory);
        // The lock keeps the current item in place while it is disconnected from the host context.
        // A factory may have no current item.
        Core::CAutoLock lock(m_objectsLock);
        if (auto* item = factory.GetCurrentItem())
            DisconnectHostContext(const_cast<DataModel::Objects::IDynamicPropertyValue&>(item->Get()), true);
    });
    // These values belong to the filter, so they have to be disconnected while it still exists.
    const DSP::IConstCustomPropertyValues& outputValues = m_filter->GetOutputCustomPropertyValues();
    for (int i = 0; i < outputValues.GetCount(); ++i)
        DisconnectHostContext(const_cast<DataModel::Objects::IDynamicPropertyValue&>(outputValues.GetValue(i)), false);

    // The command belongs to the caller, which may be about to destroy it, as the processor does
    // right after Shutdown.
    m_onOutputsUpdated.store(nullptr, std::memory_order_release);
    if (m_gui != nullptr)
    {
        m_gui->GetStateChangeEvent().DetachListener(&m_stateChangeCommand);
        // The record given to the GUI points at the filter's process information, so it is
        // withdrawn before the filter goes.
        m_gui->Connect(nullptr);
    }

    // A last upkeep reports what the last blocks noted; one run by a value stored on another
    // thread is over before the filter goes.
    RunFilterUpkeep();
    {
        const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
        m_filterUpkeep = nullptr;
        m_upkeepValues.reset();
    }
    // Timers, listeners, GUI and upkeep are out of the way by now. The null pointer afterwards
    // makes GetProductInfo and GetOutputDataSync use their fallbacks.
    delete m_filter;
    m_filter = nullptr;
    m_variations.ReleaseValues();

    // Every retired value goes now, whichever thread was to release it.
    const bool onGUIThread = m_options.releaseCustomPropertiesOnGUIThread;
    m_options.releaseCustomPropertiesOnGUIThread = false;
    ForEachFactory(m_inputCustomProperties, [](auto& factory) { factory.SetReleaseThread(); });
    ReleaseRetired(true);
    // The option was off just for the release above; putting it back leaves m_options as the
    // caller configured it.
    m_options.releaseCustomPropertiesOnGUIThread = onGUIThread;

    m_pluginModel.GetStateChangedEvent().DetachListener(&m_stateChangeCommand);
    m_pluginModel.SetConnections(nullptr);
    // Set at the very end, so a true flag means that the steps above are finished.
    m_shutDown.store(true, std::memory_order_release);
}

const DSP::IConstFilterProductInfo* CAudioPluginInternalsBase::GetProductInfo() const
{
    // The copy made at construction wins over the filter's record and outlives the filter. The
    // result is borrowed and is not to be deleted by the caller.
    if (m_productInfo != nullptr)
        return m_productInfo;
    if (m_filter != nullptr)
        return m_filter->GetProductInfo();
    // Never destroyed: threads may ask for it until the process ends (see CBaseCoreDSPFilter).
    static const DSP::CFilterProductInfo* const empty =
        new DSP::CFilterProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, DSP::kCategoryUnclassified);
    return empty;
}

DSP::IOutputDataSync* CAudioPluginInternalsBase::GetOutputDataSync()
{
    // Answers the core's own sync both for a filter without one and after Shutdown, so the result
    // is not null and Process uses it without a test.
    if (m_filter != nullptr)
        if (DSP::IOutputDataSync* own = m_filter->GetOutputDataSync())
            return own;
    return &m_outputDataSync;
}

void CAudioPluginInternalsBase::NotifyStateChanged()
{
    m_stateChangedEvent.Notify();
}

// Takes its static settings by package information and, unlike the class below, keeps no
// configuration holder.
CAudioPluginInternals::CAudioPluginInternals(const CPluginInternalsParams& params)
    : CAudioPluginInternalsBase(params, Plugin::GetStaticSettings(params.packageInfo))
{
}

CAudioPluginInternals::~CAudioPluginInternals() = default;

// The holder is a base class built before the core, so GetConfig already has a configuration to
// give when the core's constructor asks for its settings. Reversing the order of the bases would
// break this.
CSharedAudioPluginInternals::CSharedAudioPluginInternals(const char* name, const CPluginInternalsParams& params)
    : CAudioPluginConfigHolder(name, params.packageInfo), CAudioPluginInternalsBase(params, *GetConfig())
{
}

// The core goes first (the base destructor runs before the holder's), then the holder releases.
CSharedAudioPluginInternals::~CSharedAudioPluginInternals() = default;

} // namespace Velto::Audio::Plugin
