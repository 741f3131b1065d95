#include "audio/pluginhost/ProcessorHolder.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/InPlaceChannels.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/ProcessData.h"
#include "audio/plugin/AnnouncedLatency.h"
#include "audio/plugin/AudioPlugin.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/ReclaimQueue.h"
#include "core/VectorAdapter.h"

#include <algorithm>

namespace Velto::Audio::PluginHost
{

namespace
{

using CStreamWindow = Containers::TVectorAdapter<DSP::IAudioStream, DSP::IAudioStream, DSP::IAudioStreams>;

int ProcessorInputs(const Plugin::IAudioProcessor& processor)
{
    return processor.GetIOConfiguration().GetInputs().GetCount();
}

int ProcessorOutputs(const Plugin::IAudioProcessor& processor)
{
    return processor.GetIOConfiguration().GetOutputs().GetCount();
}

} // namespace

CProcessorHolder::CProcessorHolder(CReclaimQueue* queue) : m_queue(queue)
{
    if (m_queue == nullptr)
        m_queue = &m_sharedQueue.emplace().Get();
}

CProcessorHolder::~CProcessorHolder()
{
    for (int i = 0; i < m_parkedCount; ++i)
        m_parked[i]->Release();
    m_parkedCount = 0;
    if (m_value != nullptr)
        m_value->Release();
    m_value = nullptr;
    m_plugin = nullptr;
    m_processor = nullptr;
    m_ioMap = nullptr;
    m_sharedPlugin = nullptr;
}

bool CProcessorHolder::SetPropertyValue(IPropertyValueItem* value)
{
    if (value == nullptr)
        return false;
    FlushParked();
    if (value == m_value)
    {
        m_latency = 0;
        m_latencyOutputs = 0;
        m_latencyRead = false;
        m_channelsKnown = false;
        m_withinKnown = false;
        m_plain = false;
        return true;
    }
    // The old reference must have somewhere to go before the new one is taken.
    if (m_value != nullptr && m_parkedCount == kParkedCapacity)
        return false;

    IPropertyValueItem* previous = m_value;
    value->AddRef();
    m_value = value;
    LookUp();
    m_latency = 0;
    m_latencyOutputs = 0;
    m_latencyRead = false;
    m_channelsKnown = false;
    m_withinKnown = false;
    m_plain = false;
    if (previous != nullptr)
        Retire(previous);
    return true;
}

void CProcessorHolder::LookUp()
{
    auto& held = const_cast<DataModel::Objects::IDynamicPropertyValue&>(m_value->Get());
    m_plugin = static_cast<Plugin::IAudioPlugin*>(
        held.GetInterface(Runtime::TTypeInfo<Plugin::IAudioPlugin>::TypeId));
    m_ioMap = static_cast<DSP::CProcessorIOMap*>(
        held.GetInterface(Runtime::TTypeInfo<DSP::CProcessorIOMap>::TypeId));
    auto* ours = static_cast<CAudioPluginPropertyValue*>(
        held.GetInterface(Runtime::TTypeInfo<CAudioPluginPropertyValue>::TypeId));
    m_sharedPlugin = ours != nullptr ? ours->GetSharedPlugin() : nullptr;
    m_processor = m_plugin != nullptr ? m_plugin->GetAudioProcessor() : nullptr;
    const auto* announced =
        m_processor != nullptr ? dynamic_cast<const Plugin::IAnnouncedLatency*>(m_processor) : nullptr;
    m_changeCount = announced != nullptr ? &announced->GetLatencyChangeCounter() : nullptr;
}

void CProcessorHolder::Retire(IPropertyValueItem* value)
{
    if (m_queue->Push(value))
        return;
    // SetPropertyValue made room.
    m_parked[m_parkedCount++] = value;
}

void CProcessorHolder::FlushParked()
{
    int kept = 0;
    for (int i = 0; i < m_parkedCount; ++i)
    {
        if (kept == 0 && m_queue->Push(m_parked[i]))
            continue;
        m_parked[kept++] = m_parked[i];
    }
    for (int i = kept; i < m_parkedCount; ++i)
        m_parked[i] = nullptr;
    m_parkedCount = kept;
}

const DSP::IConstFilterProductInfo* CProcessorHolder::GetProductInfo() const
{
    return m_plugin != nullptr ? m_plugin->GetProductInfo() : nullptr;
}

bool CProcessorHolder::IsInstrumentKind() const
{
    const DSP::IConstFilterProductInfo* info = GetProductInfo();
    if (info == nullptr)
        return false;
    const int category = info->GetCategory();
    return category == DSP::kCategoryInstrument || category == DSP::kCategoryGenerator ||
           category == DSP::kCategoryMIDIProcessor;
}

// Output channels from `first` on get the dry input of the same index, or silence.
void CProcessorHolder::FillFrom(const DSP::CProcessData& data, int first) const
{
    if (data.outputs == nullptr)
        return;
    const int inputs = data.inputs != nullptr ? data.inputs->GetCount() : 0;
    for (int i = std::max(first, 0); i < data.outputs->GetCount(); ++i)
    {
        if (i < inputs)
            DSP::CopyStream(data.inputs->GetAt(i), data.outputs->GetAt(i), data.sampleCount);
        else
            DSP::SilenceStream(data.outputs->GetAt(i));
    }
}

// Out of line, as the next one: seldom taken, and their windows would widen the frame of every
// slot's Process.
[[gnu::noinline]] void CProcessorHolder::ProcessNarrowed(Plugin::IAudioProcessor& processor,
                                                        const DSP::CProcessData& data, int inputs, int outputs)
{
    DSP::CProcessData narrowed = data;
    // In place on the first of the streams, as a stereo slot of a chain that also carries a side
    // chain: one window for both sides keeps the record in place, with the samples the caller
    // looked up, so that the slot costs what it costs on streams of its own width.
    if (data.inputs == data.outputs && inputs == outputs && inputs >= 0)
    {
        CStreamWindow window;
        window.Set(data.outputs, 0, inputs);
        narrowed.inputs = &window;
        narrowed.outputs = &window;
        narrowed.inPlace = nullptr;
        DSP::CInPlaceChannels channels;
        if (const DSP::CInPlaceChannels* whole = DSP::CInPlaceChannels::For(data))
            if (channels.Narrow(*whole, window, inputs))
                narrowed.inPlace = &channels;
        processor.Process(narrowed);
        return;
    }
    CStreamWindow inputWindow;
    CStreamWindow outputWindow;
    if (inputs >= 0)
    {
        inputWindow.Set(data.inputs, 0, inputs);
        narrowed.inputs = &inputWindow;
    }
    if (outputs >= 0)
    {
        outputWindow.Set(data.outputs, 0, outputs);
        narrowed.outputs = &outputWindow;
    }
    processor.Process(narrowed);
}

[[gnu::noinline]] void CProcessorHolder::SpreadMono(const DSP::CProcessData& data, int available) const
{
    const int n = std::min(available, m_monoLimit);
    for (int i = 1; i < n; ++i)
        DSP::CopyStream(data.outputs->GetAt(0), data.outputs->GetAt(i), data.sampleCount);
}

void CProcessorHolder::Process(const DSP::CProcessData& data, DSP::IAudioStreams* scratch)
{
    if (m_parkedCount > 0)
        FlushParked();
    Plugin::IAudioProcessor* processor = m_processor;
    if (processor == nullptr)
        return;
    if (m_sharedPlugin != nullptr && !m_sharedPlugin->TryEnterProcessing())
    {
        // Being set up on another thread: pass the input through for this block.
        FillFrom(data, 0);
        return;
    }

    int accepted = 0;
    int produced = 0;
    ReadChannelCounts(*processor, accepted, produced);
    // Channels looked up by the caller count the streams too.
    const DSP::CInPlaceChannels* inPlace = DSP::CInPlaceChannels::For(data);
    const int available = inPlace != nullptr       ? inPlace->GetCount()
                          : data.outputs != nullptr ? data.outputs->GetCount()
                                                    : 0;
    if (m_ioMap != nullptr)
    {
        m_ioMap->Process(*processor, data, scratch, m_inputLimit, m_outputLimit);
    }
    else
    {
        // In place (as a chain runs its slots) the one collection is counted once.
        const int given = data.inputs == data.outputs ? available
                          : data.inputs != nullptr    ? data.inputs->GetCount()
                                                      : 0;
        int in = accepted;
        if (m_inputLimit >= 0)
            in = std::min(in, m_inputLimit);
        if (data.inputs != nullptr)
            in = std::min(in, given);
        int out = produced;
        if (m_outputLimit >= 0)
            out = std::min(out, m_outputLimit);
        if (data.outputs != nullptr)
            out = std::min(out, available);

        // Windows only where the processor takes fewer streams than there are: a window costs an
        // extra indirection on every stream the plug-in reaches for.
        const bool narrowInputs = data.inputs != nullptr && in != given;
        const bool narrowOutputs = data.outputs != nullptr && out != available;
        if (!narrowInputs && !narrowOutputs)
        {
            processor->Process(data);
            if (data.inputs == data.outputs)
                NotePlain(accepted, produced, available);
        }
        else
            ProcessNarrowed(*processor, data, narrowInputs ? std::max(in, 0) : -1, narrowOutputs ? std::max(out, 0) : -1);
        // In place, the streams the processor did not write still hold their input.
        if (out < available && data.inputs != data.outputs)
            FillFrom(data, out);
    }

    // Mono spread, unless the map routes the outputs itself. A bypassed plug-in passes its input
    // through: spreading its one output would replace the other channels' own input.
    const bool mapRoutesOutputs = m_ioMap != nullptr && m_ioMap->GetOutputsCount() >= 0;
    if (!mapRoutesOutputs && available > 0 && produced == 1 && !processor->IsBypassed())
        SpreadMono(data, available);

    // A plug-in that announced a new latency during this block: taken now, so that the chain
    // aligns this very block with it.
    if (m_latencyRead && m_changeCount != nullptr && ChangeCount() != m_latencyCount)
        ReadLatency(*processor);

    if (m_sharedPlugin != nullptr)
        m_sharedPlugin->LeaveProcessing();
}

void CProcessorHolder::NotePlain(int accepted, int produced, int available)
{
    // Whatever else Process looks at each block must come out the same while the change count
    // stays: the counts it read (at m_channelsCount), no latency (read at m_latencyCount), no
    // spread of a single output. A count that moved during the block leaves the slot for the
    // next block to look at again.
    m_plain = m_changeCount != nullptr && m_channelsKnown && m_latencyRead && m_latency == 0 &&
              m_channelsCount == m_latencyCount && ChangeCount() == m_channelsCount && accepted == available &&
              produced == available && produced != 1;
    m_plainChannels = available;
    m_plainCount = m_channelsCount;
}

void CProcessorHolder::ProcessPlain(const DSP::CProcessData& data, DSP::IAudioStreams* scratch)
{
    Plugin::IAudioProcessor* processor = m_processor;
    if (m_sharedPlugin != nullptr && !m_sharedPlugin->TryEnterProcessing())
    {
        FillFrom(data, 0);
        return;
    }
    // Asked again inside: a set-up may have finished between IsPlain and the entry.
    if (ChangeCount() != m_plainCount)
    {
        if (m_sharedPlugin != nullptr)
            m_sharedPlugin->LeaveProcessing();
        Process(data, scratch);
        return;
    }
    processor->Process(data);
    if (ChangeCount() != m_latencyCount)
        ReadLatency(*processor);
    if (m_sharedPlugin != nullptr)
        m_sharedPlugin->LeaveProcessing();
}

bool CProcessorHolder::RecheckWithin(int channels)
{
    if (m_processor == nullptr)
        return true;
    if (m_ioMap != nullptr)
        return false;
    int inputs = 0;
    int outputs = 0;
    // Counts read since the last change are what the next Process reads too: they need no entry.
    // Otherwise a set-up in progress may be rebuilding the configuration they are read from.
    if (!KnownChannelCounts(inputs, outputs))
    {
        if (m_sharedPlugin != nullptr && !m_sharedPlugin->TryEnterProcessing())
            return false;
        RereadChannelCounts(*m_processor, inputs, outputs);
        if (m_sharedPlugin != nullptr)
            m_sharedPlugin->LeaveProcessing();
    }
    if (m_inputLimit >= 0)
        inputs = std::min(inputs, m_inputLimit);
    if (m_outputLimit >= 0)
        outputs = std::min(outputs, m_outputLimit);
    const bool within = inputs <= channels && outputs <= channels && m_monoLimit <= channels;
    // The counts were read at m_channelsCount (a change since then shows at the next question).
    m_withinKnown = m_changeCount != nullptr && m_channelsKnown;
    m_within = within;
    m_withinChannels = channels;
    m_withinCount = m_channelsCount;
    return within;
}

void CProcessorHolder::RereadChannelCounts(const Plugin::IAudioProcessor& processor, int& inputs, int& outputs)
{
    if (m_changeCount == nullptr)
    {
        inputs = ProcessorInputs(processor);
        outputs = ProcessorOutputs(processor);
        return;
    }
    // The count before the counts: a set-up after it moves it again, and the next block reads anew.
    const unsigned count = ChangeCount();
    if (!m_channelsKnown || count != m_channelsCount)
    {
        m_channelsCount = count;
        m_processorInputs = ProcessorInputs(processor);
        m_processorOutputs = ProcessorOutputs(processor);
        m_channelsKnown = true;
    }
    inputs = m_processorInputs;
    outputs = m_processorOutputs;
}

void CProcessorHolder::ReadLatency(const Plugin::IAudioProcessor& processor)
{
    // The count first: a change after it moves it again, and the next update reads once more.
    if (m_changeCount != nullptr)
        m_latencyCount = ChangeCount();
    // Whatever the processor answers, the chain aligns no more than the limit.
    m_latency = Plugin::AlignedLatency(processor.GetLatency());
    m_latencyRead = true;
}

void CProcessorHolder::RereadLatency()
{
    Plugin::IAudioProcessor* processor = GetProcessor();
    if (processor == nullptr)
    {
        m_latency = 0;
        m_latencyOutputs = 0;
        return;
    }
    // A set-up in progress may change everything: keep the last reading until the next update.
    if (m_sharedPlugin != nullptr && !m_sharedPlugin->TryEnterProcessing())
        return;
    // A plug-in that counts its latency changes is asked again only when the count moved.
    if (!m_latencyRead || m_changeCount == nullptr || ChangeCount() != m_latencyCount)
        ReadLatency(*processor);
    m_latencyOutputs = ProcessorOutputs(*processor);
    m_latencyBypassed = processor->IsBypassed();
    if (m_sharedPlugin != nullptr)
        m_sharedPlugin->LeaveProcessing();
}

int CProcessorHolder::GetChannelLatency(int channel) const
{
    if (m_plugin == nullptr || m_latency == 0)
        return m_latency;
    if (channel < 0)
        return 0;
    if (m_ioMap != nullptr && m_ioMap->GetOutputsCount() >= 0)
        return m_ioMap->GetMappedOutput(channel) >= 0 ? m_latency : 0;
    int produced = m_latencyOutputs;
    if (m_outputLimit >= 0)
        produced = std::min(produced, m_outputLimit);
    if (produced == 1)
        return channel < (m_latencyBypassed ? 1 : std::max(m_monoLimit, 1)) ? m_latency : 0;
    return channel < produced ? m_latency : 0;
}

} // namespace Velto::Audio::PluginHost
