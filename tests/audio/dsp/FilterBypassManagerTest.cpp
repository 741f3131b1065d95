/*
 * Drives the bypass manager with a filter that adds an offset to its input, and follows the switch
 * between the filter's output and the delayed input sample by sample. Going to bypass, the output
 * first crosses over to the dry signal, then the filter's input fades out; coming back, the two
 * ramps run in the opposite order. Without latency the switch takes effect at once. The fixture
 * configures the manager, feeds it blocks and counts how long a state lasts, which gives the
 * length of a ramp in samples. Further cases cover silent blocks, MIDI, missing channels and
 * copies.
 */
#include "DSPTestSupport.h"

#include "audio/dsp/FilterBypassManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using DSPTest::CMIDIEvents;
using DSPTest::CMIDIRecorder;
using DSPTest::CTestFilter;

// A stereo filter whose output is its input + 1, fed a constant 1.0: the filter's output is 2.0
// and the dry signal 1.0 once the delay lines are full.
class Bypass : public ::testing::Test
{
protected:
    void Configure(int latency, int inputs = 2, int outputs = 2, int maxBlock = 32)
    {
        filter = std::make_unique<CTestFilter>(inputs, outputs);
        filter->offset = 1.0f;
        filter->SetLatencySamples(latency);
        filter->Init(48000.0, CProcessSetup());
        manager.Configure(filter.get(), 48000.0, maxBlock);
        // Ten milliseconds at 48000 Hz are 480 samples. A ramp lasts the longer of that and the
        // latency: 256 gives 480 and 1000 gives 1000, while a latency of 0 gives no ramp.
        manager.SetRampDuration(10.0);
    }

    // One block of constant input; answers output channel 0.
    std::vector<float> Run(int n, int hostInputs = 2, int hostOutputs = 2)
    {
        CBuffers in(hostInputs, n, 1.0f);
        // The outputs start at 9.0, a value that neither path produces, so a channel the manager
        // failed to write would stand out.
        CBuffers out(hostOutputs, n, 9.0f);
        CProcessData data;
        data.inputs = &in.Streams();
        data.outputs = &out.Streams();
        data.sampleCount = n;
        manager.Process(data);
        lastOutputs = std::vector<std::vector<float>>();
        for (int c = 0; c < hostOutputs; ++c)
            lastOutputs.push_back(out.Channel(c));
        return hostOutputs > 0 ? out.Channel(0) : std::vector<float>();
    }

    // Samples, one-sample blocks at a time, until the state differs from the current one.
    int SamplesInState()
    {
        // The sample that completes the state is counted too, so a whole ramp answers exactly its
        // length. These samples carry input of 1.0 and move the delay lines on as well. The limit
        // ends the loop for a state that doesn't change by itself, such as the steady one.
        const int state = manager.GetState();
        int samples = 0;
        while (manager.GetState() == state && samples < 100000)
        {
            Run(1);
            ++samples;
        }
        return samples;
    }

    // Declared before the manager, which is given its raw pointer, and therefore destroyed after
    // it.
    std::unique_ptr<CTestFilter> filter;
    CFilterBypassManager manager;
    std::vector<std::vector<float>> lastOutputs;
};

TEST_F(Bypass, WithoutLatencyTheSwitchIsImmediate)
{
    Configure(0);
    // A tail of -1 has no end, so the filter goes on rendering when its input is silent. The block
    // count checked further down relies on that.
    filter->SetTail(-1);
    EXPECT_EQ(manager.GetIncrement(), 0.0f);
    EXPECT_EQ(Run(32)[5], 2.0f);
    manager.SetBypass(true);
    EXPECT_TRUE(filter->IsBypassed());
    const int blocks = filter->blocks;
    EXPECT_EQ(Run(32)[5], 1.0f) << "the undelayed input";
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_EQ(filter->blocks, blocks + 1) << "the filter renders silence into scratch buffers";
    EXPECT_EQ(filter->lastInputSamples, std::vector<float>(32, 0.0f));
    manager.SetBypass(false);
    EXPECT_EQ(Run(32)[0], 2.0f);
}

TEST_F(Bypass, RampsOfLatency256Last480Samples)
{
    Configure(256);
    EXPECT_FLOAT_EQ(manager.GetIncrement(), 1.0f / 480.0f);
    // 20 blocks of 32 are 640 samples, more than the latency of 256. The dry line then answers
    // 1.0; before that it would still give silence and the crossfade values below would differ.
    for (int i = 0; i < 20; ++i)
        Run(32);
    EXPECT_EQ(Run(32)[0], 2.0f);
    manager.SetBypass(true);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kOutputCrossfade);
    // The gain starts at 1 and falls by 1/480 a sample. Sample 0 is still the filter's 2.0, and
    // sample 3 is 1 + 477/480 = 1.99375.
    const std::vector<float> first = Run(4);
    EXPECT_EQ(first[0], 2.0f);
    EXPECT_NEAR(first[3], 1.0f + (1.0f - 3.0f / 480.0f), 1e-5f) << "dry + (wet - dry) * gain";
    EXPECT_EQ(SamplesInState() + 4, 480);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kInputFade);
    // From here the gain scales the filter's input instead of the output mix, so it starts again
    // from full level.
    EXPECT_EQ(manager.GetGain(), 1.0f);
    EXPECT_EQ(Run(1)[0], 1.0f) << "the output stays dry while the input fades";
    EXPECT_NEAR(filter->lastInputSamples[0], 1.0f, 1e-6f);
    EXPECT_EQ(SamplesInState() + 1, 480);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_FALSE(manager.IsActive());
    EXPECT_EQ(Run(32)[31], 1.0f);

    // Back: the input fades in, then the output crosses back to the filter.
    manager.SetBypass(false);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kInputFade);
    EXPECT_EQ(SamplesInState(), 480);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kOutputCrossfade);
    EXPECT_EQ(SamplesInState(), 480);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_TRUE(manager.IsActive());
    EXPECT_EQ(Run(8)[7], 2.0f);
}

TEST_F(Bypass, RampsOfLatency1000Last1000Samples)
{
    Configure(1000);
    EXPECT_FLOAT_EQ(manager.GetIncrement(), 1.0f / 1000.0f);
    manager.SetBypass(true);
    // The first call runs through the output crossfade, the second through the input fade.
    EXPECT_EQ(SamplesInState(), 1000);
    EXPECT_EQ(SamplesInState(), 1000);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
}

TEST_F(Bypass, DryPathIsDelayedByTheLatency)
{
    Configure(40);
    manager.SetBypass(true);
    // Fresh delay lines: silence for the first 40 samples, then the input.
    CBuffers in(2, 32);
    for (int k = 0; k < 32; ++k)
        in.At(0, k) = static_cast<float>(k + 1);
    IAudioStreams& dry = manager.DelayDry(&in.Streams(), 32);
    EXPECT_GE(dry.GetAt(0).GetLength(), 32);
    EXPECT_EQ(dry.GetAt(0).GetData()[31], 0.0f);
    IAudioStreams& next = manager.DelayDry(&in.Streams(), 32);
    // The first call used up 32 of the 40 samples of delay, so 8 more silent ones come first.
    // Index 8 is then the first input sample, and index 31 is number 31 - 8 + 1 = 24.
    EXPECT_EQ(next.GetAt(0).GetData()[7], 0.0f);
    EXPECT_EQ(next.GetAt(0).GetData()[8], 1.0f);
    EXPECT_EQ(next.GetAt(0).GetData()[31], 24.0f);
}

TEST_F(Bypass, ReversalMidRampCarriesOnFromTheCurrentGain)
{
    Configure(256);
    for (int i = 0; i < 20; ++i)
        Run(32);
    manager.SetBypass(true);
    Run(100);
    const float gain = manager.GetGain();
    EXPECT_NEAR(gain, 1.0f - 100.0f / 480.0f, 1e-5f);
    // The gain stands at 380/480 here. Turning round needs just the 100 steps already taken, and
    // no input fade follows, since the filter's input had not begun to fade.
    manager.SetBypass(false);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kOutputCrossfade);
    EXPECT_GT(manager.GetIncrement(), 0.0f);
    EXPECT_EQ(SamplesInState(), 100);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_TRUE(manager.IsActive());
    EXPECT_EQ(Run(4)[3], 2.0f);
}

TEST_F(Bypass, SilenceDuringACrossfadeTowardsActiveEndsActive)
{
    Configure(256);
    filter->SetTail(-1);
    manager.SetBypass(true);
    SamplesInState();
    SamplesInState();
    manager.SetBypass(false);
    SamplesInState(); // input fade-in
    ASSERT_EQ(manager.GetState(), CFilterBypassManagerBase::kOutputCrossfade);
    CBuffers out(2, 32);
    CProcessData data;
    data.outputs = &out.Streams();
    data.sampleCount = 32;
    int samples = 0;
    // 15 blocks of 32 make up the 480 samples of the ramp. The limit keeps a ramp that silence
    // doesn't advance from looping for ever.
    while (manager.GetState() == CFilterBypassManagerBase::kOutputCrossfade && samples < 10000)
    {
        EXPECT_TRUE(manager.ProcessSilence(data));
        samples += 32;
    }
    EXPECT_EQ(samples, 480);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_TRUE(manager.IsActive());
}

// An instrument on a silent track sees nothing but silent blocks: switched on and off at any
// point of its ramps, its output (1.0 here, against a dry path of silence) never jumps.
TEST_F(Bypass, OnSilenceEverySwitchRamps)
{
    Configure(256);
    filter->SetTail(-1);
    CBuffers out(2, 32);
    CProcessData data;
    data.outputs = &out.Streams();
    data.sampleCount = 32;
    // Block index -> bypassed from then on: through whole ramps, then reversed within the output
    // crossfade and within the input fade.
    const std::map<int, bool> switches = {{10, true}, {60, false}, {80, true}, {130, false},
                                          {140, true}, {170, false}};
    std::vector<float> output;
    for (int block = 0; block < 230; ++block)
    {
        // A ramp is 480 samples, or 15 blocks, so a full switch takes 30. The switch back at block
        // 60 fades the input in until block 75 and is reversed at 80, 5 blocks into the crossfade.
        // The one at 130 is reversed at 140, 10 blocks into its input fade. Blocks 129 and 169
        // come just before a switch back, when both ramps are long over.
        if (const auto at = switches.find(block); at != switches.end())
            manager.SetBypass(at->second);
        manager.ProcessSilence(data);
        const std::vector<float> samples = out.Channel(0);
        output.insert(output.end(), samples.begin(), samples.end());
        if (block == 129 || block == 169)
        {
            EXPECT_EQ(samples.back(), 0.0f) << "bypassed by block " << block;
        }
    }
    float largest = 0.0f;
    std::size_t at = 0;
    // The largest step between neighbouring samples, block borders included, may not exceed one
    // gain step of 1/480. A hard switch between 1.0 and 0.0 would show here as a step of 1.0.
    for (std::size_t k = 1; k < output.size(); ++k)
        if (std::fabs(output[k] - output[k - 1]) > largest)
        {
            largest = std::fabs(output[k] - output[k - 1]);
            at = k;
        }
    EXPECT_LE(largest, 1.0f / 480.0f + 1e-5f) << "a jump at sample " << at;
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_TRUE(manager.IsActive());
    EXPECT_EQ(output.back(), 1.0f);
}

TEST_F(Bypass, MidiPassesThroughWhileBypassed)
{
    Configure(0);
    filter->emitMidi = true;
    filter->SetTail(-1);
    CMIDIEvents input;
    input.events.resize(2);
    input.events[0].GetWritableData()[0] = 0x90;
    input.events[1].SetTime(5.0);
    CMIDIRecorder output;
    CBuffers in(2, 16, 1.0f);
    CBuffers out(2, 16);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 16;
    data.midiInput = &input;
    data.midiOutput = &output;

    manager.Process(data);
    EXPECT_EQ(filter->lastMidiInputCount, 2);
    ASSERT_EQ(output.events.size(), 1u) << "active: only what the filter emits";

    output.events.clear();
    manager.SetBypass(true);
    manager.Process(data);
    EXPECT_EQ(filter->lastMidiInputCount, 0) << "the filter sees no events";
    ASSERT_EQ(output.events.size(), 2u) << "the input, and nothing the filter emits";
    EXPECT_EQ(output.events[0].GetData()[0], 0x90);
    EXPECT_EQ(output.events[1].GetTime(), 5.0);
    output.events.clear();
    // The audio input goes away but the events stay set: a silent block still has to pass them on
    // while bypassed.
    data.inputs = nullptr;
    manager.ProcessSilence(data);
    EXPECT_EQ(output.events.size(), 2u);
}

TEST_F(Bypass, FiltersThatBypassThemselvesOnlyGetNotified)
{
    class CSelfBypassing : public CTestFilter
    {
    public:
        CSelfBypassing() : CTestFilter(2, 2) {}
        bool HandlesBypass() const override { return true; }
    } self;
    self.SetLatencySamples(128);
    self.SetTail(-1);
    self.Init(48000.0, CProcessSetup());
    manager.Configure(&self, 48000.0, 32);
    manager.SetRampDuration(10.0);
    // The latency of 128 would call for ramps with another filter. This one is told of the bypass
    // and goes on receiving both ordinary and silent blocks.
    manager.SetBypass(true);
    EXPECT_TRUE(self.IsBypassed());
    CBuffers in(2, 32, 1.0f);
    CBuffers out(2, 32);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 32;
    manager.Process(data);
    EXPECT_EQ(self.blocks, 1);
    EXPECT_EQ(out.At(0, 0), 1.0f) << "its own output, not a crossfade";
    data.inputs = nullptr;
    EXPECT_TRUE(manager.ProcessSilence(data));
    EXPECT_EQ(self.blocks, 2);
}

// Without a block size the rings hold the latency alone; blocks of any length are delayed by it.
TEST_F(Bypass, UnknownBlockSizeDelaysByTheLatency)
{
    Configure(64, 2, 2, 0);
    EXPECT_GE(manager.GetDryLine().GetChannelCapacity(1), 64);
    CBuffers in(2, 48);
    float next = 1.0f;
    std::vector<float> dry;
    for (int n : {16, 48, 16, 48})
    {
        for (int k = 0; k < n; ++k)
            in.At(1, k) = next++;
        const IAudioStreams& out = manager.DelayDry(&in.Streams(), n);
        for (int k = 0; k < n; ++k)
            dry.push_back(out.GetAt(1).IsSilent() ? 0.0f : out.GetAt(1).GetData()[k]);
    }
    // The blocks add up to 128 samples numbered from 1. Sample k answers the input from 64 samples
    // earlier, whose value is k - 64 + 1 = k - 63, whatever block it came in.
    for (std::size_t k = 0; k < dry.size(); ++k)
        EXPECT_EQ(dry[k], k < 64 ? 0.0f : static_cast<float>(k - 63)) << k;
}

// Missing channels read as silence: an instrument has no dry signal, and a host may hand fewer
// inputs than the configuration has.
TEST_F(Bypass, MissingDryChannelsAreSilent)
{
    Configure(64, 0, 2);
    manager.SetBypass(true);
    // 40 blocks of 32 are 1280 samples, enough for both ramps of 480.
    for (int i = 0; i < 40; ++i)
        Run(32, 0, 2);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_EQ(lastOutputs[1], std::vector<float>(32, 0.0f));

    Configure(64, 2, 2);
    manager.SetBypass(true);
    for (int i = 0; i < 40; ++i)
        Run(32, 1, 2);
    EXPECT_EQ(lastOutputs[0], std::vector<float>(32, 1.0f));
    EXPECT_EQ(lastOutputs[1], std::vector<float>(32, 0.0f));
    // Fading back in, the filter's missing input stays silent too (the filter now copies its
    // inputs, in place, so what it read is what stays).
    filter->offset = 0.0f;
    manager.SetBypass(false);
    Run(32, 1, 2);
    ASSERT_EQ(manager.GetState(), CFilterBypassManagerBase::kInputFade);
    EXPECT_EQ(filter->lastInputs->GetAt(1).GetData()[31], 0.0f);
    // One block into the fade the gain has climbed only about 31 of 480 steps, so the present
    // channel is small but above zero.
    EXPECT_GT(filter->lastInputs->GetAt(0).GetData()[31], 0.0f);

    // No outputs at all: the ramp still runs its course.
    Configure(64, 2, 0);
    manager.SetBypass(true);
    for (int i = 0; i < 40; ++i)
        Run(32, 2, 0);
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_FALSE(manager.IsActive());
}

TEST(CFilterBypassManager, WithoutAFilterNothingHappens)
{
    CFilterBypassManager manager;
    EXPECT_EQ(manager.GetState(), CFilterBypassManagerBase::kSteady);
    EXPECT_EQ(manager.GetGain(), 0.0f);
    EXPECT_TRUE(manager.IsActive());
    CBuffers out(1, 4, 3.0f);
    CProcessData data;
    data.outputs = &out.Streams();
    data.sampleCount = 4;
    // With no filter to run, neither call touches the output, which keeps its 3.0.
    manager.Process(data);
    EXPECT_FALSE(manager.ProcessSilence(data));
    EXPECT_EQ(out.At(0, 0), 3.0f);
    manager.SetRampDuration(10.0);
    EXPECT_EQ(manager.GetIncrement(), 0.0f);
}

TEST(CFilterBypassManager, CopiesOwnTheirBuffers)
{
    CTestFilter filter(2, 2);
    filter.SetLatencySamples(16);
    CFilterBypassManager manager;
    manager.Configure(&filter, 48000.0, 32);
    CFilterBypassManager copy(manager);
    EXPECT_EQ(copy.GetDryLine().GetChannelCount(), 2);
    EXPECT_EQ(copy.GetLatency(), 16);
    // What one delays is not what the other holds.
    CBuffers ones(2, 32, 1.0f);
    CBuffers zeros(2, 32, 0.0f);
    manager.DelayDry(&ones.Streams(), 32);
    copy.DelayDry(&zeros.Streams(), 32);
    // The delay is 16, so the last 16 of the 32 samples sent before come out first. The first
    // manager was fed ones and the copy zeros; a shared ring would give both the same first
    // sample.
    const IAudioStreams& original = manager.DelayDry(&zeros.Streams(), 32);
    const IAudioStreams& copied = copy.DelayDry(&zeros.Streams(), 32);
    EXPECT_EQ(original.GetAt(0).GetData()[0], 1.0f);
    EXPECT_TRUE(copied.GetAt(0).IsSilent() || copied.GetAt(0).GetData()[0] == 0.0f);
}

} // namespace
