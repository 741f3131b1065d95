// What a document costs as a whole: directives that are each within their own bounds but multiply
// (nested REPEATs, templates made of the one before them, variables made of their predecessor,
// files that include the previous one twice) are refused at the document's budget with one Error,
// and nothing after that point reaches a handler. A large real skin is well within it.

#include "SkinParserTestSupport.h"
#include "SkinDocumentsThatMultiply.h"
#include "appengine/factory/SkinFactorySupport.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace SkinParserTest
{
namespace
{

using Velto::AppEngine::CDocumentBudget;

// Counts what reaches the handler of ITEM without keeping it.
class CCountingStart : public Velto::Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    CCountingStart(long& items, std::size_t& longest) : m_items(items), m_longest(longest) {}
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        ++m_items;
        if (const char* text = attributes.GetValue("text"))
            m_longest = std::max(m_longest, std::strlen(text));
        return true;
    }

private:
    long& m_items;
    std::size_t& m_longest;
};

struct CCountingReader
{
    CMemMessageLog log;
    CSkinParser parser{&log};
    long items = 0;
    std::size_t longest = 0;

    CCountingReader() { parser.SetElementStartHandler("ITEM", new CCountingStart(items, longest)); }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (int i = 0; i < log.GetEntryCount(); ++i)
            if (log.GetEntry(i)->GetSeverity() == Velto::Core::kSeverityError)
                errors.emplace_back(log.GetEntry(i)->GetText());
        return errors;
    }
};

std::string Limit(CDocumentBudget::EKind kind, std::int64_t limit)
{
    CDocumentBudget budget;
    budget.SetLimit(kind, limit);
    return budget.DescribeLimit(kind);
}

// The inputs are the real ones; the limit they run into is set lower than the default where
// reaching the default would only make the test slower under the sanitizers (the benchmarks run
// them at the defaults).
struct SBombCase
{
    const char* name;
    std::function<std::string()> document;
    CDocumentBudget::EKind refused;
    std::int64_t limit;
    long maxItems; // what reached the handler before the refusal, at most
};

class SkinParserBudgetTest : public testing::TestWithParam<SBombCase>
{
};

TEST_P(SkinParserBudgetTest, DocumentsThatMultiplyAreRefusedAtTheBudget)
{
    const SBombCase& c = GetParam();
    const std::string document = c.document();
    ASSERT_LT(document.size(), 80000u) << "a small input, beside what it would expand to";
    CCountingReader reader;
    reader.parser.SetBudgetLimit(c.refused, c.limit);
    EXPECT_FALSE(reader.parser.ParseText(document.c_str()));
    EXPECT_EQ(reader.Errors(), (std::vector<std::string>{Limit(c.refused, c.limit)}));
    EXPECT_LE(reader.items, c.maxItems);
    EXPECT_LE(reader.longest, static_cast<std::size_t>(c.limit));
    EXPECT_LE(reader.parser.GetDocumentBudget()->GetUsed(c.refused), c.limit);
    // The reader is ready for the next document, with a budget of its own.
    reader.items = 0;
    EXPECT_TRUE(reader.parser.ParseText("<SKIN><ITEM/></SKIN>"));
    EXPECT_EQ(reader.items, 1);
}

const std::int64_t kBytes = CDocumentBudget::kDefaultLimits[CDocumentBudget::kAttributeBytes];

INSTANTIATE_TEST_SUITE_P(
    Bombs, SkinParserBudgetTest,
    testing::Values(
        SBombCase{"TwoRepeatsOf65536", [] { return SkinDocuments::NestedRepeats(2, 65536); }, CDocumentBudget::kElements, 50000, 50000},
        SBombCase{"SixRepeatsOf16", [] { return SkinDocuments::NestedRepeats(6, 16); }, CDocumentBudget::kElements, 50000, 50000},
        SBombCase{"TemplatesOfTwoUsesThirtyDeep", [] { return SkinDocuments::DoublingTemplates(30); }, CDocumentBudget::kElements,
                  50000, 50000},
        SBombCase{"VariablesOfTwoPredecessorsThirtyTwoDeep", [] { return SkinDocuments::DoublingVariables(32); },
                  CDocumentBudget::kAttributeBytes, kBytes, 0},
        // A chain of a hundred definitions of 64 defaults each, used over and over: every use
        // writes 6,400 attributes.
        SBombCase{"ChainedDefinitionsUsedOverAndOver",
                  [] { return "<SKIN>" + SkinDocuments::DefinitionChain(100, 64) + "<REPEAT count=\"65536\"><D99/></REPEAT></SKIN>"; },
                  CDocumentBudget::kAttributeBytes, 1 << 20, 65536}),
    [](const testing::TestParamInfo<SBombCase>& info) { return std::string(info.param.name); });

TEST(SkinParserBudget, FilesIncludingThePreviousOneTwiceAreRefusedAtTheReadLimit)
{
    CSkinFolder folder;
    std::string main;
    for (const auto& [name, text] : SkinDocuments::IncludeChain(16))
        main = folder.Write(name, text);
    CCountingReader reader;
    reader.parser.SetBudgetLimit(CDocumentBudget::kFileReads, 500);
    EXPECT_FALSE(reader.parser.ParseFile(main.c_str()));
    EXPECT_EQ(reader.Errors(), (std::vector<std::string>{Limit(CDocumentBudget::kFileReads, 500)}));
    EXPECT_LT(reader.items, 500);
}

// Text the XML library writes into attributes beyond what the document holds (its entities) is
// bound after an INCLUDE as before it, and the document's own text is not taken for such growth:
// the included file's reader has left.
TEST(SkinParserBudget, AttributeTextAfterAnIncludeIsBoundAsTheDocumentsOwn)
{
    CSkinFolder folder;
    folder.Write("inc.xml", R"(<ROW><ITEM text="inside"/></ROW>)");
    std::string references;
    for (int i = 0; i < 50; ++i)
        references += "&e;";
    struct SCase
    {
        const char* name;
        std::string item;
        bool accepted;
    };
    const SCase cases[] = {
        {"EntitiesBeyondTheBound", "<ITEM text=\"" + references + "\"/>", false},
        {"OwnTextOfTheSameSize", "<ITEM text=\"" + std::string(5000, 'p') + "\"/>", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string main = folder.Write(
            "main.xml", "<!DOCTYPE SKIN [<!ENTITY e \"" + std::string(100, 'e') + "\">]><SKIN><INCLUDE file=\"inc.xml\"/>" +
                            c.item + "</SKIN>");
        CCountingReader reader;
        reader.parser.SetBudgetLimit(CDocumentBudget::kAttributeBytes, 1000);
        EXPECT_EQ(reader.parser.ParseFile(main.c_str()), c.accepted);
        const std::vector<std::string> errors = reader.Errors();
        if (c.accepted)
        {
            EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
            EXPECT_EQ(reader.items, 2);
            EXPECT_EQ(reader.longest, 5000u);
        }
        else
        {
            EXPECT_NE(std::find(errors.begin(), errors.end(), Limit(CDocumentBudget::kAttributeBytes, 1000)), errors.end())
                << testing::PrintToString(errors);
            EXPECT_LE(reader.longest, 1000u);
        }
    }
}

// What the XML library holds while it reads is given back after each read: a thread that reads a
// large skin again and again is not refused for memory the reads before it held. Together these
// reads hold more than the library may at once on a thread (256 MiB), each at least twice its
// attribute's characters (the library's text is UTF-16).
TEST(SkinParserBudget, WhatAReadHoldsIsGivenBackAfterIt)
{
    constexpr std::size_t kLibraryLimit = std::size_t{256} << 20;
    const std::string value(std::size_t{1} << 20, 'x');
    const std::string text = "<SKIN><ITEM text=\"" + value + "\"/></SKIN>";
    const std::size_t reads = kLibraryLimit / (2 * value.size()) + 16;
    CCountingReader reader;
    for (std::size_t read = 0; read < reads; ++read)
        ASSERT_TRUE(reader.parser.ParseText(text.c_str())) << "read " << read << ": " << testing::PrintToString(reader.Errors());
    EXPECT_EQ(reader.items, static_cast<long>(reads));
    EXPECT_EQ(reader.longest, value.size());
}

// The one Error comes where the budget runs out; what the document holds after that point never
// reaches a handler, included files and replays alike.
TEST(SkinParserBudget, NothingAfterTheRefusalReachesAHandler)
{
    CRecorder recorder;
    recorder.Record({"ITEM"});
    recorder.parser.SetBudgetLimit(CDocumentBudget::kElements, 6);
    EXPECT_FALSE(recorder.parser.ParseText(
        R"(<SKIN><TEMPLATE id="T"><ITEM n="$n$"/></TEMPLATE><T n="1"/><REPEAT count="3"><ITEM n="r$index$"/></REPEAT><ITEM n="after"/></SKIN>)"));
    // SKIN, TEMPLATE, its ITEM (recorded), T, the replayed ITEM, REPEAT: the ITEM of the REPEAT
    // body is the seventh.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM n=1", "-ITEM"}));
    const std::string limit = "the skin goes beyond its limit of 6 elements once its REPEAT, TEMPLATE, DEFINE and INCLUDE elements are carried out";
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"E:" + limit}));
}

// A chain of a hundred definitions of 64 defaults: the element gets every default once, the
// nearest definition's value where several give one, its own value before all of them.
TEST(SkinParserBudget, ALongDefinitionChainGivesEveryDefaultOnce)
{
    const std::string text = "<SKIN>" + SkinDocuments::DefinitionChain(100, 64) + "<D99 a5_3=\"own\"/></SKIN>";
    CRecorder recorder;
    std::map<std::string, std::string> seen;
    recorder.Record("ITEM", [&](const IConstNamedAttributes& attributes) {
        seen = Pairs(attributes);
        return true;
    });
    EXPECT_TRUE(recorder.parser.ParseText(text.c_str()));
    EXPECT_EQ(seen.size(), 100u * 64u + 2u);
    EXPECT_EQ(seen["w"], "99");
    EXPECT_EQ(seen["a5_3"], "own");
    EXPECT_EQ(seen["a5_4"], "5");
    EXPECT_EQ(seen["base_type"], "D98");
}

// A model document refused in the pre-parse pass never reaches the build pass: the model stays
// empty, with the reason in the load report.
TEST(SkinParserBudget, ARefusedModelBuildsNothing)
{
    SkinFactoryTest::CModelRig rig;
    rig.parser.SetBudgetLimit(CDocumentBudget::kElements, 1000);
    EXPECT_FALSE(rig.Load(R"(<PARAM id="first"/><REPEAT count="65536"><PARAM id="p$index$"/></REPEAT>)"));
    EXPECT_EQ(rig.CountLogged(Limit(CDocumentBudget::kElements, 1000)), 1);
    EXPECT_EQ(rig.Param("first"), nullptr);
    EXPECT_EQ(rig.Param("p0"), nullptr);
    EXPECT_EQ(rig.model.GetOwnedCount(), 0u);
}

// A real skin: 20,000 elements as written, with templates, definitions, variables and REPEATs.
TEST(SkinParserBudget, ASkinOfTwentyThousandElementsLoads)
{
    std::string text = "<SKIN><VARIABLE id=\"dir\" value=\"images\"/><DEFINE><BIG base_type=\"ITEM\" w=\"40\" file=\"$dir$/big.png\"/></DEFINE>"
                       "<TEMPLATE id=\"T\" label=\"x\"><ROW><ITEM text=\"$label$\"/><TEMPLATE_INNER_CONTENT/></ROW></TEMPLATE>";
    int written = 5;
    for (int group = 0; written < 20000; ++group)
    {
        text += "<T label=\"g" + std::to_string(group) + "\"><BIG/><ITEM text=\"$dir$\"/></T>"
                "<REPEAT count=\"4\"><ITEM text=\"$index$\"/></REPEAT><ITEM/><BIG w=\"2\"/>";
        written += 7;
    }
    text += "</SKIN>";
    CCountingReader reader;
    EXPECT_TRUE(reader.parser.ParseText(text.c_str()));
    EXPECT_TRUE(reader.Errors().empty());
    EXPECT_GT(reader.items, 20000);
}

} // namespace
} // namespace SkinParserTest
