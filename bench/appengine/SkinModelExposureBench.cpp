// The referenced-identifier check of a skin model build: every registration asks the set whether
// the skin refers to an identifier. 10,000 registrations against a set of 1,000 '*' patterns and
// 2,000 exact identifiers; a third of the identifiers match a pattern, a third are exact, a third
// are not referenced at all. The baseline is one hash look-up of the same identifiers; the plain
// scan tries every pattern in turn, as a set without a pattern index would.

#include "appengine/model/SkinModelExposure.h"
#include "core/StringHash.h"

#include <benchmark/benchmark.h>

#include <boost/unordered_set.hpp>

#include <string>
#include <vector>

namespace
{

using Velto::AppEngine::CSkinModelExposure;

constexpr int kPatterns = 1000;
constexpr int kExact = 2000;
constexpr int kRegistrations = 10000;

struct SFixture
{
    SFixture()
    {
        for (int i = 0; i < kPatterns; ++i)
        {
            patterns.push_back("synth.group" + std::to_string(i) + ".*");
            set.Add(patterns.back().c_str());
        }
        for (int i = 0; i < kExact; ++i)
            set.Add(("ui.knob" + std::to_string(i) + ".value").c_str());
        for (int i = 0; i < kRegistrations; ++i)
        {
            switch (i % 3)
            {
            case 0:
                ids.push_back("synth.group" + std::to_string(i % kPatterns) + ".param" + std::to_string(i));
                break;
            case 1:
                ids.push_back("ui.knob" + std::to_string(i % kExact) + ".value");
                break;
            default:
                ids.push_back("other.param" + std::to_string(i) + ".min");
                break;
            }
        }
        for (const std::string& id : ids)
            plain.insert(id.c_str());
    }

    CSkinModelExposure set;
    std::vector<std::string> patterns;
    std::vector<std::string> ids;
    boost::unordered_set<const char*, Velto::CoreUtilities::CCharHash, Velto::CoreUtilities::CCharEquals>
        plain;
};

const SFixture& Fixture()
{
    static const SFixture fixture;
    return fixture;
}

void BM_HashLookupBaseline(benchmark::State& state)
{
    const SFixture& f = Fixture();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.plain.find(f.ids[i].c_str()) != f.plain.end());
        i = i + 1 == f.ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashLookupBaseline);

void BM_ExposureContains(benchmark::State& state)
{
    const SFixture& f = Fixture();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.set.Contains(f.ids[i].c_str()));
        i = i + 1 == f.ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExposureContains);

void BM_ExposurePlainPatternScan(benchmark::State& state)
{
    const SFixture& f = Fixture();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const char* id = f.ids[i].c_str();
        bool found = f.plain.find(id) != f.plain.end() && i % 3 == 1;
        for (std::size_t p = 0; !found && p < f.patterns.size(); ++p)
            found = Velto::AppEngine::MatchWildcard(id, f.patterns[p].c_str());
        benchmark::DoNotOptimize(found);
        i = i + 1 == f.ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExposurePlainPatternScan);

} // namespace
