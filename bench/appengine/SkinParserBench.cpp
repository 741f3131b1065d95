// Loading a synthetic skin (20,000 elements in the document, 50 templates with inner content,
// definitions, variables, nested REPEATs) through the skin reader with trivial handlers, against a
// SAX pass of the XML library that does nothing, on the same bytes with the same reader settings
// (the baseline, measured in the same run). The "ratio" counter is full load / raw pass.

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

#include <chrono>
#include <cstring>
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

} // namespace
