/*
 * Checks a peak level meter's ballistics, resets, decibel outputs and tail length, first against
 * closed formulas and then against other ways of computing the same readings. The fixture keeps
 * one meter and one property set: Init prepares both, Set changes a parameter, and Feed runs a
 * constant block through Process. The parameterized tests use random or shaped signals instead,
 * comparing a multichannel meter with single-channel ones, ProcessSamples with Process, and the
 * meter with a simple follower written here. Envelope, peak hold and their counters carry over
 * between blocks, so the order of the feeds in a test matters.
 */
#include "DSPTestSupport.h"

#include "audio/dsp/PeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using Velto::Audio::DSP::Filters::CPeakMeter;
using Velto::Audio::DSP::Filters::CPeakMeterParams;

// The natural logarithm of 0.1. exp(K / n) is therefore the factor that, applied n times, leaves a
// tenth of the start value, a fall of 20 dB over n samples.
constexpr double K = -2.302585092994046;

// GoogleTest builds a new fixture for each test, so no envelope, clip flag or reset state passes
// from one test to the next.
class PeakMeterFixture : public ::testing::Test
{
protected:
    explicit PeakMeterFixture(int channels = 1, bool privateOutputs = false)
        : meter(MakeParams(channels, privateOutputs))
    {
    }

    // Static because it runs in the constructor's initializer list, before the meter member
    // exists.
    static CPeakMeterParams MakeParams(int channels, bool privateOutputs)
    {
        CPeakMeterParams params;
        params.channelCount = channels;
        params.privateOutputs = privateOutputs;
        return params;
    }

    void Init(double sampleRate = 44100.0)
    {
        CProcessSetup setup;
        setup.resetToDefaults = true;
        meter.Init(sampleRate, setup);
        // Brings the fixture's own copy back to the defaults as well. Without it, the first Set
        // after a second Init would send the values left from before that Init.
        properties.SetDefaults(meter);
    }

    void Set(int input, double value)
    {
        properties.GetParamValues().SetValue(input, value);
        // The whole set is sent, not just the changed value, so successive calls add up: after
        // setting the hold and then the meter hold, both are in force.
        meter.SetProperties(properties);
    }

    // n samples of a constant on every channel.
    void Feed(float value, int n, bool silent = false)
    {
        CBuffers in(meter.GetInputChannelCount(), n, value);
        if (silent)
            for (int c = 0; c < meter.GetInputChannelCount(); ++c)
                in.Stream(c).SetSilent(true);
        // A buffer with no channels is enough for the output, since the tests look at the meter's
        // readings and not at audio it passes on.
        CBuffers out(0, n);
        CProcessData data;
        // The process data points into the local buffers, so these must outlive the Process call.
        data.inputs = &in.Streams();
        data.outputs = &out.Streams();
        data.sampleCount = n;
        meter.Process(data);
    }

    CPeakMeter meter;
    CFilterProperties properties;
};

// A meter at 48 kHz with the default settings but for its attack and hold times.
std::unique_ptr<CPeakMeter> MakeMeter(int channels, double attack = 0.0, double hold = 0.0)
{
    CPeakMeterParams params;
    params.channelCount = channels;
    auto meter = std::make_unique<CPeakMeter>(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    meter->Init(48000.0, setup);
    CFilterProperties properties;
    // The defaults are taken from the meter after Init, and the two times are then written over
    // them, so one SetProperties call applies a complete set.
    properties.SetDefaults(*meter);
    properties.GetParamValues().SetValue(CPeakMeter::kHold, hold);
    properties.GetParamValues().SetValue(CPeakMeter::kAttack, attack);
    meter->SetProperties(properties);
    return meter;
}

// One block of `in`'s streams through the meter's Process.
void ProcessStreams(CPeakMeter& meter, IAudioStreams& in, int n)
{
    CBuffers out(0, n);
    CProcessData data;
    data.inputs = &in;
    data.outputs = &out.Streams();
    data.sampleCount = n;
    meter.Process(data);
}

// The default release of 17640 samples is 400 ms at 44.1 kHz. The peak hold falls at 15 dB a
// second, so 20 dB take 44100 * 20 / 15 = 58800 samples.
TEST_F(PeakMeterFixture, CoefficientsFromTheParameters)
{
    Init();
    EXPECT_EQ(meter.GetReleaseSamples(), 17640);
    EXPECT_DOUBLE_EQ(meter.GetReleaseCoefficient(), std::exp(K / 17640.0));
    EXPECT_EQ(meter.GetAttackCoefficient(), 0.0);
    EXPECT_EQ(meter.GetHoldSamplesPer20dB(), 58800);
    EXPECT_DOUBLE_EQ(meter.GetHoldDecay(), std::exp(15.0 / (20.0 * 44100.0) * K));
    // One millisecond is 44.1 samples, which gives 44 whether rounded or truncated; the 48 kHz
    // case below tells the two apart.
    Set(CPeakMeter::kHold, 1.0);
    Set(CPeakMeter::kMeterHold, 1.0);
    EXPECT_EQ(meter.GetHoldSamples(), 44);
    EXPECT_EQ(meter.GetMeterHoldSamples(), 44);
    Init(48000.0);
    // 0.99 ms at 48 kHz is 47.52 samples. The envelope hold rounds it to 48 while the meter hold
    // truncates it to 47, so the two conversions must not be merged.
    Set(CPeakMeter::kHold, 0.99);
    Set(CPeakMeter::kMeterHold, 0.99);
    EXPECT_EQ(meter.GetHoldSamples(), 48);
    EXPECT_EQ(meter.GetMeterHoldSamples(), 47);
}

TEST_F(PeakMeterFixture, ReleaseFollowsTheClosedForm)
{
    Init();
    Feed(1.0f, 64);
    EXPECT_EQ(meter.GetEnvelope(0), 1.0) << "no attack time: the envelope jumps";
    const double c = std::exp(K / 17640.0);
    int elapsed = 0;
    // 35 blocks of 504 make exactly the 17640 samples of the release time, so the last envelope is
    // 0.1. The tolerance grows with the elapsed samples because rounding errors add up along the
    // recursion.
    for (int block = 0; block < 35; ++block)
    {
        Feed(0.0f, 504);
        elapsed += 504;
        EXPECT_NEAR(meter.GetEnvelope(0), std::pow(c, elapsed), 1e-12 * elapsed) << elapsed;
    }
    EXPECT_NEAR(meter.GetEnvelope(0), 0.1, 1e-9) << "20 dB down after the release time";
    EXPECT_EQ(meter.GetMaximum(0), 1.0);
}

TEST_F(PeakMeterFixture, AttackAndHoldFollowTheClosedForm)
{
    Init();
    Set(CPeakMeter::kAttack, 10.0); // 441 samples
    // After 441 samples a to the power of 441 is 0.1, so the envelope has covered 90 percent of
    // the way from 0 to 0.5, which is 0.45.
    const double a = std::exp(K / 441.0);
    Feed(0.5f, 441);
    EXPECT_NEAR(meter.GetEnvelope(0), 0.5 * (1.0 - std::pow(a, 441)), 1e-12);
    EXPECT_NEAR(meter.GetEnvelope(0), 0.45, 1e-12);

    Set(CPeakMeter::kAttack, 0.0);
    Set(CPeakMeter::kHold, 1.0); // 44 samples
    // With no attack time a single sample lifts the envelope from 0.45 to 0.8. The 44 zeros then
    // use up the hold exactly, and the one after them is the first to apply a release step.
    Feed(0.8f, 1);
    Feed(0.0f, 44);
    // 0.8f is not the same number as the double 0.8, and the held envelope is compared for exact
    // equality.
    const double peak = 0.8f; // the float sample, taken as double
    EXPECT_EQ(meter.GetEnvelope(0), peak) << "held";
    Feed(0.0f, 1);
    EXPECT_NEAR(meter.GetEnvelope(0), peak * std::exp(K / 17640.0), 1e-15);
}

TEST_F(PeakMeterFixture, PeakHoldFallsAtTheResetSpeed)
{
    Init();
    // With no release the envelope drops to 0 at the first zero sample, so the peak hold decays
    // towards 0 and follows the plain power law. With no meter hold the decay starts at once.
    Set(CPeakMeter::kRelease, 0.0);
    Set(CPeakMeter::kMeterHold, 0.0);
    Feed(1.0f, 1);
    EXPECT_EQ(meter.GetPeakHold(0), 1.0);
    Feed(0.0f, 58800);
    EXPECT_NEAR(meter.GetPeakHold(0), 0.1, 1e-6) << "15 dB/s: 20 dB in 58800 samples";
}

TEST_F(PeakMeterFixture, ClipAndResets)
{
    Init();
    Feed(1.0f, 4);
    EXPECT_FALSE(meter.IsClipped(0));
    // This literal is the next float above 1.0, so the pair of feeds shows that full scale itself
    // does not count as clipping and the smallest step over it does.
    Feed(1.0000001f, 1);
    EXPECT_TRUE(meter.IsClipped(0));
    Set(CPeakMeter::kClipReset, 1.0);
    EXPECT_FALSE(meter.IsClipped(0));
    // Clips again while the reset parameter still stands at 1, which makes the next Set a repeat
    // without a change.
    Feed(2.0f, 1);
    Set(CPeakMeter::kClipReset, 1.0);
    EXPECT_TRUE(meter.IsClipped(0)) << "the same state twice acts once";
    Set(CPeakMeter::kClipReset, 0.0);
    EXPECT_FALSE(meter.IsClipped(0)) << "either direction resets";
    // The clip reset leaves the maximum alone: the 2.0 fed earlier is still there until the
    // maximum's own reset changes value.
    EXPECT_EQ(meter.GetMaximum(0), 2.0);
    Set(CPeakMeter::kMaxPeakReset, 1.0);
    EXPECT_EQ(meter.GetMaximum(0), 0.0);
}

TEST_F(PeakMeterFixture, ShortParameterVectorsAreIgnored)
{
    Init();
    // Parameters and flags are both cut to three entries, fewer than the meter's inputs. One value
    // is changed and marked dirty, so the set does carry something to apply, yet the release must
    // stay at its default of 17640 samples.
    CFilterProperties three;
    three.GetParams().SetCount(3);
    three.GetFlags(kParamKind).GetVector().SetSize(3, false);
    three.GetParamValues().SetValue(2, 1000.0);
    three.GetDirtyFlags(kParamKind).GetAt(2).SetDirty();
    meter.SetProperties(three);
    EXPECT_EQ(meter.GetReleaseSamples(), 17640);
}

TEST_F(PeakMeterFixture, SilentInputAtTheFloorCostsNothing)
{
    Init();
    Feed(0.0f, 16, true);
    EXPECT_EQ(meter.GetEnvelope(0), 0.0);
    // The floor lies slightly below 0.001, the amplitude of the -60 dB at which the level outputs
    // bottom out.
    EXPECT_NEAR(meter.GetFloor(), 0.000965, 2e-6);
    // Not even the stream's samples are asked for: a clear they wait for stays pending.
    CBuffers in(1, 16, 0.5f);
    // The deferred clear is switched on before the stream is marked silent, so that marking it
    // leaves the clear pending. The assertion confirms this starting point; otherwise the check
    // after processing would prove nothing.
    in.Stream(0).SetDeferredClear(true);
    in.Stream(0).SetSilent(true);
    ASSERT_TRUE(in.Stream(0).IsClearPending());
    ProcessStreams(meter, in.Streams(), 16);
    EXPECT_TRUE(in.Stream(0).IsClearPending());
    EXPECT_EQ(meter.GetEnvelope(0), 0.0);
}

// A silent stream that carries no samples (a host's unconnected input) reads as silence: the
// readings fall from where the signal left them, as over a stream of zeros.
TEST_F(PeakMeterFixture, SilenceWithoutSamplesFallsAsZerosDo)
{
    Init();
    Feed(0.5f, 256);
    ASSERT_EQ(meter.GetEnvelope(0), 0.5);
    CAudioStreams none(1);
    none.GetStream(0).SetSilent(true);
    // Confirms that the stream really has no sample memory, so a meter that read through the
    // pointer could not pass.
    ASSERT_EQ(std::as_const(none).GetAt(0).GetData(), nullptr);
    // 4096 samples are well inside the default meter hold of 1500 ms, or 66150 samples, so the
    // envelope falls while the peak hold stays at 0.5.
    ProcessStreams(meter, none, 4096);
    EXPECT_NEAR(meter.GetEnvelope(0), 0.5 * std::pow(meter.GetReleaseCoefficient(), 4096), 1e-12);
    EXPECT_EQ(meter.GetPeakHold(0), 0.5) << "still held";
}

TEST_F(PeakMeterFixture, ReadingsInDecibels)
{
    Init();
    // The output values are refreshed by this call and not by Process, so each feed below is
    // followed by another one before the values are read.
    meter.UpdateOutputParams();
    EXPECT_EQ(meter.GetOutputParamValues().GetValue(0), -60.0);
    Feed(0.5f, 1);
    meter.UpdateOutputParams();
    EXPECT_NEAR(meter.GetOutputParamValues().GetValue(0), 20.0 * std::log10(0.5), 1e-12);
    EXPECT_NEAR(meter.GetOutputParamValues().GetValue(2), -6.0206, 1e-4);
    // A level of 2.0 is about +6 dB, but the peak output stops at 0 dB; the excess shows in the
    // clip output instead.
    Feed(2.0f, 1);
    meter.UpdateOutputParams();
    EXPECT_EQ(meter.GetOutputParamValues().GetValue(0), 0.0);
    EXPECT_EQ(meter.GetOutputParamValues().GetValue(3), 1.0);
}

TEST_F(PeakMeterFixture, TailLastsUntilTheReadingsFall)
{
    Init();
    // The tail is the longer of two falls: 3.5 release times for the envelope, 61740 samples, and
    // three 20 dB falls plus the meter hold for the peak hold, 176400 + 66150 = 242550.
    const int p1 = static_cast<int>(17640 * 3.5);
    const int p2 = static_cast<int>(58800 * 3.0) + 66150;
    EXPECT_GT(p2, p1);
    EXPECT_EQ(meter.GetTailSize(), p2);
    // At 1 dB a second 20 dB alone take 882000 samples, so the sum goes far past the limit of
    // 441000, ten seconds at 44.1 kHz.
    Set(CPeakMeter::kMeterHold, 3000.0);
    Set(CPeakMeter::kHoldResetSpeed, 1.0);
    EXPECT_EQ(meter.GetTailSize(), 441000) << "at most ten seconds";
}

// Needed because TEST_F constructs its fixture without arguments, so the channel count has to be
// fixed by a derived class.
class TwoChannelMeter : public PeakMeterFixture
{
protected:
    TwoChannelMeter() : PeakMeterFixture(2) {}
};

TEST_F(TwoChannelMeter, OutputsPerChannel)
{
    const auto& outputs = meter.GetOutputParamInfos();
    // Four outputs per channel, laid out channel after channel: output i belongs to channel i / 4,
    // and the names count channels from 1.
    ASSERT_EQ(outputs.GetCount(), 8);
    const char* names[] = {"Peak(1)", "Peak Hold(1)", "Peak Max(1)", "Clipped(1)",
                           "Peak(2)", "Peak Hold(2)", "Peak Max(2)", "Clipped(2)"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(outputs.GetAt(i).GetName(), names[i]);
    EXPECT_EQ(outputs.GetAt(0).GetMin(), -60.0);
    EXPECT_EQ(outputs.GetAt(3).GetType(), 0);
    char* text = nullptr;
    outputs.GetAt(3).GetValueToText().ValueToText(1.0, text);
    EXPECT_STREQ(text, "Clip");
    // ValueToText hands back an array that the caller has to release.
    delete[] text;
    EXPECT_EQ(meter.GetInputParamInfos().GetCount(), 7);
    EXPECT_STREQ(meter.GetInputParamInfos().GetAt(5).GetComment(),
                 "Resets the Clip Memory when value changes");
    EXPECT_STREQ(meter.GetProductInfo()->GetComment(), "Peak Level Meter");
}

TEST(CPeakMeterOutputs, SingleChannelNamesAndPrivateOutputs)
{
    CPeakMeterParams params;
    params.channelCount = 1;
    const CPeakMeter meter(params);
    // With a single channel the names carry no channel number.
    EXPECT_STREQ(meter.GetOutputParamInfos().GetAt(2).GetName(), "Peak Max");
    params.privateOutputs = true;
    const CPeakMeter hidden(params);
    // Private outputs move out of the public lists altogether, infos as well as values, and a
    // clone must keep that choice.
    EXPECT_EQ(hidden.GetOutputParamInfos().GetCount(), 0);
    EXPECT_EQ(hidden.GetOutputParamValues().GetCount(), 0);
    EXPECT_EQ(hidden.GetPrivateOutputParamValues().GetCount(), 4);
    std::unique_ptr<IFilter> clone(hidden.Clone());
    EXPECT_EQ(clone->GetPrivateOutputParamValues().GetCount(), 4);
}

// Channels are metered two at a time; whichever channels are silent at the floor and skipped,
// each channel must read exactly what a meter of that channel alone reads.
// Channels are metered two at a time, in the sample-by-sample form (attack or hold set, or a block
// too short for the other) and in the block-wise form (neither, on longer blocks), whose vector
// loop reads four samples at a time and leaves a remainder when a segment (an eighth of the block)
// is not a multiple of four.
struct CAloneCase
{
    const char* name;
    double attack;
    double hold;
    int block;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the
// structure would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const CAloneCase& c)
{
    return os << c.name;
}

class CPeakMeterChannels : public ::testing::TestWithParam<CAloneCase>
{
};


// Feeds the same random blocks to a five-channel meter, a four-channel one and five single ones,
// and compares after each block. The readings must be equal to the last bit, so pairing channels
// or skipping silent ones may not alter the order of the arithmetic.
TEST_P(CPeakMeterChannels, EachChannelReadsAsIfMeteredAlone)
{
    constexpr int kChannels = 5;
    const int kBlock = GetParam().block;
    // GetParam is a static member, so the lambda can call it without a capture.
    const auto makeMeter = [](int channels) { return MakeMeter(channels, GetParam().attack, GetParam().hold); };
    auto together = makeMeter(kChannels);
    // Channels 1 and 2 followed by two silent ones (an idle side chain), the shape the block-wise
    // form takes in one go.
    auto stereo = makeMeter(4);
    std::vector<std::unique_ptr<CPeakMeter>> alone;
    for (int c = 0; c < kChannels; ++c)
        alone.push_back(makeMeter(1));
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
    for (int block = 0; block < 12; ++block)
    {
        CBuffers in(kChannels, kBlock, 0.0f);
        for (int c = 0; c < kChannels; ++c)
        {
            // The outer channels stay silent at the floor (skipped), the others are silent now and
            // then: an odd number of channels is left to meter around a skipped one.
            const bool silent = c == 0 || c == kChannels - 1 || (block % 5 == c);
            // The scale (c + 1) / 5 limits channels 1 to 3 to about 0.6, 0.9 and 1.2, so channel 3
            // is the one that can clip and a flag credited to the wrong channel would show.
            for (int k = 0; k < kBlock; ++k)
                in.At(c, k) = silent ? 0.0f : sample(random) * static_cast<float>(c + 1) / kChannels;
            in.Stream(c).SetSilent(silent);
        }
        CBuffers out(0, kBlock);
        CProcessData data;
        data.inputs = &in.Streams();
        data.outputs = &out.Streams();
        data.sampleCount = kBlock;
        together->Process(data);
        CBuffers pair(4, kBlock, 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            // Channels 1 and 2 move to places 0 and 1 here, hence the c - 1 in the comparisons
            // below.
            for (int k = 0; k < kBlock; ++k)
                pair.At(c, k) = in.At(c + 1, k);
            pair.Stream(c).SetSilent(in.Stream(c + 1).IsSilent());
        }
        pair.Stream(2).SetSilent(true);
        pair.Stream(3).SetSilent(true);
        ProcessStreams(*stereo, pair.Streams(), kBlock);
        for (int c = 0; c < kChannels; ++c)
        {
            CBuffers one(1, kBlock);
            for (int k = 0; k < kBlock; ++k)
                one.At(0, k) = in.At(c, k);
            one.Stream(0).SetSilent(in.Stream(c).IsSilent());
            // The copy keeps the outputs and the sample count, and just the inputs are replaced.
            CProcessData single = data;
            single.inputs = &one.Streams();
            alone[static_cast<std::size_t>(c)]->Process(single);
            const CPeakMeter& reference = *alone[static_cast<std::size_t>(c)];
            ASSERT_EQ(together->GetEnvelope(c), reference.GetEnvelope(0))
                << "block " << block << " channel " << c;
            ASSERT_EQ(together->GetPeakHold(c), reference.GetPeakHold(0))
                << "block " << block << " channel " << c;
            ASSERT_EQ(together->GetMaximum(c), reference.GetMaximum(0))
                << "block " << block << " channel " << c;
            ASSERT_EQ(together->IsClipped(c), reference.IsClipped(0))
                << "block " << block << " channel " << c;
            if (c != 1 && c != 2)
            {
                // Channels 0, 3 and 4 have no counterpart in the four-channel meter, so their
                // turns serve to check that its two idle channels have stayed at zero.
                ASSERT_EQ(stereo->GetEnvelope(c == 0 ? 2 : 3), 0.0) << "block " << block;
                continue;
            }
            ASSERT_EQ(stereo->GetEnvelope(c - 1), reference.GetEnvelope(0)) << "block " << block << " stereo " << c;
            ASSERT_EQ(stereo->GetPeakHold(c - 1), reference.GetPeakHold(0)) << "block " << block << " stereo " << c;
            ASSERT_EQ(stereo->GetMaximum(c - 1), reference.GetMaximum(0)) << "block " << block << " stereo " << c;
            ASSERT_EQ(stereo->IsClipped(c - 1), reference.IsClipped(0)) << "block " << block << " stereo " << c;
        }
    }
}

// The block sizes choose the path. Eighths of 512 are 64 samples, a multiple of four; 300 does not
// divide into such eighths and leaves a remainder; 32 gives segments of exactly one vector read;
// 31 is one sample too short for the block-wise form. The first case gets the other form through
// its attack and hold.
INSTANTIATE_TEST_SUITE_P(Forms, CPeakMeterChannels,
                         ::testing::Values(CAloneCase{"SampleBySample", 1.0, 2.0, 300},
                                           CAloneCase{"BlockWiseWithRemainder", 0.0, 0.0, 300},
                                           CAloneCase{"BlockWiseWhole", 0.0, 0.0, 512},
                                           CAloneCase{"BlockWiseShortest", 0.0, 0.0, 32},
                                           CAloneCase{"ShortBlock", 0.0, 0.0, 31}),
                         [](const ::testing::TestParamInfo<CAloneCase>& info) { return info.param.name; });

// An owner that looked its samples up itself gets the readings of Process over streams holding
// them, the channels past those it gives silent: in both forms, and as a channel falls silent while
// its readings are above the floor, or comes back.
TEST(CPeakMeterSamples, ReadAsProcessOverTheStreams)
{
    constexpr int kChannels = 4;
    for (const int block : {32, 31, 300})
    {
        SCOPED_TRACE(block);
        auto streams = MakeMeter(kChannels);
        auto samples = MakeMeter(kChannels);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> sample(-1.2f, 1.2f);
        for (int b = 0; b < 16; ++b)
        {
            // Blocks 0 to 3 give 4, 3, 4 and 2 channels, then the pattern repeats. Channel 3 thus
            // drops out every second block, long before its envelope has fallen to the floor.
            const int count = b % 4 == 3 ? 2 : b % 4 == 1 ? 3 : kChannels;
            CBuffers in(kChannels, block, 0.0f);
            std::vector<const float*> given;
            for (int c = 0; c < kChannels; ++c)
            {
                for (int k = 0; k < block && c < count; ++k)
                    in.At(c, k) = sample(random) * static_cast<float>(c + 1) / kChannels;
                in.Stream(c).SetSilent(c >= count);
                // Pointers are collected for all four channels, but count tells ProcessSamples how
                // many to use. They point into this block's buffers and are gathered anew for each
                // block.
                given.push_back(&in.At(c, 0));
            }
            ProcessStreams(*streams, in.Streams(), block);
            samples->ProcessSamples(given.data(), count, block);
            for (int c = 0; c < kChannels; ++c)
            {
                ASSERT_EQ(samples->GetEnvelope(c), streams->GetEnvelope(c)) << "block " << b << " channel " << c;
                ASSERT_EQ(samples->GetPeakHold(c), streams->GetPeakHold(c)) << "block " << b << " channel " << c;
                ASSERT_EQ(samples->GetMaximum(c), streams->GetMaximum(c)) << "block " << b << " channel " << c;
                ASSERT_EQ(samples->IsClipped(c), streams->IsClipped(c)) << "block " << b << " channel " << c;
            }
        }
        // The last block, b = 15, gives two channels, so this reading is what remains of the
        // signal from b = 14. It also rules out that the comparisons above merely matched zeros.
        EXPECT_GT(samples->GetEnvelope(kChannels - 1), 0.0) << "the last channel was metered";
    }
}

// The meter against a plain sample-by-sample follower of the same coefficients. Where the block-wise
// form applies (no attack time, no hold) the envelope may differ by rounding only; the peak hold,
// the maximum and the clip flag follow from it exactly. Short meter holds make blocks alternate
// between the block-wise form and stepping sample by sample.
struct CMeterCase
{
    const char* name;
    double release;   // ms
    // At 48 kHz 5 ms are 240 samples, so such a hold can run out in the middle of a 512-sample
    // block.
    double meterHold; // ms
    double attack;    // ms
    double hold;      // ms
    int block;
    // 0 noise, 1 bursts over silence, 2 falling tone, 3 rising tone, 4 bursts followed by long
    // silences, 5 a falling tone that ends in zeros, 6 noise bursts decaying by 60 dB a second, one
    // every two seconds
    int shape;
};

std::ostream& operator<<(std::ostream& stream, const CMeterCase& test)
{
    return stream << test.name;
}

// Handles one sample at a time with one branch per state, as the yardstick for the meter. The
// coefficients are copied from the meter at construction, so it has to be built after the meter's
// final SetProperties; an error in the coefficients themselves would not show here, which is why
// the closed-form tests exist alongside.
class CReferenceFollower
{
public:
    explicit CReferenceFollower(const CPeakMeter& meter)
        : m_attack(meter.GetAttackCoefficient()), m_release(meter.GetReleaseCoefficient()),
          m_holdSamples(meter.GetHoldSamples()), m_meterHold(meter.GetMeterHoldSamples()),
          m_holdDecay(meter.GetHoldDecay())
    {
    }

    void Step(float sample)
    {
        // Values under 2^-1021, twice the smallest normal double, become zero. A decay by a
        // constant factor would otherwise wander through the denormal range instead of ending at
        // 0.
        const auto flush = [](double v) { return std::fabs(v) < 0x1p-1021 ? 0.0 : v; };
        const float magnitude = std::fabs(sample);
        const double e = magnitude;
        // The comparison is strict: a sample equal to the envelope uses up hold time like a lower
        // one and does not restart it.
        if (e > envelope)
        {
            m_counter = 0;
            // Keeps the fraction m_attack of the distance to the sample. From 0.2 towards 1.0 with
            // a factor of 0.9 this gives -0.8 * 0.9 + 1.0 = 0.28; with a factor of 0 it lands on
            // the sample itself. Release uses the same form with its own factor.
            envelope = (envelope - e) * m_attack + e;
        }
        else if (m_counter < m_holdSamples)
            ++m_counter;
        else
            envelope = (envelope - e) * m_release + e;
        // Judged on the raw sample and not on the envelope, so a short over counts even when a
        // slow attack keeps the envelope below 1.
        clipped = clipped || magnitude > 1.0f;
        envelope = flush(envelope);
        // Maximum and peak hold take the envelope after this sample's update, so they have to come
        // after it.
        maximum = std::max(maximum, envelope);
        if (envelope > peakHold)
        {
            // A new high restarts the hold time. Once that has run out, the peak hold sinks
            // towards the current envelope and not towards zero, so it cannot drop below it.
            m_holdCounter = 0;
            peakHold = envelope;
        }
        else if (m_holdCounter < m_meterHold)
            ++m_holdCounter;
        else
            peakHold = flush((peakHold - envelope) * m_holdDecay + envelope);
    }

    double envelope = 0.0;
    double peakHold = 0.0;
    double maximum = 0.0;
    bool clipped = false;

private:
    double m_attack;
    double m_release;
    int m_holdSamples;
    int m_meterHold;
    double m_holdDecay;
    // Both counters count samples since the last rise and stop at their limit. They are not
    // cleared when a fall begins, so the fall goes on until a higher value arrives.
    int m_counter = 0;
    int m_holdCounter = 0;
};

class PeakMeterAgainstReference : public ::testing::TestWithParam<CMeterCase>
{
};

// Sends identical samples to the meter in blocks and to one follower per channel sample by sample,
// then compares the state at the end of each of 400 blocks.
TEST_P(PeakMeterAgainstReference, ReadingsFollowTheSampleBySampleForm)
{
    const CMeterCase& test = GetParam();
    CPeakMeterParams params;
    params.channelCount = 2;
    CPeakMeter meter(params);
    CProcessSetup setup;
    setup.resetToDefaults = true;
    meter.Init(48000.0, setup);
    CFilterProperties properties;
    properties.SetDefaults(meter);
    properties.GetParamValues().SetValue(CPeakMeter::kRelease, test.release);
    properties.GetParamValues().SetValue(CPeakMeter::kMeterHold, test.meterHold);
    properties.GetParamValues().SetValue(CPeakMeter::kAttack, test.attack);
    properties.GetParamValues().SetValue(CPeakMeter::kHold, test.hold);
    meter.SetProperties(properties);
    // Built here because the followers copy the coefficients, which are final once SetProperties
    // has run.
    CReferenceFollower reference[2] = {CReferenceFollower(meter), CReferenceFollower(meter)};

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    // The allowance is relative, 5e-12 at a reading of 0.5, so it stays strict far down a decay.
    // The tiny absolute part covers an expected 0, where one side may reach zero a step before the
    // other.
    const auto close = [](double actual, double expected)
    { return std::fabs(actual - expected) <= 1e-11 * std::fabs(expected) + 1e-300; };
    // Runs on through both channels. With blocks of 512, channel 0 gets t = 0 to 511, channel 1
    // gets 512 to 1023, and channel 0 continues at 1024, so the signal shapes below are laid out
    // in this shared count.
    long long t = 0;
    for (int b = 0; b < 400; ++b)
    {
        CBuffers in(2, test.block);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < test.block; ++k, ++t)
            {
                // The channel number shifts the phase by one radian, which keeps the two tones
                // from being copies of each other.
                const double phase = 0.05 * static_cast<double>(t) + c;
                float v = 0.0f;
                if (test.shape == 0)
                    v = noise(random) * (c == 0 ? 1.0f : 0.3f);
                else if (test.shape == 1)
                    v = (t / 700) % 3 == 0 ? noise(random) : 0.0f;
                else if (test.shape == 2)
                    v = static_cast<float>(std::sin(phase) * std::exp(-1e-4 * static_cast<double>(t)));
                else if (test.shape == 4)
                    v = (t / 4000) % 25 == 0 ? noise(random) : 0.0f;
                else if (test.shape == 6)
                    v = noise(random) *
                        static_cast<float>(std::exp(-static_cast<double>(t % 96000) * std::log(1000.0) / 48000.0));
                else if (test.shape == 5)
                    v = t < 30000 ? static_cast<float>(std::sin(phase) * std::exp(-3e-4 * static_cast<double>(t)))
                                  : 0.0f;
                else
                    v = static_cast<float>(std::sin(phase) * (1e-3 + 1e-5 * static_cast<double>(t)));
                // The meter and the follower receive the same float, so any difference comes from
                // the processing and not from a conversion.
                in.At(c, k) = v;
                reference[c].Step(v);
            }
        CBuffers out(0, test.block);
        CProcessData data;
        data.inputs = &in.Streams();
        data.outputs = &out.Streams();
        data.sampleCount = test.block;
        meter.Process(data);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE(close(meter.GetEnvelope(c), reference[c].envelope))
                << "block " << b << " channel " << c << ": " << meter.GetEnvelope(c) << " against "
                << reference[c].envelope;
            ASSERT_TRUE(close(meter.GetPeakHold(c), reference[c].peakHold))
                << "block " << b << " channel " << c << ": " << meter.GetPeakHold(c) << " against "
                << reference[c].peakHold;
            ASSERT_TRUE(close(meter.GetMaximum(c), reference[c].maximum))
                << "block " << b << " channel " << c;
            ASSERT_EQ(meter.IsClipped(c), reference[c].clipped) << "block " << b << " channel " << c;
        }
    }
}

// A channel sees 400 blocks, which bounds what a case can reach. With blocks of 32 that is 12800
// samples, short of the 72000 in a 1500 ms hold, so the peak hold never starts to fall there;
// small blocks therefore need short holds to test the fall. With 512 it is 204800 samples, enough
// for the hold to expire. A nonzero attack or hold keeps a case in the sample-by-sample form
// throughout.
INSTANTIATE_TEST_SUITE_P(Settings, PeakMeterAgainstReference,
                         ::testing::Values(CMeterCase{"Defaults512", 400.0, 1500.0, 0.0, 0.0, 512, 0},
                                           CMeterCase{"Defaults32", 400.0, 1500.0, 0.0, 0.0, 32, 0},
                                           CMeterCase{"DecayingNoiseShortestBlockWise", 400.0, 20.0, 0.0, 0.0,
                                                      32, 6},
                                           CMeterCase{"OddBlock", 400.0, 1500.0, 0.0, 0.0, 301, 1},
                                           CMeterCase{"BlockBelowTheSegments", 400.0, 1500.0, 0.0, 0.0, 7, 0},
                                           CMeterCase{"FastRelease", 1.0, 1500.0, 0.0, 0.0, 256, 1},
                                           CMeterCase{"NoRelease", 0.0, 1500.0, 0.0, 0.0, 128, 0},
                                           CMeterCase{"LongRelease", 3000.0, 1500.0, 0.0, 0.0, 1024, 2},
                                           CMeterCase{"ShortMeterHold", 400.0, 5.0, 0.0, 0.0, 512, 2},
                                           CMeterCase{"NoMeterHold", 200.0, 0.0, 0.0, 0.0, 64, 1},
                                           CMeterCase{"RisingTone", 400.0, 20.0, 0.0, 0.0, 512, 3},
                                           CMeterCase{"AttackAndHold", 400.0, 30.0, 2.0, 3.0, 256, 1},
                                           CMeterCase{"SilenceAfterBursts", 400.0, 1500.0, 0.0, 0.0, 512, 4},
                                           CMeterCase{"SilenceWithHolds", 400.0, 5.0, 2.0, 3.0, 64, 4},
                                           CMeterCase{"SilenceWithoutRelease", 0.0, 10.0, 0.0, 0.0, 128, 4},
                                           CMeterCase{"TailIntoZeros", 400.0, 20.0, 0.0, 0.0, 256, 5},
                                           CMeterCase{"FastTailIntoZeros", 1.0, 30.0, 0.0, 2.0, 509, 5},
                                           CMeterCase{"SlowTailIntoZeros", 3000.0, 100.0, 0.0, 0.0, 1024, 5},
                                           // The peak hold falls past its hold time, above a decaying
                                           // envelope or among new highs of noise.
                                           CMeterCase{"DecayingNoise512", 400.0, 1500.0, 0.0, 0.0, 512, 6},
                                           CMeterCase{"DecayingNoiseShortHold", 400.0, 20.0, 0.0, 0.0, 40, 6},
                                           CMeterCase{"DecayingNoiseOddBlock", 400.0, 50.0, 0.0, 0.0, 301, 6},
                                           CMeterCase{"DecayingNoiseShortBlock", 400.0, 0.0, 0.0, 0.0, 7, 6},
                                           CMeterCase{"DecayingNoiseLongRelease", 3000.0, 10.0, 0.0, 0.0, 1024, 6},
                                           CMeterCase{"NoiseUnderAFallingHold", 400.0, 5.0, 0.0, 0.0, 256, 0}),
                         [](const ::testing::TestParamInfo<CMeterCase>& info)
                         { return std::string(info.param.name); });

} // namespace
