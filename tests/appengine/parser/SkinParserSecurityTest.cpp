// Untrusted documents: entity expansion is bounded, by count and by what it adds to the document,
// and texts arrive as UTF-8.

#include "SkinParserTestSupport.h"
#include "appengine/parser/DocumentBudget.h"

namespace SkinParserTest
{
namespace
{

TEST(SkinParserSecurity, BillionLaughsIsRefused)
{
    std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE SKIN [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level)
    {
        document += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            document += "&lol" + (level > 1 ? std::to_string(level - 1) : std::string()) + ";";
        document += "\">\n";
    }
    document += "]>\n<SKIN><ITEM text=\"&lol9;\"/></SKIN>";
    CRecorder recorder;
    recorder.Record({"ITEM"});
    EXPECT_FALSE(recorder.parser.ParseText(document.c_str()));
    EXPECT_TRUE(recorder.events.empty());
    const std::vector<std::string> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "E:Fatal error line 14: parser has encountered more than '100' entity expansions in the document; this is the limit imposed by the application ()");
}

// An entity may be far smaller than its uses together: what the library writes beyond the
// document's own size (an entity repeated, attribute defaults of the DTD on every element) is
// charged as attribute text, and the document is refused where it goes beyond, with the line.
// One attribute that repeats a large entity is bounded by what the library may hold while it reads.
TEST(SkinParserSecurity, WhatEntitiesAndDefaultsAddIsBoundedBySize)
{
    using Velto::AppEngine::CDocumentBudget;
    const std::string big(300000, 'x');
    const std::string entity = "<!DOCTYPE SKIN [<!ENTITY big \"" + big + "\">]>\n";
    std::string tenUses;
    for (int i = 0; i < 10; ++i)
        tenUses += "<ITEM text=\"&big;\"/>\n";
    std::string tenTexts;
    for (int i = 0; i < 10; ++i)
        tenTexts += "<ITEM>&big;</ITEM>\n";
    std::string tenDefaults;
    for (int i = 0; i < 10; ++i)
        tenDefaults += "<ITEM/>\n";
    std::string oneAttribute;
    for (int i = 0; i < 99; ++i)
        oneAttribute += "&big;";
    const std::string hugeEntity = "<!DOCTYPE SKIN [<!ENTITY big \"" + std::string(3000000, 'x') + "\">]>\n";
    const std::string budget = "E:the skin goes beyond its limit of 1048576 bytes of attribute text once its references and definitions are expanded";
    const std::string beyond = ": the document's entities and attribute defaults expand it beyond its limit ()";
    struct SCase
    {
        const char* name;
        std::string document;
        std::vector<std::string> messages;
        std::size_t items; // ITEM elements that reached their handler
    };
    const SCase cases[] = {
        {"an entity used in ten attributes", entity + "<SKIN>\n" + tenUses + "</SKIN>",
         {budget, "E:line 7" + beyond}, 4},
        {"an entity used in ten element texts", entity + "<SKIN>\n" + tenTexts + "</SKIN>",
         {budget, "E:line 7" + beyond}, 5},
        {"an attribute default of the DTD on ten elements",
         "<!DOCTYPE SKIN [<!ATTLIST ITEM text CDATA \"" + big + "\">]>\n<SKIN>\n" + tenDefaults + "</SKIN>",
         {budget, "E:line 7" + beyond}, 4},
        {"one attribute that repeats an entity of 3 MB 99 times",
         hugeEntity + "<SKIN>\n<ITEM text=\"" + oneAttribute + "\"/></SKIN>",
         {"E:line 3: the document takes more than 256 MiB to read once its entities and attribute defaults are expanded ()"},
         0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecorder recorder;
        std::size_t items = 0;
        recorder.Record("ITEM", [&](const IConstNamedAttributes&) {
            ++items;
            return true;
        });
        recorder.parser.SetBudgetLimit(CDocumentBudget::kAttributeBytes, 1 << 20);
        EXPECT_FALSE(recorder.parser.ParseText(c.document.c_str()));
        EXPECT_EQ(recorder.Messages(), c.messages);
        EXPECT_EQ(items, c.items);
    }

    // Used once, a large entity costs nothing beyond the document that declares it.
    CRecorder once;
    once.Record({"ITEM"});
    once.parser.SetBudgetLimit(CDocumentBudget::kAttributeBytes, 1 << 20);
    EXPECT_TRUE(once.parser.ParseText((entity + "<SKIN><ITEM text=\"&big;\"/></SKIN>").c_str()));
    EXPECT_EQ(once.events.size(), 2u);
}

TEST(SkinParserSecurity, AFewInternalEntitiesStillWork)
{
    CRecorder recorder;
    recorder.Record({"ITEM"});
    EXPECT_TRUE(recorder.parser.ParseText(R"(<!DOCTYPE SKIN [<!ENTITY who "world">]><SKIN><ITEM text="hello &who;"/></SKIN>)"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM text=hello world", "-ITEM"}));
}

TEST(SkinParserSecurity, Latin1DocumentsReachHandlersAsUtf8)
{
    CSkinFolder folder;
    const std::string path = folder.Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<SKIN><ITEM text=\"caf\xE9\" \xE9t\xE9=\"1\"/></SKIN>");
    CRecorder recorder;
    recorder.Record({"ITEM"});
    EXPECT_TRUE(recorder.parser.ParseFile(path.c_str()));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM text=caf\xC3\xA9 \xC3\xA9t\xC3\xA9=1", "-ITEM"}));

    // A text in memory follows its own declaration too.
    recorder.events.clear();
    EXPECT_TRUE(recorder.parser.ParseText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SKIN><ITEM text=\"\xE9\"/></SKIN>"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM text=\xC3\xA9", "-ITEM"}));
}

} // namespace
} // namespace SkinParserTest
