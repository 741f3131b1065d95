// The reader's saved state, the definition and template tables on their own, and the load report.

#include "SkinParserTestSupport.h"

#include "appengine/parser/DefineParser.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/parser/SkinParserPublicState.h"
#include "appengine/parser/TemplateParser.h"
#include "appengine/parser/XMLNamedAttributes.h"
#include "serialization/MemDataObject.h"

namespace SkinParserTest
{
namespace
{

using Velto::AppEngine::CDefineParser;
using Velto::AppEngine::CTemplateParser;
using Velto::AppEngine::IParsedTemplate;
using Velto::Containers::CNamedAttributes;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::ISerializable;

TEST(SkinParserState, PublicStateRoundTripsThroughTheMemoryDataObject)
{
    // A handler saves the state while the document is read (variables, definitions and templates
    // live until the parse ends); a fresh reader takes it and reads a document that uses them.
    CSkinFolder folder;
    // SAVE stands last because its start handler takes the state at that moment, when the
    // variable, the definition and the template before it have already been read.
    const std::string main = folder.Write("skins/main.xml", R"(<SKIN><VARIABLE id="a" value="A"/>
        <DEFINE><BIG base_type="ITEM" w="40"/></DEFINE>
        <TEMPLATE id="T" p="P"><ROW><TEMPLATE_INNER_CONTENT/></ROW></TEMPLATE><SAVE/></SKIN>)");
    CMemDataObject saved;
    CRecorder first;
    first.Record("SAVE", [&](const IConstNamedAttributes&) {
        // The state object is created for this one write and freed on return, so afterwards
        // everything the second reader gets comes from `saved`.
        std::unique_ptr<ISerializable> state(first.parser.CreatePublicState(CSkinParser::kStateAll));
        return state->SerializeTo(saved);
    });
    ASSERT_TRUE(first.parser.ParseFile(main.c_str()));

    CRecorder second;
    second.Record({"ITEM", "ROW"});
    // The state object works on the reader that created it: DeSerializeFrom below changes
    // second.parser directly, which is why its root folder and current file can be checked before
    // anything is parsed.
    std::unique_ptr<ISerializable> state(second.parser.CreatePublicState(CSkinParser::kStateAll));
    ASSERT_TRUE(state->DeSerializeFrom(saved));
    EXPECT_EQ(std::string(second.parser.GetRootFolder()), folder.Path() + "skins/");
    EXPECT_EQ(std::string(second.parser.GetCurrentFile()), folder.Path() + "skins/main.xml");
    // T unfolds to ROW, and BIG inside it becomes an ITEM that takes w=40 from its definition,
    // while $a$ turns into A. The base_type attribute stays on the element, so it appears in the
    // event too.
    EXPECT_TRUE(second.parser.ParseText(R"(<SKIN><T><BIG a="$a$"/></T></SKIN>)"));
    // The inherited template still places the element's children at its inner content.
    EXPECT_EQ(second.events, (std::vector<std::string>{"+ROW", "+ITEM a=A base_type=ITEM w=40", "-ITEM", "-ROW"}));
    // The parse consumed the state: everything it brought is gone.
    EXPECT_EQ(second.parser.GetDefines().GetCount(), 0);
    EXPECT_EQ(second.parser.GetVariables().GetValue("a"), nullptr);
}

TEST(SkinParserState, FlagsChooseTheParts)
{
    CRecorder recorder;
    recorder.parser.SetVariable("v", "1");
    CMemDataObject none;
    // With no flag set the write still succeeds; it just leaves the parts out.
    std::unique_ptr<ISerializable> empty(recorder.parser.CreatePublicState(0));
    EXPECT_TRUE(empty->SerializeTo(none));
    EXPECT_FALSE(none.HasValue("variables"));
    EXPECT_FALSE(none.HasValue("rootFilePath"));

    CMemDataObject variablesOnly;
    std::unique_ptr<ISerializable> variables(recorder.parser.CreatePublicState(CSkinParser::kStateVariables));
    EXPECT_TRUE(variables->SerializeTo(variablesOnly));
    EXPECT_TRUE(variablesOnly.HasValue("variables"));
    EXPECT_FALSE(variablesOnly.HasValue("defines"));

    // Reading sets into the variables the reader has; a missing part fails a full stream.
    CRecorder other;
    other.parser.SetVariable("w", "2");
    std::unique_ptr<ISerializable> all(other.parser.CreatePublicState(CSkinParser::kStateAll));
    // The stream holds variables only, so a read that asks for all the parts returns false. What
    // was found is kept and not rolled back: v arrives beside w, which this reader already had.
    EXPECT_FALSE(all->DeSerializeFrom(variablesOnly));
    EXPECT_STREQ(other.parser.GetVariables().GetValue("v"), "1");
    EXPECT_STREQ(other.parser.GetVariables().GetValue("w"), "2");
}

TEST(SkinParserState, ADefinitionCycleFromARestoredStateIsStopped)
{
    // Read-back definitions are not checked as Define checks them; the reader's chain guard is
    // what keeps A -> B -> A from recursing.
    CMemDataObject saved;
    {
        // This table lives only inside the block, so the reader further down can learn of the
        // cycle only from `saved`.
        CDefineParser defines(nullptr);
        CNamedAttributes a;
        a.SetValue("base_type", "B");
        // B is not defined yet at this point, and Define accepts that. It also accepts B with base
        // A afterwards, so a cycle of two gets into the table, while C, which names itself, is
        // turned away and the count stays 2.
        defines.Define("A", a);
        CNamedAttributes b;
        b.SetValue("base_type", "A");
        defines.Define("B", b);
        CNamedAttributes c;
        c.SetValue("base_type", "C");
        defines.Define("C", c); // refused by Define
        EXPECT_EQ(defines.GetCount(), 2);
        // The key has to be "defines", the name under which a public state keeps its definitions,
        // or the read below would not find them.
        ASSERT_TRUE(saved.WriteObject("defines", defines));
    }
    CRecorder recorder;
    recorder.Record({"ITEM"});
    std::unique_ptr<ISerializable> state(recorder.parser.CreatePublicState(CSkinParser::kStateDefines));
    ASSERT_TRUE(state->DeSerializeFrom(saved));
    // B leads to A and A back to B, where the chain is cut with one error. The element is dropped
    // and reading goes on, so ITEM still reaches its handlers although the parse as a whole
    // returns false.
    EXPECT_FALSE(recorder.parser.ParseText("<SKIN><B/><ITEM/></SKIN>"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM", "-ITEM"}));
    EXPECT_EQ(recorder.Messages(), (std::vector<std::string>{"E:B: the base types of its definition lead back to 'B'"}));
}

TEST(SkinParserState, DefinitionsTable)
{
    CMemMessageLog log;
    CDefineParser defines(&log);
    CNamedAttributes big;
    big.SetValue("base_type", "IMAGE");
    big.SetValue("width", "40");
    defines.Define("BIG_IMAGE", big);

    CNamedAttributes element;
    element.SetValue("height", "20");
    // An attribute that is present but empty counts as set: the definition's width of 40 must not
    // replace it.
    element.SetValue("width", "");
    // The return value is the base type's name, and attributes the element lacks are added to the
    // set passed in. Here only base_type is added, since width is already there.
    EXPECT_STREQ(defines.ApplyDefinition("BIG_IMAGE", element), "IMAGE");
    EXPECT_EQ(Pairs(element), (std::map<std::string, std::string>{{"base_type", "IMAGE"}, {"height", "20"}, {"width", ""}}));
    CNamedAttributes untouched;
    // Asking for an unknown name, or undefining one, is an ordinary case: it gives nullptr or does
    // nothing, and the log stays empty.
    EXPECT_EQ(defines.ApplyDefinition("OTHER", untouched), nullptr);
    EXPECT_EQ(defines.GetBaseType("OTHER"), nullptr);
    defines.Undefine("NEVER");
    EXPECT_EQ(log.GetEntryCount(), 0);

    // A faulty redefinition removes the old one: Error, then the override Warning.
    CNamedAttributes faulty;
    defines.Define("BIG_IMAGE", faulty);
    EXPECT_EQ(defines.GetBaseType("BIG_IMAGE"), nullptr);
    ASSERT_EQ(log.GetEntryCount(), 2);
    EXPECT_EQ(log.GetEntry(0)->GetSeverity(), 0);
    EXPECT_EQ(log.GetEntry(1)->GetSeverity(), 1);

    // Written and read back: item0, item1; a name already held keeps its definition.
    CNamedAttributes small;
    small.SetValue("base_type", "IMAGE");
    small.SetValue("width", "10");
    defines.Define("SMALL", small);
    // The faulty redefinition removed BIG_IMAGE, so it is defined again here to have two entries
    // to write.
    defines.Define("BIG_IMAGE", big);
    CMemDataObject stream;
    ASSERT_TRUE(defines.SerializeTo(stream));
    EXPECT_TRUE(stream.HasValue("item0"));
    EXPECT_TRUE(stream.HasValue("item1"));
    CDefineParser read(nullptr);
    CNamedAttributes held;
    held.SetValue("base_type", "HELD");
    // Held before the read with a different base type, so that the check below can tell which of
    // the two definitions of SMALL survived.
    read.Define("SMALL", held);
    ASSERT_TRUE(read.DeSerializeFrom(stream));
    EXPECT_STREQ(read.GetBaseType("SMALL"), "HELD");
    EXPECT_STREQ(read.GetBaseType("BIG_IMAGE"), "IMAGE");
    CNamedAttributes applied;
    read.ApplyDefinition("BIG_IMAGE", applied);
    EXPECT_STREQ(applied.GetValue("width"), "40");

    CMemDataObject emptyStream;
    CDefineParser empty(nullptr);
    ASSERT_TRUE(empty.SerializeTo(emptyStream));
    // An empty table still writes enough to be recognised, so reading it back succeeds. A data
    // object nothing was written to is refused, which keeps "no definitions" apart from "no
    // table".
    EXPECT_TRUE(read.DeSerializeFrom(emptyStream));
    EXPECT_FALSE(read.DeSerializeFrom(CMemDataObject()));
}

TEST(SkinParserState, TemplatesMapRoundTripKeepsTheInnerContentPoint)
{
    CTemplateParser recorder("TEMPLATE", "TEMPLATE_INNER_CONTENT", nullptr);
    CNamedAttributes id;
    id.SetValue("id", "T");
    // Attributes other than id are the template's parameters with their default values: $color$
    // would give red, but the instance below passes green and that wins.
    id.SetValue("color", "red");
    ASSERT_TRUE(recorder.BeginTemplate(id));
    CNamedAttributes text;
    text.SetValue("text", "$color$");
    // These calls stand in for a reader and must nest as a document does, each start closed by its
    // end, between BeginTemplate and EndTemplate.
    recorder.StartElement("ROW", CNamedAttributes());
    recorder.StartElement("TEXT", text);
    recorder.EndElement("TEXT");
    recorder.StartElement("TEMPLATE_INNER_CONTENT", CNamedAttributes());
    recorder.EndElement("TEMPLATE_INNER_CONTENT");
    recorder.EndElement("ROW");
    recorder.EndTemplate();

    CMemDataObject stream;
    ASSERT_TRUE(recorder.GetTemplates().SerializeTo(stream));
    CTemplateParser read("TEMPLATE", "TEMPLATE_INNER_CONTENT", nullptr);
    ASSERT_TRUE(read.GetTemplates().DeSerializeFrom(stream));

    CRecorder replay;
    replay.Record({"ROW", "TEXT", "TEMPLATE_INNER_CONTENT"});
    IParsedTemplate* found = read.GetTemplates().Find("T");
    ASSERT_NE(found, nullptr);
    CNamedAttributes green;
    green.SetValue("color", "green");
    // The instance sends its elements to the handlers of the reader given here, so the events land
    // in replay's list.
    std::unique_ptr<Velto::AppEngine::IParsedTemplateInstance> instance(found->CreateInstance(green, &replay.parser));
    EXPECT_EQ(found->GetInstanceCount(), 1);
    // False means paused and true means finished. The first call plays ROW and TEXT and stops at
    // the placeholder, and the second closes ROW. TEMPLATE_INNER_CONTENT has handlers registered
    // but no event, because it marks a place and is not played as an element.
    EXPECT_FALSE(instance->Continue()); // paused at the inner content, as the recorded template
    EXPECT_EQ(replay.events, (std::vector<std::string>{"+ROW", "+TEXT text=green", "-TEXT"}));
    EXPECT_TRUE(instance->Continue());
    instance.reset();
    EXPECT_EQ(found->GetInstanceCount(), 0);
    EXPECT_EQ(replay.events, (std::vector<std::string>{"+ROW", "+TEXT text=green", "-TEXT", "-ROW"}));

    // Remove hands the template to the caller, who must delete it. The instance was released
    // first, and the count was back to 0.
    std::unique_ptr<IParsedTemplate> removed(read.GetTemplates().Remove("T"));
    EXPECT_NE(removed, nullptr);
    EXPECT_EQ(read.GetTemplates().Find("T"), nullptr);
}

TEST(SkinParserState, ContentRecordingCapturesExpandedContent)
{
    CRecorder recorder;
    std::unique_ptr<IParsedTemplate> recorded;
    // Only the address matters: the pointer given to StartContentRecording comes back through the
    // out parameter of StopContentRecording.
    int marker = 7;
    void* value = nullptr;
    recorder.Record("COLLECTION", [&](const IConstNamedAttributes&) {
        // Runs after the recorder has noted "+COLLECTION", so the recording begins with the
        // children and leaves the COLLECTION element itself out.
        recorder.parser.StartContentRecording(&marker);
        return true;
    });
    struct CStop : Velto::Core::TIReturnCommand<bool>
    {
        CStop(CSkinParser& p, std::unique_ptr<IParsedTemplate>& r, void*& v) : parser(p), recorded(r), value(v) {}
        bool Execute() override
        {
            recorded.reset(parser.StopContentRecording(&value));
            return true;
        }
        CSkinParser& parser;
        std::unique_ptr<IParsedTemplate>& recorded;
        void*& value;
    };
    // This has to follow Record("COLLECTION"), which sets an end handler of its own. CStop takes
    // its place, which is why no "-COLLECTION" event is expected.
    recorder.parser.SetElementEndHandler("COLLECTION", new CStop(recorder.parser, recorded, value));
    recorder.Record({"ITEM"});
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><VARIABLE id="v" value="V"/><COLLECTION><ITEM a="$v$"><ITEM/></ITEM></COLLECTION></SKIN>)"));
    EXPECT_EQ(value, &marker);
    ASSERT_NE(recorded, nullptr);
    // ITEM has handlers in this reader, yet they hear nothing: elements go to the recording while
    // one is running.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+COLLECTION"}));

    // Replayed later into a reader that is not parsing.
    CRecorder item;
    item.Record({"ITEM"});
    std::unique_ptr<Velto::AppEngine::IParsedTemplateInstance> instance(recorded->CreateInstance(CNamedAttributes(), &item.parser));
    // One call is enough, as the recording has no inner content point to pause at. The value V was
    // filled in while recording; this second reader has no variable v.
    EXPECT_TRUE(instance->Continue());
    EXPECT_EQ(item.events, (std::vector<std::string>{"+ITEM a=V", "+ITEM", "-ITEM", "-ITEM"}));
    // With no recording running there is nothing to return, and a null out parameter is accepted.
    EXPECT_EQ(recorder.parser.StopContentRecording(nullptr), nullptr);
}

TEST(SkinParserState, XMLAttributesKeepTheirPlaceAndConvertToUtf8)
{
    Velto::AppEngine::CXMLNamedAttributes set;
    set.SetValue(u"a", u"1");
    // One character of two UTF-8 bytes (C3 A9) and one outside the basic plane, a surrogate pair
    // in UTF-16 that must become a single sequence of four bytes (F0 9F 98 80).
    set.SetValue(u"b", u"\u00e9\U0001F600");
    set.SetValue(u"a", u"2");
    // Spelled as an array because C++ does not allow a surrogate as a universal character name in
    // a literal. Half a pair has no UTF-8 form, so U+FFFD (EF BF BD) is expected in its place.
    const char16_t lone[] = {u'x', static_cast<char16_t>(0xD800), 0};
    set.SetValue(u"c", lone);
    EXPECT_EQ(Pairs(set), (std::map<std::string, std::string>{{"a", "2"}, {"b", "\xC3\xA9\xF0\x9F\x98\x80"}, {"c", "x\xEF\xBF\xBD"}}));
}

struct CShown
{
    Velto::AppEngine::EReportBoxStyle style;
    std::string detail;
    std::string message;
};
// RecordBox is a plain function and cannot capture a test's local variable, so the boxes are
// collected here. Each test clears the list before the calls it checks.
std::vector<CShown> g_shown;

void RecordBox(Velto::AppEngine::EReportBoxStyle style, void*, const char* detail, const char* message)
{
    // Both texts are copied into strings, so neither may be null.
    g_shown.push_back({style, detail, message});
}

TEST(SkinParserState, LoadReport)
{
    using Velto::AppEngine::EReportBoxStyle;
    using Velto::AppEngine::ShowSkinLoadingReport;
    // The presenter is shared by the whole process, so the previous one is kept and put back at
    // the end.
    const auto previous = Velto::AppEngine::SetReportBoxPresenter(&RecordBox);

    CMemMessageLog log;
    log.Log(0, "bad", 0);
    log.Log(1, "odd", 0);
    log.Log(2, "fyi", 0);
    g_shown.clear();
    // The two flags add warnings and infos to the list, so with both off only the error is shown.
    // The path is cut to its last component, and an empty or null path reads "the skin".
    ShowSkinLoadingReport(log, nullptr, false, false, "/skins/main.xml");
    ShowSkinLoadingReport(log, nullptr, true, true, "");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].style, EReportBoxStyle::kError);
    EXPECT_EQ(g_shown[0].message, "VUIML Loading Error");
    EXPECT_EQ(g_shown[0].detail, "There were errors while loading main.xml:\n- error: bad");
    EXPECT_EQ(g_shown[1].detail, "There were errors while loading the skin:\n- error: bad\n- warning: odd\n- info: fyi");

    CMemMessageLog warnings;
    warnings.Log(1, "odd", 0);
    warnings.Log(2, "fyi", 0);
    g_shown.clear();
    ShowSkinLoadingReport(warnings, nullptr, true, false, nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].style, EReportBoxStyle::kWarning);
    EXPECT_EQ(g_shown[0].message, "VUIML Warning");
    EXPECT_EQ(g_shown[0].detail, "There were warnings while loading the skin:\n- warning: odd");
    // Still only "fyi": a box with warnings does not log the success message, unlike the next
    // call.
    EXPECT_EQ(warnings.GetMessageCount(2), 1);

    // Warnings not shown: success is logged and the information box lists every Info.
    g_shown.clear();
    ShowSkinLoadingReport(warnings, nullptr, false, true, "a/b.xml");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].style, EReportBoxStyle::kInfo);
    EXPECT_EQ(g_shown[0].message, "VUIML Info");
    EXPECT_EQ(g_shown[0].detail, "Information logged while loading b.xml:\n- fyi\n- Skin loading successful");

    CMemMessageLog empty;
    g_shown.clear();
    ShowSkinLoadingReport(empty, nullptr, false, false, nullptr);
    EXPECT_TRUE(g_shown.empty());
    // Nothing to show means no box, but the success message is still added to the log as an Info.
    EXPECT_EQ(empty.GetMessageCount(2), 1);
    Velto::AppEngine::SetReportBoxPresenter(previous);
}

// A message that came again (a refused file included 276 times) is one line of the report where it
// first came, with its count; the same text of another severity is a line of its own.
TEST(SkinParserState, LoadReportFoldsRepeatedMessages)
{
    const auto previous = Velto::AppEngine::SetReportBoxPresenter(&RecordBox);
    const char* reserved = "Invalid file: 'SKIN' is reserved for root element";
    CMemMessageLog log;
    for (int i = 0; i < 276; ++i)
        log.Log(0, reserved, 0);
    log.Log(1, "odd", 0);
    log.Log(0, "other", 0);
    log.Log(1, "odd", 0);
    log.Log(1, reserved, 0);
    g_shown.clear();
    Velto::AppEngine::ShowSkinLoadingReport(log, nullptr, true, false, "main.xml");
    ASSERT_EQ(g_shown.size(), 1u);
    // The 280 entries become four lines in order of first appearance. The second "odd" raises the
    // count of the line before "other", and a message seen once carries no count.
    EXPECT_EQ(g_shown[0].detail, std::string("There were errors while loading main.xml:\n- error: ") + reserved +
                                     " (276 times)\n- warning: odd (2 times)\n- error: other\n- warning: " + reserved);
    Velto::AppEngine::SetReportBoxPresenter(previous);
}

} // namespace
} // namespace SkinParserTest
