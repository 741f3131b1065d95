/*
 * Checks the gain filter's arithmetic sample by sample: its decibel law, its ramps, and what it
 * writes when input and output memory overlap. Values reach the filter in two ways: through a
 * variations object, which ramps from the block's start value to its end value, or through
 * SetProperties, after which blocks run at a steady gain. Audio also enters in two ways, Process
 * with stream lists and ProcessSamples with raw pointers, and several tests require both to agree
 * bit for bit. Init has to come before any value is set, and a block with variations runs as
 * Prepare, process, Commit.
 */
#include "DSPTestSupport.h"

#include "audio/dsp/Gain.h"
#include "math/FunctionsLibrary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace
{

using namespace Velto::Audio::DSP;
using DSPTest::CBuffers;
using DSPTest::CStreamList;
using Velto::Audio::DSP::Filters::CGain;
using Velto::Audio::DSP::Filters::CGainParams;
using Velto::Math::FunctionsLibrary::FromdB;

CGainParams Params(int channels)
{
    CGainParams params;
    params.channelCount = channels;
    return params;
}

// A gain with its own variations object, driven like the plug-in core drives its filter.
class GainFixture : public ::testing::Test
{
protected:
    // TEST_F builds the fixture without arguments, so the channel count needs a default; the
    // fixture's tests run with two channels.
    explicit GainFixture(int channels = 2) : gain(Params(channels)) {}

    // Puts filter and variations into the same starting state, 0 dB. The variations are sized from
    // the filter, so they are reset after it is initialised. A test may call this again to start
    // afresh, as the long-ramp test does for each case.
    void Init(int channels = -1)
    {
        CProcessSetup setup;
        setup.resetToDefaults = true;
        setup.maxBlockSize = 512;
        setup.inputChannelCount = channels;
        setup.outputChannelCount = channels;
        gain.Init(48000.0, setup);
        variations.ResetToDefaults(gain, 1);
        variations.Commit();
    }

    // Sets the value to be reached at the end of the next block; nothing changes until Block runs.
    // The dirty flag marks the parameter as changed.
    void SetDB(double dB)
    {
        variations.GetEnd().GetParamValues().SetValue(0, dB);
        variations.GetEnd().GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    }

    // One block through the variations, as the core runs it.
    void Block(IAudioStreams& in, IAudioStreams& out, int n)
    {
        // Prepare must see the block length before the filter runs, because the ramp is spread
        // over it. Commit afterwards makes the end value the next block's start: after blocks at
        // -3 and then -4 dB, the second one ramps from -3 to -4.
        variations.Prepare(n);
        CProcessData data;
        data.inputs = &in;
        data.outputs = &out;
        data.sampleCount = n;
        data.variations = &variations;
        gain.Process(data);
        variations.Commit();
    }

    CGain gain;
    CFilterPropertiesVariations variations;
};

TEST(CGainLaw, DecibelsAndGain)
{
    EXPECT_EQ(GainToDB(1.0), 0.0);
    // 20 * log10(2) = 6.0206.
    EXPECT_NEAR(GainToDB(2.0), 6.0206, 1e-4);
    EXPECT_EQ(DBToGain(0.0), 1.0);
    EXPECT_NEAR(DBToGain(GainToDB(0.3)), 0.3, 1e-15);
    // Zero gain has no finite level: the logarithm of 0 is minus infinity.
    EXPECT_TRUE(std::isinf(GainToDB(0.0)));
}

TEST(CGainDescription, ParameterCurvesAndProduct)
{
    const CGain gain(Params(2));
    ASSERT_EQ(gain.GetInputParamInfos().GetCount(), 1);
    const auto& param = gain.GetInputParamInfos().GetAt(0);
    EXPECT_STREQ(param.GetName(), "Gain");
    EXPECT_STREQ(param.GetUnit(), "dB");
    EXPECT_EQ(param.GetMin(), -60.0);
    EXPECT_EQ(param.GetMax(), 60.0);
    EXPECT_EQ(param.GetDefault(), 0.0);
    // The converter allocates the text and the caller frees it with delete[]. Positive values
    // carry a sign, and two decimals are shown.
    char* text = nullptr;
    param.GetValueToText().ValueToText(3.0, text);
    EXPECT_STREQ(text, "+3.00");
    delete[] text;
    ASSERT_EQ(gain.GetOutputCurveInfos().GetCount(), 2);
    EXPECT_STREQ(gain.GetOutputCurveInfos().GetAt(0).GetName(), "Frequency Response (Gain)");
    EXPECT_NEAR(gain.GetOutputCurveInfos().GetAt(0).GetYInfo().GetMax(), 100.0, 1e-12);
    EXPECT_STREQ(gain.GetOutputCurveInfos().GetAt(1).GetYInfo().GetName(), "Phase");
    EXPECT_EQ(gain.GetOutputCurveValues().GetCount(), 2);
    EXPECT_STREQ(gain.GetProductInfo()->GetName(), "Tarnwick's Gain");
    EXPECT_STREQ(gain.GetProductInfo()->GetVersion(), "2.0");
    EXPECT_EQ(gain.GetProductInfo()->GetCategory(), 13);
    EXPECT_EQ(gain.GetTailSize(), 0);
    EXPECT_EQ(gain.GetLatency(), 0);
    EXPECT_EQ(gain.GetGain(), 0.0f) << "unset: silent";
}

TEST_F(GainFixture, SteadyGainValues)
{
    Init();
    EXPECT_EQ(gain.GetGain(), 1.0f) << "defaults give 0 dB";
    SetDB(6.0);
    CBuffers in(2, 4, 0.5f);
    CBuffers out(2, 4);
    Block(in.Streams(), out.Streams(), 4);
    EXPECT_FLOAT_EQ(gain.GetGain(), static_cast<float>(FromdB(6.0)));
    // The change ramps within the block; the next block is steady.
    Block(in.Streams(), out.Streams(), 4);
    EXPECT_FLOAT_EQ(out.At(1, 3), 0.5f * static_cast<float>(FromdB(6.0)));
    EXPECT_NEAR(out.At(1, 3), 0.99763, 1e-5);
    // The first block after this ramps down from 6 dB, so only the one after it is read. At -60 dB
    // the gain is 10^(-60/20) = 0.001, and with an input of 1.0 the output is the gain itself.
    SetDB(-60.0);
    Block(in.Streams(), out.Streams(), 4);
    in.Channel(0).assign(4, 1.0f);
    Block(in.Streams(), out.Streams(), 4);
    EXPECT_FLOAT_EQ(out.At(0, 2), 0.001f);
}

TEST_F(GainFixture, RampEndsExactlyOnTheNewValue)
{
    // The first block only brings the gain to -3 dB, so that the second starts its ramp from a
    // known value.
    Init();
    SetDB(-3.0);
    CBuffers in(2, 10, 1.0f);
    CBuffers out(2, 10);
    Block(in.Streams(), out.Streams(), 10);
    SetDB(-4.0); // -0.1 dB per sample over ten samples
    Block(in.Streams(), out.Streams(), 10);
    // Sample 0 still has the old gain, and sample k has it multiplied k times by the ratio. The
    // last sample, k = 9, is therefore at -3.9 dB; -4 dB is reached only after the block.
    float expected = static_cast<float>(FromdB(-3.0));
    const float ratio = static_cast<float>(FromdB(-0.1));
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(out.At(0, k), expected) << k;
        EXPECT_EQ(out.At(1, k), expected) << k;
        // Multiplied in float, one step at a time, because the comparison is exact: computing each
        // gain afresh from its decibel value could round differently.
        expected *= ratio;
    }
    // Ten rounded multiplications may miss the target by a few units in the last place. The filter
    // has to store the target itself, or the error would carry over into later blocks.
    EXPECT_EQ(gain.GetGain(), static_cast<float>(FromdB(-4.0))) << "exactly, not the accumulated product";
}

// A ramp over a block longer than the gain's course is worked out piece by piece: every sample
// must still get the gain of moving it sample by sample from the start of the block, whatever the
// pieces, in place, where an output lies over another channel's input (read before it is
// overwritten) and where two outputs overlap (the later channel's samples stay).
TEST_F(GainFixture, LongRampsGiveTheProductsOfOneRun)
{
    // Where the two outputs lie relative to the inputs and to each other.
    enum class ELayout
    {
        kApart,
        kInPlace,
        kOverAnotherInput,
        kOutputsOverlap,
    };
    struct SCase
    {
        int frames;
        ELayout layout;
    };
    // 512 frames is the largest block announced in Init; 300 is a length that is not a power of
    // two.
    for (const SCase c : {SCase{300, ELayout::kApart}, SCase{512, ELayout::kApart}, SCase{300, ELayout::kInPlace},
                          SCase{300, ELayout::kOverAnotherInput}, SCase{300, ELayout::kOutputsOverlap}})
    {
        // Each case starts again from 0 dB. The warm-up block then ends at -3 dB, and the block
        // under test ramps from there to -4 dB.
        Init();
        SetDB(-3.0);
        CBuffers warm(2, c.frames, 1.0f);
        Block(warm.Streams(), warm.Streams(), c.frames);
        SetDB(-4.0);

        // Input 0 lies in a longer buffer, so that output 1 can lie over its later part.
        constexpr int kShift = 100;
        std::vector<float> shared(static_cast<std::size_t>(c.frames + kShift));
        CBuffers in(2, c.frames);
        // Input 0 is moved into the longer buffer; input 1 keeps the memory it got from CBuffers.
        in.Stream(0).Set(shared.data(), c.frames, 0, 1, false);
        std::vector<float> source[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = in.Stream(ch).GetWritableData();
            // Neighbouring samples differ, and so do the two channels at the same frame, so a read
            // from the wrong place gives a wrong product.
            for (int k = 0; k < c.frames; ++k)
                x[k] = 0.5f + 0.001f * static_cast<float>(k) - 0.25f * static_cast<float>(ch);
            // The expected values need the input as it was, and three of the four layouts either
            // overwrite it or could do so by mistake.
            source[ch].assign(x, x + c.frames);
        }
        CBuffers apart(2, c.frames);
        // Sample k of output 1 lands on sample k + 100 of input 0. With 300 frames, its first 200
        // samples cover input still to be read and the last 100 use the extra room.
        CAudioStream overInput0(shared.data() + kShift, c.frames, 0, 1);
        CStreamList overAnother({&apart.Stream(0), &overInput0});
        // Output 1 starts kShift samples into output 0.
        std::vector<float> both(static_cast<std::size_t>(c.frames + kShift));
        CAudioStream firstOutput(both.data(), c.frames, 0, 1);
        CAudioStream secondOutput(both.data() + kShift, c.frames, 0, 1);
        CStreamList overlapping({&firstOutput, &secondOutput});
        // The branches have different types, so the last two are cast to the common interface to
        // give the conditional one type.
        IAudioStreams& out = c.layout == ELayout::kApart              ? apart.Streams()
                             : c.layout == ELayout::kInPlace          ? in.Streams()
                             : c.layout == ELayout::kOverAnotherInput ? static_cast<IAudioStreams&>(overAnother)
                                                                      : static_cast<IAudioStreams&>(overlapping);
        Block(in.Streams(), out, c.frames);

        // The change of -1 dB is divided over the frames: with 300 frames each step is -1/300 dB.
        const float ratio = static_cast<float>(FromdB(-1.0 / c.frames));
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = out.GetAt(ch).GetData();
            float g = static_cast<float>(FromdB(-3.0));
            // Where the outputs overlap, channel 0 keeps only the samples before channel 1's.
            const int checked = c.layout == ELayout::kOutputsOverlap && ch == 0 ? kShift : c.frames;
            for (int k = 0; k < checked; ++k)
            {
                // Exact equality, since the product has to follow the same chain of float
                // multiplications even where the filter works in pieces. The first mismatch ends
                // the test, as one wrong gain would spoil the samples after it too.
                ASSERT_EQ(y[k], g * source[ch][static_cast<std::size_t>(k)])
                    << c.frames << " frames, layout " << static_cast<int>(c.layout) << ", channel " << ch << ", frame "
                    << k;
                g *= ratio;
            }
        }
    }
}

TEST_F(GainFixture, SubnormalProductsAndSignsBecomePositiveZero)
{
    Init();
    // At -40 dB the gain is 0.01, so 1e-37 becomes 1e-39, below the smallest normal float of about
    // 1.18e-38. The first block finishes the ramp; the second runs at the steady gain.
    SetDB(-40.0);
    CBuffers in(2, 2);
    CBuffers out(2, 2, 5.0f);
    Block(in.Streams(), out.Streams(), 2);
    in.At(0, 0) = 1e-37f;
    in.At(0, 1) = -0.0f;
    in.At(1, 0) = -1e-37f;
    Block(in.Streams(), out.Streams(), 2);
    // Compared as bits, because -0.0 == 0.0 holds and a surviving sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.At(0, 0)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.At(0, 1)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.At(1, 0)), 0u);
}

// An owner that looks its streams up itself gets what Process gives, bit for bit: unity gains
// included (-0.0 and subnormals leave as +0.0 under the guard), ramps and their end value, one
// memory on both sides.
TEST_F(GainFixture, SamplesLookedUpByTheOwnerGiveWhatProcessGives)
{
    Init();
    // The twin is set up like the fixture's filter and gets the same variations, so the two gains
    // must stay equal from block to block.
    CGain twin(Params(2));
    CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = 512;
    twin.Init(48000.0, setup);

    const float pattern[] = {1e-39f, -0.0f, -1e-39f, 0.5f, -0.75f, 1e-37f, 3.0f, -2.0f};
    constexpr int n = 8;
    // The blocks depend on each other: every ramp starts where the previous change ended, so -6 dB
    // is held for one block and then rises to 2.5 dB in place. Reordering them changes the ramps
    // that are covered.
    const struct
    {
        double dB; // NAN: no change in this block
        bool inPlace;
    } blocks[] = {{NAN, false}, {NAN, true}, {-6.0, false}, {NAN, false},
                  {2.5, true},  {NAN, true}, {0.0, false}};
    for (const auto& block : blocks)
    {
        SCOPED_TRACE(testing::Message() << "dB " << block.dB << (block.inPlace ? " in place" : ""));
        if (!std::isnan(block.dB))
            SetDB(block.dB);
        // Two separate sets of buffers, since an in-place block overwrites its own input. Outputs
        // start at 7.0, so samples that were not written stand out.
        CBuffers inA(2, n), outA(2, n, 7.0f), inB(2, n), outB(2, n, 7.0f);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                inA.At(c, k) = inB.At(c, k) = pattern[(k + 3 * c) % n];
        IAudioStreams& outputsA = block.inPlace ? inA.Streams() : outA.Streams();
        CBuffers& targetB = block.inPlace ? inB : outB;

        // One Prepare and one Commit enclose both filters. Committing between them would leave the
        // twin without the ramp that the first filter saw.
        variations.Prepare(n);
        CProcessData data;
        data.inputs = &inA.Streams();
        data.outputs = &outputsA;
        data.sampleCount = n;
        data.variations = &variations;
        gain.Process(data);
        const float* inputs[2] = {inB.Channel(0).data(), inB.Channel(1).data()};
        float* outputs[2] = {targetB.Channel(0).data(), targetB.Channel(1).data()};
        const int strides[2] = {1, 1};
        // The lists are input pointers, input strides, output pointers, output strides and the
        // channel count. The result tells whether the block was taken.
        ASSERT_TRUE(twin.ProcessSamples({inputs, strides, outputs, strides, 2}, n, &variations));
        variations.Commit();

        CBuffers& targetA = block.inPlace ? inA : outA;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(targetB.At(c, k)),
                          std::bit_cast<std::uint32_t>(targetA.At(c, k)))
                    << "channel " << c << " sample " << k;
        EXPECT_EQ(twin.GetGain(), gain.GetGain());
    }

    // Another channel count is refused and leaves the samples alone.
    float one[1] = {5.0f};
    const float* input[1] = {one};
    float* output[1] = {one};
    const int stride[1] = {1};
    // One channel is offered to a filter configured for two.
    EXPECT_FALSE(twin.ProcessSamples({input, stride, output, stride, 1}, 1, nullptr));
    EXPECT_EQ(one[0], 5.0f);
}

// An owner's lists with a channel that has no input (read as silence) or no output (written
// nowhere), and lists whose outputs view each other's inputs.
TEST_F(GainFixture, SamplesLookedUpByTheOwnerWithGapsAndSharedMemory)
{
    Init();
    CFilterProperties properties;
    properties.Resize(gain);
    // The parameter is in decibels, so the factor 2 is converted first. SetProperties applies it
    // at once, and without variations the block runs without a ramp.
    properties.GetParamValues().SetValue(0, GainToDB(2.0));
    properties.GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    gain.SetProperties(properties);
    struct SamplesCase
    {
        const char* name;
        bool noInput0;
        bool noOutput1;
        bool crossed; // output 0 is input 1's memory and output 1 input 0's
        float expected0;
        float expected1;
    };
    // Input 0 holds 1.0 and input 1 holds 3.0, so at gain 2 the full results are 2.0 and 6.0. In
    // the crossed case, writing output 0 first would put 2.0 over input 1 and make output 1 4.0
    // instead of 6.0.
    const SamplesCase cases[] = {
        {"no input", true, false, false, 0.0f, 6.0f},
        {"no output", false, true, false, 2.0f, 3.0f},
        {"crossed", false, false, true, 2.0f, 6.0f},
    };
    for (const SamplesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> a(4, 1.0f), b(4, 3.0f), outA(4, 9.0f), outB(4, 9.0f);
        const float* inputs[2] = {c.noInput0 ? nullptr : a.data(), b.data()};
        float* outputs[2] = {c.crossed ? b.data() : outA.data(), c.crossed ? a.data() : outB.data()};
        if (c.noOutput1)
            outputs[1] = nullptr;
        const int strides[2] = {1, 1};
        ASSERT_TRUE(gain.ProcessSamples({inputs, strides, outputs, strides, 2}, 4, nullptr));
        const std::vector<float>& first = c.crossed ? b : outA;
        // Without output 1 there is no result to look at, so input 1 is checked instead: it must
        // still hold 3.0.
        const std::vector<float>& second = c.crossed ? a : (c.noOutput1 ? b : outB);
        for (int k = 0; k < 4; ++k)
        {
            // The bit comparison also requires the silence of a missing input to be +0.0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(first[k]), std::bit_cast<std::uint32_t>(c.expected0)) << k;
            EXPECT_EQ(second[k], c.expected1) << k;
        }
        if (c.noOutput1)
        {
            // The buffer that was left out of the list keeps its fill value.
            EXPECT_EQ(outB, std::vector<float>(4, 9.0f));
        }
    }
}

// Blocks without variations over contiguous lists laid out in one memory, through Process and
// through an owner's lists: bit for bit what reading every input of a frame before writing its
// outputs gives, whether the outputs stand apart from the inputs, on them, or overlap an input
// read later (down to one shared sample, and one sample clear of it).
TEST(CGainChannels, SteadyBlocksReadEachFrameBeforeWritingIt)
{
    struct LayoutCase
    {
        const char* name;
        // Where each list starts in the memory, in blocks of n samples.
        int input0, input1, output0, output1;
        // May be negative: -1 moves output 0 back onto the last sample of the list before it.
        int shift0; // samples added to output 0
    };
    // With n = 7, the layout ending on input 1's first sample puts output 0 at 8 to 14 and input 1
    // at 14 to 20, so they share sample 14. In the last layout output 0 starts at 13, which input
    // 1 reads only in frame 6, after frame 0 has written it; the scaled value is then the correct
    // input.
    const LayoutCase layouts[] = {
        {"apart", 0, 1, 2, 3, 0},
        {"in place", 0, 1, 0, 1, 0},
        {"output 1 on input 0", 0, 1, 2, 0, 0},
        {"output 0 on input 1, shifted", 0, 2, 2, 4, 1},
        {"output 0 ends on input 1's first sample", 0, 2, 1, 3, 1},
        {"output 0 just before input 1", 0, 2, 1, 3, 0},
        {"output 0 starts on input 1's last sample", 0, 1, 2, 3, -1},
    };
    const float pattern[] = {0.5f, 1e-39f, -0.75f, -0.0f, 3.0f, -1e-39f, 1e-37f, -2.0f, 0.25f};
    CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = 512;
    for (const double dB : {0.0, -6.0})
        for (const int n : {1, 7, 64, 67})
            for (const LayoutCase& layout : layouts)
            {
                SCOPED_TRACE(testing::Message() << layout.name << ", n " << n << ", dB " << dB);
                CGain viaProcess(Params(2));
                CGain viaSamples(Params(2));
                CFilterProperties properties;
                // Both filters get the same gain before any block, so differences can come only
                // from the way the samples are reached.
                for (CGain* g : {&viaProcess, &viaSamples})
                {
                    g->Init(48000.0, setup);
                    properties.Resize(*g);
                    properties.GetParamValues().SetValue(0, dB);
                    properties.GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
                    g->SetProperties(properties);
                }
                // Output 0 is placed `shift0` samples on; the memory has room for it.
                std::vector<float> memoryA(static_cast<std::size_t>(5 * n + 1)), memoryB;
                for (std::size_t k = 0; k < memoryA.size(); ++k)
                    memoryA[k] = pattern[k % std::size(pattern)];
                // Copied before either filter runs, since both change their memory in place.
                memoryB = memoryA;
                auto at = [&](std::vector<float>& memory, int block, int shift)
                { return memory.data() + block * n + shift; };
                std::vector<float> expected = memoryA;
                {
                    // The reference uses the filter's own float gain, so rounding in the decibel
                    // conversion cannot cause a mismatch.
                    const float g = viaProcess.GetGain();
                    const float* x[2] = {at(expected, layout.input0, 0), at(expected, layout.input1, 0)};
                    float* y[2] = {at(expected, layout.output0, layout.shift0), at(expected, layout.output1, 0)};
                    for (int k = 0; k < n; ++k)
                    {
                        // Both inputs of the frame are copied before an output is written. Earlier
                        // frames may already have changed them, and that is part of the expected
                        // result.
                        const float frame[2] = {x[0][k], x[1][k]};
                        for (int c = 0; c < 2; ++c)
                        {
                            const float product = g * frame[c];
                            // Products below the smallest normal float become +0.0. This covers
                            // -0.0 too, whose magnitude is 0, and 1e-39 even at unity gain.
                            y[c][k] = std::fabs(product) < FLT_MIN ? 0.0f : product;
                        }
                    }
                }

                CAudioStream in[2] = {CAudioStream(at(memoryA, layout.input0, 0), n),
                                      CAudioStream(at(memoryA, layout.input1, 0), n)};
                CAudioStream out[2] = {CAudioStream(at(memoryA, layout.output0, layout.shift0), n),
                                       CAudioStream(at(memoryA, layout.output1, 0), n)};
                CAudioStreams inputs(2, in, false);
                CAudioStreams outputs(2, out, false);
                CProcessData data;
                data.inputs = &inputs;
                data.outputs = &outputs;
                data.sampleCount = n;
                viaProcess.Process(data);

                const float* x[2] = {at(memoryB, layout.input0, 0), at(memoryB, layout.input1, 0)};
                float* y[2] = {at(memoryB, layout.output0, layout.shift0), at(memoryB, layout.output1, 0)};
                const int strides[2] = {1, 1};
                ASSERT_TRUE(viaSamples.ProcessSamples({x, strides, y, strides, 2}, n, nullptr));
                // The whole memory is compared, not just the outputs, so a write outside them is
                // found as well.
                for (std::size_t k = 0; k < expected.size(); ++k)
                {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(memoryA[k]), std::bit_cast<std::uint32_t>(expected[k]))
                        << "Process, sample " << k;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(memoryB[k]), std::bit_cast<std::uint32_t>(expected[k]))
                        << "owner's lists, sample " << k;
                }
            }
}

TEST(CGainChannels, ExtraOutputsAreSilentAndShortListsSkipTheBlock)
{
    CGain gain(Params(2));
    CProcessSetup setup;
    setup.resetToDefaults = true;
    // One input for two configured channels: channel 1 has nothing to read and its output must be
    // cleared rather than left at 9.0.
    setup.inputChannelCount = 1;
    gain.Init(48000.0, setup);
    CBuffers in(1, 4, 1.0f);
    CBuffers out(2, 4, 9.0f);
    CProcessData data;
    data.inputs = &in.Streams();
    data.outputs = &out.Streams();
    data.sampleCount = 4;
    gain.Process(data);
    EXPECT_EQ(out.At(0, 3), 1.0f);
    EXPECT_EQ(out.At(1, 3), 0.0f);

    // A list with fewer outputs than the two configured channels makes the filter leave the entire
    // block alone, including the channel that is present.
    CBuffers few(1, 4, 9.0f);
    data.outputs = &few.Streams();
    gain.Process(data);
    EXPECT_EQ(few.At(0, 0), 9.0f) << "fewer outputs than configured: untouched";
}

TEST(CGainChannels, InPlaceAndCrossAliasedStreams)
{
    CGain gain(Params(2));
    CProcessSetup setup;
    setup.resetToDefaults = true;
    gain.Init(48000.0, setup);
    CFilterProperties properties;
    properties.Resize(gain);
    properties.GetParamValues().SetValue(0, GainToDB(2.0));
    properties.GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    gain.SetProperties(properties);

    // Output 0 views input 1's memory: the result must be as if every input was read first.
    std::vector<float> a(4, 1.0f), b(4, 3.0f);
    // The same two buffers are listed in opposite order: output 0 is b and output 1 is a. From a =
    // 1 and b = 3, b must become 1 * 2 = 2 and a must become 3 * 2 = 6.
    float* inputs[2] = {a.data(), b.data()};
    float* outputs[2] = {b.data(), a.data()};
    CAudioStreams in(inputs, 2);
    in.SetBuffers(inputs, 4);
    CAudioStreams out(outputs, 2);
    out.SetBuffers(outputs, 4);
    CProcessData data;
    data.inputs = &in;
    data.outputs = &out;
    data.sampleCount = 4;
    gain.Process(data);
    EXPECT_FLOAT_EQ(b[3], 2.0f);
    EXPECT_FLOAT_EQ(a[3], 6.0f);

    // One collection for both sides, contiguous or interleaved: every sample scaled once.
    for (const int stride : {1, 2})
    {
        std::vector<float> memory = {1, 2, 3, 4, 5, 6, 7, 8};
        // Interleaved, channel 0 takes values 0, 2, 4, 6 and channel 1 takes 1, 3, 5, 7. The
        // second view starts at offset 1, so only 7 of the 8 values remain for its length.
        CAudioStream views[2] = {
            stride == 1 ? CAudioStream(memory.data(), 4, 0, 1) : CAudioStream(memory.data(), 8, 0, 2),
            stride == 1 ? CAudioStream(memory.data() + 4, 4, 0, 1) : CAudioStream(memory.data(), 7, 1, 2)};
        CAudioStreams both(2, views, false);
        data.inputs = &both;
        data.outputs = &both;
        gain.Process(data);
        // A sample scaled twice would be four times its start value, and one left out would keep
        // it.
        EXPECT_EQ(memory, (std::vector<float>{2, 4, 6, 8, 10, 12, 14, 16})) << "stride " << stride;
    }
}

TEST(CGainChannels, ZeroChannelsProcessNothing)
{
    CGain gain(Params(0));
    CProcessSetup setup;
    setup.resetToDefaults = true;
    gain.Init(48000.0, setup);
    CBuffers buffers(1, 4, 1.0f);
    CProcessData data;
    data.inputs = &buffers.Streams();
    data.outputs = &buffers.Streams();
    data.sampleCount = 4;
    gain.Process(data);
    EXPECT_EQ(buffers.At(0, 0), 1.0f);
    // Clone hands over a new object that the caller owns. The copy keeps the empty layout instead
    // of falling back to some default channel count.
    std::unique_ptr<IFilter> clone(gain.Clone());
    EXPECT_EQ(clone->GetProcessInfo().GetInputs().GetCount(), 0);
}

TEST(CGainParameters, ValuesBeforeInitAreDropped)
{
    CGain gain(Params(2));
    CFilterProperties properties;
    properties.Resize(gain);
    properties.GetParamValues().SetValue(0, 6.0);
    properties.GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    // Not yet initialised, the filter ignores the value and its gain stays 0.
    gain.SetProperties(properties);
    EXPECT_EQ(gain.GetGain(), 0.0f);
    // This setup does not ask for defaults, so the 6 dB checked below come from the second
    // SetProperties call.
    gain.Init(44100.0, CProcessSetup());
    gain.SetProperties(properties);
    EXPECT_FLOAT_EQ(gain.GetGain(), static_cast<float>(FromdB(6.0)));

    // A clone keeps the layout and the gain.
    std::unique_ptr<IFilter> clone(gain.Clone());
    // The cast to a reference throws if the clone is of another type, which ends the test with a
    // failure.
    auto& copy = dynamic_cast<CGain&>(*clone);
    EXPECT_EQ(copy.GetGain(), gain.GetGain());
    EXPECT_EQ(copy.GetProcessInfo().GetInputs().GetCount(), 2);
    EXPECT_EQ(copy.GetInputChannelCount(), 2);
}

TEST(CGainOutputs, CurveDirtyOnlyOnChange)
{
    CGain gain(Params(2));
    CProcessSetup setup;
    setup.resetToDefaults = true;
    gain.Init(48000.0, setup);
    // The update compares the current gain with the one the curve was built for, so the first call
    // after Init has nothing to report.
    gain.UpdateOutputObjects();
    EXPECT_FALSE(gain.GetOutputCurvesDirty().GetAt(0).IsDirty()) << "0 dB matches the curve's 1.0";
    CFilterProperties properties;
    properties.Resize(gain);
    properties.GetParamValues().SetValue(0, -6.0);
    properties.GetDirtyFlags(kParamKind).GetAt(0).SetDirty();
    gain.SetProperties(properties);
    gain.UpdateOutputObjects();
    EXPECT_TRUE(gain.GetOutputCurvesDirty().GetAt(0).IsDirty());
    // The gain is the same at every frequency, so one point is enough: -6 dB is about 0.501. The
    // tolerance leaves room for the gain being held as a float.
    EXPECT_NEAR(gain.GetOutputCurveValues().GetValue(0).GetValue(1000.0), FromdB(-6.0), 1e-6);
    // The reader clears the flag once it has taken the curve. A further update with an unchanged
    // gain must not set it again, or the display would redraw without need.
    gain.GetOutputCurvesDirty().GetAt(0).ClearDirty();
    gain.UpdateOutputObjects();
    EXPECT_FALSE(gain.GetOutputCurvesDirty().GetAt(0).IsDirty());
    EXPECT_FALSE(gain.GetOutputCurvesDirty().GetAt(1).IsDirty());
    // Changing the gain leaves the phase curve at zero, so its flag stays clear.
    EXPECT_EQ(gain.GetOutputCurveValues().GetValue(1).GetValue(5.0), 0.0);
}

} // namespace
