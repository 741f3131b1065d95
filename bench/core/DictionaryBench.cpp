// Name lookups in an object dictionary of 1,000 entries, the way skin bindings resolve identifiers.

#include "core/DynamicObjectsDictionary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

using Velto::AppEngine::CDynamicObjectsDictionary;

// Names share a 16-character prefix and are numbered from 0, so a shorter list is the start of a
// longer one: MakeNames(2000) begins with all of MakeNames(1000).
std::vector<std::string> MakeNames(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back("skin.model.param" + std::to_string(i) + ".value");
    return names;
}

void BM_DictionaryFindObject(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(1000);
    CDynamicObjectsDictionary dictionary;
    for (const std::string& name : names)
        dictionary.AddObject(name.c_str(), new Velto::Runtime::CDynamicObject(), true);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dictionary.FindObject(names[i].c_str()));
        // Walks the names in order and goes from 999 back to 0, so successive lookups ask for
        // different entries.
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictionaryFindObject);

void BM_DictionaryFindMissing(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(1000);
    CDynamicObjectsDictionary dictionary;
    for (const std::string& name : names)
        dictionary.AddObject(name.c_str(), new Velto::Runtime::CDynamicObject(), true);
    // The first 1000 of these names are also in the dictionary; only indices 1000 to 1999 are
    // absent, so i starts at 1000 and wraps from 1999 back to 1000, not to 0.
    const std::vector<std::string> missing = MakeNames(2000);
    std::size_t i = 1000;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dictionary.FindObject(missing[i].c_str()));
        i = i + 1 == missing.size() ? 1000 : i + 1;
    }
}
BENCHMARK(BM_DictionaryFindMissing);

} // namespace
