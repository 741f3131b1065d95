/*
 * Runs an internals core behind the hosted plug-in interface by mirroring its input and output
 * descriptions as parameter objects and feeding it audio blocks. A block goes through MIDI input,
 * the core's processing gate, the bypass manager under a lock that is only tried, and, when the
 * output sync says it is due, a refresh that copies the filter's output values into the parameters
 * and sends MIDI. Control calls such as Init, Start and Reset wait for the same locks, processing
 * lock first and core lock second. The core holds raw pointers into the processor from its
 * constructor on, so the destructor shuts the core down while the parameters still exist.
 */
#include "audio/plugin/AudioPluginFromCore.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "datamodel/CaptureParam.h"

#include <algorithm>

namespace Velto::Audio::Plugin
{

namespace
{

constexpr float kSilenceThreshold = 1e-10f;

// A block may come without output streams, and then there is nothing to clear.
void SilenceOutputs(const DSP::CProcessData& data)
{
    if (data.outputs != nullptr)
        DSP::SilenceStreams(*data.outputs);
}

// The inputs are silent when there are none, or when the first n streams (n: the smaller of the
// stream count and the configuration's inputs) are all below the threshold.
bool AreInputsSilent(const DSP::CProcessData& data, const DSP::IFilter& filter)
{
    if (data.inputs == nullptr)
        return true;
    // With 4 streams and 2 configured inputs the first 2 are tested. A count of 0 skips the loop
    // and answers true.
    const int count = std::min(data.inputs->GetCount(), filter.GetIOConfiguration().GetInputs().GetCount());
    for (int i = 0; i < count; ++i)
        if (!DSP::IsStreamBelow(data.inputs->GetAt(i), kSilenceThreshold))
            return false;
    return true;
}

} // namespace

// --- CParameter ---

void CAudioPluginFromCore::CParameter::SetValue(double value)
{
    const double clamped = DataModel::Objects::ClampParamValue(value, m_info.GetMin(), m_info.GetMax());
    // The exchange returns exactly the value this call replaced, so writers on two threads each
    // compare with their own predecessor. In the range 0 to 1 with 1.0 stored, a value of 1.7 is
    // clamped to 1.0, neither comparison below holds, and just the value-set event goes out.
    const double previous = m_value.exchange(clamped, std::memory_order_acq_rel);
    if (previous < clamped || previous > clamped)
    {
        // Noted after the new value is stored and before listeners run. Output parameters come
        // through here too, with the mark they were built with, since the constructor calls
        // TrackChanges for inputs alone.
        m_changes.Note();
        m_valueChanged.Notify();
    }
    m_valueSet.Notify();
}

// The exchange lets one of several overlapping callers through: a second start during a gesture
// notifies nothing.
void CAudioPluginFromCore::CParameter::StartCapture()
{
    if (!m_capturing.exchange(true, std::memory_order_acq_rel))
        m_captureStarted.Notify();
}

// Mirrors StartCapture: a stop without a running gesture notifies nothing.
void CAudioPluginFromCore::CParameter::StopCapture()
{
    if (m_capturing.exchange(false, std::memory_order_acq_rel))
        m_captureEnded.Notify();
}

// --- CAudioProcessor ---

CAudioPluginFromCore::CAudioProcessor::CAudioProcessor(CAudioPluginInternalsBase& core)
    : m_core(&core),
      m_params(core.GetInputParamInfos().GetCount() + core.GetOutputParamInfos().GetCount()),
      m_inputParams(&m_params, 0, core.GetInputParamInfos().GetCount()),
      m_outputParams(&m_params, core.GetInputParamInfos().GetCount(), core.GetOutputParamInfos().GetCount()),
      m_allParams(&m_params, 0, -1)
{
    const auto& inputs = core.GetInputParamInfos();
    const auto& outputs = core.GetOutputParamInfos();
    const int inputCount = inputs.GetCount();
    // Sized before the loop, which hands out marks that refer to its entries.
    m_inputChanges.Reset(inputCount);
    for (int i = 0; i < m_params.GetCount(); ++i)
    {
        // With 3 inputs and 2 outputs, i = 3 reads output description 0 and i = 4 reads output
        // description 1.
        const DataModel::Objects::IConstParamInfo& info = i < inputCount ? inputs.GetAt(i) : outputs.GetAt(i - inputCount);
        m_params[i].GetParamInfo().Assign(info);
        // Tracking starts before the default is stored, so a default that differs from the initial
        // 0.0, say 0.5, already counts as a change. The description must be in place as well,
        // because SetValue clamps to its range.
        if (i < inputCount)
            m_params[i].TrackChanges(m_inputChanges.MarkFor(i));
        m_params[i].SetValue(info.GetDefault());
    }
    // These values are what Start would pass on if it ran before Init.
    m_setup.resetToDefaults = true;
    m_setup.maxBlockSize = -1;
    m_setup.variationCapacity = 2;
    m_setup.ioConfigurationIndex = -1;
    m_setup.inputChannelCount = -1;
    m_setup.outputChannelCount = -1;
    core.Connect(&m_inputParams, &m_outputParams, &m_inputChangeCommand, &m_outputsUpdatedCommand);
    // Without them every block would compare every input value with the last.
    core.SetInputChangeCount(&m_inputChanges.GetCount());
    core.SetInputChangedWords(m_inputChanges.GetWords(), m_inputChanges.GetWordCount());
    // Comes last, when the core already has the parameter lists, the commands and the change
    // tracking.
    core.ResetToDefaultSettings();
}

CAudioPluginFromCore::CAudioProcessor::~CAudioProcessor()
{
    // Runs in the destructor body, before the members go, so the core can still reach the
    // parameters and commands while it detaches from them.
    m_core->Shutdown();
    // The core outlives the processor: it must not keep pointers into it.
    m_core->SetInputChangeCount(nullptr);
    m_core->SetInputChangedWords(nullptr, 0);
}

const DSP::IProcessInfo& CAudioPluginFromCore::CAudioProcessor::GetProcessInfo() const
{
    // Needs a filter in the core, as do the three getters below; Shutdown deletes the filter.
    return m_core->GetFilter()->GetProcessInfo();
}

const DSP::IIOConfiguration& CAudioPluginFromCore::CAudioProcessor::GetIOConfiguration() const
{
    return m_core->GetFilter()->GetIOConfiguration();
}

int CAudioPluginFromCore::CAudioProcessor::GetTailSize() const
{
    return m_core->GetFilter()->GetTailSize();
}

int CAudioPluginFromCore::CAudioProcessor::GetLatency() const
{
    return m_core->GetFilter()->GetLatency();
}

void CAudioPluginFromCore::CAudioProcessor::Init(double sampleRate, const DSP::CProcessSetup& setup)
{
    m_setup = setup;
    // Cleared in the kept copy alone. The core gets the caller's setup with its flag below, while
    // a later Start applies the copy and so asks for no reset to defaults.
    m_setup.resetToDefaults = false;
    m_sampleRate = sampleRate;
    m_core->SetProcessingInfo(sampleRate, setup);
    // Under the processing lock, so that a render meanwhile never refreshes the same outputs.
    Core::CAutoLock processing(m_core->GetProcessingLock());
    // No MIDI target, so the values are published without sending events.
    RefreshOutputs(nullptr, false);
}

void CAudioPluginFromCore::CAudioProcessor::Start()
{
    // SetProcessingInfo takes the processing lock, then the core lock: the one order of the core.
    m_core->SetProcessingInfo(m_sampleRate, m_setup);
    Core::CAutoLock processing(m_core->GetProcessingLock());
    RefreshOutputs(nullptr, false);
}

void CAudioPluginFromCore::CAudioProcessor::Process(const DSP::CProcessData& data)
{
    DSP::IFilter* filter = m_core->GetFilter();
    if (filter == nullptr)
    {
        SilenceOutputs(data);
        return;
    }
    if (data.midiInput != nullptr)
    {
        bool controllerChange = false;
        // The call stands left of the || so that it runs for each event. With the operands
        // swapped, the events after the first controller change would be skipped.
        for (int i = 0; i < data.midiInput->GetCount(); ++i)
            controllerChange = m_core->ApplyMIDIInputEvent(data.midiInput->GetAt(i), m_blockCCMessage) || controllerChange;
        // Posted once per block, after the loop, however many controller changes the block held.
        if (controllerChange)
            m_core->GetMIDIController().GetLastCCMessage().Set(m_blockCCMessage, true);
    }

    // MIDI input has been applied by now, so its changes survive a block that ends here. A refusal
    // returns without EndProcessing; past this point the code runs through to that call.
    if (!m_core->BeginProcessing())
    {
        // New settings are being applied: this block is silence.
        SilenceOutputs(data);
        return;
    }
    DSP::CFilterBypassManager& bypass = m_core->GetBypassManager();
    bypass.SetBypass(m_params.GetCount() > 0 && m_params[0].GetValue() > 0.5);
    const bool silent = AreInputsSilent(data, *filter);

    const DSP::IConstFilterPropertiesVariations* variations = m_core->PrepareBlock(data.sampleCount);
    // The block is const, so a copy takes the core's variations. Those supplied by the host win.
    DSP::CProcessData block = data;
    if (block.variations == nullptr)
        block.variations = variations;
    // The audio thread must not wait here, so a busy core lock costs this block its sound instead.
    if (m_core->TryLockCore())
    {
        if (silent)
            bypass.ProcessSilence(block);
        else
            bypass.Process(block);
        m_core->UnlockCore();
    }
    else
    {
        SilenceOutputs(data);
    }
    // Time advances for a block silenced by the busy lock too, which keeps the output refresh on
    // its schedule.
    m_core->AdvanceOutputSync(data.sampleCount);
    if (variations != nullptr)
        m_core->CommitVariations();

    DSP::IOutputDataSync* sync = m_core->GetOutputDataSync();
    if (sync->IsUpdateDue())
    {
        sync->Reset();
        // Still between BeginProcessing and EndProcessing, which keeps it apart from the refreshes
        // that Init and Start make under the processing lock.
        RefreshOutputs(data.midiOutput, true);
    }
    m_core->EndProcessing();
}

void CAudioPluginFromCore::CAudioProcessor::RefreshOutputs(MIDI::IMIDITarget* target, bool audioThread)
{
    DSP::IFilter* filter = m_core->GetFilter();
    if (filter == nullptr)
        return;
    // On a control thread the comma expression waits for the lock and then yields true. On the
    // audio thread a busy lock skips the filter's update, and the values it last computed are
    // published below.
    if (audioThread ? m_core->TryLockCore() : (m_core->LockCore(), true))
    {
        filter->UpdateOutputParams();
        m_core->UnlockCore();
    }
    CopyOutputs();
    m_core->SetOutputsUpdatePending(!m_core->UpdateOutputs(false));
    if (target == nullptr)
        return;
    MIDI::CMIDIEvent event;
    const int outputs = m_core->GetOutputParamInfos().GetCount();
    // One event object serves the whole loop; it is sent just for outputs where the core reports
    // that it filled one.
    for (int i = 0; i < outputs; ++i)
        if (m_core->GetOutputMIDIEvent(i, event))
            target->ReceiveEvent(event);
}

void CAudioPluginFromCore::CAudioProcessor::CopyOutputs()
{
    DSP::IFilter* filter = m_core->GetFilter();
    if (filter == nullptr)
        return;
    const DSP::IConstParamValues& values = filter->GetOutputParamValues();
    const int inputs = m_core->GetInputParamInfos().GetCount();
    // Bounds both the read and the write. With 5 inputs, 8 parameters, 3 output descriptions and 4
    // filter values, the minimum of 3, 4 and 3 is 3, and parameters 5 to 7 are written.
    const int outputs = std::min({m_core->GetOutputParamInfos().GetCount(), values.GetCount(),
                                  m_params.GetCount() - inputs});
    for (int i = 0; i < outputs; ++i)
        m_params[inputs + i].SetValue(values.GetValue(i));
}

void CAudioPluginFromCore::CAudioProcessor::Reset()
{
    Core::CAutoLock processing(m_core->GetProcessingLock());
    if (DSP::IFilter* filter = m_core->GetFilter())
    {
        // Taken inside the processing lock, in the same order as elsewhere. The wait is acceptable
        // because this runs on the control thread.
        m_core->LockCore();
        filter->Reset();
        m_core->UnlockCore();
    }
}

void CAudioPluginFromCore::CAudioProcessor::Stop()
{
    m_core->StopProcessing();
}

void CAudioPluginFromCore::CAudioProcessor::SetBypass(bool bypassed)
{
    if (m_params.GetCount() == 0)
        return;
    CParameter& bypass = m_params[0];
    // The change is wrapped in a gesture of its own. If one is already running, StartCapture does
    // nothing and the gesture is left open for whoever began it.
    const bool wasCapturing = bypass.IsCapturing();
    bypass.StartCapture();
    bypass.SetValue(bypassed ? 1.0 : 0.0);
    if (!wasCapturing)
        bypass.StopCapture();
}

bool CAudioPluginFromCore::CAudioProcessor::IsBypassed() const
{
    return m_params.GetCount() > 0 && m_params[0].GetValue() > 0.5;
}

void CAudioPluginFromCore::CAudioProcessor::SetParameterValue(int index, double value)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_allParams.GetCount())
        m_allParams.GetAt(index).SetValue(value);
}

// --- CAudioPluginFromCore ---

CAudioPluginFromCore::CAudioPluginFromCore(const char* configurationName, const CPluginInternalsParams& params,
                                           CAudioPluginInternalsBase* core)
    : m_core(core != nullptr ? core : new CSharedAudioPluginInternals(configurationName, params)),
      m_processor(*m_core), m_editor(params.gui != nullptr ? std::make_unique<CPluginEditor>(*params.gui) : nullptr)
{
}

CAudioPluginFromCore::~CAudioPluginFromCore() = default;

bool CAudioPluginFromCore::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    // The plug-in adds no fields of its own, so the layout of the stream is the core's alone.
    return m_core->SerializeTo(stream);
}

const DSP::IConstFilterProductInfo* CAudioPluginFromCore::GetProductInfo() const
{
    return m_core->GetProductInfo();
}

IPresets& CAudioPluginFromCore::GetPresets()
{
    return m_core->GetPresets();
}

bool CAudioPluginFromCore::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    return m_core->DeSerializeFrom(stream);
}

} // namespace Velto::Audio::Plugin
