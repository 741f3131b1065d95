#pragma once

// Helpers shared by the DSP tests: streams over vectors, and a small filter that records what the
// base filter hands it.

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/midi/MIDITarget.h"
#include "datamodel/ParamInfo.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace DSPTest
{

using namespace Velto::Audio::DSP;

// `channels` contiguous streams of `length` floats each, owned by the fixture.
class CBuffers
{
public:
    CBuffers(int channels, int length, float fill = 0.0f)
        : m_data(static_cast<std::size_t>(channels),
                 std::vector<float>(static_cast<std::size_t>(length), fill)),
          m_streams(channels)
    {
        for (int c = 0; c < channels; ++c)
            m_streams.GetStream(c).Set(m_data[c].data(), length, 0, 1, false);
    }

    IAudioStreams& Streams() { return m_streams; }
    CAudioStream& Stream(int c) { return m_streams.GetStream(c); }
    std::vector<float>& Channel(int c) { return m_data[static_cast<std::size_t>(c)]; }
    float& At(int c, int k) { return m_data[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)]; }

private:
    std::vector<std::vector<float>> m_data;
    CAudioStreams m_streams;
};

// A list of streams the test owns elsewhere (of any stream class), in the order given.
class CStreamList : public IAudioStreams
{
public:
    CStreamList(std::initializer_list<IAudioStream*> streams) : m_items(streams) {}
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    const IAudioStream& GetAt(int index) const override { return *m_items[static_cast<std::size_t>(index)]; }
    IAudioStream& GetAt(int index) override { return *m_items[static_cast<std::size_t>(index)]; }

private:
    std::vector<IAudioStream*> m_items;
};

// A filter with two input parameters, configurable channels, tail and latency. It records the
// blocks it renders, the parameter values it is given and, per rendered sample, the value that the
// first parameter's variation says it should have.
class CTestFilter : public CBaseCoreDSPFilter
{
public:
    CTestFilter(int inputs, int outputs) : m_info(inputs, outputs)
    {
        using Velto::DataModel::Objects::CParamInfo;
        m_inputParamInfos.GetVector().SetSize(2, true);
        m_inputParamInfos.GetVector()[0] = CParamInfo(2, 0.0, 1.0, 0.25, "Amount", "");
        m_inputParamInfos.GetVector()[1] = CParamInfo(2, -1.0, 1.0, -0.5, "Offset", "");
    }
    CTestFilter(const CTestFilter&) = default;

    IFilter* Clone() const override { return new CTestFilter(*this); }
    const IConstFilterProductInfo* GetProductInfo() const override { return nullptr; }
    const IProcessInfo& GetProcessInfo() const override { return m_info; }

    void SetTail(int samples) { SetTailSize(samples); }
    void SetLatencySamples(int samples) { SetLatency(samples); }
    CProcessInfo& Info() { return m_info; }

    int blocks = 0;
    int applied = 0;
    int resets = 0;
    int skipped = 0;
    bool keepProcessing = false;
    std::vector<double> lastValues;
    std::vector<double> rampCourse; // parameter 0, sample by sample, of the last block
    const IAudioStreams* lastInputs = nullptr;
    int lastInputCount = -1;
    std::vector<float> lastInputSamples; // channel 0 of the last rendered block
    // Output written by ProcessBlock: input channel (or 0) + offset.
    float offset = 0.0f;
    int lastMidiInputCount = -1;
    // Sends one event to the block's MIDI output, when there is one.
    bool emitMidi = false;
    Velto::Audio::MIDI::CMIDIEvent emitted;

protected:
    void ApplyInputParamValues(const IConstParamValues& values) override
    {
        ++applied;
        lastValues.assign(static_cast<std::size_t>(values.GetCount()), 0.0);
        for (int i = 0; i < values.GetCount(); ++i)
            lastValues[static_cast<std::size_t>(i)] = values.GetValue(i);
    }
    void OnReset() override { ++resets; }
    void OnSkipSamples(int) override { ++skipped; }
    bool KeepsProcessingWithoutInput() const override { return keepProcessing; }
    void ProcessBlock(const CProcessData& data) override
    {
        ++blocks;
        lastMidiInputCount = data.midiInput != nullptr ? data.midiInput->GetCount() : -1;
        if (emitMidi && data.midiOutput != nullptr)
            data.midiOutput->ReceiveEvent(emitted);
        lastInputs = data.inputs;
        lastInputCount = data.inputs != nullptr ? data.inputs->GetCount() : -1;
        rampCourse.clear();
        if (data.variations != nullptr)
        {
            SetProperties(data.variations->GetStartProperties());
            double value = data.variations->GetStartProperties().GetParamValues().GetValue(0);
            const IConstVariations& v = data.variations->GetVariations(kParamKind);
            const double increment = v.GetCount() > 0 ? v.GetAt(0).GetValue(0) : 0.0;
            for (int k = 0; k < data.sampleCount; ++k, value += increment)
                rampCourse.push_back(value);
        }
        lastInputSamples.clear();
        if (data.inputs != nullptr && data.inputs->GetCount() > 0)
        {
            const IAudioStream& in = data.inputs->GetAt(0);
            const float* x = in.GetData();
            for (int k = 0; k < data.sampleCount; ++k)
                lastInputSamples.push_back(x[k * in.GetStride()]);
        }
        if (data.outputs != nullptr)
            for (int c = 0; c < data.outputs->GetCount(); ++c)
            {
                IAudioStream& out = data.outputs->GetAt(c);
                const IAudioStream* in =
                    data.inputs != nullptr && c < data.inputs->GetCount() ? &data.inputs->GetAt(c) : nullptr;
                const float* x = in != nullptr ? in->GetData() : nullptr;
                const int xs = in != nullptr ? in->GetStride() : 0;
                float* y = out.GetWritableData();
                for (int k = 0; k < data.sampleCount; ++k)
                    y[k * out.GetStride()] = (x != nullptr ? x[k * xs] : 0.0f) + offset;
            }
        if (data.variations != nullptr)
            SetProperties(data.variations->GetEndProperties());
    }

private:
    CProcessInfo m_info;
};

// Events in a vector, seen as the block's MIDI input.
class CMIDIEvents : public IConstMIDIEvents
{
public:
    int GetCount() const override { return static_cast<int>(events.size()); }
    const Velto::Audio::MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
        return events[static_cast<std::size_t>(index)];
    }
    std::vector<Velto::Audio::MIDI::CMIDIEvent> events;
};

// Keeps copies of what it receives.
class CMIDIRecorder : public Velto::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const Velto::Audio::MIDI::IConstMIDIEvent& event) override
    {
        events.emplace_back(event);
        return true;
    }
    bool ReceiveEvents(const IConstMIDIEvents& list) override
    {
        for (int i = 0; i < list.GetCount(); ++i)
            events.emplace_back(list.GetAt(i));
        return true;
    }
    std::vector<Velto::Audio::MIDI::CMIDIEvent> events;
};

} // namespace DSPTest
