/*
 * Sends noise blocks through a chain of fake plug-ins that scale and delay, and compares the
 * output sample by sample with a separate model. While the loop drives the chain, it appends to
 * CTrajectory the gains, mix and switches each sample should meet; CGridModel holds what was
 * loaded into the slots. Expected runs after the last block, over the whole signal, so its delays
 * cross block borders freely. The two sides agree only if a parameter sent to the rig is also
 * recorded for the block in which the chain takes it up.
 */
#include "ChainTestSupport.h"

#include "audio/dsp/AudioStreams.h"
#include "product/TessellarVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace PluginsFilters::Tests::SignalModel
{
namespace
{

using namespace TessellarParams;

// The stand-alone filter's configurations.
constexpr int kMono = 0;
constexpr int kStereo = 1;
constexpr int kMonoToStereo = 8;
constexpr int kMonoToEight = 9;
constexpr int kStereoToSixteen = 10;
constexpr int kSideChainMono = 17;
constexpr int kSideChainStereo = 18;
constexpr int kSideChainFive = 21;

// Amplitude decibels to a linear factor: 0 dB gives 1, 20 dB gives 10, -6 dB about 0.501.
double FromdB(double dB)
{
    return std::pow(10.0, dB * 0.05);
}

// What the chain should put out, worked out sample by sample over the whole run from the grid's
// slots (each a gain and a delay on every channel) and the values of every block.
struct CGridModel
{
    int columns = 1;
    int rows = 1;
    // Indexed 8 * column + row. A slot with nothing loaded keeps gain 1 and delay 0, so it passes
    // its signal unchanged.
    float slotGain[kSlotCount];
    int slotLatency[kSlotCount];
    CGridModel()
    {
        std::fill(std::begin(slotGain), std::end(slotGain), 1.0f);
        std::fill(std::begin(slotLatency), std::end(slotLatency), 0);
    }
};

// Per sample of the run: each gain's value and the mix.
struct CTrajectory
{
    // Linear factors, the mix from 0 to 1. Each course grows by the block's length in every block,
    // so index t means the same sample here and in the recorded input.
    std::vector<double> in, out, mix;
    std::vector<double> pre[kRowCount], post[kRowCount];
    // The grid's switches as each sample met them (1 or 0).
    std::vector<double> power[kRowCount], solo[kRowCount], flip[kRowCount], sum;
};

// Shifts by d samples, which must not be negative, and keeps the length: {1, 2, 3} by 1 gives {0,
// 1, 2}. The zeros at the front are what a delay line puts out before its first input arrives.
std::vector<double> Delayed(const std::vector<double>& x, int d)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = static_cast<size_t>(d); t < x.size(); ++t)
        y[t] = x[t - static_cast<size_t>(d)];
    return y;
}

// One channel's expected output for a grid that stays as it is over the run.
std::vector<double> Expected(const CGridModel& g, const std::vector<double>& input, const CTrajectory& tr)
{
    const size_t T = input.size();
    const int rows = g.rows;
    std::vector<double> a(T);
    for (size_t t = 0; t < T; ++t)
        a[t] = input[t] * tr.in[t];
    // First column.
    double g0 = 1.0;
    // The rows of the first column run in series, so gains multiply and delays add: gains 0.5 and
    // 1.5 with delays 3 and 4 make 0.75 after 7 samples.
    int l0 = 0;
    for (int r = 0; r < rows; ++r)
    {
        g0 *= g.slotGain[r];
        l0 += g.slotLatency[r];
    }
    std::vector<double> b = Delayed(a, l0);
    for (auto& v : b)
        v *= g0;
    // Middle.
    const int middle = g.columns >= 3 ? std::min(g.columns - 2, 6) : 0;
    // The middle columns lie between the first and the last: four columns give columns 1 and 2,
    // while one or two columns give none.
    int lmid = 0;
    for (int r = 0; r < rows; ++r)
    {
        int lr = 0;
        for (int c = 1; c <= middle; ++c)
            lr += g.slotLatency[8 * c + r];
        // The longest row sets the delay of the whole middle. Rows that are switched off count
        // too, so the total delay does not move when a row is switched.
        lmid = std::max(lmid, lr);
    }
    std::vector<double> m(T, 0.0);
    std::vector<int> processed(T, 0);
    std::vector<bool> anySolo(T, false);
    for (size_t t = 0; t < T; ++t)
        for (int r = 0; r < rows; ++r)
            anySolo[t] = anySolo[t] || tr.solo[r][t] > 0.5;
    // Solo is gathered from all rows, whatever their power. A row that is soloed but switched off
    // therefore still mutes the others, and the middle is then silent.
    const auto enabled = [&](int r, size_t t)
    { return middle > 0 && tr.power[r][t] > 0.5 && (!anySolo[t] || tr.solo[r][t] > 0.5); };
    for (int r = 0; r < rows; ++r)
    {
        double gr = 1.0;
        int lr = 0;
        for (int c = 1; c <= middle; ++c)
        {
            gr *= g.slotGain[8 * c + r];
            lr += g.slotLatency[8 * c + r];
        }
        std::vector<double> x(T);
        // The pre-gain goes in before the row's delay and the post-gain after it, which matters
        // while they ramp: with a row delay of 5, the product at sample 20 uses pre[15] and
        // post[20].
        for (size_t t = 0; t < T; ++t)
            x[t] = b[t] * tr.pre[r][t];
        x = Delayed(x, lr);
        for (size_t t = 0; t < T; ++t)
            x[t] *= gr * tr.post[r][t] * (tr.flip[r][t] > 0.5 ? -1.0 : 1.0);
        // Pads the shorter rows so that all line up before the sum: with row delays of 3 and 8,
        // the first waits 5 samples more. lmid is the maximum, so the difference is never
        // negative.
        x = Delayed(x, lmid - lr);
        // The switches act on the aligned output, so a row enters or leaves the sum at the very
        // sample where its switch changes, not a delay later.
        for (size_t t = 0; t < T; ++t)
            if (enabled(r, t))
            {
                m[t] += x[t];
                ++processed[t];
            }
    }
    const std::vector<double> through = Delayed(b, lmid);
    for (size_t t = 0; t < T; ++t)
    {
        // With summing off the rows are averaged over those playing at this sample, so the divisor
        // follows power and solo: three playing rows are each weighted by a third.
        if (processed[t] > 0 && tr.sum[t] < 0.5)
            m[t] /= processed[t];
        // With no row playing and none soloed, the first column's output passes by the middle,
        // delayed as the rows would have been.
        if (processed[t] == 0 && !anySolo[t])
            m[t] = through[t];
    }
    // Last column.
    double g7 = 1.0;
    // The last column is always slots 56 and up, however few columns the grid has; its rows run in
    // series like those of the first.
    int l7 = 0;
    for (int r = 0; r < rows; ++r)
    {
        g7 *= g.slotGain[56 + r];
        l7 += g.slotLatency[56 + r];
    }
    std::vector<double> w = Delayed(m, l7);
    // The dry signal is the input before the input gain, held back by the full delay of the chain:
    // 7, 8 and 4 samples in the three parts make 19.
    const std::vector<double> dry = Delayed(input, l0 + lmid + l7);
    std::vector<double> y(T);
    for (size_t t = 0; t < T; ++t)
    {
        // The output gain acts on the wet signal alone, so at a mix of 0 the delayed input comes
        // out at its own level.
        const double wet = w[t] * g7 * tr.out[t];
        y[t] = dry[t] + (wet - dry[t]) * tr.mix[t];
    }
    return y;
}

// Values the blocks move: gains in dB and the mix in percent.
struct CValues
{
    // The run starts from these values without sending them, so they have to equal what the chain
    // starts with.
    double in = 0.0, out = 0.0, mix = 100.0;
    double pre[kRowCount] = {}, post[kRowCount] = {};
};

void Resize(CTessellar::CStreams& streams, int n)
{
    for (int i = 0; i < streams.GetCount(); ++i)
        streams.GetVector()[i].GetSamples().SetSize(n, false);
}

struct CRunCase
{
    const char* name;
    int configuration;
    int columns;
    int rows;
    // Gives the slots random delays. It also limits the moving switches to phase and summing, and
    // leaves out the slot that silences its output.
    bool latencies;
    bool variableBlocks;
    // 0: the inputs past the outputs carry signal; 1: they are flagged silent; 2: they alternate.
    int sideChain = 0;
    // The longest block the set-up announces (the blocks go up to 64 samples).
    int announced = 64;
    // 0: the chain's own kind of streams; 1: views of a host's buffers, one per channel; 2: views
    // of a host's interleaved buffer. The host's output buffers hold garbage before each block.
    int host = 0;
};

class TessellarSignal : public testing::TestWithParam<CRunCase>
{
};

// A run of blocks of many lengths through a grid of gain-and-delay slots, with the gains and the
// mix ramped within blocks or stepped between them and the switches moved on the way: every output
// sample is what the grid's signal paths give, aligned, mixed with the delayed input.
TEST_P(TessellarSignal, OutputFollowsTheModelSampleBySample)
{
    const CRunCase& run = GetParam();
    // The fixed seed makes a failure repeat. All random values come from this one sequence, so an
    // added or removed draw changes those after it.
    std::mt19937 random(1234);
    const auto uniform = [&](double lo, double hi)
    { return std::uniform_real_distribution<double>(lo, hi)(random); };
    TChainRig<CTessellarStandalone> rig;
    constexpr int kMaxBlock = 64;
    rig.Init(run.configuration, run.announced);
    CGridModel grid;
    std::vector<std::shared_ptr<CFakePlugin>> plugins;
    grid.columns = run.columns;
    grid.rows = run.rows;
    rig.SetParam(kColumns, run.columns);
    rig.SetParam(kRows, run.rows);
    // The switches: power, solo, phase per row, then summing; as the blocks meet them.
    struct CSwitches
    {
        bool power[kRowCount] = {};
        bool solo[kRowCount] = {};
        bool flip[kRowCount] = {};
        bool sum = true;
    } now;
    rig.SetParam(kSumming, 1.0);
    for (int r = 0; r < run.rows; ++r)
    {
        // Row 1 starts switched off. In the runs with delays no power switch moves, so it stays
        // off throughout while its delay still counts in the alignment.
        now.power[r] = r != 1;
        rig.SetParam(kFirstPower + r, now.power[r] ? 1.0 : 0.0);
    }
    for (int s = 0; s < kSlotCount; ++s)
    {
        const int column = s / 8;
        const int row = s % 8;
        // Leaves about a third of the slots empty, among them 0, 10 and 58, so that the run also
        // crosses slots without a plug-in.
        if (row >= run.rows || (s + row) % 3 == 0)
            continue;
        // Skips middle columns outside the grid, by the same bound as the model: with four
        // columns, columns 3 to 6 stay empty. The first and last columns are loaded in any grid.
        if (column != 0 && column != 7 && (run.columns < 3 || column > run.columns - 2))
            continue;
        CFakeSettings settings;
        settings.gain = static_cast<float>(uniform(0.5, 1.5));
        settings.latency = run.latencies ? static_cast<int>(uniform(0, 12)) : 0;
        // Some write through the samples the chain looked up for them; one in a row of the
        // middle makes its output silent.
        settings.takesLookedUpChannels = settings.latency == 0 && s % 2 == 0;
        // Slot 18 is column 2, row 2, so this takes at least four columns and three rows. The
        // model sees a gain of 0, and the row still counts when rows are averaged.
        settings.silences = s == 8 * 2 + 2 && !run.latencies;
        if (settings.silences)
            settings.gain = 0.0f;
        grid.slotGain[s] = settings.gain;
        grid.slotLatency[s] = settings.latency;
        plugins.push_back(rig.Load(s, settings));
    }
    rig.Apply();

    const int in = rig.in;
    const int out = rig.out;
    DSP::CAudioStreams hostInputs(in);
    DSP::CAudioStreams hostOutputs(out);
    std::vector<std::vector<double>> input(static_cast<size_t>(in));
    std::vector<std::vector<double>> output(static_cast<size_t>(out));
    CTrajectory tr;
    CValues v;
    // Eleven lengths meet a pattern of value changes that repeats after five blocks, so within 55
    // blocks each length sees each kind of change. Block 31 is a ramp on an empty block: it
    // records no samples, and the next block starts at the new value.
    const int sizes[] = {1, 3, 7, 16, 33, 64, 5, 64, 2, 0, 11};
    for (int b = 0; b < 60; ++b)
    {
        const int n = run.variableBlocks ? sizes[static_cast<size_t>(b) % std::size(sizes)] : kMaxBlock;
        Resize(rig.inputs, n);
        Resize(rig.outputs, n);
        for (int c = 0; c < in; ++c)
        {
            auto& stream = rig.inputs.GetVector()[c];
            const bool idle =
                c >= rig.out && (run.sideChain == 1 || (run.sideChain == 2 && (b / 3) % 2 == 0));
            // Only inputs past the outputs ever idle; in the alternating case they are silent for
            // three blocks, then loud for three. Expected never reads them, so any leak into an
            // output shows as a mismatch.
            if (idle)
            {
                stream.SetSilent(true);
                for (int f = 0; f < n; ++f)
                    input[static_cast<size_t>(c)].push_back(0.0);
                continue;
            }
            stream.SetSilent(false);
            for (int f = 0; f < n; ++f)
            {
                const float x = static_cast<float>(uniform(-1.0, 1.0));
                stream.GetSamples()[f] = x;
                input[static_cast<size_t>(c)].push_back(x);
            }
        }
        // Every other block ramps some values within it; some take steps between blocks.
        CValues next = v;
        // In a cycle of five blocks, 1 ramps the input gain and mix, 3 ramps the other gains, and
        // 0 and 2 hold. 4 steps only when the block number is even: blocks 4, 14, 24 and so on.
        const int what = b % 5;
        const bool ramps = what == 1 || what == 3;
        if (what == 1)
        {
            next.in = uniform(-12.0, 6.0);
            next.mix = uniform(0.0, 100.0);
        }
        if (what == 3)
        {
            next.out = uniform(-12.0, 6.0);
            for (int r = 0; r < kRowCount; ++r)
            {
                next.pre[r] = uniform(-12.0, 6.0);
                next.post[r] = uniform(-12.0, 6.0);
            }
        }
        if (what == 4 && b % 2 == 0)
        {
            next.in = uniform(-12.0, 6.0);
            next.mix = uniform(0.0, 100.0);
            next.pre[0] = uniform(-12.0, 6.0);
        }
        // Switches: taken before a block (this block follows them) or riding on one (the next does).
        CSwitches later = now;
        // Block 2 applies its switch at once and is recorded with the new state. Block 5 only
        // sends it, so it is recorded with the old state and block 6 with the new one.
        const bool toggles = b % 7 == 2 || b % 7 == 5;
        if (toggles)
        {
            const int r = static_cast<int>(uniform(0, run.rows));
            const int which = static_cast<int>(uniform(0, run.latencies ? 2 : 4));
            bool* flag = which == 0   ? &later.flip[r]
                         : which == 1 ? &later.sum
                         : which == 2 ? &later.power[r]
                                      : &later.solo[r];
            *flag = !*flag;
            const int param = which == 0   ? kFirstFlipPhase + r
                              : which == 1 ? kSumming
                              : which == 2 ? kFirstPower + r
                                           : kFirstSolo + r;
            rig.SetParam(param, *flag ? 1.0 : 0.0);
            if (b % 7 == 2)
            {
                rig.Apply();
                now = later;
            }
        }
        // Gains ramp evenly in dB and reach their target only at the next block's first sample:
        // from 0 to -12 dB over 64 samples, sample 32 is at -6 dB and sample 63 at -11.8125 dB.
        const auto push = [&](std::vector<double>& course, double from, double to, bool ramp)
        {
            for (int f = 0; f < n; ++f)
                course.push_back(ramp ? FromdB(from + (to - from) * f / n) : FromdB(from));
        };
        const bool steps = what == 4 && b % 2 == 0;
        if (steps)
        {
            rig.SetParam(kInGain, next.in);
            rig.SetParam(kMix, next.mix);
            rig.SetParam(kFirstPreGain, next.pre[0]);
            rig.Apply();
            // Moving v up to the target makes the courses below hold the new values from the
            // block's first sample.
            v = next;
            // Apply takes up whatever is pending, including a switch sent just above to ride on
            // the block. That happens at block 54, which must then be recorded with the new
            // switch.
            now = later;
        }
        for (int f = 0; f < n; ++f)
        {
            for (int r = 0; r < kRowCount; ++r)
            {
                tr.power[r].push_back(now.power[r] ? 1.0 : 0.0);
                tr.solo[r].push_back(now.solo[r] ? 1.0 : 0.0);
                tr.flip[r].push_back(now.flip[r] ? 1.0 : 0.0);
            }
            tr.sum.push_back(now.sum ? 1.0 : 0.0);
        }
        push(tr.in, v.in, next.in, ramps);
        push(tr.out, v.out, next.out, ramps);
        for (int r = 0; r < kRowCount; ++r)
        {
            push(tr.pre[r], v.pre[r], next.pre[r], ramps);
            push(tr.post[r], v.post[r], next.post[r], ramps);
        }
        for (int f = 0; f < n; ++f)
        {
            // The mix ramps evenly in percent, not in dB: from 100 to 50 over 64 samples, sample
            // 32 is at 0.75. The division by n is reached only when the block has samples.
            const double m = v.mix * 0.01 + (ramps ? (next.mix - v.mix) * 0.01 / n * f : 0.0);
            tr.mix.push_back(std::clamp(m, 0.0, 1.0));
        }
        if (ramps)
        {
            // Sent after any Apply of this block and with none following, so the values ride on
            // the block as ramps. An Apply after them would turn the ramps into steps.
            rig.SetParam(kInGain, next.in);
            rig.SetParam(kOutGain, next.out);
            rig.SetParam(kMix, next.mix);
            for (int r = 0; r < kRowCount; ++r)
            {
                rig.SetParam(kFirstPreGain + r, next.pre[r]);
                rig.SetParam(kFirstPostGain + r, next.post[r]);
            }
        }
        DSP::CProcessData data;
        data.inputs = &rig.inputs;
        data.outputs = &rig.outputs;
        data.sampleCount = n;
        // A host's buffers, re-pointed for every block as an adapter does, its outputs loud.
        const int inStep = run.host == 2 ? in : 1;
        const int outStep = run.host == 2 ? out : 1;
        // At least one element, because an empty vector may return a null pointer for the block of
        // length 0.
        std::vector<float> hostIn(static_cast<size_t>(std::max(n * in, 1)), 0.0f);
        std::vector<float> hostOut(static_cast<size_t>(std::max(n * out, 1)), 7.0f);
        // Channel 1, sample 3 of a stereo block of 64 is at 67 with a buffer per channel and at 7
        // interleaved. A single interleaved channel also has step 1, and both forms then give f.
        // The offsets and steps set on the streams below must describe the same layout.
        const auto at = [&](int c, int f, int step, int channels)
        { return static_cast<size_t>(step == 1 ? c * n + f : f * channels + c); };
        if (run.host != 0)
        {
            for (int c = 0; c < in; ++c)
            {
                const auto& source = rig.inputs.GetVector()[c];
                DSP::CAudioStream& stream = hostInputs.GetStream(c);
                stream.Set(hostIn.data(), run.host == 2 ? n * in : n, run.host == 2 ? c : c * n, inStep,
                           false);
                stream.SetSilent(false);
                for (int f = 0; f < n; ++f)
                    hostIn[at(c, f, inStep, in)] = source.IsSilent() ? 0.0f : source.GetData()[f];
                if (source.IsSilent())
                    stream.SetSilent(true);
            }
            for (int c = 0; c < out; ++c)
            {
                DSP::CAudioStream& stream = hostOutputs.GetStream(c);
                stream.Set(hostOut.data(), run.host == 2 ? n * out : n, run.host == 2 ? c : c * n, outStep,
                           false);
                // The views are reused from block to block, so the flag is cleared before each
                // one; the result is read by this flag after the block.
                stream.SetSilent(false);
            }
            data.inputs = &hostInputs;
            data.outputs = &hostOutputs;
        }
        rig.variations.Prepare(n);
        data.variations = &rig.variations;
        rig.filter.Process(data);
        rig.variations.Commit();
        // Only now does the ramp's target become the standing value, and a switch that rode on
        // this block count for the next.
        v = next;
        now = later;
        for (int c = 0; c < out; ++c)
            for (int f = 0; f < n; ++f)
            {
                float y = rig.Out(c, f);
                // An output flagged silent counts as zeros, whatever its buffer still holds.
                if (run.host != 0)
                    y = hostOutputs.GetAt(c).IsSilent() ? 0.0f : hostOut[at(c, f, outStep, out)];
                output[static_cast<size_t>(c)].push_back(y);
            }
    }
    int lookedUp = 0;
    for (const auto& plugin : plugins)
        lookedUp += plugin->processor.lookedUpBlocks;
    // (Samples are looked up only where they are contiguous: not in a host's interleaved buffer.)
    if (!run.latencies && run.host != 2)
    {
        EXPECT_GT(lookedUp, 0) << "no slot wrote through the samples looked up for it";
    }
    for (int c = 0; c < out; ++c)
    {
        // One input spreads to two outputs; outputs past the inputs are silent otherwise.
        const bool spread = in == 1 && out == 2;
        // With one input and eight outputs, only output 0 carries signal and the others must stay
        // at zero. With one input and two outputs, both follow input 0.
        std::vector<double> expected(output[0].size(), 0.0);
        if (c < in || spread)
            expected = Expected(grid, input[static_cast<size_t>(std::min(c, in - 1))], tr);
        // The tolerance is absolute near zero and grows with the level: 2e-4 at 0, 8e-4 at an
        // expected value of 3. The first mismatch ends the test, so later channels go unreported.
        for (size_t t = 0; t < expected.size(); ++t)
            ASSERT_NEAR(output[static_cast<size_t>(c)][t], expected[t], 2e-4 * (1.0 + std::fabs(expected[t])))
                << "channel " << c << " sample " << t;
    }
}

// Trailing fields left out of a case keep their defaults: side-chain inputs carrying signal, 64
// samples announced, the chain's own streams. The names become test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, TessellarSignal,
    testing::Values(
        CRunCase{"stereo_1x1", kStereo, 1, 1, false, false},
        CRunCase{"stereo_2x3", kStereo, 2, 3, false, true},
        CRunCase{"stereo_4x3", kStereo, 4, 3, false, true},
        CRunCase{"stereo_4x3_latent", kStereo, 4, 3, true, false},
        CRunCase{"stereo_8x8_latent_odd", kStereo, 8, 8, true, true},
        CRunCase{"mono_5x2_latent", kMono, 5, 2, true, true},
        CRunCase{"mono_to_stereo_3x3_latent", kMonoToStereo, 3, 3, true, true},
        CRunCase{"mono_to_eight_4x2", kMonoToEight, 4, 2, false, true},
        CRunCase{"stereo_to_sixteen_4x2_latent", kStereoToSixteen, 4, 2, true, true},
        CRunCase{"side_chain_mono_4x3", kSideChainMono, 4, 3, false, true, 0},
        CRunCase{"side_chain_stereo_4x3_idle", kSideChainStereo, 4, 3, false, true, 1},
        CRunCase{"side_chain_stereo_4x3_latent_alternating", kSideChainStereo, 4, 3, true, true, 2},
        CRunCase{"side_chain_five_3x2_alternating", kSideChainFive, 3, 2, false, true, 2},
        CRunCase{"side_chain_five_5x3_latent", kSideChainFive, 5, 3, true, false, 0},
        CRunCase{"stereo_4x3_latent_longer_blocks", kStereo, 4, 3, true, true, 0, 5},
        CRunCase{"side_chain_stereo_4x3_longer_blocks", kSideChainStereo, 4, 3, false, true, 2, 16},
        CRunCase{"host_stereo_4x3_latent", kStereo, 4, 3, true, true, 0, 64, 1},
        CRunCase{"host_side_chain_stereo_4x3_alternating", kSideChainStereo, 4, 3, false, true, 2, 64, 1},
        CRunCase{"host_mono_to_stereo_3x3", kMonoToStereo, 3, 3, false, true, 0, 64, 1},
        CRunCase{"interleaved_stereo_4x3_latent", kStereo, 4, 3, true, true, 0, 64, 2},
        CRunCase{"interleaved_stereo_1x1", kStereo, 1, 1, false, true, 0, 64, 2},
        CRunCase{"interleaved_side_chain_five_4x3_alternating", kSideChainFive, 4, 3, false, true, 2, 64, 2},
        CRunCase{"interleaved_mono_to_eight_4x2", kMonoToEight, 4, 2, false, true, 0, 64, 2}),
    [](const testing::TestParamInfo<CRunCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace PluginsFilters::Tests::SignalModel
