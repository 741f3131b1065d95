// Loading a synthetic skin (20,000 elements in the document, 50 templates with inner content,
// definitions, variables, nested REPEATs) through the skin reader with trivial handlers, against a
// SAX pass of the XML library that does nothing, on the same bytes with the same reader settings
// (the baseline, measured in the same run). The "ratio" counter is full load / raw pass; the
// "_pct" counters tell how much of the document's budget the skin takes.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "tests/appengine/parser/SkinDocumentsThatMultiply.h"
#include "core/Command.h"
#include "core/MessageLog.h"

#include "bench/appengine/RawXercesPass.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{

using Velto::AppEngine::CSkinParser;
using Velto::Containers::IConstNamedAttributes;

constexpr int kTemplates = 50;
constexpr int kDocumentElements = 20000;

// Counts the elements the handlers receive.
struct CCounter : Velto::Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
    explicit CCounter(long& count) : m_count(count) {}
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        // Read an attribute, as every real handler does.
        benchmark::DoNotOptimize(attributes.GetValue("id"));
        ++m_count;
        return true;
    }
    long& m_count;
};

struct CEnd : Velto::Core::TIReturnCommand<bool>
{
    bool Execute() override { return true; }
};

// Elements in the document text, counted as written.
std::string MakeSkin(int& elements)
{
    std::string skin = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SKIN id=\"synthetic\">\n";
    elements = 1;
    const auto add = [&](const std::string& text, int count) {
        skin += text;
        skin += '\n';
        elements += count;
    };
    add("<VARIABLE id=\"dir\" value=\"images\"/><VARIABLE id=\"gain\" formula=\"2*3\"/>", 2);
    add("<DEFINE><BIG base_type=\"IMAGE\" width=\"40\" height=\"40\" file=\"$dir$/big.png\"/>"
        "<SMALL base_type=\"IMAGE\" width=\"10\"/></DEFINE>",
        3);
    for (int t = 0; t < kTemplates; ++t)
    {
        const std::string n = std::to_string(t);
        add("<TEMPLATE id=\"T" + n + "\" label=\"t" + n + "\" w=\"" + n + "\"><ROW name=\"$label$_row\" w=\"$w$\">"
            "<CELL w=\"$w$\" h=\"20\"/><TEMPLATE_INNER_CONTENT/><TEXT text=\"$label$ $gain$\"/></ROW></TEMPLATE>",
            5);
    }
    int group = 0;
    while (elements < kDocumentElements)
    {
        const std::string g = std::to_string(group);
        const std::string t = std::to_string(group % kTemplates);
        if (group % 25 == 24)
        {
            // Nested REPEATs: 4 x 5 items.
            add("<REPEAT count=\"4\" index_name=\"i\"><REPEAT count=\"5\" index_name=\"j\">"
                "<ITEM id=\"item_" + g + "_$i$_$j$\" x=\"$i$\" y=\"$j$\"/></REPEAT></REPEAT>",
                3);
        }
        else
        {
            add("<T" + t + " label=\"g" + g + "\"><IMAGE id=\"img" + g + "\" file=\"$dir$/img" + g +
                    ".png\" x=\"10\" y=\"20\" width=\"30\" height=\"40\"/><BIG id=\"big" + g + "\"/></T" + t + ">",
                3);
            add("<ITEM id=\"param" + g + "\" min=\"0\" max=\"1\" default=\"0.5\" text=\"value $gain$\"/>"
                "<SMALL id=\"s" + g + "\" x=\"1\"/>",
                2);
        }
        ++group;
    }
    skin += "</SKIN>\n";
    return skin;
}

const std::string& Skin()
{
    static int elements = 0;
    static const std::string skin = MakeSkin(elements);
    return skin;
}

using CRawPass = Velto::Bench::CRawXercesPass;

struct CFullLoad
{
    CFullLoad() : parser(&log)
    {
        log.SetVerbosity(0);
        for (const char* name : {"SKIN", "ROW", "CELL", "TEXT", "IMAGE", "ITEM"})
        {
            parser.SetElementStartHandler(name, new CCounter(count));
            parser.SetElementEndHandler(name, new CEnd);
        }
        parser.SetRootElementName("SKIN");
    }
    bool Run(const std::string& text)
    {
        log.Clear();
        return parser.ParseText(text.c_str());
    }
    Velto::CoreUtilities::CMemMessageLog log;
    CSkinParser parser;
    long count = 0;
};

void RawSaxPass(benchmark::State& state)
{
    const std::string& skin = Skin();
    CRawPass raw;
    for (auto _ : state)
        raw.Run(skin);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * skin.size()));
}
BENCHMARK(RawSaxPass)->Unit(benchmark::kMillisecond);

void FullSkinLoad(benchmark::State& state)
{
    const std::string& skin = Skin();
    CFullLoad load;
    bool ok = true;
    for (auto _ : state)
        ok = load.Run(skin) && ok;
    if (!ok)
        state.SkipWithError("the synthetic skin did not load");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * skin.size()));
    state.counters["handled"] = static_cast<double>(load.count) / static_cast<double>(state.iterations());
    // What one load takes of the document's budget, in percent of each limit.
    const auto& budget = *load.parser.GetDocumentBudget();
    using Velto::AppEngine::CDocumentBudget;
    const auto share = [&](CDocumentBudget::EKind kind) {
        return 100.0 * static_cast<double>(budget.GetUsed(kind)) / static_cast<double>(budget.GetLimit(kind));
    };
    state.counters["elements_pct"] = share(CDocumentBudget::kElements);
    state.counters["text_pct"] = share(CDocumentBudget::kAttributeBytes);
}
BENCHMARK(FullSkinLoad)->Unit(benchmark::kMillisecond);

// Both passes alternated in one run, so the ratio does not depend on when each ran.
void FullLoadOverRawPass(benchmark::State& state)
{
    const std::string& skin = Skin();
    CRawPass raw;
    CFullLoad load;
    double rawSeconds = 0.0;
    double fullSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        raw.Run(skin);
        const auto t1 = std::chrono::steady_clock::now();
        load.Run(skin);
        const auto t2 = std::chrono::steady_clock::now();
        rawSeconds += std::chrono::duration<double>(t1 - t0).count();
        fullSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = fullSeconds / rawSeconds;
}
BENCHMARK(FullLoadOverRawPass)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Documents that multiply, refused at the document's budget, each timed in alternation with a
// reference: the synthetic skin of 20,000 elements above, unless said otherwise. "ratio" is
// measured / reference, "ms" the measured time of one run.

// Runs measured and reference by turns; each answers whether it ended as expected.
template <class Measured, class Reference>
void Alternate(benchmark::State& state, Measured&& measured, Reference&& reference)
{
    double referenceSeconds = 0.0;
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = reference() && ok;
        const auto t1 = std::chrono::steady_clock::now();
        ok = measured() && ok;
        const auto t2 = std::chrono::steady_clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!ok)
        state.SkipWithError("a document did not end as expected");
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}

void RefusedText(benchmark::State& state, const std::string& document)
{
    CFullLoad reference;
    CFullLoad load;
    Alternate(
        state, [&] { return !load.Run(document); }, [&] { return reference.Run(Skin()); });
}

void RefusedTwoRepeatsOf65536(benchmark::State& state)
{
    RefusedText(state, SkinDocuments::NestedRepeats(2, 65536));
}
BENCHMARK(RefusedTwoRepeatsOf65536)->Unit(benchmark::kMillisecond);

void RefusedSixRepeatsOf16(benchmark::State& state)
{
    RefusedText(state, SkinDocuments::NestedRepeats(6, 16));
}
BENCHMARK(RefusedSixRepeatsOf16)->Unit(benchmark::kMillisecond);

void RefusedTemplatesThirtyDeep(benchmark::State& state)
{
    RefusedText(state, SkinDocuments::DoublingTemplates(30));
}
BENCHMARK(RefusedTemplatesThirtyDeep)->Unit(benchmark::kMillisecond);

void RefusedVariablesThirtyTwoDeep(benchmark::State& state)
{
    RefusedText(state, SkinDocuments::DoublingVariables(32));
}
BENCHMARK(RefusedVariablesThirtyTwoDeep)->Unit(benchmark::kMillisecond);

// Sixteen files, each including the one before it twice: 65,536 reads, refused at the read limit.
void RefusedIncludesSixteenDeep(benchmark::State& state)
{
    char folder[] = "/tmp/skinbench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = std::string(folder) + "/";
    const auto files = SkinDocuments::IncludeChain(16);
    for (const auto& [name, text] : files)
        std::ofstream(dir + name, std::ios::binary) << text;
    CFullLoad reference;
    CFullLoad load;
    Alternate(
        state, [&] { return !load.parser.ParseFile((dir + "main.xml").c_str()); },
        [&] { return reference.Run(Skin()); });
    for (const auto& file : files)
        std::remove((dir + file.first).c_str());
    ::rmdir(folder);
}
BENCHMARK(RefusedIncludesSixteenDeep)->Unit(benchmark::kMillisecond);

// Uses of a definition chain (arg: its length; 64 defaults per definition, 20 uses) against the
// same elements with every attribute written out: the defaults are looked up in constant time, so
// a use costs about what reading its attributes does, at every chain length.
void DefinitionChainUses(benchmark::State& state)
{
    const int chain = static_cast<int>(state.range(0));
    std::string defined = "<SKIN>" + SkinDocuments::DefinitionChain(chain, 64);
    std::string written = defined;
    std::string attributes;
    for (int d = chain - 1; d >= 0; --d)
        attributes += SkinDocuments::DefinitionDefaults(d, 64, d == chain - 1);
    for (int u = 0; u < 20; ++u)
    {
        defined += "<D" + std::to_string(chain - 1) + "/>";
        written += "<ITEM" + attributes + "/>";
    }
    defined += "</SKIN>";
    written += "</SKIN>";
    CFullLoad reference;
    CFullLoad load;
    Alternate(
        state, [&] { return load.Run(defined); }, [&] { return reference.Run(written); });
    state.counters["us_per_use"] = state.counters["ms"] * 1000.0 / 20.0;
}
BENCHMARK(DefinitionChainUses)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A collection of 128 items inside a collection of 128 asks for 16,384 items, each collection
// within its own bound: the document's item budget refuses it (the change is taken back whole).
// The reference builds the largest such skin that fits: 64 inside 64, 4,096 items (plus 64 rows).
// Both are loaded by the model factory from their MODEL text, with the pre-parse pass.
std::string NestedCollections(int rows, int cells)
{
    return "<MODEL><COLLECTION id=\"rows\" count=\"" + std::to_string(rows) +
           "\"><COLLECTION id=\"$item_id$.cells\" count=\"" + std::to_string(cells) +
           "\" item_name=\"cell\"><PARAM id=\"$cell$.gain\"/></COLLECTION></COLLECTION></MODEL>";
}

// Loads the text into a new model, then discards it; the answer is whether it loaded, and items
// the items the budget held.
bool LoadModel(const std::string& text, std::int64_t& items)
{
    using namespace Velto::AppEngine;
    Velto::CoreUtilities::CMemMessageLog log;
    log.SetVerbosity(0);
    CSkinModel model(nullptr, nullptr, &log);
    CSkinParser parser(&log);
    bool loaded = false;
    {
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        loaded = factory.PreParseAndParseText(text.c_str(), true);
        items = parser.GetDocumentBudget()->GetUsed(CDocumentBudget::kItems);
    }
    model.Clear();
    return loaded;
}

void RefusedCollectionOf128In128(benchmark::State& state)
{
    const std::string refused = NestedCollections(128, 128);
    const std::string fits = NestedCollections(64, 64);
    std::int64_t items = 0;
    std::int64_t referenceItems = 0;
    Alternate(
        state, [&] { return !LoadModel(refused, items); },
        [&] { return LoadModel(fits, referenceItems) && referenceItems == 64 + 64 * 64; });
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(RefusedCollectionOf128In128)->Unit(benchmark::kMillisecond);

} // namespace
