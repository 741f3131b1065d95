// A collection of 128 items inside a collection of 128 asks for 16,384 items, each collection
// within its own bound: the document's item budget refuses it (the change is taken back whole).
// The reference, timed in alternation, builds the largest such skin that fits: 64 inside 64, 4,096
// items (plus 64 rows). Both are loaded by the model factory from their MODEL text, with the
// pre-parse pass. "ratio" is refused / reference; "items" the items alive after the load.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"
#include "core/TimerProvider.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{

using namespace Velto;
using namespace Velto::AppEngine;

class CNoTimers : public System::ITimerProvider
{
public:
    void AddTimer(std::int32_t, Core::ICommand*) override {}
    void RemoveTimer(Core::ICommand* command, bool deleteCommand) override
    {
        if (deleteCommand)
            delete command;
    }
};

std::string Nested(int rows, int cells)
{
    return "<MODEL><COLLECTION id=\"rows\" count=\"" + std::to_string(rows) +
           "\"><COLLECTION id=\"$item_id$.cells\" count=\"" + std::to_string(cells) +
           "\"><PARAM id=\"$item_id$.gain\"/></COLLECTION></COLLECTION></MODEL>";
}

// Loads the text into a new model and discards it; the answer is the items the budget held.
std::int64_t Load(const std::string& text, bool& loaded)
{
    CoreUtilities::CMemMessageLog log;
    log.SetVerbosity(0);
    CNoTimers timers;
    CSkinModel model(&timers, nullptr, &log);
    CSkinParser parser(&log);
    std::int64_t items = 0;
    {
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        loaded = factory.PreParseAndParseText(text.c_str(), true);
        items = parser.GetDocumentBudget()->GetUsed(CDocumentBudget::kItems);
    }
    model.Clear();
    return items;
}

void RefusedCollectionOf128In128(benchmark::State& state)
{
    const std::string refused = Nested(128, 128);
    const std::string fits = Nested(64, 64);
    double referenceSeconds = 0.0;
    double seconds = 0.0;
    bool ok = true;
    std::int64_t items = 0;
    for (auto _ : state)
    {
        bool loaded = false;
        const auto t0 = std::chrono::steady_clock::now();
        const std::int64_t reference = Load(fits, loaded);
        ok = ok && loaded && reference == 64 + 64 * 64;
        const auto t1 = std::chrono::steady_clock::now();
        items = Load(refused, loaded);
        ok = ok && !loaded;
        const auto t2 = std::chrono::steady_clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!ok)
        state.SkipWithError("a skin did not load as expected");
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(RefusedCollectionOf128In128)->Unit(benchmark::kMillisecond);

} // namespace
