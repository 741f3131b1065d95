// The run-time side of the plug-in core: applying processing settings, handing input values to
// the filter once per block, publishing output values, MIDI input and program changes, and the
// message-loop timers.

#include "audio/dsp/AudioInit.h"
#include "audio/dsp/ChannelNegotiation.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MIDIEventAccessors.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "core/DynamicObject.h"

#include <algorithm>
#include <bit>

namespace Velto::Audio::Plugin
{

namespace
{

constexpr int kWatchdogSilenceMs = 1500;
constexpr double kRampMilliseconds = 10.0;

// Moves the changed input objects of one kind into the end values (objectsLock held). Only
// references move: every replaced item is still held by its factory's retired list, so nothing is
// freed here.
template <class Factories, class Items>
bool GatherKind(Factories& factories, Items& items, DSP::CFilterProperties& end, int kind)
{
    bool changed = false;
    const int count = std::min({factories.GetCount(), items.GetCount(), end.GetFlagCount(kind)});
    for (int i = 0; i < count; ++i)
    {
        auto& factory = factories.GetFactory(i);
        if (!factory.IsChanged())
            continue;
        items.SetValue(i, factory.GetCurrentItem());
        end.Raise(kind, i);
        factory.ClearChanged();
        changed = true;
    }
    return changed;
}

void RaiseAll(DSP::CBaseCoreDSPFilter::CDirtyFlags& flags)
{
    for (int i = 0; i < flags.GetCount(); ++i)
        flags.GetAt(i).SetDirty();
}

// Publishes one kind of output objects (outputsLock held); marks what it published.
template <class Factories, class Values>
void PublishKind(Factories& factories, const Values& values, DSP::IDirtyFlags& dirty, std::atomic<bool>* marks)
{
    const int count = std::min({factories.GetCount(), values.GetCount(), dirty.GetCount()});
    for (int i = 0; i < count; ++i)
    {
        if (!dirty.GetAt(i).IsDirty())
            continue;
        dirty.GetAt(i).ClearDirty();
        factories.GetFactory(i).SetValueReference(values.GetValue(i));
        marks[i].store(true, std::memory_order_release);
    }
}

// Two publishers (the audio thread and a forced update) may meet: each mark is taken once.
template <class Factories> void NotifyMarked(Factories& factories, std::atomic<bool>* marks)
{
    for (int i = 0; i < factories.GetCount(); ++i)
    {
        if (!marks[i].exchange(false, std::memory_order_acq_rel))
            continue;
        factories.GetFactory(i).NotifyValueChanged();
    }
}

int ToInt(double value)
{
    return static_cast<int>(value + 0.5);
}

} // namespace

void CAudioPluginInternalsBase::SetProcessingInfo(double sampleRate, const DSP::CProcessSetup& setup)
{
    if (m_filter == nullptr)
        return;
    m_activitySeen.store(true, std::memory_order_release);
    Core::CAutoLock processing(m_processingLock);
    m_processingActive.store(true, std::memory_order_release);

    m_sampleRate.SetValue(sampleRate);
    m_maxBlockSize.SetValue(setup.maxBlockSize < 0 ? 0.0 : static_cast<double>(setup.maxBlockSize));

    // Prepare needs at least one variation vector per kind.
    m_variations.Resize(*m_filter, std::max(setup.variationCapacity, 1));
    // Values the resize added hold no host value yet: the next collection compares them all.
    m_inputsComparedWhole = false;
    m_outputDataSync.SetSampleRate(sampleRate);

    if (setup.resetToDefaults)
        ResetToDefaultSettings();

    {
        DSP::CProcessSetup copy = setup;
        copy.resetToDefaults = false;
        LockCore();
        m_filter->Init(sampleRate, copy);
        UnlockCore();
    }

    const DSP::IIOConfiguration& configuration = m_filter->GetIOConfiguration();
    const int inputs = configuration.GetInputs().GetCount();
    const int outputs = configuration.GetOutputs().GetCount();
    m_connectedInputsCount.SetValue(setup.inputChannelCount == -1 ? inputs : setup.inputChannelCount);
    m_connectedOutputsCount.SetValue(setup.outputChannelCount == -1 ? outputs : setup.outputChannelCount);
    const int inputBuses = configuration.GetInputBuses().GetCount();
    const int outputBuses = configuration.GetOutputBuses().GetCount();
    m_inputBusesCount.SetValue(inputBuses > 0 ? inputBuses : (inputs > 0 ? 1 : 0));
    m_outputBusesCount.SetValue(outputBuses > 0 ? outputBuses : (outputs > 0 ? 1 : 0));

    {
        // Not beside an upkeep, which may be making the manager's rings longer.
        const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
        m_bypassManager.Configure(m_filter, sampleRate, setup.maxBlockSize);
        m_bypassManager.SetRampDuration(kRampMilliseconds);
    }

    m_propertiesSent.store(false, std::memory_order_release);

    // Hosted objects that follow the sample rate or the channel set-up get a re-initialised copy.
    {
        const DSP::AudioInitInfo info = MakeAudioInitInfo();
        std::vector<std::pair<int, DataModel::Objects::IDynamicPropertyValue*>> updated;
        {
            Core::CAutoLock objects(m_objectsLock);
            for (int i = 0; i < m_inputCustomProperties.GetCount(); ++i)
            {
                auto* item = m_inputCustomProperties.GetFactory(i).GetCurrentItem();
                if (item == nullptr)
                    continue;
                const DataModel::Objects::IDynamicPropertyValue& value = item->Get();
                if (Runtime::QueryInterface<DSP::ISampleRate>(&value) == nullptr &&
                    Runtime::QueryInterface<DSP::IAudioInit>(&value) == nullptr)
                    continue;
                DataModel::Objects::IDynamicPropertyValue* clone = value.Clone();
                bool applied = false;
                if (auto* rate = Runtime::QueryInterface<DSP::ISampleRate>(clone))
                {
                    if (rate->GetSampleRate() != sampleRate)
                        rate->SetSampleRate(sampleRate);
                    applied = true;
                }
                if (auto* init = Runtime::QueryInterface<DSP::IAudioInit>(clone))
                {
                    init->Init(info);
                    applied = true;
                }
                if (applied)
                    updated.emplace_back(i, clone);
                else
                    delete clone;
            }
        }
        // Published outside objectsLock: the factories notify their listeners.
        for (auto& [index, clone] : updated)
            m_inputCustomProperties.GetFactory(index).AdoptValue(*clone);
    }

    const DSP::IConstFilterProperties* all = CollectInputChanges(false);
    m_propertiesSent.store(true, std::memory_order_release);
    if (all != nullptr)
        SetPropertiesUnderCoreLock(*all);
    m_variations.Commit();
    m_variationsPrepared.store(false, std::memory_order_release);

    LockCore();
    m_filter->UpdateOutputParams();
    UnlockCore();
    UpdateOutputs(true);
    m_resetOutputValues.store(true, std::memory_order_release);
    m_processingInfoSet.store(true, std::memory_order_release);
    m_activitySeen.store(true, std::memory_order_release);
    // The filter set up anew: room for the latencies of what its values hold now.
    RunFilterUpkeep();
}

DSP::AudioInitInfo CAudioPluginInternalsBase::MakeAudioInitInfo()
{
    DSP::AudioInitInfo info;
    info.sampleRate = m_sampleRate.GetValue();
    info.maxBlockSize = ToInt(m_maxBlockSize.GetValue());
    info.connectedInputsCount = m_connectedInputsCount.GetValue();
    info.connectedOutputsCount = m_connectedOutputsCount.GetValue();
    info.inputBussesCount = m_inputBusesCount.GetValue();
    info.outputBussesCount = m_outputBusesCount.GetValue();
    return info;
}

void CAudioPluginInternalsBase::SetInputChangeCount(const std::atomic<std::uint64_t>* count)
{
    Core::CAutoLock processing(m_processingLock);
    m_inputChangeCount.store(count, std::memory_order_release);
    m_inputChangesKnown = false;
}

void CAudioPluginInternalsBase::SetInputChangedWords(std::atomic<std::uint64_t>* words, int wordCount)
{
    Core::CAutoLock processing(m_processingLock);
    m_inputChangedWords = wordCount > 0 ? words : nullptr;
    m_inputChangedWordCount = words != nullptr ? std::max(wordCount, 0) : 0;
    m_inputsComparedWhole = false;
}

bool CAudioPluginInternalsBase::InputValuesMayHaveMoved()
{
    const std::atomic<std::uint64_t>* counter = m_inputChangeCount.load(std::memory_order_acquire);
    if (counter == nullptr)
        return true;
    // Read before the values are: a value stored during the comparison moves the count again, and
    // the next block compares once more.
    const std::uint64_t count = counter->load(std::memory_order_acquire);
    if (m_inputChangesKnown && count == m_inputChangesCompared)
        return false;
    m_inputChangesCompared = count;
    m_inputChangesKnown = true;
    return true;
}

const DSP::IConstFilterProperties* CAudioPluginInternalsBase::CollectInputChanges(bool audioThread)
{
    DSP::CFilterProperties& end = m_variations.GetEnd();
    bool changed = false;

    CHostInputParams* params = m_inputParams.load(std::memory_order_acquire);
    // Set-ups and idle updates compare every value whatever the count says.
    const bool moved = InputValuesMayHaveMoved();
    if (params != nullptr && (moved || !audioThread))
    {
        DSP::CDynamicParamsValues& values = end.GetParams();
        const int count = std::min({values.GetCount(), params->GetCount() - 1, end.GetFlagCount(DSP::kParamKind)});
        // Value i is host parameter i + 1 (the host's first is its bypass).
        const auto take = [&](int i)
        {
            const double value = params->GetAt(i + 1).GetValue();
            if (value == values.GetValue(i))
                return;
            values.SetValue(i, value);
            end.Raise(DSP::kParamKind, i);
            changed = true;
        };
        if (audioThread && m_inputsComparedWhole && m_inputChangedWords != nullptr)
        {
            // Only the values stored since the last block: the words are taken before the values
            // are read, so a value stored meanwhile is named again for the next block.
            for (int k = 0; k < m_inputChangedWordCount; ++k)
                for (std::uint64_t bits = m_inputChangedWords[k].exchange(0, std::memory_order_acq_rel); bits != 0;
                     bits &= bits - 1)
                {
                    const int i = 64 * k + std::countr_zero(bits) - 1;
                    if (i >= 0 && i < count)
                        take(i);
                }
        }
        else
        {
            for (int k = 0; k < m_inputChangedWordCount; ++k)
                m_inputChangedWords[k].exchange(0, std::memory_order_acq_rel);
            for (int i = 0; i < count; ++i)
                take(i);
            m_inputsComparedWhole = m_inputChangedWords != nullptr;
        }
    }

    // On the audio thread, only after a store: most blocks see none.
    if (HasInputObjects() && (!audioThread || m_inputObjectsStored.exchange(false, std::memory_order_acq_rel)))
    {
        // The audio thread never waits: a busy lock leaves the objects for the next block. An
        // offline block waits, so that what it takes does not hang on another thread's timing.
        bool locked = true;
        if (audioThread && !IsOfflineRendering())
            locked = m_objectsLock.TryLock();
        else
            m_objectsLock.Lock();
        if (!locked)
        {
            m_inputObjectsStored.store(true, std::memory_order_release);
        }
        else
        {
            changed = GatherKind(m_inputStrings, end.GetStrings(), end, DSP::kStringKind) || changed;
            changed = GatherKind(m_inputCurves, end.GetCurves(), end, DSP::kCurveKind) || changed;
            changed = GatherKind(m_inputSurfaces, end.GetSurfaces(), end, DSP::kSurfaceKind) || changed;
            changed = GatherKind(m_inputCustomProperties, end.GetCustomProperties(), end, DSP::kCustomPropertyKind) ||
                      changed;
            m_objectsLock.Unlock();
        }
    }

    if (!m_propertiesSent.load(std::memory_order_acquire))
    {
        for (int kind = 0; kind < DSP::kValueKindCount; ++kind)
            RaiseAll(end.GetFlags(kind));
        const DSP::IConstFilterProperties& properties = end;
        return &properties;
    }
    if (!changed)
        return nullptr;
    const DSP::IConstFilterProperties& properties = end;
    return &properties;
}

void CAudioPluginInternalsBase::SetPropertiesUnderCoreLock(const DSP::IConstFilterProperties& properties)
{
    LockCore();
    m_filter->SetProperties(properties);
    UnlockCore();
}

bool CAudioPluginInternalsBase::BeginProcessing()
{
    m_activitySeen.store(true, std::memory_order_release);
    if (IsOfflineRendering())
        m_processingLock.Lock();
    else if (!m_processingLock.TryLock())
        return false;
    m_processingActive.store(true, std::memory_order_release);
    m_firstBlock = !m_blockBegun;
    m_blockBegun = true;
    return true;
}

void CAudioPluginInternalsBase::EndProcessing()
{
    m_processingLock.Unlock();
    m_activitySeen.store(true, std::memory_order_release);
    if (IsOfflineRendering())
        FollowOfflineBlock();
}

void CAudioPluginInternalsBase::FollowOfflineBlock()
{
    UpkeepFilter(false);
    PrepareBypassRoomForReportedLatency();
    if (!m_options.programChangesOnGUIThread)
        ServiceProgramChange();
}

const DSP::IConstFilterPropertiesVariations* CAudioPluginInternalsBase::PrepareBlock(int sampleCount)
{
    // A state being read reaches the filter whole, in the first block after it: taken in pieces, a
    // value read early would meet the objects of before (a control restored before the mapping
    // that goes with it moves the parameter the mapping left). Its changes wait where they are.
    if (m_loadingState.load(std::memory_order_acquire))
        return nullptr;
    if (m_firstBlock)
    {
        // What was stored before the host's first block (the state a host restores as it places
        // the insert, a plug-in loaded in the window before anything played) is the filter's for
        // that block already: nothing it replaced plays (the user's default preset's plug-ins),
        // and nothing played before that a change would lead over from.
        m_firstBlock = false;
        const DSP::IConstFilterProperties* values = CollectInputChanges(true);
        if (values != nullptr && TryLockCore())
        {
            m_propertiesSent.store(true, std::memory_order_release);
            m_filter->SetProperties(*values);
            UnlockCore();
            m_variations.Commit();
            return nullptr;
        }
        if (values == nullptr)
            return nullptr;
    }
    else if (CollectInputChanges(true) == nullptr)
        return nullptr;
    m_variations.Prepare(sampleCount);
    m_variationsPrepared.store(true, std::memory_order_release);
    return &m_variations;
}

void CAudioPluginInternalsBase::CommitVariations()
{
    if (m_variationsPrepared.exchange(false, std::memory_order_acq_rel))
        m_variations.Commit();
}

void CAudioPluginInternalsBase::LockCore()
{
    if (m_useCoreLock)
        m_coreLock.Lock();
}

bool CAudioPluginInternalsBase::TryLockCore()
{
    if (m_useCoreLock && IsOfflineRendering())
    {
        m_coreLock.Lock();
        return true;
    }
    return !m_useCoreLock || m_coreLock.TryLock();
}

void CAudioPluginInternalsBase::UnlockCore()
{
    if (m_useCoreLock)
        m_coreLock.Unlock();
}

void CAudioPluginInternalsBase::AdvanceOutputSync(int sampleCount)
{
    if (m_filter != nullptr && m_filter->GetOutputDataSync() == nullptr)
        m_outputDataSync.AddSamples(sampleCount);
}

bool CAudioPluginInternalsBase::UpdateOutputs(bool force)
{
    if (m_filter == nullptr)
        return true;
    const DSP::IConstParamValues& privateValues = m_filter->GetPrivateOutputParamValues();
    const int privateCount = std::min(privateValues.GetCount(), m_privateOutputParams.GetCount());
    for (int i = 0; i < privateCount; ++i)
        m_privateOutputParams.GetItem(i)->SetValue(privateValues.GetValue(i));

    if (!HasOutputObjects())
        return true;

    if (force)
        m_outputsLock.Lock();
    else if (!m_outputsLock.TryLock())
        return false;
    if (force)
        LockCore();
    else if (!TryLockCore())
    {
        m_outputsLock.Unlock();
        return false;
    }
    m_filter->UpdateOutputObjects();
    std::atomic<bool>* marks = m_outputMarks.get();
    std::atomic<bool>* stringMarks = marks;
    std::atomic<bool>* curveMarks = stringMarks + m_outputStrings.GetCount();
    std::atomic<bool>* surfaceMarks = curveMarks + m_outputCurves.GetCount();
    std::atomic<bool>* propertyMarks = surfaceMarks + m_outputSurfaces.GetCount();
    PublishKind(m_outputStrings, m_filter->GetOutputStringValues(), m_filter->GetOutputStringsDirty(), stringMarks);
    PublishKind(m_outputCurves, m_filter->GetOutputCurveValues(), m_filter->GetOutputCurvesDirty(), curveMarks);
    PublishKind(m_outputSurfaces, m_filter->GetOutputSurfaceValues(), m_filter->GetOutputSurfacesDirty(),
                surfaceMarks);
    PublishKind(m_outputCustomProperties, m_filter->GetOutputCustomPropertyValues(),
                m_filter->GetOutputCustomPropertiesDirty(), propertyMarks);
    UnlockCore();
    m_outputsLock.Unlock();

    NotifyMarked(m_outputStrings, stringMarks);
    NotifyMarked(m_outputCurves, curveMarks);
    NotifyMarked(m_outputSurfaces, surfaceMarks);
    NotifyMarked(m_outputCustomProperties, propertyMarks);
    return true;
}

bool CAudioPluginInternalsBase::ApplyMIDIInputEvent(const MIDI::IConstMIDIEvent& event, IMIDICCMessage& message)
{
    // The controller state records program changes and bank selects on the program change channel
    // and drives the parameters from controller changes.
    const int channel = m_staticSettings.GetDefaultSettings().GetProgramChangeChannel();
    return m_midiState.ApplyMIDIInputEvent(event, message, channel, m_inputParamInfos,
                                           m_inputParams.load(std::memory_order_acquire));
}

bool CAudioPluginInternalsBase::GetOutputMIDIEvent(int index, MIDI::IMIDIEvent& event)
{
    // Asked for every output on every update: a read first, the exchange only when a reset waits.
    if (m_resetOutputValues.load(std::memory_order_relaxed) &&
        m_resetOutputValues.exchange(false, std::memory_order_acq_rel))
        m_midiState.ResetOutputValues();
    // Mostly no output sends MIDI: its description and value are then not looked up.
    if (!m_midiState.SendsOutput(index) || m_filter == nullptr || index >= m_outputParamInfos->GetCount())
        return false;
    const DSP::IConstParamValues& values = m_filter->GetOutputParamValues();
    if (index >= values.GetCount())
        return false;
    return m_midiState.GetOutputMIDIEvent(index, event, m_outputParamInfos->GetAt(index), values.GetValue(index));
}

void CAudioPluginInternalsBase::StopProcessing()
{
    m_activitySeen.store(true, std::memory_order_release);
    {
        Core::CAutoLock processing(m_processingLock);
        m_processingActive.store(true, std::memory_order_release);
        if (m_filter != nullptr)
        {
            LockCore();
            m_filter->Stop();
            UnlockCore();
        }
    }
    m_activitySeen.store(true, std::memory_order_release);
    // What the blocks noted is reported now, however soon the host goes on.
    RunFilterUpkeep();
}

void CAudioPluginInternalsBase::ApplyInputChanges()
{
    if (m_filter == nullptr)
        return;
    Core::CAutoLock processing(m_processingLock);
    if (const DSP::IConstFilterProperties* values = CollectInputChanges(false))
    {
        m_propertiesSent.store(true, std::memory_order_release);
        SetPropertiesUnderCoreLock(*values);
    }
    m_variations.Commit();
    m_variationsPrepared.store(false, std::memory_order_release);
}

void CAudioPluginInternalsBase::RunFilterUpkeep()
{
    UpkeepFilter(true);
}

void CAudioPluginInternalsBase::UpkeepStoredValue()
{
    const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
    // A state being read is followed once it is whole (ReadState): no block meets it before.
    if (!m_loadingState.load(std::memory_order_acquire))
        UpkeepFilter(true);
}

void CAudioPluginInternalsBase::RunTimedFilterUpkeep()
{
    if (!IsOfflineRendering())
        UpkeepFilter(false);
}

void CAudioPluginInternalsBase::RunTimedProgramChange()
{
    if (!IsOfflineRendering())
        ServiceProgramChange();
}

void CAudioPluginInternalsBase::PrepareBypassRoomForReportedLatency()
{
    // A filter without an upkeep of its own makes its latency known only to the blocks: room for
    // what they read last.
    const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
    if (m_filterUpkeep == nullptr && m_filter != nullptr && !m_shutDown.load(std::memory_order_acquire))
        PrepareBypassRoom(m_bypassManager.GetLatency());
}

void CAudioPluginInternalsBase::PrepareBypassRoom(int latency)
{
    // Nothing to do for a latency the rings hold already; out of memory, the dry signal stays
    // delayed by what they hold.
    m_bypassManager.PrepareDryRoom(latency);
}

void CAudioPluginInternalsBase::UpkeepFilter(bool takeStoredValues)
{
    const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
    if (m_filterUpkeep == nullptr)
        return;
    if (takeStoredValues || m_upkeepValues == nullptr)
    {
        const int count = m_inputCustomProperties.GetCount();
        auto taken = std::make_shared<CUpkeepValues>();
        taken->SetCount(count);
        {
            // Only the references move under the lock (the audio thread only tries it, and a block
            // would miss its new values meanwhile); none of them is the last.
            Core::CAutoLock objects(m_objectsLock);
            for (int i = 0; i < count; ++i)
                taken->SetValue(i, m_inputCustomProperties.GetFactory(i).GetCurrentItem());
        }
        m_upkeepValues = std::move(taken);
    }
    // Held for the call, so that an upkeep that a store starts meanwhile (a nested call
    // included) takes a set of its own.
    const std::shared_ptr<const CUpkeepValues> values = m_upkeepValues;
    // The bypass's dry signal waits as long as the filter's latency: room for the longest it
    // may report with these values, before a block reports it.
    PrepareBypassRoom(m_filterUpkeep->Upkeep(*values));
}

void CAudioPluginInternalsBase::GetFilterChannelCounts(int& inputs, int& outputs) const
{
    inputs = outputs = 0;
    if (m_filter != nullptr)
        DSP::GetMainChannelCounts(m_filter->GetProcessInfo(), inputs, outputs);
}

double CAudioPluginInternalsBase::ControllerToInputValue(int index, int value) const
{
    const Containers::IConstVector<IMIDICCSetting>& settings = m_midiController.GetInputCCSettings();
    if (index < 0 || index >= m_inputParamInfos.GetCount() || index >= settings.GetCount())
        return 0.0;
    return DSP::NormalizedPositionToValue(m_inputParamInfos.GetAt(index), settings.GetAt(index), value * (1.0 / 127.0));
}

int CAudioPluginInternalsBase::OutputValueToController(int index, double value) const
{
    const Containers::IConstVector<IMIDICCSetting>& settings = m_midiController.GetOutputCCSettings();
    if (index < 0 || index >= m_outputParamInfos->GetCount() || index >= settings.GetCount())
        return 0;
    const double scaled =
        DSP::ValueToNormalizedPosition(m_outputParamInfos->GetAt(index), settings.GetAt(index), value) * 127.0;
    return !(scaled < 127.0) ? 127 : static_cast<int>(scaled + 0.5);
}

void CAudioPluginInternalsBase::ServiceProgramChange()
{
    int program = 0;
    int bank = 0;
    if (m_midiState.TakeProgramChange(program, bank))
        LoadProgram(bank, program);
}

void CAudioPluginInternalsBase::ServiceOnGUIThread()
{
    if (m_options.releaseCustomPropertiesOnGUIThread)
    {
        for (int i = 0; i < m_inputCustomProperties.GetCount(); ++i)
        {
            auto& factory = m_inputCustomProperties.GetFactory(i);
            factory.SetReleaseThread();
            factory.ReleaseUnusedItems();
        }
    }
    if (m_options.programChangesOnGUIThread)
        ServiceProgramChange();
}

void CAudioPluginInternalsBase::ReleaseRetired(bool includeCustomProperties)
{
    for (int i = 0; i < m_inputStrings.GetCount(); ++i)
        m_inputStrings.GetFactory(i).ReleaseUnusedItems();
    for (int i = 0; i < m_inputCurves.GetCount(); ++i)
        m_inputCurves.GetFactory(i).ReleaseUnusedItems();
    for (int i = 0; i < m_inputSurfaces.GetCount(); ++i)
        m_inputSurfaces.GetFactory(i).ReleaseUnusedItems();
    if (includeCustomProperties)
        for (int i = 0; i < m_inputCustomProperties.GetCount(); ++i)
            m_inputCustomProperties.GetFactory(i).ReleaseUnusedItems();
}

void CAudioPluginInternalsBase::CollectRetiredValues()
{
    ReleaseRetired(!m_options.releaseCustomPropertiesOnGUIThread);
}

void CAudioPluginInternalsBase::WatchOutputs()
{
    PrepareBypassRoomForReportedLatency();
    if (m_onOutputsUpdated.load(std::memory_order_acquire) == nullptr ||
        !m_processingInfoSet.load(std::memory_order_acquire) || m_loadingState.load(std::memory_order_acquire))
        return;

    if (m_activitySeen.exchange(false, std::memory_order_acq_rel))
    {
        m_watchdogCounter = 0;
    }
    else if (m_processingActive.load(std::memory_order_acquire))
    {
        ++m_watchdogCounter;
        if (m_watchdogCounter * kWatchdogPeriodMs >= kWatchdogSilenceMs && m_processingLock.TryLock())
        {
            m_watchdogCounter = 0;
            m_processingActive.store(false, std::memory_order_release);
            m_processingLock.Unlock();
        }
    }
    else
    {
        m_watchdogCounter = 0;
    }

    if (m_processingActive.load(std::memory_order_acquire) || !m_processingLock.TryLock())
        return;
    if (m_processingActive.load(std::memory_order_acquire) || m_filter == nullptr)
    {
        m_processingLock.Unlock();
        return;
    }
    if (m_filter->GetOutputDataSync() == nullptr)
        m_outputDataSync.AddSamples(static_cast<int>(m_sampleRate.GetValue() * 0.05));
    IdleUpdate();
    m_processingLock.Unlock();
}

void CAudioPluginInternalsBase::IdleUpdate()
{
    DSP::IOutputDataSync* sync = GetOutputDataSync();
    if (sync->IsUpdateDue())
    {
        sync->Reset();
        if (const DSP::IConstFilterProperties* values = CollectInputChanges(false))
        {
            m_propertiesSent.store(true, std::memory_order_release);
            SetPropertiesUnderCoreLock(*values);
        }
        m_variations.Commit();
        m_variationsPrepared.store(false, std::memory_order_release);
        LockCore();
        m_filter->UpdateOutputParams();
        UnlockCore();
        if (Core::ICommand* command = m_onOutputsUpdated.load(std::memory_order_acquire))
            command->Execute();
        m_outputsUpdatePending.store(!UpdateOutputs(false), std::memory_order_release);
    }
    if (m_outputsUpdatePending.load(std::memory_order_acquire))
        m_outputsUpdatePending.store(!UpdateOutputs(false), std::memory_order_release);
}

void CAudioPluginInternalsBase::OnDefaultInputCCChanged()
{
    if (m_midiInputDefault.GetValue())
        m_staticSettings.GetDefaultSettings().GetInputCCSettings(m_midiController.GetInputCCSettings());
}

void CAudioPluginInternalsBase::OnDefaultOutputCCChanged()
{
    if (m_midiOutputDefault.GetValue())
        m_staticSettings.GetDefaultSettings().GetOutputCCSettings(m_midiController.GetOutputCCSettings());
}

void CAudioPluginInternalsBase::OnOutputRefreshRateChanged()
{
    GetOutputDataSync()->SetRefreshRate(m_staticSettings.GetDefaultSettings().GetOutputRefreshRate());
}

} // namespace Velto::Audio::Plugin
