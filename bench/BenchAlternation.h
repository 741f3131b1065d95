#pragma once

// Two ways of doing the same work timed in alternation, each on its own warm cache: every
// benchmark iteration runs a stretch of blocks through one, then a stretch through the other (the
// order swapping from one iteration to the next), and each stretch begins with one untimed block,
// so that neither is timed while the other's data fills the cache. The figures are the medians of
// the stretches' mean block times, as measured: a slow moment of the machine moves a few
// stretches, not the result. The paired ratio is the median of each iteration's ratio of its two
// stretches, which run a few milliseconds apart: a machine whose speed drifts during the run (a
// shared host's other tenants) moves both stretches of a pair alike, which the ratio of the two
// medians, taken over stretches from different moments, does not cancel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace Velto::Bench
{

struct CAlternated
{
    // Seconds per block: the medians of the stretches' means.
    double tested = 0.0;
    double reference = 0.0;
    // The median of tested / reference over the iterations' pairs of stretches.
    double pairedRatio = 0.0;
    int stretches = 0;
};

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    double median = values[middle];
    if (values.size() % 2 == 0)
        median = (median + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle))) / 2.0;
    return median;
}

// `tested` and `reference` each render one block per call, walking their own copy of the same
// input; `blocks` timed blocks per stretch.
template <typename Tested, typename Reference>
CAlternated Alternate(benchmark::State& state, int blocks, Tested tested, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> testedMeans;
    std::vector<double> referenceMeans;
    const auto stretch = [blocks](auto& render, std::vector<double>& means)
    {
        render();
        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b)
            render();
        benchmark::ClobberMemory();
        means.push_back(std::chrono::duration<double>(Clock::now() - start).count() / blocks);
    };
    bool testedFirst = true;
    for (auto _ : state)
    {
        if (testedFirst)
        {
            stretch(tested, testedMeans);
            stretch(reference, referenceMeans);
        }
        else
        {
            stretch(reference, referenceMeans);
            stretch(tested, testedMeans);
        }
        testedFirst = !testedFirst;
    }
    std::vector<double> ratios;
    ratios.reserve(testedMeans.size());
    for (std::size_t i = 0; i < testedMeans.size() && i < referenceMeans.size(); ++i)
        if (referenceMeans[i] > 0.0)
            ratios.push_back(testedMeans[i] / referenceMeans[i]);
    CAlternated result;
    result.tested = Median(testedMeans);
    result.reference = Median(referenceMeans);
    result.pairedRatio = Median(std::move(ratios));
    result.stretches = static_cast<int>(testedMeans.size());
    return result;
}

} // namespace Velto::Bench
