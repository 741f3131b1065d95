// What the VST 2 adapter adds per block: the same real plug-in (Debian's dpf-plugins-vst) driven
// directly (effProcessEvents and processReplacing on prepared buffers) and through the adapter's
// processor (block record, MIDI list, pointer arrays, bypass delay feed). Arguments: plug-in (0: the
// 3 Band EQ effect, 1: the Kars instrument), frames per block, MIDI events per block.
//
// "Overhead" times both paths in the same iteration and reports their means and the difference per
// block as counters; "Adapter" reports the allocations made on the benchmark thread while it runs
// (counted by the allocation hook the tests use).

#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/ProcessData.h"
#include "audio/midi/MIDIEvent.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "audio/vsthost/VSTPluginLoader.h"
#include "platform/vst2/VST2.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Audio;

// Compares a VST 2 plug-in called through its raw C interface with the same plug-in called through
// the adapter. CHarness loads the plug-in named by this table, initialises it, and prepares one
// set of audio buffers and MIDI events in the two forms the paths need. After that, Direct and
// Adapter can be called any number of times on unchanged data. A harness whose load failed must
// not be driven, so each benchmark checks IsLoaded first and skips itself with an error. Entries
// are chosen by the first benchmark argument, so their order must match the values in Configure.
const char* const kPlugins[] = {"/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/Kars-vst.so"};

class CEvents : public DSP::IConstMIDIEvents
{
public:
    int GetCount() const override { return static_cast<int>(events.size()); }
    // Returns a reference into the vector, so the list must not grow while a processor is reading
    // it.
    const MIDI::IConstMIDIEvent& GetAt(int index) const override
    {
        return events[static_cast<std::size_t>(index)];
    }
    std::vector<MIDI::CMIDIEvent> events;
};

// One plug-in, its buffers and both ways of driving it.
class CHarness
{
public:
    // Does all allocation and conversion up front, so neither path has to prepare anything in the
    // timed loops. If loading fails it returns early and leaves the buffers and block record
    // empty.
    CHarness(const char* path, int frames, int midiEvents) : m_frames(frames)
    {
        m_plugin.reset(VSTHost::LoadVSTPlugin(path, 0));
        // A cast of a null pointer gives null, so the one test below covers both a failed load and
        // a plug-in of another kind.
        m_adapter = dynamic_cast<VSTHost::CVSTPluginAdapter*>(m_plugin.get());
        if (m_adapter == nullptr)
            return;
        DSP::CProcessSetup setup;
        setup.maxBlockSize = frames;
        m_adapter->GetProcessor().Init(48000.0, setup);
        AEffect* effect = m_adapter->GetEffect();
        const int inputs = effect->numInputs;
        const int outputs = effect->numOutputs;
        m_inputs.reset(DSP::CAudioStreams::Create(inputs, frames));
        m_outputs.reset(DSP::CAudioStreams::Create(outputs, frames));
        for (int c = 0; c < inputs; ++c)
        {
            float* x = m_inputs->GetStream(c).GetWritableData();
            for (int k = 0; k < frames; ++k)
                x[k] = static_cast<float>((k % 64) - 32) / 64.0f;
            m_inputPointers.push_back(x);
        }
        for (int c = 0; c < outputs; ++c)
            m_outputPointers.push_back(m_outputs->GetStream(c).GetWritableData());
        // A closing null entry follows the channels. It also means data() points at a real element
        // when the plug-in has no inputs, where the list would otherwise be empty.
        m_inputPointers.push_back(nullptr);
        m_outputPointers.push_back(nullptr);

        // The same events both ways: alternating note-ons and note-offs spread over the block.
        m_listBytes.assign(
            offsetof(VstEvents, events) + sizeof(VstEvent*) * static_cast<std::size_t>(midiEvents + 1), 0);
        // Takes its final size before the loop. The event list stores the addresses of these
        // records, and a later reallocation would leave them dangling.
        m_records.assign(static_cast<std::size_t>(midiEvents), VstMidiEvent{});
        // VstEvents ends in an array of variable length, so the list is built in raw bytes and the
        // pointers are written from the offset of that array. One slot more than needed is
        // reserved and stays zero.
        auto** slots = reinterpret_cast<VstEvent**>(m_listBytes.data() + offsetof(VstEvents, events));
        for (int i = 0; i < midiEvents; ++i)
        {
            // Spreads events evenly in ascending order. With 64 events in 32 frames, two share
            // each frame and the last falls on frame 31; in 512 frames they lie 8 apart and end at
            // 504.
            const int frame = i * frames / (midiEvents > 0 ? midiEvents : 1);
            MIDI::CMIDIEvent event;
            // 0x90 is note-on and 0x80 note-off, both on the first MIDI channel.
            event.GetWritableData()[0] = i % 2 == 0 ? 0x90 : 0x80;
            // Evaluated as 48 + ((i / 2) % 24), so an on and the following off share a key. Events
            // 0 and 1 use key 48, 46 and 47 use key 71, and 48 starts again at 48. An even event
            // count thus leaves no note held when the block is repeated.
            event.GetWritableData()[1] = static_cast<std::uint8_t>(48 + i / 2 % 24);
            event.GetWritableData()[2] = 100;
            event.SetTime(frame);
            m_events.events.push_back(event);
            VstMidiEvent& record = m_records[static_cast<std::size_t>(i)];
            record.type = kVstMidiType;
            record.byteSize = sizeof(VstMidiEvent);
            record.deltaFrames = frame;
            // Copies the bytes from the event just built rather than computing them again, so the
            // two paths cannot drift apart.
            for (int b = 0; b < 3; ++b)
                record.midiData[b] = static_cast<char>(event.GetData()[b]);
            slots[i] = reinterpret_cast<VstEvent*>(&record);
        }
        reinterpret_cast<VstEvents*>(m_listBytes.data())->numEvents = midiEvents;

        // Missing inputs or events are passed as null instead of as empty lists. Direct does the
        // same for MIDI by leaving out the event call.
        m_data.inputs = inputs > 0 ? m_inputs.get() : nullptr;
        m_data.outputs = m_outputs.get();
        m_data.sampleCount = frames;
        m_data.midiInput = midiEvents > 0 ? &m_events : nullptr;
    }

    bool IsLoaded() const { return m_adapter != nullptr; }

    // Events must be delivered before processReplacing, because in VST 2 they apply to the block
    // processed next.
    void Direct()
    {
        AEffect* effect = m_adapter->GetEffect();
        if (!m_events.events.empty())
            effect->dispatcher(effect, effProcessEvents, 0, 0, m_listBytes.data(), 0.0f);
        effect->processReplacing(effect, m_inputPointers.data(), m_outputPointers.data(), m_frames);
    }

    void Adapter() { m_adapter->GetProcessor().Process(m_data); }

private:
    std::unique_ptr<Plugin::IAudioPlugin> m_plugin;
    // Borrowed view of the object owned by m_plugin; null means that loading failed.
    VSTHost::CVSTPluginAdapter* m_adapter = nullptr;
    int m_frames;
    std::unique_ptr<DSP::CAudioStreams> m_inputs;
    std::unique_ptr<DSP::CAudioStreams> m_outputs;
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    std::vector<unsigned char> m_listBytes;
    std::vector<VstMidiEvent> m_records;
    CEvents m_events;
    DSP::CProcessData m_data;
};

// Gives 2 x 3 x 2 = 12 runs. The order of the arguments is fixed by the benchmarks, which read
// plug-in, frames and events from range(0), range(1) and range(2).
void Configure(benchmark::internal::Benchmark* b)
{
    for (int plugin : {0, 1})
        for (int frames : {32, 64, 512})
            for (int midi : {0, 64})
                b->Args({plugin, frames, midi});
    b->ArgNames({"plugin", "frames", "midi"});
}

void BM_VST2Direct(benchmark::State& state)
{
    CHarness harness(kPlugins[state.range(0)], static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2)));
    if (!harness.IsLoaded())
    {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    for (auto _ : state)
        harness.Direct();
}
BENCHMARK(BM_VST2Direct)->Apply(Configure);

void BM_VST2Adapter(benchmark::State& state)
{
    CHarness harness(kPlugins[state.range(0)], static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2)));
    if (!harness.IsLoaded())
    {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    // One block outside the count, so that first-use allocations are not charged to the steady
    // state.
    harness.Adapter();
    Velto::Tests::CAllocationScope counting;
    for (auto _ : state)
        harness.Adapter();
    // Sum of allocations and frees over the whole loop, not per block.
    state.counters["allocs"] = counting.GetAllocations() + counting.GetFrees();
}
BENCHMARK(BM_VST2Adapter)->Apply(Configure);

// Both paths in one iteration, so that both see the same cache and clock state.
void BM_VST2Overhead(benchmark::State& state)
{
    CHarness harness(kPlugins[state.range(0)], static_cast<int>(state.range(1)),
                     static_cast<int>(state.range(2)));
    if (!harness.IsLoaded())
    {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    harness.Adapter();
    double direct = 0.0;
    double adapter = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        harness.Direct();
        const auto t1 = Clock::now();
        harness.Adapter();
        const auto t2 = Clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        const double a = std::chrono::duration<double>(t2 - t1).count();
        // Sums are kept in seconds and scaled at the end: 0.002 s over 1,000 iterations gives 2e-6
        // s, reported as 2,000 ns.
        direct += d;
        adapter += a;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["direct_ns"] = direct / n * 1e9;
    state.counters["adapter_ns"] = adapter / n * 1e9;
    state.counters["overhead_ns"] = (adapter - direct) / n * 1e9;
}
BENCHMARK(BM_VST2Overhead)->Apply(Configure);

} // namespace
