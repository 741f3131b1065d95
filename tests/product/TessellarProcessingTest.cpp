#include "ChainTestSupport.h"

#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/Gain.h"
#include "audio/dsp/PeakMeter.h"
#include "product/TessellarVariants.h"

#include "audio/pluginhost/ParamsMappingTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace PluginsFilters::Tests
{
namespace
{

using namespace TessellarParams;

class CTestChain : public CTessellar
{
public:
    CTestChain() : CTessellar(9, 16) {}
    using CTessellar::KeepsProcessingWithoutInput;
};

// The chain's own configurations: index c - 1 is c to c channels, 8 is one to two.
constexpr int kStereo = 1;
constexpr int kMono = 0;
constexpr int kMonoToStereo = 8;
constexpr int kBlock = 64;

// Three columns and two powered rows: the middle section runs both rows.
template <class Rig> void PowerTwoRows(Rig& rig)
{
    rig.SetParam(kColumns, 3);
    rig.SetParam(kRows, 2);
    rig.SetParam(kFirstPower, 1.0);
    rig.SetParam(kFirstPower + 1, 1.0);
}

// A slot that puts out -x, and -0 for a zero.
CFakeSettings Negating()
{
    CFakeSettings negative;
    negative.gain = -1.0f;
    negative.offset = -0.0f;
    return negative;
}

// Two powered rows summed, both channels at 0.5, after one block: each row carries the input, so
// the output is 1 at 0 dB. `values` are given before they apply.
void StartTwoSummedRows(TChainRig<CTestChain>& rig, std::initializer_list<std::pair<int, double>> values = {})
{
    rig.Init(kStereo, kBlock);
    PowerTwoRows(rig);
    rig.SetParam(kSumming, 1.0);
    for (const auto& [param, value] : values)
        rig.SetParam(param, value);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    rig.Process();
}

class TessellarProcessing : public testing::Test
{
protected:
    TChainRig<CTestChain> rig;

    void SetUp() override { rig.Init(kStereo, kBlock); }

    void Grid(int columns, int rows)
    {
        rig.SetParam(kColumns, columns);
        rig.SetParam(kRows, rows);
    }
    void ExpectOutput(int channel, float value, const char* what)
    {
        for (int f = 0; f < kBlock; ++f)
            ASSERT_NEAR(rig.Out(channel, f), value, 1e-5f) << what << " frame " << f;
    }
};

TEST_F(TessellarProcessing, EmptyGridPassesTheInput)
{
    for (int columns = 1; columns <= 8; ++columns)
    {
        Grid(columns, 3);
        rig.Apply();
        rig.Fill(0, 0.5f);
        rig.Fill(1, -0.25f);
        rig.Process();
        ExpectOutput(0, 0.5f, "left");
        ExpectOutput(1, -0.25f, "right");
    }
}

TEST_F(TessellarProcessing, GainSlotInEachSection)
{
    const struct
    {
        int slot;
        int columns;
        bool power;
    } cases[] = {{0, 1, false}, {1, 3, false}, {8, 3, true}, {16, 4, true}, {56, 2, false}, {57, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        CFakeSettings half;
        half.gain = 0.5f;
        local.Load(c.slot, half);
        local.SetParam(kColumns, c.columns);
        local.SetParam(kRows, 2);
        local.SetParam(kFirstPower + c.slot % 8, c.power ? 1.0 : 0.0);
        local.Apply();
        local.Fill(0, 0.8f);
        local.Fill(1, 0.8f);
        local.Process();
        for (int f = 0; f < kBlock; ++f)
        {
            ASSERT_NEAR(local.Out(0, f), 0.4f, 1e-6f);
            ASSERT_NEAR(local.Out(1, f), 0.4f, 1e-6f);
        }
    }
}

// The chain's own streams take each block's length: blocks shorter and longer than the last, of
// silence (flagged) and of signal, through a row and a slot in series, leave nothing of an earlier
// block behind.
TEST_F(TessellarProcessing, BlocksOfChangingLengthLeaveNoStaleSamples)
{
    CFakeSettings half;
    half.gain = 0.5f;
    rig.Load(8, half);
    rig.Load(56, half);
    PowerTwoRows(rig);
    rig.Apply();
    const struct
    {
        int frames;
        float input; // 0: the inputs flagged silent
    } blocks[] = {{64, 1.0f}, {16, 0.0f}, {64, 0.0f}, {32, 0.5f}, {8, 0.0f}, {48, 0.0f}, {64, 0.25f}};
    for (const auto& b : blocks)
    {
        SCOPED_TRACE(testing::Message() << b.frames << " frames of " << b.input);
        rig.block = b.frames;
        for (int c = 0; c < 2; ++c)
        {
            // Lifting the flag gives zeros to write over.
            rig.inputs.GetVector()[c].SetSilent(b.input == 0.0f);
            if (b.input != 0.0f)
                rig.Fill(c, b.input);
        }
        rig.Process();
        // Two rows averaged (one halves, one passes), then halved in the last column.
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < b.frames; ++f)
                ASSERT_NEAR(rig.Out(c, f), 0.375f * b.input, 1e-6f) << "channel " << c << " frame " << f;
    }
}

TEST_F(TessellarProcessing, SlotsAfterOneThatSilencesItsOutputAskTheStreamsAgain)
{
    // Three slots in series in each section; the first and the last write through the samples the
    // chain looked up for the section's streams when they are offered them. After a middle slot
    // that made the streams silent the last must not be (though the first wrote through them): its
    // output would be written under a silent flag and lost.
    const struct
    {
        int slots[3];
        int columns;
        bool power;
    } cases[] = {{{0, 1, 2}, 1, false},
                 {{8, 16, 24}, 5, true},
                 {{56, 57, 58}, 2, false},
                 // The last column on the sum of a powered row (without slots of its own).
                 {{56, 57, 58}, 3, true}};
    for (const auto& c : cases)
    {
        for (const bool silences : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "slots from " << c.slots[0] << (silences ? ", middle silences" : ""));
            TChainRig<CTestChain> local;
            local.Init(kStereo, kBlock);
            CFakeSettings taker;
            taker.takesLookedUpChannels = true;
            taker.offset = 0.125f;
            CFakeSettings middle;
            middle.silences = silences;
            CFakeSettings last = taker;
            last.offset = 0.25f;
            local.Load(c.slots[0], taker);
            local.Load(c.slots[1], middle);
            auto plugin = local.Load(c.slots[2], last);
            local.SetParam(kColumns, c.columns);
            local.SetParam(kRows, 3);
            local.SetParam(kFirstPower, c.power ? 1.0 : 0.0);
            local.Apply();
            local.Fill(0, 0.5f);
            local.Fill(1, 0.5f);
            local.Process();
            EXPECT_EQ(plugin->processor.lookedUpBlocks, silences ? 0 : 1);
            const float expected = silences ? 0.25f : 0.875f;
            for (int f = 0; f < kBlock; ++f)
            {
                ASSERT_NEAR(local.Out(0, f), expected, 1e-6f) << "frame " << f;
                ASSERT_NEAR(local.Out(1, f), expected, 1e-6f) << "frame " << f;
            }
        }
    }
}

TEST_F(TessellarProcessing, AverageAndSumOfTwoRows)
{
    CFakeSettings a;
    a.gain = 0.5f;
    CFakeSettings b;
    b.gain = 0.25f;
    rig.Load(8, a);
    rig.Load(9, b);
    PowerTwoRows(rig);
    rig.Apply();
    rig.Fill(0, 1.0f);
    rig.Fill(1, 1.0f);
    rig.Process();
    ExpectOutput(0, 0.375f, "average");
    EXPECT_TRUE(rig.filter.IsAveragingRows());
    rig.SetParam(kSumming, 1.0);
    rig.Apply();
    rig.Process();
    ExpectOutput(0, 0.75f, "sum");
}

TEST_F(TessellarProcessing, PhaseFlippedRowCancelsItsTwin)
{
    PowerTwoRows(rig);
    rig.SetParam(kFirstFlipPhase + 1, 1.0);
    rig.Apply();
    rig.Fill(0, 0.7f);
    rig.Fill(1, -0.3f);
    rig.Process();
    ExpectOutput(0, 0.0f, "left");
    ExpectOutput(1, 0.0f, "right");
}

// A row reaches the rest of the chain only through the sum, which leaves no negative zero: rows
// whose slots put out -0 (or whose phase flip makes -0 of +0), at 0 dB after them, give the last
// column +0, alone and averaged.
TEST_F(TessellarProcessing, RowsGiveTheLastColumnNoNegativeZero)
{
    const struct
    {
        const char* name;
        float slotGain;
        bool flip;
        int rows;
    } cases[] = {{"slot puts out -0", -1.0f, false, 1},
                 {"phase flip", 1.0f, true, 1},
                 {"two rows averaged", -1.0f, false, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        // On zeros: 0 * gain + -0, which is -0 only for a negative gain.
        CFakeSettings negative;
        negative.gain = c.slotGain;
        negative.offset = -0.0f;
        for (int r = 0; r < c.rows; ++r)
            local.Load(8 + r, negative);
        auto probe = local.Load(56, CFakeSettings{});
        local.SetParam(kColumns, 3);
        local.SetParam(kRows, c.rows);
        for (int r = 0; r < c.rows; ++r)
        {
            local.SetParam(kFirstPower + r, 1.0);
            local.SetParam(kFirstFlipPhase + r, c.flip ? 1.0 : 0.0);
        }
        local.Apply();
        for (int block = 0; block < 2; ++block)
        {
            local.Fill(0, 0.0f);
            local.Fill(1, 0.0f);
            local.Process();
        }
        EXPECT_EQ(probe->processor.blocks, 2);
        EXPECT_EQ(probe->processor.negativeZeroInputs, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int f = 0; f < kBlock; ++f)
                ASSERT_FALSE(std::signbit(local.Out(ch, f))) << "channel " << ch << " frame " << f;
    }
}

TEST_F(TessellarProcessing, RowGains)
{
    Grid(3, 1);
    rig.SetParam(kFirstPower, 1.0);
    rig.SetParam(kFirstPreGain, 6.0);
    rig.SetParam(kFirstPostGain, -12.0);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    rig.Process();
    ExpectOutput(0, 0.5f * static_cast<float>(DSP::DBToGain(-6.0)), "pre and post");
}

// What a row's slot gets from the pre gain is what the gain gives, bit for bit: g x + 0, in the
// flush mode blocks run in (so at 0 dB the -0 a first-column slot puts out becomes +0, the rest
// unchanged), and over a block that moves the gain, its ramp.
TEST_F(TessellarProcessing, APreGainGivesItsRowWhatTheGainGives)
{
    const struct
    {
        const char* name;
        double dB;
        double nextDB; // a second block moves the gain to it
    } cases[] = {{"0 dB", 0.0, 0.0}, {"+6 dB", 6.0, 6.0}, {"0 dB, then moving", 0.0, -6.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        local.Load(0, Negating());
        CFakeSettings recorder;
        recorder.recordsInput = true;
        auto probe = local.Load(8, recorder);
        local.SetParam(kColumns, 3);
        local.SetParam(kRows, 1);
        local.SetParam(kFirstPower, 1.0);
        local.SetParam(kFirstPreGain, c.dB);
        local.Apply();
        std::vector<float> input(kBlock);
        for (int f = 0; f < kBlock; ++f)
            input[static_cast<size_t>(f)] = f % 3 == 0 ? 0.0f : 0.37f * static_cast<float>(f);
        for (const double dB : {c.dB, c.nextDB})
        {
            // The gain's course over this block, as it runs: steady, or stepping by its ratio.
            const float start = local.filter.GetPreGain(0)->GetGain();
            // A block that moves nothing shows the gain no values at all.
            if (dB != c.dB)
                local.SetParam(kFirstPreGain, dB);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int f = 0; f < kBlock; ++f)
                    local.inputs.GetVector()[ch].GetSamples()[f] = input[static_cast<size_t>(f)];
                local.inputs.GetVector()[ch].SetSilent(false);
            }
            local.Process(true);
            ASSERT_EQ(probe->processor.lastInput.size(), static_cast<size_t>(kBlock));
            const float ratio = static_cast<float>(DSP::DBToGain((dB - c.dB) / kBlock));
            const Velto::Audio::DSP::CDenormalsGuard flushing;
            volatile float g = start;
            for (int f = 0; f < kBlock; ++f)
            {
                const float expected = g * -input[static_cast<size_t>(f)] + 0.0f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(probe->processor.lastInput[static_cast<size_t>(f)]),
                          std::bit_cast<std::uint32_t>(expected))
                    << "frame " << f << ": " << probe->processor.lastInput[static_cast<size_t>(f)] << " against "
                    << expected;
                if (dB != c.dB)
                    g = g * ratio;
            }
        }
    }
}

// The row gains read the block's own streams, looked up anew in every block: a host may hand
// over other streams each time.
TEST_F(TessellarProcessing, RowGainsFollowTheHostsStreamsFromBlockToBlock)
{
    PowerTwoRows(rig);
    rig.SetParam(kFirstPreGain, 6.0);
    rig.SetParam(kFirstPostGain + 1, -6.0);
    rig.Apply();
    const float rows = static_cast<float>((DSP::DBToGain(6.0) + DSP::DBToGain(-6.0)) / 2.0);
    CTessellar::CStreams others;
    SizeStreams(others, 2, kBlock);
    const struct
    {
        float input;
        CTessellar::CStreams* outputs;
    } blocks[] = {{0.5f, &rig.outputs}, {0.25f, &others}, {-0.125f, &rig.outputs}, {0.75f, &others}};
    for (const auto& block : blocks)
    {
        SCOPED_TRACE(block.input);
        rig.Fill(0, block.input);
        rig.Fill(1, block.input);
        DSP::CProcessData data;
        data.inputs = &rig.inputs;
        data.outputs = block.outputs;
        data.sampleCount = kBlock;
        rig.filter.Process(data);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < kBlock; ++f)
                ASSERT_NEAR(block.outputs->GetVector()[c].GetData()[f], block.input * rows, 1e-6f)
                    << "channel " << c << " frame " << f;
    }
}

TEST_F(TessellarProcessing, InputAndOutputGain)
{
    const struct
    {
        int columns;
        double in;
        double out;
        double expected;
    } cases[] = {{3, 6.0, 0.0, 6.0}, {3, 0.0, -6.0, -6.0}, {2, 3.0, 3.0, 6.0}, {1, 3.0, -20.0, -17.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.columns);
        Grid(c.columns, 2);
        rig.SetParam(kInGain, c.in);
        rig.SetParam(kOutGain, c.out);
        rig.Apply();
        rig.Fill(0, 0.25f);
        rig.Fill(1, 0.25f);
        rig.Process();
        ExpectOutput(1, 0.25f * static_cast<float>(DSP::DBToGain(c.expected)), "gain");
    }
}

// The host gets no negative zero from a slot that puts them out: the output gain takes them away,
// or, when it stands at 0 dB, the dry/wet mix after it does (steady or moving, over dry zeros of
// either sign). Away from 0 dB the gain still applies with the mix.
TEST_F(TessellarProcessing, TheHostGetsNoNegativeZero)
{
    const struct
    {
        const char* name;
        double mix;
        double nextMix; // the second block ramps to it
        float input;
        double outGain;
    } cases[] = {{"all wet", 100.0, 100.0, 0.0f, 0.0},
                 {"half wet", 50.0, 50.0, 0.0f, 0.0},
                 {"half wet, dry -0", 50.0, 50.0, -0.0f, 0.0},
                 {"mix moving", 100.0, 40.0, 0.0f, 0.0},
                 {"-6 dB, half wet", 50.0, 50.0, 0.5f, -6.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        local.Load(0, Negating());
        local.SetParam(kColumns, 1);
        local.SetParam(kRows, 1);
        local.SetParam(kMix, c.mix);
        local.SetParam(kOutGain, c.outGain);
        local.Apply();
        for (const double mix : {c.mix, c.nextMix})
        {
            local.SetParam(kMix, mix);
            local.Fill(0, c.input);
            local.Fill(1, c.input);
            local.Process(true);
            for (int ch = 0; ch < 2; ++ch)
                for (int f = 0; f < kBlock; ++f)
                {
                    const float y = local.Out(ch, f);
                    ASSERT_FALSE(y == 0.0f && std::signbit(y)) << "channel " << ch << " frame " << f;
                    if (mix == c.mix)
                    {
                        const float wet = -c.input * static_cast<float>(DSP::DBToGain(c.outGain));
                        const float m = static_cast<float>(mix * 0.01);
                        ASSERT_NEAR(y, c.input + (wet - c.input) * m, 1e-6f) << "channel " << ch << " frame " << f;
                    }
                }
        }
    }
}

// Each gain of the chain ramps over a block whose values move it, and holds its value exactly over
// a block whose values move something else.
TEST_F(TessellarProcessing, GainsRampOnlyInBlocksThatMoveThem)
{
    for (const int param : {kInGain, kOutGain, kFirstPreGain, kFirstPostGain + 1})
    {
        SCOPED_TRACE(param);
        TChainRig<CTestChain> local;
        // Summed rows: both carry the input, one of them through the gain under test.
        StartTwoSummedRows(local, {{param, -6.0}});
        const float steady = local.Out(0, kBlock - 1);
        // Another value moves (the output meters): the gain holds, sample for sample.
        local.SetParam(kLevelMeters, 0.0);
        local.Process(true);
        for (int f = 0; f < kBlock; ++f)
            ASSERT_EQ(local.Out(0, f), steady) << "frame " << f;
        // Its own value moves: a ramp from the old value towards the new one.
        local.SetParam(param, 0.0);
        local.Process(true);
        EXPECT_NEAR(local.Out(0, 0), steady, 0.01f);
        EXPECT_GT(local.Out(0, kBlock - 1), local.Out(0, kBlock / 2));
        EXPECT_GT(local.Out(0, kBlock / 2), local.Out(0, 0));
        local.Process();
        // At 0 dB: the two rows' sum.
        EXPECT_NEAR(local.Out(0, kBlock - 1), 1.0f, 1e-5f);
    }
}

// A row that does not run keeps its gains current: a gain moved while its row is off holds when
// the row comes back.
TEST_F(TessellarProcessing, ARowGainMovedWhileItsRowIsOffHoldsWhenTheRowComesBack)
{
    for (const int param : {kFirstPreGain + 1, kFirstPostGain + 1})
    {
        SCOPED_TRACE(param);
        TChainRig<CTestChain> local;
        StartTwoSummedRows(local);
        local.SetParam(kFirstPower + 1, 0.0);
        local.Process(true);
        local.SetParam(param, -20.0);
        local.Process(true);
        local.SetParam(kFirstPower + 1, 1.0);
        local.Process(true);
        local.Process();
        // The first row at 0 dB and the second at -20 dB, summed.
        EXPECT_NEAR(local.Out(0, kBlock - 1), 0.55f, 1e-5f);
    }
}

// A value that shapes the grid, moved on a block, holds from the next block on, with no change
// riding on it.
TEST_F(TessellarProcessing, GridValuesMovedOnABlockHoldAfterIt)
{
    const struct
    {
        const char* name;
        int param;
        double value;
        float expected;
    } cases[] = {
        {"columns", kColumns, 2.0, 0.5f},    {"rows", kRows, 1.0, 0.5f},
        {"power", kFirstPower + 1, 0.0, 0.5f}, {"solo", kFirstSolo + 1, 1.0, 0.5f},
        {"phase", kFirstFlipPhase + 1, 1.0, 0.0f}, {"summing", kSumming, 0.0, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        StartTwoSummedRows(local);
        ASSERT_NEAR(local.Out(0, kBlock - 1), 1.0f, 1e-6f) << "the two rows summed";
        local.SetParam(c.param, c.value);
        local.Process(true);
        local.Process();
        EXPECT_NEAR(local.Out(0, kBlock - 1), c.expected, 1e-6f);
    }
}

TEST_F(TessellarProcessing, MixRampsAcrossABlockAndCarriesOver)
{
    CFakeSettings mute;
    mute.gain = 0.0f;
    rig.Load(0, mute);
    Grid(1, 1);
    rig.Apply();
    rig.Fill(0, 1.0f);
    rig.Fill(1, 1.0f);
    rig.Process();
    ExpectOutput(0, 0.0f, "all wet");
    // Every channel takes the mix stepped frame by frame from where it stood, clamped at each step:
    // with a dry 1 and a wet 0 the output is exactly 1 - mix.
    const auto expectSteppedMix = [&](float from, double startPercent, double endPercent)
    {
        const float step = static_cast<float>((endPercent - startPercent) * 0.01 / kBlock);
        for (int c = 0; c < 2; ++c)
        {
            float m = from;
            for (int f = 0; f < kBlock; ++f)
            {
                ASSERT_EQ(rig.Out(c, f), 1.0f - m) << "channel " << c << ", frame " << f;
                m = std::clamp(m + step, 0.0f, 1.0f);
            }
        }
    };
    // Mix 100 -> 0 within one block: the dry share grows by 1/n per frame.
    rig.SetParam(kMix, 0.0);
    rig.Process(true);
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(0, f), static_cast<float>(f) / kBlock, 1e-5f) << f;
    expectSteppedMix(1.0f, 100.0, 0.0);
    EXPECT_FLOAT_EQ(rig.filter.GetCurrentMix(), 0.0f);
    rig.Process(true);
    ExpectOutput(1, 1.0f, "all dry");
    // Half way back up, ramping from 0.
    const float before = rig.filter.GetCurrentMix();
    rig.SetParam(kMix, 50.0);
    rig.Process(true);
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(1, f), 1.0f - 0.5f * static_cast<float>(f) / kBlock, 1e-5f) << f;
    expectSteppedMix(before, 0.0, 50.0);
    EXPECT_NEAR(rig.filter.GetCurrentMix(), 0.5f, 1e-6f);
    rig.Process(true);
    ExpectOutput(0, 0.5f, "half");
    // A step that floats cannot hold exactly: the rounding of every step is kept.
    const float half = rig.filter.GetCurrentMix();
    rig.SetParam(kMix, 20.0);
    rig.Process(true);
    expectSteppedMix(half, 50.0, 20.0);
    // A value past the range, as a rig or a bad session may give: the ramp stops at the end of the
    // range within the block.
    const float low = rig.filter.GetCurrentMix();
    rig.SetParam(kMix, 300.0);
    rig.Process(true);
    expectSteppedMix(low, 20.0, 100.0);
    EXPECT_EQ(rig.filter.GetCurrentMix(), 1.0f);
    rig.Process(true);
    ExpectOutput(0, 0.0f, "all wet, not past it");
    // And back from there: a ramp from the end of the range.
    rig.SetParam(kMix, 20.0);
    rig.Process(true);
    expectSteppedMix(1.0f, 100.0, 20.0);
}

// Blocks whose length does not divide the dry line's ring, so that a block's dry samples wrap round
// it every few blocks: each frame still mixes with its own dry sample and, on a ramp, its own share
// of the mix. A mono input is the dry signal of both outputs.
TEST(TessellarDryPath, EveryFrameMixesItsOwnDrySampleWhereTheRingWraps)
{
    constexpr int kOdd = 100;
    for (const int configuration : {kStereo, kMonoToStereo})
    {
        SCOPED_TRACE(configuration);
        TChainRig<CTestChain> rig;
        rig.Init(configuration, kOdd);
        ASSERT_NE(rig.filter.GetDelayLine(CTessellar::kDryDelay).GetChannelCapacity(0) % kOdd, 0);
        CFakeSettings mute;
        mute.gain = 0.0f;
        rig.Load(0, mute);
        rig.SetParam(kColumns, 1);
        rig.SetParam(kRows, 1);
        rig.SetParam(kMix, 50.0);
        rig.Apply();
        double percent = 50.0;
        int time = 0;
        for (int b = 0; b < 16; ++b, time += kOdd)
        {
            const auto dryAt = [&](int c, int f)
            { return static_cast<float>(c + 1) * (1.0f + 0.001f * static_cast<float>(time + f)); };
            for (int c = 0; c < rig.in; ++c)
            {
                for (int f = 0; f < kOdd; ++f)
                    rig.inputs.GetVector()[c].GetSamples()[f] = dryAt(c, f);
                rig.inputs.GetVector()[c].SetSilent(false);
            }
            // Every third block ramps the mix, between 20% and 80%.
            const bool ramp = b % 3 == 1;
            const double next = ramp ? (percent == 80.0 ? 20.0 : 80.0) : percent;
            const float from = rig.filter.GetCurrentMix();
            if (ramp)
                rig.SetParam(kMix, next);
            rig.Process(ramp);
            const float step = static_cast<float>((next - percent) * 0.01 / kOdd);
            for (int c = 0; c < rig.out; ++c)
            {
                float m = from;
                for (int f = 0; f < kOdd; ++f)
                {
                    const float dry = dryAt(std::min(c, rig.in - 1), f);
                    ASSERT_NEAR(rig.Out(c, f), dry - dry * m, 1e-5f)
                        << "block " << b << ", channel " << c << ", frame " << f;
                    m = std::clamp(m + step, 0.0f, 1.0f);
                }
            }
            percent = next;
        }
    }
}

TEST_F(TessellarProcessing, LatencyAlignmentWithALatentRow)
{
    CFakeSettings latent;
    latent.latency = 10;
    rig.Load(8, latent);
    PowerTwoRows(rig);
    rig.SetParam(kSumming, 1.0);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetLatency(), 10);
    rig.Impulse(0, 5);
    rig.Impulse(1, 5);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(0, f), f == 15 ? 2.0f : 0.0f, 1e-6f) << f;
    EXPECT_EQ(rig.filter.GetDelayLine(1).GetChannelDelay(0), 10);
    EXPECT_EQ(rig.filter.GetDelayLine(0).GetChannelDelay(0), 0);

    // A first-column latency adds up; the dry path follows the whole chain.
    CFakeSettings first;
    first.latency = 7;
    rig.Load(0, first);
    rig.SetParam(kMix, 50.0);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetLatency(), 17);
    rig.Impulse(0, 0);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(0, f), f == 17 ? 0.5f * 2.0f + 0.5f : 0.0f, 1e-5f) << f;
}

// A stereo plug-in with latency in the last column of a quad chain: the two channels it does not
// reach wait for it in the wet signal, and the dry signal, already delayed by the chain's latency,
// meets every wet channel at the same frame, whatever the mix.
TEST_F(TessellarProcessing, LastColumnAlignmentKeepsTheDrySignalAligned)
{
    constexpr int kQuad = 3;
    constexpr int kLatency = 10;
    constexpr int kAt = 5;
    struct SCase
    {
        int columns;
        double mix;
    };
    for (const SCase& c : {SCase{2, 50.0}, SCase{2, 0.0}, SCase{3, 50.0}, SCase{3, 100.0}})
    {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, mix " << c.mix);
        TChainRig<CTestChain> local;
        local.Init(kQuad, kBlock);
        CFakeSettings stereo;
        stereo.channels = 2;
        stereo.latency = kLatency;
        local.Load(8 * CTessellar::kLastColumn, stereo);
        local.SetParam(kColumns, c.columns);
        local.SetParam(kRows, 1);
        local.SetParam(kMix, c.mix);
        local.Apply();
        ASSERT_EQ(local.filter.GetLatency(), kLatency);
        for (int k = 0; k < 4; ++k)
            local.Impulse(k, kAt);
        local.Process();
        for (int k = 0; k < 4; ++k)
            for (int f = 0; f < kBlock; ++f)
                ASSERT_NEAR(local.Out(k, f), f == kAt + kLatency ? 1.0f : 0.0f, 1e-6f)
                    << "channel " << k << " frame " << f;
    }
}

// The host's wrapper asks for the chain's latency just before it hands over each block. A block
// whose start values bring in a latent plug-in, or take one out of the grid, runs with the latency
// of what its start values made, not with that answer: the dry path waits as long as the wet one.
TEST_F(TessellarProcessing, ABlocksStartValuesOutweighTheLatencyAskedBeforeIt)
{
    constexpr int kLatency = 10;
    constexpr int kAt = 5;
    struct SCase
    {
        const char* name;
        bool loadAtStart; // the latent plug-in comes with the start values (else it was there)
        int rowsAtStart;  // the grid the start values set, 0: unchanged
        int latency;      // of the block
    };
    for (const SCase& c : {SCase{"latent plug-in taken at the start", true, 0, kLatency},
                           SCase{"latent row left out at the start", false, 1, 0}})
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        // Blocks longer than the rings' room: the dry path is delayed when it is fed.
        local.Init(kStereo, 4096);
        CFakeSettings latent;
        latent.latency = kLatency;
        // The latent plug-in in the second row of the last column, which runs in series.
        constexpr int kSlot = 8 * CTessellar::kLastColumn + 1;
        local.SetParam(kColumns, 2);
        local.SetParam(kRows, 2);
        local.SetParam(kMix, 50.0);
        if (!c.loadAtStart)
            local.Load(kSlot, latent);
        local.Apply();
        ASSERT_EQ(local.filter.GetLatency(), c.loadAtStart ? 0 : kLatency);

        auto& start = local.variations.GetStart();
        if (c.loadAtStart)
        {
            start.GetCustomProperties().SetValue(kSlot,
                                                 MakeItem(new CFakeSlotValue(std::make_shared<CFakePlugin>(latent))));
            start.GetCustomProperties().GetValue(kSlot)->Release();
            start.GetFlags(DSP::kCustomPropertyKind).GetVector()[kSlot].SetDirty();
        }
        if (c.rowsAtStart > 0)
        {
            start.GetParams().SetValue(kRows, c.rowsAtStart);
            start.GetFlags(DSP::kParamKind).GetVector()[kRows].SetDirty();
            local.SetParam(kRows, c.rowsAtStart);
        }
        // The block ends where it starts: no ramp of the mix.
        local.SetParam(kMix, 50.0);
        for (int k = 0; k < 2; ++k)
            local.Impulse(k, kAt);
        local.Process(true);
        for (int f = 0; f < local.block; ++f)
            ASSERT_NEAR(local.Out(0, f), f == kAt + c.latency ? 1.0f : 0.0f, 1e-6f) << f;
        EXPECT_EQ(local.filter.GetLatency(), c.latency);
    }
}

// A plug-in that reports its delay only from inside its first block: that very block is already
// mixed aligned, parallel row and dry path alike.
TEST_F(TessellarProcessing, LatencyAnnouncedDuringABlockAlignsThatBlock)
{
    struct SCase
    {
        const char* name;
        double mix;
        float peak; // at frame 5 + 10
    };
    for (const SCase& c : {SCase{"wet", 100.0, 2.0f}, SCase{"half dry", 50.0, 1.5f}})
    {
        SCOPED_TRACE(c.name);
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        CFakeSettings late;
        late.lateLatency = 10;
        local.Load(8, late);
        PowerTwoRows(local);
        local.SetParam(kSumming, 1.0);
        local.SetParam(kMix, c.mix);
        local.Apply();
        EXPECT_EQ(local.filter.GetLatency(), 0) << "not reported yet";
        local.Impulse(0, 5);
        local.Impulse(1, 5);
        local.Process();
        for (int f = 0; f < kBlock; ++f)
            ASSERT_NEAR(local.Out(0, f), f == 15 ? c.peak : 0.0f, 1e-6f) << f;
        EXPECT_EQ(local.filter.GetLatency(), 10);
    }
}

// A row's plug-in that starts delaying (and announces it) after blocks without latency: the other
// row's line, which carried no delay until then, plays the samples from before the switch first,
// as the dry signal does; from the latency on, both rows are aligned. A row before the latent one
// in the block's order is aligned from the next block on, one after it in the same block. The dry
// signal, mixed in, is the input that many samples before from the block the latency comes in.
// The other row may also be switched on just then: while off, its line kept no samples of its own
// (the middle line had the same ones), and it plays those.
TEST_F(TessellarProcessing, APathDelayedLaterPlaysItsHistoryAndStaysAligned)
{
    constexpr int kLatency = 10;
    constexpr int kUndelayedBlocks = 3;
    struct SCase
    {
        int latentRow;
        double mix;
        bool otherSwitchedOn; // at the latency's block, off before
    };
    for (const SCase& c : {SCase{0, 100.0, false}, SCase{1, 100.0, false}, SCase{0, 50.0, false},
                           SCase{1, 50.0, false}, SCase{0, 100.0, true}, SCase{0, 50.0, true}})
    {
        const int latentRow = c.latentRow;
        SCOPED_TRACE(testing::Message() << "latent row " << latentRow << ", mix " << c.mix
                                        << (c.otherSwitchedOn ? ", the other switched on then" : ""));
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        CFakeSettings late;
        late.lateLatency = kLatency;
        late.lateFromBlock = kUndelayedBlocks;
        local.Load(8 + latentRow, late);
        PowerTwoRows(local);
        if (c.otherSwitchedOn)
            local.SetParam(kFirstPower + 1 - latentRow, 0.0);
        local.SetParam(kSumming, 1.0);
        local.SetParam(kMix, c.mix);
        local.Apply();
        // Distinct samples throughout, so that any sample from before would show.
        const auto x = [](int t) { return t < 0 ? 0.0f : 1.0f + static_cast<float>(t) / 1024.0f; };
        // The first block in which the other row is delayed.
        const int otherFrom = latentRow == 0 ? kUndelayedBlocks : kUndelayedBlocks + 1;
        const int start = kUndelayedBlocks * kBlock;
        for (int b = 0; b < kUndelayedBlocks + 3; ++b)
        {
            if (c.otherSwitchedOn && b == kUndelayedBlocks)
            {
                local.SetParam(kFirstPower + 1 - latentRow, 1.0);
                local.Apply();
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int f = 0; f < kBlock; ++f)
                    local.inputs.GetVector()[ch].GetSamples()[f] = x(b * kBlock + f);
                local.inputs.GetVector()[ch].SetSilent(false);
            }
            local.Process();
            for (int f = 0; f < kBlock; ++f)
            {
                const int t = b * kBlock + f;
                // The latent row's plug-in starts its own delay from silence.
                const float latent = t < start ? x(t) : t - kLatency < start ? 0.0f : x(t - kLatency);
                const int from = otherFrom * kBlock;
                const float other = c.otherSwitchedOn && t < start ? 0.0f : t < from ? x(t) : x(t - kLatency);
                if (c.mix == 100.0)
                {
                    ASSERT_EQ(local.Out(0, f), latent + other) << "block " << b << ", frame " << f;
                    ASSERT_EQ(local.Out(1, f), latent + other) << "block " << b << ", frame " << f;
                    continue;
                }
                const float dry = t < start ? x(t) : x(t - kLatency);
                const float mixed = 0.5f * dry + 0.5f * (latent + other);
                ASSERT_NEAR(local.Out(0, f), mixed, 1e-5f) << "block " << b << ", frame " << f;
                ASSERT_NEAR(local.Out(1, f), mixed, 1e-5f) << "block " << b << ", frame " << f;
            }
        }
        EXPECT_EQ(local.filter.GetLatency(), kLatency);
        EXPECT_EQ(local.filter.GetDelayLine(1 - latentRow).GetChannelDelay(0), kLatency);
    }
}

// A row switched off keeps no samples of its own: its line follows the middle line, which records
// the same. Left out by Rows, the row's line is fed nothing; what it followed until then is taken
// while the middle line still holds it, so that when Rows brings the row back, delayed, it plays
// what it had carried before it was left out, however long that was (here longer than the middle
// line's ring), before what comes after.
TEST_F(TessellarProcessing, ARowLeftOutByRowsKeepsWhatItFollowed)
{
    constexpr int kLatency = 10;
    constexpr int kFollowedBlocks = 2;
    constexpr int kLeftOutBlocks = 12;
    CFakeSettings latent;
    latent.latency = kLatency;
    rig.Load(8, latent);
    PowerTwoRows(rig);
    rig.SetParam(kFirstPower + 1, 0.0);
    rig.SetParam(kSumming, 1.0);
    rig.Apply();
    ASSERT_GT(kLeftOutBlocks * kBlock, rig.filter.GetDelayLine(CTessellar::kMiddleDelay).GetChannelCapacity(0))
        << "longer than the middle line's ring";
    const auto x = [](int t) { return 1.0f + static_cast<float>(t) / 1024.0f; };
    const int leftOutAt = kFollowedBlocks * kBlock;
    const int backAt = (kFollowedBlocks + kLeftOutBlocks) * kBlock;
    for (int b = 0; b < kFollowedBlocks + kLeftOutBlocks + 2; ++b)
    {
        if (b == kFollowedBlocks)
        {
            rig.SetParam(kRows, 1);
            rig.Apply();
        }
        if (b == kFollowedBlocks + kLeftOutBlocks)
        {
            rig.SetParam(kRows, 2);
            rig.SetParam(kFirstPower + 1, 1.0);
            rig.Apply();
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int f = 0; f < kBlock; ++f)
                rig.inputs.GetVector()[ch].GetSamples()[f] = x(b * kBlock + f);
            rig.inputs.GetVector()[ch].SetSilent(false);
        }
        rig.Process();
        if (b < kFollowedBlocks + kLeftOutBlocks)
            continue;
        for (int f = 0; f < kBlock; ++f)
        {
            const int t = b * kBlock + f;
            // Row 1's own samples: those up to the moment it was left out, then those since it is back.
            const int own = t - kLatency < backAt ? leftOutAt - (backAt - (t - kLatency)) : t - kLatency;
            const float expected = x(t - kLatency) + x(own);
            ASSERT_EQ(rig.Out(0, f), expected) << "block " << b << ", frame " << f;
            ASSERT_EQ(rig.Out(1, f), expected) << "block " << b << ", frame " << f;
        }
    }
}

// A host that renders in place hands the same samples as inputs and outputs, and the slots run on
// the outputs: the dry signal the mix meets is still the input, not what a slot made of it.
TEST_F(TessellarProcessing, TheDrySignalIsTheInputWhetherTheHostRendersInPlaceOrApart)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "apart");
        TChainRig<CTestChain> local;
        local.Init(kStereo, kBlock);
        CFakeSettings doubling;
        doubling.gain = 2.0f;
        local.Load(0, doubling);
        local.SetParam(kColumns, 1);
        local.SetParam(kRows, 1);
        local.SetParam(kMix, 50.0);
        local.Apply();
        std::vector<float> samples[4];
        for (auto& channel : samples)
            channel.assign(kBlock, 0.0f);
        float* inputs[2] = {samples[0].data(), samples[1].data()};
        float* outputs[2] = {inPlace ? inputs[0] : samples[2].data(), inPlace ? inputs[1] : samples[3].data()};
        const auto x = [](int t, int c) { return 0.25f + static_cast<float>(t % 97) / 256.0f + 0.125f * c; };
        for (int b = 0; b < 3; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < kBlock; ++f)
                    inputs[c][f] = x(b * kBlock + f, c);
            DSP::CAudioStreams in(inputs, 2);
            DSP::CAudioStreams out(outputs, 2);
            in.SetBuffers(inputs, kBlock);
            out.SetBuffers(outputs, kBlock);
            DSP::CProcessData data;
            data.inputs = &in;
            data.outputs = &out;
            data.sampleCount = kBlock;
            local.filter.Process(data);
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < kBlock; ++f)
                    ASSERT_NEAR(outputs[c][f], 1.5f * x(b * kBlock + f, c), 1e-5f)
                        << "block " << b << ", channel " << c << ", frame " << f;
        }
    }
}

// A block longer than the set-up's: the chain's own streams grow, and the rows and the last column
// run on their new samples, not on those looked up for the blocks before.
TEST_F(TessellarProcessing, ABlockLongerThanTheSetUpsRunsOnTheGrownStreams)
{
    TChainRig<CTestChain> local;
    local.Init(kStereo, 16);
    CFakeSettings twice, thrice, half;
    twice.gain = 2.0f;
    thrice.gain = 3.0f;
    half.gain = 0.5f;
    local.Load(8, twice);
    local.Load(9, thrice);
    local.Load(8 * CTessellar::kLastColumn, half);
    PowerTwoRows(local);
    local.SetParam(kSumming, 1.0);
    local.Apply();
    for (const int frames : {16, 16, 64, 64, 16})
    {
        SCOPED_TRACE(frames);
        if (frames > local.inputs.GetVector()[0].GetSamples().GetCount())
        {
            SizeStreams(local.inputs, local.in, frames);
            SizeStreams(local.outputs, local.out, frames);
        }
        local.block = frames;
        const float x = 0.125f * static_cast<float>(frames / 16);
        local.Fill(0, x);
        local.Fill(1, -x);
        local.Process();
        for (int f = 0; f < frames; ++f)
        {
            ASSERT_EQ(local.Out(0, f), 2.5f * x) << f;
            ASSERT_EQ(local.Out(1, f), -2.5f * x) << f;
        }
    }
}

TEST_F(TessellarProcessing, LatencyBeyondTheDefaultRingIsAlignedAfterInit)
{
    CFakeSettings latent;
    latent.latency = 1000;
    rig.Load(8, latent);
    PowerTwoRows(rig);
    rig.Apply();
    // The core re-initialises when the latency changes; the rings are sized then.
    rig.Init(kStereo, kBlock, false);
    EXPECT_EQ(rig.filter.GetLatency(), 1000);
    EXPECT_GE(rig.filter.GetDelayLine(1).GetChannelCapacity(0), 1000);
    EXPECT_GE(rig.filter.GetDelayLine(CTessellar::kDryDelay).GetChannelCapacity(0), 1000);
}

TEST_F(TessellarProcessing, SoloAndPowerMatrix)
{
    const struct
    {
        int rows;
        int power;
        int solo;
        int enabled;
        float sum;
    } cases[] = {
        {3, 0b000, 0b000, 0b000, 1.0f}, // nothing processed, middle passes through
        {3, 0b101, 0b000, 0b101, 0.5f + 0.125f},
        {3, 0b101, 0b011, 0b001, 0.5f},    // solo on 0 and 1, power on 0 and 2
        {3, 0b001, 0b100000, 0b001, 0.5f}, // a solo outside the rows does not count
        {3, 0b001, 0b010, 0b000, 0.0f},    // solo on an unpowered row: silence
    };
    CFakeSettings settings[3];
    settings[0].gain = 0.5f;
    settings[1].gain = 0.25f;
    settings[2].gain = 0.125f;
    for (int r = 0; r < 3; ++r)
        rig.Load(8 + r, settings[r]);
    rig.SetParam(kSumming, 1.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.power << " " << c.solo);
        Grid(3, c.rows);
        for (int r = 0; r < 8; ++r)
        {
            rig.SetParam(kFirstPower + r, (c.power >> r) & 1);
            rig.SetParam(kFirstSolo + r, (c.solo >> r) & 1);
        }
        rig.Apply();
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(rig.filter.IsRowEnabled(r), ((c.enabled >> r) & 1) != 0) << r;
        rig.Fill(0, 1.0f);
        rig.Fill(1, 1.0f);
        rig.Process();
        ExpectOutput(0, c.sum, "sum");
    }
}

TEST_F(TessellarProcessing, ColumnsAndRowsRoundToNearest)
{
    rig.SetParam(kColumns, 2.5);
    rig.SetParam(kRows, 2.49);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetColumns(), 3);
    EXPECT_EQ(rig.filter.GetRows(), 2);
}

TEST(TessellarChannels, MonoInStereoOut)
{
    TChainRig<CTestChain> rig;
    rig.Init(kMonoToStereo, kBlock);
    ASSERT_EQ(rig.in, 1);
    ASSERT_EQ(rig.out, 2);
    rig.SetParam(kColumns, 3);
    rig.SetParam(kRows, 1);
    rig.SetParam(kFirstPower, 1.0);
    rig.SetParam(kFirstFlipPhase, 1.0);
    rig.SetParam(kMix, 50.0);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Process();
    // Both channels flipped; the mix blends each with the single dry channel.
    for (int f = 0; f < kBlock; ++f)
    {
        ASSERT_NEAR(rig.Out(0, f), 0.0f, 1e-6f);
        ASSERT_NEAR(rig.Out(1, f), 0.0f, 1e-6f);
    }
}

TEST(TessellarChannels, StereoInMonoOut)
{
    TChainRig<CTessellarWithSideChain> rig;
    rig.Init(0, kBlock);
    ASSERT_EQ(rig.in, 2);
    ASSERT_EQ(rig.out, 1);
    CFakeSettings sum;
    rig.Load(0, sum);
    rig.SetParam(kColumns, 2);
    rig.SetParam(kRows, 1);
    rig.SetParam(kInGain, 6.0);
    rig.Apply();
    rig.Fill(0, 0.25f);
    rig.Fill(1, 0.75f);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(0, f), 0.25f * static_cast<float>(DSP::DBToGain(6.0)), 1e-5f);
}

// The effect's stereo insert carries a side chain; nobody feeds it, so its streams are silent. The
// stereo slots still run on the samples the chain looked up for the first two streams.
TEST(TessellarChannels, StereoSlotsBesideASilentSideChainRunOnTheLookedUpSamples)
{
    TChainRig<CTessellarWithSideChain> rig;
    rig.Init(1, kBlock);
    ASSERT_EQ(rig.in, 4);
    ASSERT_EQ(rig.out, 2);
    CFakeSettings taker;
    taker.channels = 2;
    taker.takesLookedUpChannels = true;
    taker.offset = 0.125f;
    // The last column runs in place on the rows' sum, as the first column on the working streams
    // and a row on its own.
    std::shared_ptr<CFakePlugin> slots[] = {rig.Load(0, taker), rig.Load(8, taker), rig.Load(56, taker),
                                            rig.Load(57, taker)};
    const int expected[] = {1, 1, 1, 1};
    rig.SetParam(kColumns, 8);
    rig.SetParam(kRows, 2);
    rig.SetParam(kFirstPower, 1.0);
    rig.Apply();
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.5f);
    for (int k = 2; k < 4; ++k)
        rig.inputs.GetVector()[k].SetSilent(true);
    rig.Process();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(slots[k]->processor.lookedUpBlocks, expected[k]) << "slot " << k;
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < kBlock; ++f)
            ASSERT_NEAR(rig.Out(c, f), 1.0f, 1e-6f) << "channel " << c << " frame " << f;
}

// A side chain nobody feeds and no slot reads is left out of the chain's work; whatever happens
// around it, the chain must give what it gives when it cannot leave it out. The reference is the
// same chain with a slot that reads every input, parked where the grid does not reach (slot 63 of
// a two-row grid), which keeps it from ever leaving the side chain out. Each case drives both
// alike, block by block, and compares the outputs bit for bit, the input meter's readings of all
// four channels, and what a slot that reads the side chain is given.
TEST(TessellarChannels, AnIdleSideChainLeftOutChangesNothing)
{
    using CRig = TChainRig<CTessellarWithSideChain>;
    struct SStep
    {
        bool sideChainFed = false;
        // Loads the side-chain reader into slot 57 (the last column's second row) before the block.
        bool loadReader = false;
        // Applied before the block: a change outside blocks, or riding on it as its variations.
        void (*change)(CRig&) = nullptr;
        bool asVariations = false;
    };
    struct SCase
    {
        const char* name;
        // The rows switched off: the middle section's line then delays the working streams, side
        // chain and all, by the latent row's latency.
        bool rowsOff;
        // The step of block b.
        SStep (*step)(int b);
    };
    const auto fedSilentThenRead = [](int b)
    {
        SStep step;
        step.sideChainFed = b < 4;
        step.loadReader = b == 26;
        return step;
    };
    const SCase cases[] = {
        {"silent throughout", false, [](int) { return SStep{}; }},
        // Fed for four blocks: the lines hold the side chain, delayed, until they have taken as
        // much silence as they are long; a reader loaded after that must find silence in them.
        {"fed, silent, then read", false, fedSilentThenRead},
        {"fed, silent, then read past switched-off rows", true, fedSilentThenRead},
        {"read while silent, then fed", false,
         [](int b)
         {
             SStep step;
             step.sideChainFed = b >= 12;
             step.loadReader = b == 8;
             return step;
         }},
        {"fed while nobody reads it", false,
         [](int b)
         {
             SStep step;
             step.sideChainFed = b >= 6 && b < 10;
             return step;
         }},
        {"the input gain ramps and holds", false,
         [](int b)
         {
             SStep step;
             if (b == 6)
                 step.change = [](CRig& rig) { rig.SetParam(kInGain, -6.0); };
             if (b == 12)
                 step.change = [](CRig& rig) { rig.SetParam(kInGain, 0.0); };
             step.asVariations = step.change != nullptr;
             return step;
         }},
        {"a row announces a latency", false,
         [](int b)
         {
             SStep step;
             if (b == 6)
                 step.change = [](CRig& rig)
                 {
                     CFakeSettings late;
                     late.channels = 2;
                     late.lateLatency = 12;
                     rig.Load(9, late);
                 };
             return step;
         }},
    };
    constexpr int kBlocks = 32;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRig rigs[2];
        std::shared_ptr<CFakePlugin> readers[2];
        CFakeSettings reader;
        reader.channels = 4;
        reader.outputs = 2;
        reader.addsThirdToFirst = true;
        for (int r = 0; r < 2; ++r)
        {
            CRig& rig = rigs[r];
            rig.Init(1, kBlock);
            ASSERT_EQ(rig.in, 4);
            CFakeSettings stereo;
            stereo.channels = 2;
            stereo.gain = 0.5f;
            rig.Load(0, stereo);
            CFakeSettings latent;
            latent.channels = 2;
            // Longer than a block: a line then reaches back past the block before.
            latent.latency = 100;
            rig.Load(8, latent);
            stereo.offset = 0.25f;
            rig.Load(56, stereo);
            if (r == 1)
                rig.Load(63, reader);
            rig.SetParam(kColumns, 8);
            rig.SetParam(kRows, 2);
            rig.SetParam(kFirstPower, c.rowsOff ? 0.0 : 1.0);
            rig.SetParam(kFirstPower + 1, c.rowsOff ? 0.0 : 1.0);
            rig.SetParam(kMix, 70.0);
            rig.Apply();
        }
        std::uint32_t seed = 2024;
        const auto noise = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
        };
        for (int b = 0; b < kBlocks; ++b)
        {
            const SStep step = c.step(b);
            std::vector<float> block(static_cast<std::size_t>(4 * kBlock));
            for (float& x : block)
                x = noise();
            // Now and then a negative zero or a subnormal, which the gains turn into +0.
            block[3] = -0.0f;
            block[kBlock + 5] = 1e-40f;
            for (int r = 0; r < 2; ++r)
            {
                CRig& rig = rigs[r];
                if (step.loadReader)
                    readers[r] = rig.Load(57, reader);
                if (step.change != nullptr)
                    step.change(rig);
                if (!step.asVariations && (step.change != nullptr || step.loadReader))
                    rig.Apply();
                for (int k = 0; k < 4; ++k)
                {
                    auto& stream = rig.inputs.GetVector()[k];
                    if (k >= 2 && !step.sideChainFed)
                    {
                        stream.SetSilent(true);
                        continue;
                    }
                    stream.SetSilent(false);
                    for (int f = 0; f < kBlock; ++f)
                        stream.GetSamples()[f] = block[static_cast<std::size_t>(k * kBlock + f)];
                }
                rig.Process(step.asVariations);
                if (readers[r] != nullptr)
                {
                    ASSERT_EQ(readers[r]->processor.lastInputCount, 4) << "block " << b << ", rig " << r;
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int f = 0; f < kBlock; ++f)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(rigs[0].Out(ch, f)),
                              std::bit_cast<std::uint32_t>(rigs[1].Out(ch, f)))
                        << "block " << b << ", channel " << ch << ", frame " << f << ": " << rigs[0].Out(ch, f)
                        << " against " << rigs[1].Out(ch, f);
            const auto* meter = rigs[0].filter.GetInputMeter();
            const auto* reference = rigs[1].filter.GetInputMeter();
            for (int ch = 0; ch < 4; ++ch)
            {
                ASSERT_EQ(meter->GetEnvelope(ch), reference->GetEnvelope(ch)) << "block " << b << ", meter " << ch;
                ASSERT_EQ(meter->GetPeakHold(ch), reference->GetPeakHold(ch)) << "block " << b << ", meter " << ch;
            }
        }
    }
}

TEST(TessellarChannels, MonoChain)
{
    TChainRig<CTestChain> rig;
    rig.Init(kMono, kBlock);
    CFakeSettings half;
    half.gain = 0.5f;
    rig.Load(57, half);
    rig.SetParam(kColumns, 4);
    rig.SetParam(kRows, 2);
    rig.Apply();
    rig.Fill(0, 1.0f);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_NEAR(rig.Out(0, f), 0.5f, 1e-6f);
}

TEST_F(TessellarProcessing, MetersFollowTheSignal)
{
    rig.Fill(0, 0.5f);
    rig.Fill(1, 0.0f);
    for (int i = 0; i < 20; ++i)
        rig.Process();
    rig.filter.UpdateOutputParams();
    const auto& values = rig.filter.GetOutputParamValues();
    EXPECT_NEAR(values.GetValue(0), -6.02, 0.5);     // In Level 1
    EXPECT_NEAR(values.GetValue(1), -6.02, 0.5);     // In Hold 1
    EXPECT_LE(values.GetValue(2), -59.0);            // In Level 2: silent
    EXPECT_EQ(values.GetValue(4), -60.0);            // In Level 3: no such channel
    EXPECT_NEAR(values.GetValue(2 * 9), -6.02, 0.5); // Out Level 1
    EXPECT_EQ(values.GetValue(2 * 9 + 4), -60.0);    // Out Level 3
    EXPECT_EQ(values.GetValue(values.GetCount() - 1), 0.0);
}

TEST_F(TessellarProcessing, MetersResetWhenSwitchedOff)
{
    rig.Fill(0, 0.9f);
    rig.Process();
    ASSERT_GT(rig.filter.GetInputMeter()->GetEnvelope(0), 0.1);
    rig.SetParam(kLevelMeters, 0.0);
    rig.Apply();
    EXPECT_FALSE(rig.filter.AreMetersOn());
    EXPECT_LT(rig.filter.GetInputMeter()->GetEnvelope(0), 0.01);
}

TEST_F(TessellarProcessing, TailAndGenerator)
{
    const int meterTail = rig.filter.GetTailSize();
    EXPECT_GT(meterTail, 0);
    CFakeSettings tailed;
    tailed.tail = 100;
    rig.Load(0, tailed);
    rig.Load(8, tailed);
    rig.Load(9, tailed);
    rig.Load(56, tailed);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), meterTail + 300);
    rig.SetParam(kLevelMeters, 0.0);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), 300);
    CFakeSettings endless;
    endless.tail = -1;
    rig.Load(57, endless);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), -1);

    EXPECT_FALSE(rig.filter.KeepsProcessingWithoutInput());
    CFakeSettings instrument;
    instrument.category = DSP::kCategoryInstrument;
    rig.Load(63, instrument);
    rig.Apply();
    EXPECT_TRUE(rig.filter.KeepsProcessingWithoutInput());
}

// The input stops: what the slots and the dry path hold back by the chain's latency still comes
// out, with the level meters off (whose own tail would otherwise cover it).
TEST_F(TessellarProcessing, ALatentChainPlaysOutAfterTheInputStops)
{
    CFakeSettings latent;
    latent.latency = 100;
    rig.Load(0, latent);
    Grid(1, 1);
    rig.SetParam(kLevelMeters, 0.0);
    rig.SetParam(kMix, 50.0);
    rig.Apply();
    ASSERT_EQ(rig.filter.GetTailSize(), 0);
    rig.Impulse(0, kBlock - 1);
    rig.Process();
    DSP::CProcessData silent;
    silent.outputs = &rig.outputs;
    silent.sampleCount = kBlock;
    // Frame kBlock - 1 + 100: the wet and the dry halves of the impulse together.
    float heard = 0.0f;
    for (int b = 1; b <= 3; ++b)
    {
        rig.filter.ProcessSilence(silent);
        for (int f = 0; f < kBlock; ++f)
            if (b * kBlock + f == kBlock - 1 + 100)
                heard = rig.Out(0, f);
            else
                ASSERT_EQ(rig.Out(0, f), 0.0f) << "block " << b << ", frame " << f;
    }
    EXPECT_NEAR(heard, 1.0f, 1e-6f);
}

// Silent blocks ask the chain for its tail every time; the slots are asked only when something
// the answer depends on changed, and the answer always follows the grid.
TEST_F(TessellarProcessing, TailFollowsTheGridWithoutAskingEveryBlock)
{
    CFakeSettings tailed;
    tailed.tail = 100;
    auto second = rig.Load(1, tailed);
    rig.SetParam(kLevelMeters, 0.0);
    Grid(1, 2);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), 100);
    const int asked = second->processor.tailQueries;
    for (int b = 0; b < 4; ++b)
    {
        rig.Process();
        EXPECT_EQ(rig.filter.GetTailSize(), 100);
    }
    EXPECT_EQ(second->processor.tailQueries, asked) << "nothing changed";

    Grid(1, 1);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), 0) << "row 2 is outside the grid now";
    Grid(1, 2);
    rig.Apply();
    EXPECT_EQ(rig.filter.GetTailSize(), 100);

    // Plug-ins whose tail follows their own settings are asked again after a while.
    const int before = second->processor.tailQueries;
    for (int b = 0; b < 8192 / kBlock + 1; ++b)
        rig.Process();
    rig.filter.GetTailSize();
    EXPECT_GT(second->processor.tailQueries, before);
}

TEST_F(TessellarProcessing, StopAndInitStartTheHostedProcessors)
{
    auto plugin = rig.Load(0, CFakeSettings());
    rig.Apply();
    rig.filter.Stop();
    EXPECT_EQ(plugin->processor.stops, 1);
    rig.Init(kStereo, kBlock, false);
    EXPECT_EQ(plugin->processor.starts, 1);
    rig.Fill(0, 0.5f);
    rig.Process();
    EXPECT_EQ(plugin->processor.blocks, 1);
}

// A reset between blocks leaves nothing of the audio before it: the rows' alignment and the dry
// path, which hold the input back by a latency, give silence after it, the meters read the floor
// and the hosted processors are reset too.
TEST_F(TessellarProcessing, ResetForgetsTheAudioHeldBack)
{
    // Row 0 reports a latency but puts out silence: row 1 and the dry path are delayed to match.
    CFakeSettings latentSilence;
    latentSilence.latency = 20;
    latentSilence.silences = true;
    // A block of signal, then an impulse near the end of the next one.
    const auto playImpulse = [&](auto& chain)
    {
        auto loaded = chain.Load(8, latentSilence);
        PowerTwoRows(chain);
        chain.SetParam(kSumming, 1.0);
        chain.SetParam(kMix, 50.0);
        chain.Apply();
        chain.Fill(0, 0.5f);
        chain.Process();
        chain.Impulse(0, kBlock - 4);
        chain.Process();
        return loaded;
    };
    auto plugin = playImpulse(rig);
    ASSERT_GT(rig.filter.GetInputMeter()->GetEnvelope(0), 0.0);
    ASSERT_GT(rig.filter.GetOutputMeter()->GetEnvelope(0), 0.0);
    const int resets = plugin->processor.resets;
    rig.filter.Reset();
    EXPECT_EQ(plugin->processor.resets, resets + 1);
    EXPECT_EQ(rig.filter.GetInputMeter()->GetEnvelope(0), 0.0);
    EXPECT_EQ(rig.filter.GetOutputMeter()->GetEnvelope(0), 0.0);
    rig.Fill(0, 0.0f);
    rig.Process();
    for (int f = 0; f < kBlock; ++f)
        ASSERT_EQ(rig.Out(0, f), 0.0f) << "frame " << f;
    // Without the reset the impulse comes out 20 samples later, half from row 1, half dry.
    TChainRig<CTestChain> kept;
    kept.Init(kStereo, kBlock);
    playImpulse(kept);
    kept.Fill(0, 0.0f);
    kept.Process();
    EXPECT_NEAR(kept.Out(0, 16), 1.0f, 1e-6f);
}

TEST_F(TessellarProcessing, CloneKeepsSettingsButNoPlugins)
{
    rig.Load(0, CFakeSettings());
    Grid(5, 4);
    rig.Apply();
    std::unique_ptr<DSP::IFilter> copy(rig.filter.Clone());
    auto* chain = dynamic_cast<CTessellar*>(copy.get());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetColumns(), 5);
    EXPECT_EQ(chain->GetRows(), 4);
    EXPECT_FALSE(chain->GetHolder(0).HasProcessor());
    EXPECT_EQ(chain->GetRoutingTableItem(), nullptr);
}

TEST(TessellarSetUp, NegativeBlockSizeGives256AndGainsSurviveAFittingReinit)
{
    TChainRig<CTestChain> rig;
    DSP::CProcessSetup setup;
    setup.resetToDefaults = true;
    setup.maxBlockSize = -1;
    setup.ioConfigurationIndex = kMonoToStereo;
    rig.filter.Init(48000.0, setup);
    const auto* gain = rig.filter.GetInputGain();
    const auto* meter = rig.filter.GetInputMeter();
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(meter, nullptr);
    setup.ioConfigurationIndex = kStereo;
    rig.filter.Init(48000.0, setup);
    EXPECT_EQ(rig.filter.GetInputGain(), gain);
    EXPECT_NE(rig.filter.GetInputMeter(), nullptr);
}

TEST_F(TessellarProcessing, ControlsReachTheirMappedParameters)
{
    CFakeSettings settings;
    settings.params = 3;
    auto plugin = rig.Load(8, settings);
    auto* table = new PluginHost::CParamsMappingTable(45);
    table->entries[0] = {8, 2};
    table->entries[1] = {64, 0}; // no such slot
    table->entries[2] = {8, 3};  // no such parameter
    table->entries[3] = {9, 0};  // empty slot
    table->entries[41] = {8, 1}; // past the forty controls
    rig.SetProperty(kMappingTableProperty, MakeItem(table));
    rig.Apply();
    auto& processor = plugin->processor;
    const struct
    {
        int control;
        double value;
        std::pair<int, double> expected;
    } cases[] = {{0, 50.0, {2, 5.0}}, {1, 30.0, {-1, 0.0}}, {2, 30.0, {-1, 0.0}}, {3, 30.0, {-1, 0.0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        processor.lastParameter = {-1, 0.0};
        rig.SetParam(kFirstControl + c.control, c.value);
        rig.Process(true);
        EXPECT_EQ(processor.lastParameter.first, c.expected.first);
        EXPECT_NEAR(processor.lastParameter.second, c.expected.second, 1e-9);
    }
    // An unchanged control is not sent again; a parameter being moved by the user is left alone.
    processor.lastParameter = {-1, 0.0};
    rig.Process(true);
    EXPECT_EQ(processor.lastParameter.first, -1);
    processor.GetParams().GetAt(2).StartCapture();
    rig.SetParam(kFirstControl, 80.0);
    rig.Process(true);
    EXPECT_EQ(processor.lastParameter.first, -1);
}

// A block that moves a control and brings a new mapping table with it (an undo taking back a
// mapping and the control's value at once, a preset): the control's value goes where the new
// table maps it, never into the parameter the old table mapped.
TEST_F(TessellarProcessing, AControlMovedWithANewTableGoesWhereTheNewTableMapsIt)
{
    CFakeSettings settings;
    settings.params = 3;
    auto plugin = rig.Load(8, settings);
    const auto tableMapping = [](int param)
    {
        auto* table = new PluginHost::CParamsMappingTable(45);
        if (param >= 0)
            table->entries[0] = {8, param};
        return MakeItem(table);
    };
    rig.SetProperty(kMappingTableProperty, tableMapping(2));
    rig.Apply();
    auto& processor = plugin->processor;
    const struct
    {
        const char* name;
        int mapped; // the parameter the new table maps control 0 to, -1 none
        double value;
        std::pair<int, double> expected;
    } cases[] = {
        {"the mapping taken back", -1, 20.0, {-1, 0.0}},
        {"mapped again, elsewhere", 1, 60.0, {1, 6.0}},
        {"moved to another parameter", 0, 30.0, {0, 3.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.lastParameter = {-1, 0.0};
        rig.SetParam(kFirstControl, c.value);
        rig.SetProperty(kMappingTableProperty, tableMapping(c.mapped));
        rig.Process(true);
        EXPECT_EQ(processor.lastParameter.first, c.expected.first);
        EXPECT_NEAR(processor.lastParameter.second, c.expected.second, 1e-9);
    }
}

} // namespace
} // namespace PluginsFilters::Tests
