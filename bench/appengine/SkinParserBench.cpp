// Loading a synthetic skin (20,000 elements in the document, 50 templates with inner content,
// definitions, variables, nested REPEATs) through the skin reader with trivial handlers, against a
// SAX pass of the XML library that does nothing, on the same bytes with the same reader settings
// (the baseline, measured in the same run). The "ratio" counter is full load / raw pass; the
// "_pct" counters tell how much of the document's budget the skin takes.

#include "appengine/parser/SkinParser.h"
#include "core/Command.h"
#include "core/MessageLog.h"

#include <benchmark/benchmark.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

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

namespace xml = XERCES_CPP_NAMESPACE;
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

class CNothing : public xml::DefaultHandler
{
};

struct CRawPass
{
    CRawPass()
    {
        xml::XMLPlatformUtils::Initialize();
        reader.reset(xml::XMLReaderFactory::createXMLReader());
        reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xml::XMLUni::fgXercesSchema, false);
        reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
    }
    void Run(const std::string& text)
    {
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "", false);
        reader->parse(source);
    }
    CNothing handler;
    std::unique_ptr<xml::SAX2XMLReader> reader;
};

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
// Documents that multiply, refused at the document's budget, against loading the synthetic skin of
// 20,000 elements above, timed in alternation: the "ratio" counter is refusal / real skin.

std::string NestedRepeats(int levels, int count)
{
    std::string text = "<SKIN>";
    for (int i = 0; i < levels; ++i)
        text += "<REPEAT count=\"" + std::to_string(count) + "\" index_name=\"i" + std::to_string(i) + "\">";
    text += "<ITEM/>";
    for (int i = 0; i < levels; ++i)
        text += "</REPEAT>";
    return text + "</SKIN>";
}

std::string DoublingTemplates(int depth)
{
    std::string text = "<SKIN><TEMPLATE id=\"T0\"><ITEM/><ITEM/></TEMPLATE>";
    for (int i = 1; i < depth; ++i)
    {
        const std::string before = "T" + std::to_string(i - 1);
        text += "<TEMPLATE id=\"T" + std::to_string(i) + "\"><" + before + "/><" + before + "/></TEMPLATE>";
    }
    return text + "<T" + std::to_string(depth - 1) + "/></SKIN>";
}

std::string DoublingVariables(int depth)
{
    std::string text = "<SKIN><VARIABLE id=\"v0\" value=\"0123456789abcdef\"/>";
    for (int i = 1; i < depth; ++i)
    {
        const std::string before = "$v" + std::to_string(i - 1) + "$";
        text += "<VARIABLE id=\"v" + std::to_string(i) + "\" value=\"" + before + before + "\"/>";
    }
    return text + "<ITEM text=\"$v" + std::to_string(depth - 1) + "$\"/></SKIN>";
}

// A chain of `chain` definitions of 64 defaults each, used `uses` times (or, with `written`, the
// same elements with all those attributes written out).
std::string ChainedDefinitions(int chain, int uses, bool written)
{
    std::string attributes;
    std::string text = "<SKIN><DEFINE>";
    for (int d = 0; d < chain; ++d)
    {
        const std::string n = std::to_string(d);
        std::string own;
        for (int a = 0; a < 64; ++a)
            own += " a" + n + "_" + std::to_string(a) + "=\"x\"";
        attributes += own;
        text += "<D" + n + " base_type=\"" + (d == 0 ? std::string("ITEM") : "D" + std::to_string(d - 1)) + "\"" + own + "/>";
    }
    text += "</DEFINE>";
    for (int u = 0; u < uses; ++u)
        text += written ? "<ITEM" + attributes + "/>" : "<D" + std::to_string(chain - 1) + "/>";
    return text + "</SKIN>";
}

void Alternate(benchmark::State& state, const std::string& document, bool expected)
{
    const std::string& skin = Skin();
    CFullLoad reference;
    CFullLoad load;
    double referenceSeconds = 0.0;
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = reference.Run(skin) && ok;
        const auto t1 = std::chrono::steady_clock::now();
        ok = (load.Run(document) == expected) && ok;
        const auto t2 = std::chrono::steady_clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!ok)
        state.SkipWithError("a document did not end as expected");
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["handled"] = static_cast<double>(load.count) / static_cast<double>(state.iterations());
}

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
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
    };
    write("f0.xml", "<ITEM/>");
    for (int i = 1; i < 16; ++i)
    {
        const std::string before = "f" + std::to_string(i - 1) + ".xml";
        write("f" + std::to_string(i) + ".xml", "<ROW><INCLUDE file=\"" + before + "\"/><INCLUDE file=\"" + before + "\"/></ROW>");
    }
    write("main.xml", "<SKIN><INCLUDE file=\"f15.xml\"/></SKIN>");
    const std::string& skin = Skin();
    CFullLoad reference;
    CFullLoad load;
    double referenceSeconds = 0.0;
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = reference.Run(skin) && ok;
        const auto t1 = std::chrono::steady_clock::now();
        ok = !load.parser.ParseFile((dir + "main.xml").c_str()) && ok;
        const auto t2 = std::chrono::steady_clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    for (int i = 0; i < 16; ++i)
        std::remove((dir + "f" + std::to_string(i) + ".xml").c_str());
    std::remove((dir + "main.xml").c_str());
    ::rmdir(folder);
    if (!ok)
        state.SkipWithError("a document did not end as expected");
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(RefusedIncludesSixteenDeep)->Unit(benchmark::kMillisecond);

void RefusedTwoRepeatsOf65536(benchmark::State& state)
{
    Alternate(state, NestedRepeats(2, 65536), false);
}
BENCHMARK(RefusedTwoRepeatsOf65536)->Unit(benchmark::kMillisecond);

void RefusedSixRepeatsOf16(benchmark::State& state)
{
    Alternate(state, NestedRepeats(6, 16), false);
}
BENCHMARK(RefusedSixRepeatsOf16)->Unit(benchmark::kMillisecond);

void RefusedTemplatesThirtyDeep(benchmark::State& state)
{
    Alternate(state, DoublingTemplates(30), false);
}
BENCHMARK(RefusedTemplatesThirtyDeep)->Unit(benchmark::kMillisecond);

void RefusedVariablesThirtyTwoDeep(benchmark::State& state)
{
    Alternate(state, DoublingVariables(32), false);
}
BENCHMARK(RefusedVariablesThirtyTwoDeep)->Unit(benchmark::kMillisecond);

// Uses of a definition chain against the same elements with every attribute written out: the
// defaults are looked up in constant time, so a use costs about what reading its attributes does,
// at every chain length (arg: the chain length; 64 defaults per definition, 20 uses).
void DefinitionChainUses(benchmark::State& state)
{
    const int chain = static_cast<int>(state.range(0));
    const std::string defined = ChainedDefinitions(chain, 20, false);
    const std::string written = ChainedDefinitions(chain, 20, true);
    CFullLoad reference;
    CFullLoad load;
    double referenceSeconds = 0.0;
    double seconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = reference.Run(written) && ok;
        const auto t1 = std::chrono::steady_clock::now();
        ok = load.Run(defined) && ok;
        const auto t2 = std::chrono::steady_clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!ok)
        state.SkipWithError("a document did not load");
    state.counters["ratio"] = seconds / referenceSeconds;
    state.counters["us_per_use"] = 1e6 * seconds / static_cast<double>(state.iterations()) / 20.0;
}
BENCHMARK(DefinitionChainUses)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
