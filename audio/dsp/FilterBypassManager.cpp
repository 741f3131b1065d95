/*
 * Runs audio blocks through a filter beside a delayed dry path and picks, by a small state
 * machine, which of the two reaches the output. SetBypass chooses the ramp and its direction;
 * Process and ProcessSilence advance it by one block and change state when the gain reaches an
 * end. The wet buffers are scratch space for what the filter renders while its output is not heard
 * directly. Configure comes first, then SetRampDuration, which needs the sample rate and latency
 * that Configure stores.
 */
#include "audio/dsp/FilterBypassManager.h"

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/IOConfiguration.h"
#include "audio/midi/MIDIEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velto::Audio::DSP
{

namespace
{

// An empty event list. GetAt has to answer a reference whatever the index, hence the one default
// event.
class CNoMIDIEvents : public IConstMIDIEvents
{
public:
    int GetCount() const override { return 0; }
    const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int) const override { return m_event; }

private:
    Velto::Audio::MIDI::CMIDIEvent m_event;
};

// The negated test also turns NaN into 0, which a plain test for less than zero would let through.
float Clamp01(float gain)
{
    return !(gain >= 0.0f) ? 0.0f : std::min(gain, 1.0f);
}

// Exact comparison works because Clamp01 puts a gain that overshoots on precisely 0 or 1.
bool IsRampOver(float gain)
{
    return gain == 0.0f || gain == 1.0f;
}

} // namespace

CFilterBypassManagerBase::CFilterBypassManagerBase(CDynamicAudioStreams* wetBuffers)
    : m_wetBuffers(wetBuffers)
{
}

// The copy shares the filter and, at first, the source's wet buffers; the derived class then
// points m_wetBuffers at its own. An atomic cannot be copied, so the latency is read and stored
// afresh. The dry input adapter is left out, as DelayDry sets it before each use.
CFilterBypassManagerBase::CFilterBypassManagerBase(const CFilterBypassManagerBase& other)
    : m_wetBuffers(other.m_wetBuffers), m_sampleRate(other.m_sampleRate), m_state(other.m_state),
      m_gain(other.m_gain), m_increment(other.m_increment), m_active(other.m_active),
      m_filter(other.m_filter), m_filterInputs(other.m_filterInputs), m_filterOutputs(other.m_filterOutputs),
      m_maxBlock(other.m_maxBlock), m_dryLine(other.m_dryLine), m_dryStreams(other.m_dryStreams),
      m_latency(other.GetLatency())
{
}

void CFilterBypassManagerBase::Configure(IFilter* filter, double sampleRate, int maxBlockSize)
{
    m_filter = filter;
    if (m_filter != nullptr)
        m_filter->SetBypass(!m_active);
    m_sampleRate = sampleRate;
    UpdateLatency();
    const int latency = GetLatency();
    int inputs = 0;
    int outputs = 0;
    if (m_filter != nullptr)
    {
        inputs = m_filter->GetIOConfiguration().GetInputs().GetCount();
        outputs = m_filter->GetIOConfiguration().GetOutputs().GetCount();
    }
    m_filterInputs = inputs;
    m_filterOutputs = outputs;
    // The larger count, because the input fade runs the filter in place: the same buffers carry
    // its inputs, then its outputs.
    m_wetBuffers->GetVector().SetSize(std::max(inputs, outputs), false);
    for (int i = 0; i < m_wetBuffers->GetCount() && maxBlockSize > 0; ++i)
        m_wetBuffers->GetVector()[i].GetSamples().SetSize(maxBlockSize, false);
    m_maxBlock = std::max(maxBlockSize, 0);
    // Silence to begin with; the rings hold the latency and a block, so that a block is written
    // and read back in whole runs.
    m_dryLine.Init(latency + m_maxBlock, inputs);
    m_dryStreams.GetVector().SetSize(inputs, false);
    for (int i = 0; i < inputs; ++i)
    {
        CDynamicAudioStream& stream = m_dryStreams.GetVector()[i];
        stream.GetSamples().SetSize(m_maxBlock, false);
        stream.ClearSamples();
        stream.SetSilent(true);
    }
    // A ramp under way is cut short and lands on the side the flag asks for.
    ResetRamp();
}

void CFilterBypassManagerBase::SetRampDuration(double milliseconds)
{
    // Written as negations so that NaN, too, means no ramp.
    if (!(m_sampleRate > 0.0) || !(milliseconds > 0.0))
    {
        m_increment = 0.0f;
        m_state = kSteady;
        return;
    }
    // 0.001 in single precision: 1 / 0.001f is 999.99995250255.
    const auto r = static_cast<float>(1.0 / (m_sampleRate * milliseconds * static_cast<double>(0.001f)));
    // The smaller step wins, so a ramp lasts at least as long as the latency. At 48000 Hz and 10
    // ms, r is about 1/480: a latency of 960 gives l = 1/960, which is taken, while one of 100
    // leaves 1/480. Without latency l is 0, and so is the step.
    const int latency = GetLatency();
    const float l = latency >= 1 ? 1.0f / static_cast<float>(latency) : 0.0f;
    m_increment = std::min(r, l);
    if (!m_active)
        m_increment = -m_increment;
}

void CFilterBypassManagerBase::SetBypass(bool bypassed)
{
    if (m_filter != nullptr)
        m_filter->SetBypass(bypassed);
    if (m_active == !bypassed)
        return;
    m_active = !bypassed;
    // Flipped even when no ramp starts, so that the sign goes on matching the flag.
    m_increment = -m_increment;
    if (m_increment == 0.0f)
        return;
    // Mid-ramp only the direction changes: at gain 0.6 on the way to bypass, the output crossfade
    // climbs from 0.6 back to 1.
    if (m_state == kInputFade || m_state == kOutputCrossfade)
        return;
    if (bypassed)
    {
        m_state = kOutputCrossfade;
        m_gain = 1.0f;
        m_increment = -std::fabs(m_increment);
    }
    else
    {
        m_state = kInputFade;
        m_gain = 0.0f;
        m_increment = std::fabs(m_increment);
    }
}

// A negative answer counts as no latency. Relaxed order is enough for a number that is read on its
// own.
void CFilterBypassManagerBase::UpdateLatency()
{
    const int latency = m_filter != nullptr ? m_filter->GetLatency() : 0;
    m_latency.store(std::max(latency, 0), std::memory_order_relaxed);
}

void CFilterBypassManagerBase::ResetRamp()
{
    m_state = kSteady;
    m_gain = m_active ? 1.0f : 0.0f;
}

IAudioStreams& CFilterBypassManagerBase::DelayDry(IAudioStreams* inputs, int count)
{
    const int latency = GetLatency();
    // The caller's own streams come back uncopied, so they must stay intact until the dry signal
    // has been used.
    if (latency < 1)
        return inputs != nullptr ? *inputs : m_noStreams;
    const int n = std::max(count, 0);
    // Longer rings made off this thread since the last block.
    if (m_dryLine.HasPrepared())
        m_dryLine.TakePrepared();
    // Set for each block, since the filter's latency may have changed since the last one.
    m_dryLine.SetDelay(latency);
    // Only a block longer than any Configure was told of makes the streams grow.
    for (int i = 0; i < m_dryStreams.GetCount(); ++i)
        m_dryStreams.GetVector()[i].GetSamples().SetSize(n, false);
    m_dryInputs.Set(inputs, m_dryLine.GetChannelCount(), n);
    CProcessData block;
    block.inputs = &m_dryInputs;
    block.outputs = &m_dryStreams;
    block.sampleCount = n;
    m_dryLine.Process(block);
    return m_dryStreams;
}

bool CFilterBypassManagerBase::PrepareDryRoom(int latency)
{
    if (latency < 1)
        return true;
    return m_dryLine.Prepare(latency + m_maxBlock);
}

// The channel count depends on the state: the outputs alone, or the larger of inputs and outputs
// for the input fade.
void CFilterBypassManagerBase::SizeWet(int count, int length)
{
    m_wetBuffers->GetVector().SetSize(std::max(count, 0), false);
    for (int i = 0; i < m_wetBuffers->GetCount(); ++i)
        m_wetBuffers->GetVector()[i].GetSamples().SetSize(std::max(length, 0), false);
}

// From 0.9 with a step of 1/480, a block of 128 samples would reach about 1.17 and is held at 1.
void CFilterBypassManagerBase::AdvanceIdle(int count)
{
    // No stream carried the ramp: move it as the streams would have.
    m_gain = Clamp01(m_gain + m_increment * static_cast<float>(count));
}

// The gain is the level of the filter's input in this state but its share of the output in the
// next, so it restarts at 0 although the fade ended at 1.
void CFilterBypassManagerBase::EndInputFadeWhenOver()
{
    if (!IsRampOver(m_gain))
        return;
    // Faded out: bypassed. Faded in: the output crosses back to the filter.
    if (m_increment < 0.0f)
        m_state = kSteady;
    else
    {
        m_state = kOutputCrossfade;
        m_gain = 0.0f;
    }
}

// Gain 1 is the filter alone, 0 the dry signal alone. Without output channels the gain still has
// to move, or the ramp would never end.
bool CFilterBypassManagerBase::Crossfade(const IAudioStreams& dry, IAudioStreams& outputs, int count)
{
    if (outputs.GetCount() == 0 || count <= 0)
        AdvanceIdle(count);
    else
        CrossfadeStreams(dry, *m_wetBuffers, outputs, count, m_gain, m_increment, -1);
    return IsRampOver(m_gain);
}

void CFilterBypassManagerBase::CopyDry(const IAudioStreams& dry, IAudioStreams& outputs, int count)
{
    if (dry.GetCount() == 0)
    {
        for (int i = 0; i < outputs.GetCount(); ++i)
            ClearStream(outputs.GetAt(i), count);
        return;
    }
    CopyStreams(dry, outputs, count);
}

void CFilterBypassManagerBase::Process(const CProcessData& data)
{
    if (m_filter == nullptr)
        return;
    // Such a filter carries out the bypass itself from the flag SetBypass passed on, so the block
    // reaches it unchanged, with no ramp or dry path here.
    if (m_filter->HandlesBypass())
    {
        m_filter->Process(data);
        return;
    }
    const CDenormalsGuard denormals;
    // Has to precede DelayDry, which delays by the value stored here.
    UpdateLatency();
    CProcessData d = data;
    const CNoMIDIEvents noEvents;
    // MIDI follows the flag and not the ramp: events pass straight through from the first block
    // after the switch, while the audio is still crossing over.
    if (d.midiOutput != nullptr && !m_active)
    {
        if (d.midiInput != nullptr)
            d.midiOutput->ReceiveEvents(*d.midiInput);
        d.midiInput = &noEvents;
        d.midiOutput = &m_dummyMidi;
    }
    const int n = d.sampleCount;
    const int inputs = m_filterInputs;
    const int outputs = m_filterOutputs;
    CEmptyStreams none(0, n);
    IAudioStreams& realOutputs = data.outputs != nullptr ? *data.outputs : none;
    // Called in every state, also while active, so that the rings already hold recent input when a
    // bypass begins. It comes before the filter runs, which in the active steady state writes
    // straight to the outputs.
    IAudioStreams& dry = DelayDry(d.inputs, n);
    switch (m_state)
    {
    case kOutputCrossfade:
    {
        SizeWet(outputs, n);
        CProcessData wet = d;
        wet.outputs = m_wetBuffers;
        m_filter->Process(wet);
        if (Crossfade(dry, realOutputs, n))
        {
            // At gain 0 the output is all dry, so the filter's input can start fading from full
            // level unheard; at gain 1 the filter has the output to itself.
            if (m_increment < 0.0f)
            {
                m_state = kInputFade;
                m_gain = 1.0f;
            }
            else
                m_state = kSteady;
        }
        break;
    }
    case kSteady:
        if (m_active)
        {
            m_filter->Process(d);
            break;
        }
        {
            SizeWet(outputs, n);
            CProcessData wet = d;
            wet.inputs = nullptr;
            wet.outputs = m_wetBuffers;
            m_filter->ProcessSilence(wet);
            CopyDry(dry, realOutputs, n);
        }
        break;
    case kInputFade:
    default:
    {
        SizeWet(std::max(inputs, outputs), n);
        // The filter's inputs fade; channels the host does not give stay silent.
        IAudioStreams& source = d.inputs != nullptr ? *d.inputs : none;
        // With two channels given to a filter of two inputs and six outputs, fed is 2 and channels
        // 2 to 5 are cleared below; they could otherwise still hold samples from an earlier block.
        const int fed = std::min(source.GetCount(), m_wetBuffers->GetCount());
        if (fed == 0 || n <= 0)
            AdvanceIdle(n);
        else
        {
            const CEmptyStreams silence(inputs, n);
            CrossfadeStreams(silence, source, *m_wetBuffers, n, m_gain, m_increment, fed);
        }
        for (int i = fed; i < m_wetBuffers->GetCount(); ++i)
            ClearStream(m_wetBuffers->GetAt(i), n);
        CProcessData wet = d;
        wet.inputs = m_wetBuffers;
        wet.outputs = m_wetBuffers;
        m_filter->Process(wet);
        EndInputFadeWhenOver();
        CopyDry(dry, realOutputs, n);
        break;
    }
    }
}

bool CFilterBypassManagerBase::ProcessSilence(const CProcessData& data)
{
    if (m_filter == nullptr)
        return false;
    if (m_filter->HandlesBypass())
        return m_filter->ProcessSilence(data);
    const CDenormalsGuard denormals;
    UpdateLatency();
    CProcessData d = data;
    const CNoMIDIEvents noEvents;
    if (d.midiOutput != nullptr && !m_active)
    {
        if (d.midiInput != nullptr)
            d.midiOutput->ReceiveEvents(*d.midiInput);
        d.midiInput = &noEvents;
        d.midiOutput = &m_dummyMidi;
    }
    const int n = d.sampleCount;
    const int inputs = m_filterInputs;
    const int outputs = m_filterOutputs;
    CEmptyStreams silence(inputs, n);
    CEmptyStreams none(0, n);
    IAudioStreams& realOutputs = data.outputs != nullptr ? *data.outputs : none;
    // The rings take in silence, so input from earlier blocks still comes out after its full
    // delay.
    IAudioStreams& dry = DelayDry(&silence, n);
    if (m_state == kOutputCrossfade)
    {
        SizeWet(outputs, n);
        CProcessData wet = d;
        wet.outputs = m_wetBuffers;
        const bool answer = m_filter->ProcessSilence(wet);
        // Steady at once in both directions: with silent inputs there is nothing left to fade at
        // the filter's input.
        if (Crossfade(dry, realOutputs, n))
            m_state = kSteady;
        return answer;
    }
    if (m_state == kInputFade)
    {
        // The input fade runs its course as in Process, on silence: the output stays dry meanwhile
        // and crosses over afterwards. Left waiting for input, a filter that sounds on its own (an
        // instrument, a tail) would jump in at once when switched on, and out at once when
        // switched off again.
        SizeWet(outputs, n);
        CProcessData wet = d;
        wet.outputs = m_wetBuffers;
        const bool answer = m_filter->ProcessSilence(wet);
        AdvanceIdle(n);
        EndInputFadeWhenOver();
        CopyDry(dry, realOutputs, n);
        return answer;
    }
    if (m_active)
        return m_filter->ProcessSilence(d);
    // Bypassed and steady: the filter's samples are dropped, but its answer is passed on.
    SizeWet(outputs, n);
    CProcessData wet = d;
    wet.outputs = m_wetBuffers;
    const bool answer = m_filter->ProcessSilence(wet);
    CopyDry(dry, realOutputs, n);
    return answer;
}

} // namespace Velto::Audio::DSP
