// Untrusted documents: entity expansion is bounded and texts arrive as UTF-8.

#include "SkinParserTestSupport.h"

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
