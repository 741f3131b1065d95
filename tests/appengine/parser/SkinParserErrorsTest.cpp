// What goes wrong while reading: each problem gives its message, the parse goes on and answers
// false, and nothing crashes.

#include "SkinParserTestSupport.h"

#include "core/Command.h"

#include <algorithm>
#include <utility>

namespace SkinParserTest
{
namespace
{

// Feeds the parser documents it must complain about and calls it must refuse, then compares its
// messages and the handler events with exact lists. Documents that can share one set of handlers
// sit in a table run by a single loop; the separate tests cover what needs its own handler,
// generated text or several calls on one reader. CRecorder joins both sides: it holds the parser
// and its log, and its handlers append to one list of events. Tests that call one reader
// repeatedly depend on the order of those calls, since each looks at what the earlier ones left
// behind.
struct CErrorCase
{
    const char* title;
    std::vector<std::pair<const char*, const char*>> files;
    const char* document; // main.xml
    std::vector<std::string> messages; // "@DIR@" stands for the skin folder
    std::vector<std::string> events;
};

// Each case must make the parse fail, because the loop expects false throughout. Where the message
// under test is only a warning, as for the second inner-content element, a FAIL element in the
// document supplies the failure. In the fatal error case the first '+ITEM' has no '-ITEM', because
// the file broke off inside it. The REPEAT count of 100000000 is over the limit of 65536 and gives
// no ITEM at all, not the first 65536.
const CErrorCase kErrorCases[] = {
    {"the root element must be the one asked for; its children are still handled",
     {},
     "<MODEL><ITEM/><SKIN/></MODEL>",
     {"E:Invalid file: root element must be 'SKIN'", "E:Invalid file: 'SKIN' is reserved for root element"},
     {"+ITEM", "-ITEM"}},
    {"XML fatal error with the library's line number, shown relative to the root folder",
     {{"sub/bad.xml", "<ROW>\n<ITEM>\n</WRONG>\n"}},
     "<SKIN>\n<INCLUDE file=\"sub/bad.xml\"/>\n<ITEM/>\n</SKIN>",
     {"E:Fatal error line 3: expected end of tag 'ITEM' (sub/bad.xml)"},
     {"+SKIN", "+ITEM", "+ITEM", "-ITEM", "-SKIN"}},
    {"a missing include, and an include without a file",
     {},
     R"(<SKIN><INCLUDE file="none.xml"/><INCLUDE/></SKIN>)",
     {"E:@DIR@none.xml: file does not exist", "E:: file does not exist"},
     {"+SKIN", "-SKIN"}},
    {"a file that includes itself through another",
     {{"a.xml", R"(<ROW><ITEM n="a"/><INCLUDE file="b.xml"/></ROW>)"}, {"b.xml", R"(<INCLUDE file="./a.xml"/>)"}},
     R"(<SKIN><INCLUDE file="a.xml"/></SKIN>)",
     {"E:@DIR@./a.xml: file includes itself (line 1 of b.xml)"},
     {"+SKIN", "+ITEM n=a", "-ITEM", "-SKIN"}},
    {"definitions: reserved name, no base type, itself as base type, overriding",
     {},
     R"(<SKIN><DEFINE><ITEM base_type="IMAGE"/><A w="1"/><B base_type="B"/><C base_type="ITEM"/><C base_type="IMAGE"/></DEFINE><C/></SKIN>)",
     {"E:ITEM: you cannot redefine reserved elements. Please choose another name for your definition",
      "E:A: invalid definition, the mandatory 'base_type' attribute is not defined",
      "E:B: base_type cannot be the same as the defined element name.",
      "W:C: this element has already been defined. The new definition overrides the previous one."},
     {"+SKIN", "+IMAGE base_type=IMAGE", "-IMAGE", "-SKIN"}},
    {"a definition chain that leads back to itself",
     {},
     R"(<SKIN><DEFINE><A base_type="B"/><B base_type="A"/></DEFINE><A/><ITEM/></SKIN>)",
     {"E:A: the base types of its definition lead back to 'A'"},
     {"+SKIN", "+ITEM", "-ITEM", "-SKIN"}},
    {"variables: no id, an invalid formula leaves the value",
     {},
     R"(<SKIN><VARIABLE value="1"/><VARIABLE id="" value="1"/><VARIABLE id="v" value="old"/><VARIABLE id="v" override="true" formula="2+"/><ITEM v="$v$"/></SKIN>)",
     {"E:mandatory id for VARIABLE attribute empty or missing", "E:mandatory id for VARIABLE attribute empty or missing",
      "E:v:'2+' is an invalid formula."},
     {"+SKIN", "+ITEM v=old", "-ITEM", "-SKIN"}},
    {"REPEAT: an invalid count names its line; a count past the limit replays nothing",
     {},
     "<SKIN>\n<REPEAT count=\"abc\"><ITEM/></REPEAT>\n<REPEAT count=\"100000000\"><ITEM/></REPEAT>\n<REPEAT count=\"1e999\"><ITEM/></REPEAT></SKIN>",
     {"E:Line 2:'abc' is an invalid formula.", "E:REPEAT: a count of 100000000 is more than the limit of 65536",
      "E:Line 4:'1e999' is an invalid formula."},
     {"+SKIN", "-SKIN"}},
    {"a second inner-content element at the template's level is an ordinary element",
     {},
     R"(<SKIN><TEMPLATE id="T"><ROW><TEMPLATE_INNER_CONTENT/></ROW><TEMPLATE_INNER_CONTENT/><TEMPLATE id="U"><TEMPLATE_INNER_CONTENT/></TEMPLATE></TEMPLATE><T><ITEM/></T><FAIL/></SKIN>)",
     {"W:TEMPLATE_INNER_CONTENT: cannot be used multiple times within a TEMPLATE"},
     {"+SKIN", "+ITEM", "-ITEM", "+FAIL", "-FAIL", "-SKIN"}},
    {"templates: no id, an id already taken keeps the first",
     {},
     R"(<SKIN><TEMPLATE><ITEM n="lost"/></TEMPLATE><TEMPLATE id="T"><ITEM n="1"/></TEMPLATE><TEMPLATE id="T"><ITEM n="2"/></TEMPLATE><T/></SKIN>)",
     {"E:id attribute missing in template definition.", "E:'T': template already defined."},
     {"+SKIN", "+ITEM n=1", "-ITEM", "-SKIN"}},
    {"a handler that fails fails the parse, and the following elements are still handled",
     {},
     R"(<SKIN><FAIL/><ITEM/></SKIN>)",
     {},
     {"+SKIN", "+FAIL", "-FAIL", "+ITEM", "-ITEM", "-SKIN"}},
    {"a refused root element does not reach its end handler",
     {},
     R"(<MODEL><ITEM/></MODEL>)",
     {"E:Invalid file: root element must be 'SKIN'"},
     {"+ITEM", "-ITEM"}},
};

TEST(SkinParserErrors, ProblemsAreReportedAndTheParseGoesOn)
{
    for (const CErrorCase& c : kErrorCases)
    {
        SCOPED_TRACE(c.title);
        CSkinFolder folder;
        for (const auto& [name, text] : c.files)
            folder.Write(name, text);
        const std::string main = folder.Write("main.xml", c.document);
        CRecorder recorder;
        // MODEL is recorded so that its absence from the expected events means something: a
        // refused root element runs neither handler. IMAGE shows that the second definition of C
        // won over the first, which was based on ITEM.
        recorder.Record({"SKIN", "ITEM", "IMAGE", "MODEL"});
        recorder.Record("FAIL", [](const IConstNamedAttributes&) { return false; });
        recorder.parser.SetRootElementName("SKIN");
        EXPECT_FALSE(recorder.parser.ParseFile(main.c_str()));
        std::vector<std::string> expected;
        for (const std::string& message : c.messages)
            expected.push_back(WithFolder(message, folder.Path()));
        EXPECT_EQ(recorder.Messages(), expected);
        EXPECT_EQ(recorder.events, c.events);
        // A fatal XML error means that the end tags of the open elements never arrive, so the
        // depth returns to 0 only if the parser unwinds it itself.
        EXPECT_EQ(recorder.parser.GetDepth(), 0);
    }
}

TEST(SkinParserErrors, TemplateRecursionStopsAtTheLimit)
{
    CRecorder recorder;
    int items = 0;
    recorder.Record("ITEM", [&](const IConstNamedAttributes&) {
        ++items;
        return true;
    });
    // T places itself inside its own body, so each instance starts another until the limit refuses
    // one. The refusal is logged as a warning, yet the answer is false.
    EXPECT_FALSE(recorder.parser.ParseText(R"(<SKIN><TEMPLATE id="T"><ITEM/><T/></TEMPLATE><T/><ITEM/></SKIN>)"));
    // Each of the 128 allowed instances replays one ITEM before it goes deeper; the extra one is
    // the ITEM that follows T in the document.
    EXPECT_EQ(items, 128 + 1);
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"W:Recursion detected: 'T has been recursively instantiated more than 128 times."}));

    // Deeper templates reach the nesting limit first; the deepest replay stays within the stack.
    CRecorder deep;
    deep.Record({"ROW"});
    // Three ROWs around the inner T add three levels per instance, so 128 instances would need at
    // least 384 levels.
    EXPECT_FALSE(deep.parser.ParseText(R"(<SKIN><TEMPLATE id="T"><ROW><ROW><ROW><T/></ROW></ROW></ROW></TEMPLATE><T/></SKIN>)"));
    EXPECT_GE(deep.log.GetMessageCount(0), 1);
    EXPECT_EQ(deep.parser.GetDepth(), 0);
    // A ROW refused for its depth must give neither event; only one of the two would make the
    // counts differ.
    EXPECT_EQ(std::count(deep.events.begin(), deep.events.end(), "+ROW"), std::count(deep.events.begin(), deep.events.end(), "-ROW"));
}

TEST(SkinParserErrors, TooDeeplyNestedElementsAreRefused)
{
    CRecorder recorder;
    std::string document;
    for (int i = 0; i < CSkinParser::kMaxElementDepth + 10; ++i)
        document += "<ROW>";
    for (int i = 0; i < CSkinParser::kMaxElementDepth + 10; ++i)
        document += "</ROW>";
    EXPECT_FALSE(recorder.parser.ParseText(document.c_str()));
    // Ten levels past the limit give one error each. This holds only while kNamedTooDeepElements
    // is at least 10; with a smaller value the single closing message would stand for some of
    // them.
    EXPECT_EQ(recorder.log.GetMessageCount(0), 10);
    EXPECT_EQ(recorder.parser.GetDepth(), 0);

    // A document nested 100,000 deep names the first few where they stand, then says there are
    // more, instead of giving its report a line for each.
    CRecorder deep;
    std::string nested = "<SKIN>\n";
    for (int i = 0; i < 100000; ++i)
        nested += "<ROW>";
    for (int i = 0; i < 100000; ++i)
        nested += "</ROW>";
    nested += "</SKIN>";
    EXPECT_FALSE(deep.parser.ParseText(nested.c_str()));
    const std::vector<std::string> messages = deep.Messages();
    // This has to stop the test on failure, because front() and back() of an empty vector are
    // undefined. The added 1 is the closing message.
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(CSkinParser::kNamedTooDeepElements) + 1);
    // The parentheses hold the file name, as in the fatal error case of the table; text given to
    // ParseText has none, so they stay empty.
    EXPECT_EQ(messages.front(), "E:line 2: ROW: elements are nested too deeply ()");
    EXPECT_EQ(messages.back(), "E:line 2: more elements are nested too deeply; they are not named one by one ()");
    EXPECT_EQ(deep.parser.GetDepth(), 0);
}

TEST(SkinParserErrors, AnEndWithoutItsStartIsAnError)
{
    CRecorder recorder;
    recorder.Record({"ITEM"});
    EXPECT_FALSE(recorder.parser.EndElement("ITEM"));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"E:ITEM: end of an element that was not started"}));
}

TEST(SkinParserErrors, AFileAbortedInsideOpenElementsLeavesNothingOpen)
{
    // The included file stops inside a paused template, a DEFINE and a content recording; the
    // including file goes on as if the include had been complete.
    CSkinFolder folder;
    // The text stops with ROW, T, COLLECT and the second DEFINE still open. X stands in a DEFINE
    // that was closed, so its definition outlives the file and main.xml can use it.
    folder.Write("bad.xml", R"(<ROW><T><DEFINE><X base_type="ITEM"/></DEFINE><COLLECT><ITEM n="recorded"/><DEFINE><Y base_type="ITEM"/>)");
    const std::string main = folder.Write("main.xml", R"(<SKIN><TEMPLATE id="T"><CELL><TEMPLATE_INNER_CONTENT/></CELL></TEMPLATE><INCLUDE file="bad.xml"/><X/><ITEM/></SKIN>)");
    CRecorder recorder;
    recorder.Record({"ROW", "CELL", "ITEM"});
    // COLLECT turns recording on from its start handler. What follows it in bad.xml is stored
    // instead of handled, which is why no event carries n=recorded.
    recorder.parser.SetElementStartHandler("COLLECT", new CRecordingStart("COLLECT", recorder.events, [&](const IConstNamedAttributes&) {
                                               recorder.parser.StartContentRecording(nullptr);
                                               return true;
                                           }));
    EXPECT_FALSE(recorder.parser.ParseFile(main.c_str()));
    // ROW, CELL and COLLECT have a start and no end, because the file broke off inside them. The
    // ITEM with base_type comes from the X element, the plain one from main.xml itself. No '-CELL'
    // comes later, so the paused instance of T was dropped and not resumed.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ROW", "+CELL", "+COLLECT", "+ITEM base_type=ITEM", "-ITEM", "+ITEM", "-ITEM"}));
    EXPECT_EQ(recorder.parser.StopContentRecording(nullptr), nullptr);
    EXPECT_EQ(recorder.parser.GetDepth(), 0);
}

TEST(SkinParserErrors, ALaterParseStartsClean)
{
    CRecorder recorder;
    recorder.Record({"ITEM"});
    // The missing end tags make this text fail while a template is defined, its instance is open
    // and events are recorded: the state that the last parse must not inherit.
    EXPECT_FALSE(recorder.parser.ParseText(R"(<SKIN><TEMPLATE id="T"><ITEM/><TEMPLATE_INNER_CONTENT/></TEMPLATE><T><ITEM/>)"));
    // A variable set between parses belongs to the next one. Here that is the null text, which is
    // refused but still uses up 'kept', so the parse after it leaves $kept$ as written.
    recorder.parser.SetVariable("kept", "no");
    EXPECT_FALSE(recorder.parser.ParseText(nullptr));
    recorder.events.clear();
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><T/><ITEM v="$kept$"/></SKIN>)"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM v=$kept$", "-ITEM"}));
    EXPECT_EQ(recorder.parser.GetCurrentLine(), 0);
    EXPECT_EQ(recorder.parser.GetCurrentColumn(), 0);
}

TEST(SkinParserErrors, AReaderThatIsReadingRefusesAnotherDocument)
{
    CRecorder recorder;
    // Starts as true, so that the false checked below can only come from the refused call inside
    // the handler.
    bool nested = true;
    recorder.Record("ITEM", [&](const IConstNamedAttributes&) {
        nested = recorder.parser.ParseText("<SKIN/>");
        return true;
    });
    recorder.Record({"AFTER"});
    // The refusal is the handler's answer to give; the running parse keeps its state.
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><VARIABLE id="v" value="1"/><ITEM/><AFTER v="$v$"/></SKIN>)"));
    EXPECT_FALSE(nested);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM", "-ITEM", "+AFTER v=1", "-AFTER"}));
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"E:A skin cannot be read by a reader that is already reading one"}));
}

TEST(SkinParserErrors, VariablesSetBeforeAParseLastForItAndBuiltInsWin)
{
    CRecorder recorder;
    recorder.Record({"ITEM"});
    recorder.parser.SetVariable("mine", "M");
    // Set before the parse just like 'mine', but the parser's own value replaces it: ITEM shows
    // Mac, not Other.
    recorder.parser.SetVariable("_SYSTEM_TYPE_", "Other");
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><ITEM m="$mine$" s="$_SYSTEM_TYPE_$"/></SKIN>)"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM m=M s=Mac", "-ITEM"}));
    EXPECT_EQ(recorder.parser.GetVariables().GetValue("mine"), nullptr);
}

TEST(SkinParserErrors, TheLocatorIsValidDuringAParseOnly)
{
    CRecorder recorder;
    std::vector<int> lines;
    recorder.Record("ITEM", [&](const IConstNamedAttributes&) {
        lines.push_back(recorder.parser.GetCurrentLine());
        return true;
    });
    EXPECT_TRUE(recorder.parser.ParseText("<SKIN>\n\n<ITEM/>\n<ITEM/></SKIN>"));
    EXPECT_EQ(lines, (std::vector<int>{3, 4}));
    EXPECT_EQ(recorder.parser.GetCurrentLine(), 0);
}

TEST(SkinParserErrors, HandlerRegistration)
{
    CRecorder recorder;
    int deleted = 0;
    // Counts destructions through a reference to the local counter. The recorder is declared
    // before that counter and destroyed after it, so no CCounted may still be registered when the
    // test ends.
    struct CCounted : Velto::Core::TIReturnCommand<bool>
    {
        explicit CCounted(int& d) : deleted(d) {}
        ~CCounted() override { ++deleted; }
        bool Execute() override { return true; }
        int& deleted;
    };
    // The parser owns the handler from this call on, even when it refuses the null name, so a
    // caller must not delete it after a false answer.
    EXPECT_FALSE(recorder.parser.SetElementEndHandler(nullptr, new CCounted(deleted)));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(recorder.parser.SetElementEndHandler("X", new CCounted(deleted)));
    // Replacing a handler deletes the old one: the count goes from 1 to 2, and the new one lives
    // until it is removed.
    EXPECT_TRUE(recorder.parser.SetElementEndHandler("X", new CCounted(deleted)));
    EXPECT_EQ(deleted, 2);
    recorder.parser.RemoveElementEndHandler("X");
    EXPECT_EQ(deleted, 3);

    // Built-in directives are ordinary entries: cleared, a VARIABLE is just an unknown tag.
    recorder.parser.ClearElementHandlers();
    recorder.Record({"ITEM"});
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><VARIABLE id="v" value="1"/><ITEM v="$v$"/></SKIN>)"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM v=$v$", "-ITEM"}));
    // Brings the built-in directives back, so the same document now gives v=1 where the cleared
    // parser left $v$.
    recorder.parser.ResetElementHandlers();
    recorder.Record({"ITEM"});
    recorder.events.clear();
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><VARIABLE id="v" value="1"/><ITEM v="$v$"/></SKIN>)"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM v=1", "-ITEM"}));
}

} // namespace
} // namespace SkinParserTest
