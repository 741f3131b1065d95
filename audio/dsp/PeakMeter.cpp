#include "audio/dsp/PeakMeter.h"

#include "audio/dsp/DenormalsGuard.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/PointerVector.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

namespace Velto::Audio::DSP::Filters
{

namespace
{

using Velto::DataModel::Objects::CParamInfo;
using Velto::DataModel::Objects::CParamValueToText;
using Velto::DataModel::Objects::IConstParamInfo;
using Velto::DataModel::Objects::kParamTypeBoolean;
using Velto::DataModel::Objects::kParamTypeReal;
using Velto::DataModel::Objects::kParamTypeTrigger;

// -ln 10: with exp(K / n) the distance to the target shrinks to a tenth (20 dB) over n samples.
constexpr double K = -2.302585092994046;

struct CMeterCoefficients
{
    double attack;
    double release;
    int holdSamples;
    double holdAttack;
    double holdDecay;
    int meterHold;
};

// One channel's meter state while a block runs. Filled whole before a lane runs: no default
// values, which would clear the block's lanes on every block for nothing.
struct CMeterLane
{
    const float* x;
    int stride;
    double envelope;
    double peakHold;
    double maximum;
    bool clipped;
    int counter;
    int holdCounter;
    int channel;
    // The block-wise form: the peak hold is past its hold time and falls throughout the block.
    bool holdFalls;
};

// Exponent field (ignoring its lowest bit) all zero: the value would soon be subnormal.
inline double FlushTiny(double x)
{
    return std::fabs(x) < 0x1p-1021 ? 0.0 : x;
}

// The envelope and peak hold of L channels over n samples, the lanes side by side so that the
// processor keeps their independent chains in flight together; each lane computes what the
// one-channel loop computed, value for value.
template <int L> void RunMeterLanes(CMeterLane* lanes, int n, const CMeterCoefficients& k)
{
    double envelope[L], peakHold[L], maximum[L];
    int counter[L], holdCounter[L];
    bool clipped[L];
    const float* x[L];
    std::ptrdiff_t stride[L];
    for (int l = 0; l < L; ++l)
    {
        envelope[l] = lanes[l].envelope;
        peakHold[l] = lanes[l].peakHold;
        maximum[l] = lanes[l].maximum;
        counter[l] = lanes[l].counter;
        holdCounter[l] = lanes[l].holdCounter;
        clipped[l] = lanes[l].clipped;
        x[l] = lanes[l].x;
        stride[l] = lanes[l].stride;
    }
    for (int i = 0; i < n; ++i)
    {
        for (int l = 0; l < L; ++l)
        {
            const float magnitude = std::fabs(x[l][i * stride[l]]);
            const double e = magnitude;
            if (e > envelope[l])
            {
                counter[l] = 0;
                envelope[l] = (envelope[l] - e) * k.attack + e;
            }
            else if (counter[l] < k.holdSamples)
                ++counter[l];
            else
                envelope[l] = (envelope[l] - e) * k.release + e;
            if (magnitude > 1.0f)
                clipped[l] = true;
            envelope[l] = FlushTiny(envelope[l]);
            if (envelope[l] > maximum[l])
                maximum[l] = envelope[l];
            const double h = std::fabs(envelope[l]);
            if (h > peakHold[l])
            {
                holdCounter[l] = 0;
                peakHold[l] = (peakHold[l] - h) * k.holdAttack + h;
            }
            else if (holdCounter[l] < k.meterHold)
                ++holdCounter[l];
            else
                peakHold[l] = (peakHold[l] - h) * k.holdDecay + h;
            peakHold[l] = FlushTiny(peakHold[l]);
        }
    }
    for (int l = 0; l < L; ++l)
    {
        lanes[l].envelope = envelope[l];
        lanes[l].peakHold = peakHold[l];
        lanes[l].maximum = maximum[l];
        lanes[l].counter = counter[l];
        lanes[l].holdCounter = holdCounter[l];
        lanes[l].clipped = clipped[l];
    }
}

// Segments of a block whose envelopes run side by side in the block-wise form below.
constexpr int kSegments = 8;
// The shortest block metered in the block-wise form. Stepping sample by sample is one chain of
// dependent double operations per channel, about a dozen cycles a sample; the block-wise form
// breaks it into segments, but its code runs to a few kilobytes, fetched again every block between
// a host's plug-ins. Where the two cross depends on the processor's front end: at 32 samples the
// block-wise form measured ahead through the chain on an AMD EPYC, the per-sample loop on an
// earlier Intel server; at 64 the block-wise form on both.
constexpr int kMinBlockWiseSamples = 32;

// One release step: no attack time, no hold.
inline double ReleaseStep(double envelope, double e, double release)
{
    return e > envelope ? e : (envelope - e) * release + e;
}

// Per segment of a block: the linear run b, the run c from 0 and the highest sample.
struct CSegmentRuns
{
    double linear[kSegments];
    double runFromZero[kSegments];
    double highest[kSegments];
};

using CQuad = double __attribute__((vector_size(32)));

// One step of four segments side by side. With g = b - c (never positive) and t = b - e the step is
// b <- t k + e and g <- min(t, g) k, which is c <- max(e, (c - e) k + e) in two operations fewer.
[[gnu::always_inline]] inline void StepQuad(const CQuad& e, const CQuad& k, CQuad& linear, CQuad& gap,
                                            CQuad& highest)
{
    const CQuad t = linear - e;
    linear = t * k + e;
    gap = (t < gap ? t : gap) * k;
    highest = e > highest ? e : highest;
}

#if defined(__SSE__) || defined(__x86_64__)
// Four floats to four doubles: one instruction with AVX (inlined where the body is, in the AVX
// function).
[[gnu::always_inline]] inline void WidenPlain(const __m128& x, CQuad& y)
{
    using CFour = float __attribute__((vector_size(16)));
    y = __builtin_convertvector(reinterpret_cast<const CFour&>(x), CQuad);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx")]] inline void WidenAvx(const __m128& x, CQuad& y)
{
    y = reinterpret_cast<CQuad>(_mm256_cvtps_pd(x));
}
#endif

// Four consecutive samples of four segments (`at` is the first segment's, the others follow
// `segment` samples apart), read at once and turned into four steps' vectors of magnitudes, one
// per sample and a segment per lane: exactly the values of reading them one by one.
template <bool Wide, class Step>
[[gnu::always_inline]] inline void StepFourSamples(const float* at, int segment, Step&& step)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 r0 = _mm_and_ps(_mm_loadu_ps(at), absMask);
    __m128 r1 = _mm_and_ps(_mm_loadu_ps(at + segment), absMask);
    __m128 r2 = _mm_and_ps(_mm_loadu_ps(at + 2 * segment), absMask);
    __m128 r3 = _mm_and_ps(_mm_loadu_ps(at + 3 * segment), absMask);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (const __m128& row : rows)
    {
        CQuad e;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if constexpr (Wide)
            WidenAvx(row, e);
        else
#endif
            WidenPlain(row, e);
        step(e);
    }
}
#endif

// One sample of four segments as one step's vector of magnitudes (an out parameter: a returned
// vector would change the calling convention between the AVX body and the other).
[[gnu::always_inline]] inline void SampleQuad(const float* at, int segment, CQuad& e)
{
    e = CQuad{std::fabs(static_cast<double>(at[0])), std::fabs(static_cast<double>(at[segment])),
              std::fabs(static_cast<double>(at[2 * segment])), std::fabs(static_cast<double>(at[3 * segment]))};
}

// Every sample of one channel's eight segments, in order within each segment, as four-segment
// vectors: step(e, q) for segments 4q to 4q + 3.
template <bool Wide, class Step>
[[gnu::always_inline]] inline void StepEightSegments(const float* x, int segment, Step&& step)
{
    constexpr int kQuads = kSegments / 4;
    int i = 0;
#if defined(__SSE__) || defined(__x86_64__)
    for (; i + 4 <= segment; i += 4)
        for (int q = 0; q < kQuads; ++q)
            StepFourSamples<Wide>(x + 4 * q * segment + i, segment,
                                  [&](const CQuad& e) __attribute__((always_inline)) { step(e, q); });
#endif
    for (; i < segment; ++i)
        for (int q = 0; q < kQuads; ++q)
        {
            CQuad e;
            SampleQuad(x + 4 * q * segment + i, segment, e);
            step(e, q);
        }
}

// The eight segments of each of P channels, each `segment` samples long, stepped side by side from
// 0. Four segments per vector; the compiler keeps each vector in registers, and the P channels'
// chains are independent, so the processor has P times as many in flight. Samples are read four
// segments by four samples at once and turned into four steps' vectors, which gives each vector
// exactly the samples (and so the results) of reading them one by one.
template <int P, bool Wide>
[[gnu::always_inline]] inline void StepSegmentsBody(const float* const* xs, int segment, double release,
                                                    CSegmentRuns* runs)
{
    constexpr int kQuads = kSegments / 4;
    // Zeroed one vector at a time: zeroing the arrays whole becomes a string store, whose start-up
    // costs more than a short block's steps.
    CQuad linearQuads[P][kQuads];
    CQuad gapQuads[P][kQuads];
    CQuad highestQuads[P][kQuads];
    for (int p = 0; p < P; ++p)
        for (int q = 0; q < kQuads; ++q)
        {
            linearQuads[p][q] = CQuad{};
            gapQuads[p][q] = CQuad{};
            highestQuads[p][q] = CQuad{};
        }
    const CQuad k = {release, release, release, release};
    int i = 0;
#if defined(__SSE__) || defined(__x86_64__)
    for (; i + 4 <= segment; i += 4)
        for (int p = 0; p < P; ++p)
            for (int q = 0; q < kQuads; ++q)
                StepFourSamples<Wide>(xs[p] + 4 * q * segment + i, segment,
                                      [&](const CQuad& e) __attribute__((always_inline)) {
                                          StepQuad(e, k, linearQuads[p][q], gapQuads[p][q], highestQuads[p][q]);
                                      });
#endif
    for (; i < segment; ++i)
        for (int p = 0; p < P; ++p)
            for (int q = 0; q < kQuads; ++q)
            {
                CQuad e;
                SampleQuad(xs[p] + 4 * q * segment + i, segment, e);
                StepQuad(e, k, linearQuads[p][q], gapQuads[p][q], highestQuads[p][q]);
            }
    for (int p = 0; p < P; ++p)
        for (int q = 0; q < kQuads; ++q)
            for (int h = 0; h < 4; ++h)
            {
                runs[p].linear[4 * q + h] = linearQuads[p][q][h];
                runs[p].runFromZero[4 * q + h] = linearQuads[p][q][h] - gapQuads[p][q][h];
                runs[p].highest[4 * q + h] = highestQuads[p][q][h];
            }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor has AVX the same steps run four segments to a register (no fused
// multiply-add: the products round as they do without it).
template <int P>
[[gnu::target("avx")]] void StepSegmentsWide(const float* const* xs, int segment, double release,
                                             CSegmentRuns* runs)
{
    StepSegmentsBody<P, true>(xs, segment, release, runs);
}
#endif

template <int P>
void StepSegmentsNarrow(const float* const* xs, int segment, double release, CSegmentRuns* runs)
{
    StepSegmentsBody<P, false>(xs, segment, release, runs);
}

template <int P> void StepSegments(const float* const* xs, int segment, double release, CSegmentRuns* runs)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // A read of what the run-time library found at start-up.
    if (__builtin_cpu_supports("avx"))
    {
        StepSegmentsWide<P>(xs, segment, release, runs);
        return;
    }
#endif
    StepSegmentsNarrow<P>(xs, segment, release, runs);
}

// One channel's eight segments stepped side by side again, each from the envelope's value at its
// start: the envelope as stepping sample by sample steps it, and the run from 0 of the peak hold's
// fall behind it, q <- (q - env) d + env, which chains over the segments as p <- d^m p + q.
struct CHoldRuns
{
    double envelopeEnd[kSegments];
    double holdRun[kSegments];
};

[[gnu::always_inline]] inline void StepHoldQuad(const CQuad& e, const CQuad& k, const CQuad& d,
                                                CQuad& envelope, CQuad& hold)
{
    const CQuad released = (envelope - e) * k + e;
    envelope = e > envelope ? e : released;
    hold = (hold - envelope) * d + envelope;
}

template <bool Wide>
[[gnu::always_inline]] inline void StepHoldRunsBody(const float* x, int segment, double release,
                                                    double holdDecay, const double* starts, CHoldRuns& runs)
{
    constexpr int kQuads = kSegments / 4;
    CQuad envelope[kQuads];
    CQuad hold[kQuads];
    for (int q = 0; q < kQuads; ++q)
    {
        envelope[q] = CQuad{starts[4 * q], starts[4 * q + 1], starts[4 * q + 2], starts[4 * q + 3]};
        hold[q] = CQuad{};
    }
    const CQuad k = {release, release, release, release};
    const CQuad d = {holdDecay, holdDecay, holdDecay, holdDecay};
    StepEightSegments<Wide>(x, segment, [&](const CQuad& e, int q) __attribute__((always_inline)) {
        StepHoldQuad(e, k, d, envelope[q], hold[q]);
    });
    for (int q = 0; q < kQuads; ++q)
        for (int h = 0; h < 4; ++h)
        {
            runs.envelopeEnd[4 * q + h] = envelope[q][h];
            runs.holdRun[4 * q + h] = hold[q][h];
        }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx")]] void StepHoldRunsWide(const float* x, int segment, double release, double holdDecay,
                                             const double* starts, CHoldRuns& runs)
{
    StepHoldRunsBody<true>(x, segment, release, holdDecay, starts, runs);
}
#endif

void StepHoldRuns(const float* x, int segment, double release, double holdDecay, const double* starts,
                  CHoldRuns& runs)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
    {
        StepHoldRunsWide(x, segment, release, holdDecay, starts, runs);
        return;
    }
#endif
    StepHoldRunsBody<false>(x, segment, release, holdDecay, starts, runs);
}

// Whether, with each segment's envelope and peak hold started where they stand at its start, the
// envelope never reaches the hold within any of the eight segments (by a margin far beyond
// rounding): the steps of StepHoldRuns with the hold's own start, side by side.
template <bool Wide>
[[gnu::always_inline]] inline bool HoldStaysAboveBody(const float* x, int segment, double release, double holdDecay,
                                                      const double* envelopeStarts, const double* holdStarts,
                                                      double margin)
{
    using CMask = long long __attribute__((vector_size(32)));
    constexpr int kQuads = kSegments / 4;
    CQuad envelope[kQuads];
    CQuad hold[kQuads];
    CMask reached[kQuads];
    for (int q = 0; q < kQuads; ++q)
    {
        envelope[q] = CQuad{envelopeStarts[4 * q], envelopeStarts[4 * q + 1], envelopeStarts[4 * q + 2],
                            envelopeStarts[4 * q + 3]};
        hold[q] = CQuad{holdStarts[4 * q], holdStarts[4 * q + 1], holdStarts[4 * q + 2], holdStarts[4 * q + 3]};
        reached[q] = CMask{};
    }
    const CQuad k = {release, release, release, release};
    const CQuad d = {holdDecay, holdDecay, holdDecay, holdDecay};
    const CQuad m = {margin, margin, margin, margin};
    StepEightSegments<Wide>(x, segment, [&](const CQuad& e, int q) __attribute__((always_inline)) {
        const CQuad released = (envelope[q] - e) * k + e;
        envelope[q] = e > envelope[q] ? e : released;
        reached[q] |= envelope[q] >= hold[q] * m;
        hold[q] = (hold[q] - envelope[q]) * d + envelope[q];
    });
    CMask any = reached[0];
    for (int q = 1; q < kQuads; ++q)
        any |= reached[q];
    return (any[0] | any[1] | any[2] | any[3]) == 0;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx")]] bool HoldStaysAboveWide(const float* x, int segment, double release, double holdDecay,
                                               const double* envelopeStarts, const double* holdStarts, double margin)
{
    return HoldStaysAboveBody<true>(x, segment, release, holdDecay, envelopeStarts, holdStarts, margin);
}
#endif

bool HoldStaysAbove(const float* x, int segment, double release, double holdDecay, const double* envelopeStarts,
                    const double* holdStarts, double margin)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
        return HoldStaysAboveWide(x, segment, release, holdDecay, envelopeStarts, holdStarts, margin);
#endif
    return HoldStaysAboveBody<false>(x, segment, release, holdDecay, envelopeStarts, holdStarts, margin);
}

// What one block does to a lane whose envelope has no attack time and no hold and whose peak hold
// stays in its hold time for the whole block, contiguous samples.
//
// Each sample's step env <- max(e, (env - e) k + e) is increasing in env, and any run of such steps
// is max(c, k^m env + b): c is the run from 0 and b the run of the linear part from 0 (where the
// step would release); c - b follows c - b <- k max(e - b, c - b). So the block splits into kSegments runs
// that the processor steps side by side (the compiler vectorises them) and then chains; the result differs
// from stepping sample by sample only by rounding. The other readings come out exactly as the per-sample loop
// gives them: an envelope never rises above both its last value and the sample, so after the first sample it
// only sets a new high where it jumps to the sample itself, and the highest value, the peak hold
// and the place of its last rise follow from the samples' maximum.
void FinishReleaseOnlyLane(CMeterLane& lane, int n, double release, double releaseSegmentPower, int segment,
                           const CSegmentRuns& runs)
{
    const float* x = lane.x;
    const double first = FlushTiny(ReleaseStep(lane.envelope, std::fabs(static_cast<double>(x[0])), release));
    const double* linear = runs.linear;
    const double* runFromZero = runs.runFromZero;
    const double* highest = runs.highest;
    double highestSample = 0.0;
    for (int l = 0; l < kSegments; ++l)
        highestSample = std::max(highestSample, highest[l]);
    double envelope = lane.envelope;
    for (int l = 0; l < kSegments; ++l)
    {
        const double chained = releaseSegmentPower * envelope + linear[l];
        envelope = runFromZero[l] > chained ? runFromZero[l] : chained;
    }
    for (int i = kSegments * segment; i < n; ++i)
    {
        const double e = std::fabs(static_cast<double>(x[i]));
        envelope = ReleaseStep(envelope, e, release);
        highestSample = std::max(highestSample, e);
    }
    // Rounding must not take the envelope beyond its bounds: at most the higher of where it started
    // and the highest sample, at least the last sample.
    envelope = std::min(envelope, std::max(lane.envelope, highestSample));
    envelope = FlushTiny(std::max(envelope, static_cast<double>(std::fabs(x[n - 1]))));

    const double top = std::max(first, highestSample);
    if (highestSample > 1.0)
        lane.clipped = true;
    if (top > lane.maximum)
        lane.maximum = top;
    if (top > lane.peakHold)
    {
        // The last new high is where the block first reaches its top.
        int at = 0;
        if (first != top)
        {
            at = 1;
            while (at < n - 1 && static_cast<double>(std::fabs(x[at])) != top)
                ++at;
        }
        lane.peakHold = top;
        lane.holdCounter = n - 1 - at;
    }
    else
        lane.holdCounter += n;
    lane.envelope = envelope;
}

// What one block does to a lane whose envelope has no attack time and no hold and whose peak hold
// is past its hold time, contiguous samples: the peak hold falls towards the envelope throughout the
// block unless the envelope rises above it. It keeps at least d^n of its start over n samples and
// the envelope stays at most the block's top, so a top below that bound (with a margin far beyond
// rounding) rules a new high out; then the fall is a linear run driven by the envelope, worked out
// per segment beside the envelope (StepHoldRuns) and chained. The envelope, the maximum and the clip
// flag come out as in the held case. False, the lane untouched, when a new high may come.
bool FinishFallingLane(CMeterLane& lane, int n, double release, double releaseSegmentPower, int segment,
                       const CSegmentRuns& runs, double holdDecay, const Detail::CHoldFallPowers& powers)
{
    const float* x = lane.x;
    double highestSample = 0.0;
    for (int l = 0; l < kSegments; ++l)
        highestSample = std::max(highestSample, runs.highest[l]);
    for (int i = kSegments * segment; i < n; ++i)
        highestSample = std::max(highestSample, std::fabs(static_cast<double>(x[i])));
    const double first = FlushTiny(ReleaseStep(lane.envelope, std::fabs(static_cast<double>(x[0])), release));
    const double top = std::max(first, highestSample);
    // Below the lowest the peak hold can fall to over the block: no new high. Otherwise each segment
    // is asked. The envelope rises above the hold only by jumping to a sample (a release never takes
    // it above a hold that is above it), and within a segment the hold stays above both its start
    // fallen for the whole segment and the envelope's start released for the whole segment (it
    // falls towards the envelope, never below it): a segment whose samples stay below the higher of
    // the two has no new high. Failing that, the segments are stepped with their holds.
    const double margin = 1.0 - 0x1p-30;
    const bool clear = top < lane.peakHold * powers.blockPower * margin;
    if (!clear && !(lane.envelope <= lane.peakHold))
        return false;

    double starts[kSegments];
    double envelope = lane.envelope;
    for (int l = 0; l < kSegments; ++l)
    {
        starts[l] = envelope;
        const double chained = releaseSegmentPower * envelope + runs.linear[l];
        envelope = runs.runFromZero[l] > chained ? runs.runFromZero[l] : chained;
    }
    CHoldRuns holdRuns;
    StepHoldRuns(x, segment, release, holdDecay, starts, holdRuns);
    double peakHold = lane.peakHold;
    double holdStarts[kSegments];
    bool bounded = true;
    for (int l = 0; l < kSegments; ++l)
    {
        holdStarts[l] = peakHold;
        bounded = bounded &&
                  runs.highest[l] < std::max(peakHold * powers.segmentPower, starts[l] * releaseSegmentPower) * margin;
        peakHold = powers.segmentPower * peakHold + holdRuns.holdRun[l];
    }
    // Where the bounds leave a doubt (a hold riding just above its envelope over a steady level),
    // the segments are stepped again with their holds.
    if (!clear && !bounded && !HoldStaysAbove(x, segment, release, holdDecay, starts, holdStarts, margin))
        return false;
    envelope = segment > 0 ? holdRuns.envelopeEnd[kSegments - 1] : lane.envelope;
    for (int i = kSegments * segment; i < n; ++i)
    {
        const double e = std::fabs(static_cast<double>(x[i]));
        if (!clear && !(e < peakHold * margin))
            return false;
        envelope = ReleaseStep(envelope, e, release);
        peakHold = (peakHold - envelope) * holdDecay + envelope;
    }
    // Bounded as in the held case: rounding must not take the envelope beyond where stepping sample
    // by sample could.
    envelope = std::min(envelope, std::max(lane.envelope, highestSample));
    lane.envelope = FlushTiny(std::max(envelope, static_cast<double>(std::fabs(x[n - 1]))));
    lane.peakHold = FlushTiny(peakHold);
    if (highestSample > 1.0)
        lane.clipped = true;
    if (top > lane.maximum)
        lane.maximum = top;
    return true;
}

// A lane as FinishFallingLane takes it, when a new high may come in the block (a decaying tail whose
// envelope keeps catching its falling peak hold): stepped sample by sample as RunMeterLanes steps it
// up to the end of the segment in which the first new high comes. From there on the peak hold is
// held again, and stays held to the block's end when its hold time reaches that far; then the
// rest is worked out as in the held case, from the segment runs: the envelope chained over the
// remaining segments, the peak hold and the maximum from the samples' highest. Otherwise, or when
// no new high comes, every sample is stepped.
void FinishLaneWithNewHigh(CMeterLane& lane, int n, double release, double releaseSegmentPower, int segment,
                           const CSegmentRuns& runs, double holdDecay, int meterHold)
{
    const float* x = lane.x;
    double envelope = lane.envelope;
    double peakHold = lane.peakHold;
    double maximum = lane.maximum;
    int holdCounter = lane.holdCounter;
    bool clipped = lane.clipped;
    const int segmented = kSegments * segment;
    // Where the stepping may stop: the end of the segment of the first new high.
    int stop = n;
    int i = 0;
    for (; i < n; ++i)
    {
        const float magnitude = std::fabs(x[i]);
        envelope = FlushTiny(ReleaseStep(envelope, magnitude, release));
        if (magnitude > 1.0f)
            clipped = true;
        if (envelope > maximum)
            maximum = envelope;
        if (envelope > peakHold)
        {
            // No hold attack time: the hold takes the envelope.
            holdCounter = 0;
            peakHold = envelope;
            if (stop == n && i < segmented)
                stop = (i / segment + 1) * segment;
        }
        else if (holdCounter < meterHold)
            ++holdCounter;
        else
            peakHold = (peakHold - envelope) * holdDecay + envelope;
        peakHold = FlushTiny(peakHold);
        if (i + 1 == stop && static_cast<long long>(holdCounter) + (n - stop) <= meterHold)
        {
            ++i;
            break;
        }
    }
    if (i < n)
    {
        const double start = envelope;
        double highest = 0.0;
        for (int l = i / segment; l < kSegments; ++l)
        {
            const double chained = releaseSegmentPower * envelope + runs.linear[l];
            envelope = runs.runFromZero[l] > chained ? runs.runFromZero[l] : chained;
            highest = std::max(highest, runs.highest[l]);
        }
        for (int t = segmented; t < n; ++t)
        {
            const double e = std::fabs(static_cast<double>(x[t]));
            envelope = ReleaseStep(envelope, e, release);
            highest = std::max(highest, e);
        }
        envelope = std::min(envelope, std::max(start, highest));
        envelope = FlushTiny(std::max(envelope, static_cast<double>(std::fabs(x[n - 1]))));
        if (highest > 1.0)
            clipped = true;
        // Held from here: the envelope rises above the peak hold only where it jumps to a sample,
        // so a new high is a sample above it, the last one where the highest is first reached.
        const double top = FlushTiny(highest);
        maximum = std::max(maximum, top);
        if (top > peakHold)
        {
            int at = i;
            while (at < n - 1 && static_cast<double>(std::fabs(x[at])) != top)
                ++at;
            peakHold = top;
            holdCounter = n - 1 - at;
        }
        else
            holdCounter += n - i;
    }
    lane.envelope = envelope;
    lane.peakHold = peakHold;
    lane.maximum = maximum;
    lane.holdCounter = holdCounter;
    lane.clipped = clipped;
}

// Whether every sample of the block is zero, of either sign: sixteen samples' bits at a time, which
// the compiler turns into a few vector operations, so that a block of signal leaves at once.
bool IsZeroBlock(const float* x, int stride, int n)
{
    if (stride == 0)
        return n <= 0 || std::fabs(x[0]) == 0.0f;
    if (stride != 1)
        return false;
    // A block of signal nearly always says so at its first sample.
    if (n > 0 && std::fabs(x[0]) != 0.0f)
        return false;
    constexpr int kChunk = 16;
    int i = 0;
    for (; i + kChunk <= n; i += kChunk)
    {
        std::uint32_t bits[kChunk];
        std::memcpy(bits, x + i, sizeof(bits));
        std::uint32_t any = 0;
        for (std::uint32_t b : bits)
            any |= b;
        if ((any & 0x7fffffffu) != 0)
            return false;
    }
    for (; i < n; ++i)
        if (std::fabs(x[i]) != 0.0f)
            return false;
    return true;
}

// d^(count - 1) + d^(count - 2) k + ... + k^(count - 1), for 0 <= d, k <= 1, through the exponents
// so that neither a d close to k nor a large count loses the sum.
double MixedPowerSum(double d, double k, int count)
{
    if (count <= 0)
        return 0.0;
    if (d == 0.0 || k == 0.0)
        return std::pow(d == 0.0 ? k : d, count - 1);
    const double a = std::log1p(d - 1.0);
    const double b = std::log1p(k - 1.0);
    const double high = std::max(a, b);
    const double gap = high - std::min(a, b);
    const double scale = std::exp(static_cast<double>(count - 1) * high);
    if (gap == 0.0)
        return static_cast<double>(count) * scale;
    return scale * std::expm1(-static_cast<double>(count) * gap) / std::expm1(-gap);
}

// Works out the powers of a block of zeros of `n` samples, unless they are those kept already.
void FitZeroFallPowers(Detail::CZeroFallPowers& powers, const CMeterCoefficients& k, int n)
{
    if (k.release == powers.release && k.holdDecay == powers.holdDecay && n == powers.length)
        return;
    powers.release = k.release;
    powers.holdDecay = k.holdDecay;
    powers.length = n;
    powers.releasePower = std::pow(k.release, n);
    powers.holdDecayPower = std::pow(k.holdDecay, n);
    powers.mixedSum = MixedPowerSum(k.holdDecay, k.release, n);
}

// A block of zeros, in closed form: the envelope stays for the rest of its hold, then falls by the
// release coefficient each sample; the peak hold stays for the rest of its meter hold, then falls
// towards the envelope, which it never falls below (so it never restarts its hold), and the
// maximum and the clip flag stay. The readings are those of stepping sample by sample, rounding
// aside; a zero reading stays zero without any arithmetic. `powers` serves a block in which
// neither reading is held: then no power is worked out again.
void FallOverZeros(CMeterLane& lane, int n, const CMeterCoefficients& k, Detail::CZeroFallPowers& powers)
{
    const int envelopeHeld = lane.counter < k.holdSamples ? std::min(k.holdSamples - lane.counter, n) : 0;
    const int peakHeld = lane.holdCounter < k.meterHold ? std::min(k.meterHold - lane.holdCounter, n) : 0;
    lane.counter += envelopeHeld;
    lane.holdCounter += peakHeld;
    const double start = lane.envelope;
    if (start == 0.0 && lane.peakHold == 0.0)
        return;
    const int falls = n - envelopeHeld;
    const int peakFalls = n - peakHeld;
    if (envelopeHeld == 0 && peakHeld == 0)
    {
        // Both fall throughout: the same sums as below, with the powers of this length kept.
        FitZeroFallPowers(powers, k, n);
        if (lane.peakHold != 0.0)
        {
            const double pulled = start != 0.0 && k.release > 0.0
                                      ? (1.0 - k.holdDecay) * start * k.release * powers.mixedSum
                                      : 0.0;
            lane.peakHold = FlushTiny(powers.holdDecayPower * lane.peakHold + pulled);
        }
        lane.envelope = FlushTiny(start * powers.releasePower);
        return;
    }
    if (peakFalls > 0 && lane.peakHold != 0.0)
    {
        const double d = k.holdDecay;
        double pulled = 0.0;
        // Samples peakHeld + 1 .. n pull the peak hold towards the envelope, first while the
        // envelope is held, then while it falls.
        if (start != 0.0 && envelopeHeld > peakHeld)
            pulled += start * (std::pow(d, n - envelopeHeld) - std::pow(d, peakFalls));
        const int from = std::max(peakHeld, envelopeHeld);
        if (start != 0.0 && n > from && k.release > 0.0)
            pulled += (1.0 - d) * start * std::pow(k.release, from + 1 - envelopeHeld) *
                      MixedPowerSum(d, k.release, n - from);
        lane.peakHold = FlushTiny(std::pow(d, peakFalls) * lane.peakHold + pulled);
    }
    if (falls > 0)
        lane.envelope = FlushTiny(start * std::pow(k.release, falls));
}

const TPointerVector<IConstParamInfo, CPeakMeter::kInputCount>& GetInputInfos()
{
    auto ms = [](double max, double def, const char* name, const char* unit)
    {
        return CParamInfo(kParamTypeReal, 0.0, max, def, name, unit, "",
                          new CParamValueToText("%.0f", false, "{value}"));
    };
    static const CParamInfo infos[CPeakMeter::kInputCount] = {
        ms(1000.0, 0.0, "Attack", "ms"),
        ms(500.0, 0.0, "Hold", "ms"),
        ms(3000.0, 400.0, "Release", "ms"),
        ms(3000.0, 1500.0, "Meter Hold", "ms"),
        ms(60.0, 15.0, "Hold Reset Speed", "dB/s"),
        CParamInfo(kParamTypeTrigger, 0.0, 1.0, 0.0, "Clip Reset", "",
                   "Resets the Clip Memory when value changes"),
        CParamInfo(kParamTypeTrigger, 0.0, 1.0, 0.0, "Max Peak Reset", "",
                   "Resets the Max Value Memory when value changes"),
    };
    static const TPointerVector<IConstParamInfo, CPeakMeter::kInputCount> list = []
    {
        TPointerVector<IConstParamInfo, CPeakMeter::kInputCount> l;
        for (int i = 0; i < CPeakMeter::kInputCount; ++i)
            l.Set(i, &infos[i]);
        return l;
    }();
    return list;
}

// "name" for one channel, "name(n)" for more.
Velto::Core::CCharString OutputName(const char* name, int channel, int channelCount)
{
    Velto::Core::CCharString text(name);
    if (channelCount > 1)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "(%d)", channel + 1);
        text.Append(suffix);
    }
    return text;
}

double Level(double v, double minLevel, double top)
{
    const double dB = v > 0.0 ? std::max(20.0 * std::log10(v), minLevel) : minLevel;
    return std::max(minLevel, std::min(top, dB));
}

} // namespace

CPeakMeter::CPeakMeter(const CPeakMeterParams& params)
    : m_processInfo(std::max(params.channelCount, 0), 0), m_channelCount(std::max(params.channelCount, 0)),
      m_channels(new CChannelState[static_cast<std::size_t>(m_channelCount)]),
      m_holds(new CHoldState[static_cast<std::size_t>(m_channelCount)]), m_minLevel(params.minLevel),
      m_maxLevel(params.maxLevel), m_maxPeakMax(params.maxPeakMax), m_outputValues(4 * m_channelCount)
{
    SetInputParamInfos(GetInputInfos());
    CParamInfos& outputs = params.privateOutputs ? m_privateOutputParamInfos : m_outputParamInfos;
    outputs.GetVector().SetSize(4 * m_channelCount, true);
    for (int c = 0; c < m_channelCount; ++c)
    {
        auto level = [&](const char* name, double top)
        {
            return CParamInfo(kParamTypeReal, m_minLevel, top, m_minLevel,
                              OutputName(name, c, m_channelCount).GetString(), "dB", "",
                              new CParamValueToText("%+.1f", false, "{value}"));
        };
        outputs.GetVector()[4 * c + 0] = level("Peak", m_maxLevel);
        outputs.GetVector()[4 * c + 1] = level("Peak Hold", m_maxLevel);
        outputs.GetVector()[4 * c + 2] = level("Peak Max", m_maxPeakMax);
        outputs.GetVector()[4 * c + 3] =
            CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0, OutputName("Clipped", c, m_channelCount).GetString(),
                       "", "", new Velto::DataModel::Objects::CEnumToText("No Clip;Clip"));
    }
}

CPeakMeter::CPeakMeter(const CPeakMeter& other)
    : IFilter(), CBaseCoreDSPFilter(other), m_processInfo(other.m_processInfo),
      m_releaseCoefficient(other.GetReleaseCoefficient()), m_attackCoefficient(other.GetAttackCoefficient()),
      m_holdSamples(other.GetHoldSamples()), m_releaseSamples(other.GetReleaseSamples()),
      m_channelCount(other.m_channelCount),
      m_channels(new CChannelState[static_cast<std::size_t>(m_channelCount)]),
      m_holdDecay(other.GetHoldDecay()), m_holdAttack(other.m_holdAttack.load(std::memory_order_relaxed)),
      m_meterHoldSamples(other.GetMeterHoldSamples()), m_holdSamplesPer20dB(other.GetHoldSamplesPer20dB()),
      m_holds(new CHoldState[static_cast<std::size_t>(m_channelCount)]),
      m_clipResetState(other.m_clipResetState), m_maxResetState(other.m_maxResetState),
      m_minLevel(other.m_minLevel), m_maxLevel(other.m_maxLevel), m_maxPeakMax(other.m_maxPeakMax),
      m_outputValues(other.m_outputValues)
{
    for (int c = 0; c < m_channelCount; ++c)
    {
        m_channels[c].holdCounter = other.m_channels[c].holdCounter;
        m_channels[c].envelope.store(other.GetEnvelope(c), std::memory_order_relaxed);
        m_channels[c].clipped.store(other.IsClipped(c), std::memory_order_relaxed);
        m_channels[c].maximum.store(other.GetMaximum(c), std::memory_order_relaxed);
        m_holds[c].holdCounter = other.m_holds[c].holdCounter;
        m_holds[c].peakHold.store(other.GetPeakHold(c), std::memory_order_relaxed);
    }
}

const IConstFilterProductInfo* CPeakMeter::GetProductInfo() const
{
    static const CFilterProductInfo info("Tarnwick Audio", "Peak Meter", "1.0",
                                         "Copyright (c) 2006-2024 Tarnwick Audio", "Peak Level Meter",
                                         kCategoryUnclassified);
    return &info;
}

double CPeakMeter::GetFloor() const
{
    const auto high = static_cast<std::int32_t>(m_minLevel * 174164.70370123055 + 1072632447.0);
    return std::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
}

void CPeakMeter::ApplyInputParamValues(const IConstParamValues& values)
{
    const double fs = m_sampleRate;
    if (fs == 0.0 || values.GetCount() < kInputCount)
        return;
    const double a = values.GetValue(kAttack) * fs * 0.001;
    m_holdSamples.store(static_cast<int>(values.GetValue(kHold) * fs * 0.001 + 0.5),
                        std::memory_order_relaxed);
    const double r = values.GetValue(kRelease) * fs * 0.001;
    m_releaseSamples.store(static_cast<int>(r), std::memory_order_relaxed);
    m_releaseCoefficient.store(r == 0.0 ? 0.0 : std::exp(K / r), std::memory_order_relaxed);
    m_attackCoefficient.store(a == 0.0 ? 0.0 : std::exp(K / a), std::memory_order_relaxed);
    m_meterHoldSamples.store(static_cast<int>(values.GetValue(kMeterHold) * fs * 0.001),
                             std::memory_order_relaxed);
    const double m = values.GetValue(kHoldResetSpeed) / (fs * 20.0);
    m_holdSamplesPer20dB.store(m != 0.0 ? static_cast<int>(1.0 / m) : 0, std::memory_order_relaxed);
    m_holdDecay.store(m != 0.0 ? std::exp(m * K) : 1.0, std::memory_order_relaxed);
    m_holdAttack.store(0.0, std::memory_order_relaxed);
    const bool clip = values.GetValue(kClipReset) > 0.5;
    if (clip != m_clipResetState)
    {
        m_clipResetState = clip;
        for (int c = 0; c < m_channelCount; ++c)
            m_channels[c].clipped.store(false, std::memory_order_relaxed);
    }
    const bool max = values.GetValue(kMaxPeakReset) > 0.5;
    if (max != m_maxResetState)
    {
        m_maxResetState = max;
        for (int c = 0; c < m_channelCount; ++c)
            m_channels[c].maximum.store(0.0, std::memory_order_relaxed);
    }
}

void CPeakMeter::OnReset()
{
    for (int c = 0; c < m_channelCount; ++c)
    {
        m_channels[c].holdCounter = 0;
        m_channels[c].envelope.store(0.0, std::memory_order_relaxed);
        m_holds[c].holdCounter = 0;
        m_holds[c].peakHold.store(0.0, std::memory_order_relaxed);
    }
}

void CPeakMeter::ProcessBlock(const CProcessData& data)
{
    if (data.inputs == nullptr || data.outputs == nullptr || data.inputs->GetCount() < inputChannelCount)
        return;
    if (data.variations != nullptr)
        SetProperties(data.variations->GetStartProperties());
    const IAudioStreams& inputs = *data.inputs;
    // A silent stream whose channel reads at the floor is not asked for its samples (which could
    // clear them for nothing).
    MeterChannels(data.sampleCount,
                  [&inputs](int c, bool atFloor)
                  {
                      const IAudioStream& stream = inputs.GetAt(c);
                      const bool silent = stream.IsSilent();
                      if (silent && atFloor)
                          return CBlockChannel{nullptr, 1, true};
                      return CBlockChannel{stream.GetData(), stream.GetStride(), silent};
                  });
    if (data.variations != nullptr)
        SetProperties(data.variations->GetEndProperties());
}

void CPeakMeter::ProcessSamples(const float* const* channels, int count, int n)
{
    // As Process: a hosted plug-in run before may have left the thread not flushing.
    const CDenormalsGuard denormals;
    samplesWithoutInput = 0;
    MeterChannels(n,
                  [channels, count](int c, bool)
                  {
                      return c < count ? CBlockChannel{channels[c], 1, false} : CBlockChannel{nullptr, 1, true};
                  });
}

template <class TChannelAt> void CPeakMeter::MeterChannels(int n, TChannelAt&& channelAt)
{
    const double floor = GetFloor();
    const double attack = GetAttackCoefficient();
    const double release = GetReleaseCoefficient();
    const int holdSamples = GetHoldSamples();
    const double holdAttack = m_holdAttack.load(std::memory_order_relaxed);
    const double holdDecay = GetHoldDecay();
    const int meterHold = GetMeterHoldSamples();
    const CMeterCoefficients k{attack, release, holdSamples, holdAttack, holdDecay, meterHold};
    const int channels = std::min(inputChannelCount, m_channelCount);
    // Channels go two at a time: their envelopes are independent chains the processor runs side by
    // side, each with exactly the arithmetic of one channel alone.
    CMeterLane lanes[2];
    int pending = 0;
    const auto storeLane = [&](const CMeterLane& lane)
    {
        CChannelState& state = m_channels[lane.channel];
        CHoldState& hold = m_holds[lane.channel];
        state.holdCounter = lane.counter;
        hold.holdCounter = lane.holdCounter;
        state.envelope.store(lane.envelope, std::memory_order_relaxed);
        state.maximum.store(lane.maximum, std::memory_order_relaxed);
        if (lane.clipped)
            state.clipped.store(true, std::memory_order_relaxed);
        hold.peakHold.store(lane.peakHold, std::memory_order_relaxed);
    };
    const auto loadLane = [&](CMeterLane& lane, int c, const float* x, int stride)
    {
        const CChannelState& state = m_channels[c];
        const CHoldState& hold = m_holds[c];
        lane.x = x;
        lane.stride = stride;
        lane.envelope = state.envelope.load(std::memory_order_relaxed);
        lane.peakHold = hold.peakHold.load(std::memory_order_relaxed);
        lane.maximum = state.maximum.load(std::memory_order_relaxed);
        lane.clipped = state.clipped.load(std::memory_order_relaxed);
        lane.counter = state.holdCounter;
        lane.holdCounter = hold.holdCounter;
        lane.channel = c;
        lane.holdFalls = static_cast<long long>(hold.holdCounter) + n > meterHold;
    };
    const auto run = [&]
    {
        if (pending == 2)
            RunMeterLanes<2>(lanes, n, k);
        else if (pending == 1)
            RunMeterLanes<1>(lanes, n, k);
        for (int l = 0; l < pending; ++l)
            storeLane(lanes[l]);
        pending = 0;
    };
    const bool blockWise =
        attack == 0.0 && holdSamples == 0 && n >= kMinBlockWiseSamples && release >= 0.0 &&
        release < 1.0;
    const int segment = n / kSegments;
    if (blockWise && (release != m_segmentPowerBase || segment != m_segmentPowerLength))
    {
        m_segmentPowerBase = release;
        m_segmentPowerLength = segment;
        m_segmentPower = std::pow(release, segment);
    }
    const double releasePower = m_segmentPower;
    // The first two channels carrying signal whose peak holds stay held, the common case (a stereo
    // meter, or one whose other channels are an idle side chain): they go straight into the
    // block-wise form, as the loop below would take them, without its sorting; it goes on from there.
    int first = 0;
    // The channels asked for here, which the loop below takes as they are when they go there.
    CBlockChannel pair[2] = {};
    int asked = 0;
    if (blockWise && channels >= 2)
    {
        const auto atFloor = [&](int c)
        {
            return m_channels[c].envelope.load(std::memory_order_relaxed) <= floor &&
                   m_holds[c].peakHold.load(std::memory_order_relaxed) <= floor;
        };
        pair[0] = channelAt(0, atFloor(0));
        pair[1] = channelAt(1, atFloor(1));
        asked = 2;
        const auto heldSignal = [&](const CBlockChannel& channel, int c)
        {
            return !channel.silent && channel.x != nullptr && channel.stride == 1 && std::fabs(channel.x[0]) != 0.0f &&
                   m_channels[c].holdCounter == 0 && static_cast<long long>(m_holds[c].holdCounter) + n <= meterHold;
        };
        if (heldSignal(pair[0], 0) && heldSignal(pair[1], 1))
        {
            const float* xs[2] = {pair[0].x, pair[1].x};
            CSegmentRuns runs[2];
            StepSegments<2>(xs, segment, release, runs);
            for (int c = 0; c < 2; ++c)
            {
                CMeterLane lane;
                loadLane(lane, c, xs[c], 1);
                FinishReleaseOnlyLane(lane, n, release, releasePower, segment, runs[c]);
                storeLane(lane);
            }
            first = 2;
        }
    }
    // The peak hold may fall in the block-wise form where it only falls, towards an envelope below it.
    const bool holdMayFall = blockWise && holdAttack == 0.0 && holdDecay > 0.0 && holdDecay <= 1.0;
    if (holdMayFall && (holdDecay != m_holdFall.holdDecay || n != m_holdFall.length))
    {
        m_holdFall.holdDecay = holdDecay;
        m_holdFall.length = n;
        m_holdFall.blockPower = std::pow(holdDecay, n);
        m_holdFall.segmentPower = std::pow(holdDecay, segment);
    }
    // Block-wise lanes also go two at a time, for the same reason.
    CMeterLane blockLanes[2];
    int blockPending = 0;
    const auto runBlockWise = [&]
    {
        if (blockPending == 0)
            return;
        const float* xs[2] = {blockLanes[0].x, blockPending == 2 ? blockLanes[1].x : nullptr};
        CSegmentRuns runs[2];
        if (blockPending == 2)
            StepSegments<2>(xs, segment, release, runs);
        else if (blockPending == 1)
            StepSegments<1>(xs, segment, release, runs);
        for (int l = 0; l < blockPending; ++l)
        {
            CMeterLane& lane = blockLanes[l];
            if (!lane.holdFalls)
                FinishReleaseOnlyLane(lane, n, release, releasePower, segment, runs[l]);
            else if (!FinishFallingLane(lane, n, release, releasePower, segment, runs[l],
                                        holdDecay, m_holdFall))
                FinishLaneWithNewHigh(lane, n, release, releasePower, segment, runs[l], holdDecay,
                                      meterHold);
            storeLane(lane);
        }
        blockPending = 0;
    };
    for (int c = first; c < channels; ++c)
    {
        const CChannelState& state = m_channels[c];
        const CHoldState& hold = m_holds[c];
        const double envelope = state.envelope.load(std::memory_order_relaxed);
        const double peakHold = hold.peakHold.load(std::memory_order_relaxed);
        const bool atFloor = envelope <= floor && peakHold <= floor;
        const CBlockChannel channel = c < asked ? pair[c] : channelAt(c, atFloor);
        if (channel.silent && atFloor)
            continue;
        const float* x = channel.x;
        const int stride = channel.stride;
        // Silence, a side chain nobody feeds, the end of a tail: the readings only fall, worked
        // out for the whole block at once.
        const bool zeros = x != nullptr ? n > 0 && IsZeroBlock(x, stride, n)
                                        : channel.silent;
        if (x == nullptr && !zeros)
            continue;
        if (zeros)
        {
            CMeterLane zero;
            loadLane(zero, c, x, stride);
            zero.clipped = false;
            FallOverZeros(zero, n, k, m_zeroFall);
            storeLane(zero);
            continue;
        }
        // The block-wise form, when it applies: no attack time, no envelope hold, contiguous
        // samples, and a peak hold that stays held throughout the block or is past its hold time
        // (a hold running out within the block steps sample by sample).
        const bool held = static_cast<long long>(hold.holdCounter) + n <= meterHold;
        const bool falls = holdMayFall && hold.holdCounter >= meterHold && peakHold > 0.0;
        const bool whole = blockWise && stride == 1 && state.holdCounter == 0 && (held || falls);
        CMeterLane& lane = whole ? blockLanes[blockPending] : lanes[pending];
        loadLane(lane, c, x, stride);
        if (whole)
        {
            if (++blockPending == 2)
                runBlockWise();
            continue;
        }
        if (++pending == 2)
            run();
    }
    run();
    runBlockWise();
}

void CPeakMeter::UpdateOutputParams()
{
    const int channels = std::min(m_processInfo.GetInputs().GetCount(), m_channelCount);
    for (int j = 0; j < channels; ++j)
    {
        m_outputValues.SetValue(4 * j + 0, Level(GetEnvelope(j), m_minLevel, m_maxLevel));
        m_outputValues.SetValue(4 * j + 1, Level(GetPeakHold(j), m_minLevel, m_maxLevel));
        m_outputValues.SetValue(4 * j + 2, Level(GetMaximum(j), m_minLevel, m_maxPeakMax));
        m_outputValues.SetValue(4 * j + 3, IsClipped(j) ? 1.0 : 0.0);
    }
}

const IConstParamValues& CPeakMeter::GetOutputParamValues() const
{
    if (m_outputParamInfos.GetCount() != 0)
        return m_outputValues;
    return CBaseCoreDSPFilter::GetOutputParamValues();
}

const IConstParamValues& CPeakMeter::GetPrivateOutputParamValues() const
{
    if (m_privateOutputParamInfos.GetCount() != 0)
        return m_outputValues;
    return CBaseCoreDSPFilter::GetPrivateOutputParamValues();
}

int CPeakMeter::GetTailSize() const
{
    const int release = GetReleaseSamples();
    const int per20dB = GetHoldSamplesPer20dB();
    const double span = m_maxLevel - m_minLevel;
    const long long p1 =
        (release != 0 ? static_cast<long long>(release * (std::fabs(span + 10.0) * 0.05)) : 0) +
        GetHoldSamples();
    const long long p2 = (per20dB != 0 ? static_cast<long long>(per20dB * (std::fabs(span) * 0.05)) : 0) +
                         GetMeterHoldSamples();
    const long long cap = static_cast<long long>(m_sampleRate * 10.0);
    return static_cast<int>(std::max(0LL, std::min(std::max(p1, p2), cap)));
}

} // namespace Velto::Audio::DSP::Filters
