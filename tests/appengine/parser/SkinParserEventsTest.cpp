// Documents and the handler events they must produce: the preprocessor seen from the handlers.

#include "SkinParserTestSupport.h"

#include <utility>

namespace SkinParserTest
{
namespace
{

// Reads small documents and checks which handler calls come out of them, so variables, repeats,
// templates, definitions and includes are judged by their effect and not by the parser's inner
// state. One loop runs the table: it writes a case's files into a new folder, parses main.xml, and
// compares the events, the answer and the messages. The later tests parse text directly, where a
// nested template or a question put to the parser from inside a handler needs its own setup.
// Directives give no events themselves; they show only through the elements around them.
struct CEventCase
{
    const char* title;
    std::vector<std::pair<const char*, const char*>> files; // written next to main.xml first
    const char* document;                                   // main.xml
    // An event lists its attributes sorted by name, not in document order. An element made from a
    // definition appears under the last base type of its chain, while base_type keeps the nearest
    // value: A based on B, itself based on IMAGE, gives '+IMAGE base_type=B'.
    std::vector<std::string> events;                        // "@DIR@" stands for the skin folder
    // False goes with an 'E:' message; warnings alone leave it true. A case that expects false
    // still lists events after the error, because reading continues.
    bool result;
    std::vector<std::string> messages; // errors and warnings, in order
};

// Replacement runs from the outside in. With start 1 and count 2, the outer REPEAT has already put
// 1, then 2, in place of $index$ when the inner one counts, so the four ITEMs show 1, 1, 2, 2. In
// the parameter case, a=$x$ stands in the template body and takes 'param' or the default 'def',
// while b=$x$ comes from the definition and takes the variable. INCLUDE_ONCE treats sub\a.xml as
// the file it already read, so four directives give three ITEMs. Formula results carry up to 20
// significant digits, as 1/3 shows.
const CEventCase kEventCases[] = {
    {"variables, unknown names and lone delimiters",
     {},
     R"(<SKIN><VARIABLE id="a" value="x"/><ITEM p="$a$/$a$" q="$b$" r="$$" s="x$y$a$"/></SKIN>)",
     {"+SKIN", "+ITEM p=x/x q=$b$ r=$$ s=x$yx", "-ITEM", "-SKIN"},
     true,
     {}},
    {"nested REPEAT with a shared index name: the outer value wins in the inner body",
     {},
     R"(<SKIN><REPEAT count="2" start="1"><REPEAT count="2"><ITEM v="$index$"/></REPEAT></REPEAT></SKIN>)",
     {"+SKIN", "+ITEM v=1", "-ITEM", "+ITEM v=1", "-ITEM", "+ITEM v=2", "-ITEM", "+ITEM v=2", "-ITEM", "-SKIN"},
     true,
     {}},
    {"nested REPEAT with their own index names",
     {},
     R"(<SKIN><REPEAT count="2" index_name="i"><REPEAT index_list="a;;b" index_name="j"><ITEM v="$i$-$j$"/></REPEAT></REPEAT></SKIN>)",
     {"+SKIN", "+ITEM v=0-a", "-ITEM", "+ITEM v=0-", "-ITEM", "+ITEM v=0-b", "-ITEM", "+ITEM v=1-a", "-ITEM",
      "+ITEM v=1-", "-ITEM", "+ITEM v=1-b", "-ITEM", "-SKIN"},
     true,
     {}},
    {"REPEAT count from a formula, list over count, negative count",
     {},
     R"(<SKIN><REPEAT count="2+1" start="5"><ITEM v="$index$"/></REPEAT><REPEAT count="4" index_list="x"><ITEM v="$index$"/></REPEAT><REPEAT count="-3"><ITEM/></REPEAT></SKIN>)",
     {"+SKIN", "+ITEM v=5", "-ITEM", "+ITEM v=6", "-ITEM", "+ITEM v=7", "-ITEM", "+ITEM v=x", "-ITEM", "-SKIN"},
     true,
     {"W:REPEAT: index_list attribute overrides count attribute"}},
    {"REPEAT indices beyond the 32-bit range",
     {},
     R"(<SKIN><REPEAT count="2" start="2147483647"><ITEM v="$index$"/></REPEAT></SKIN>)",
     {"+SKIN", "+ITEM v=2147483647", "-ITEM", "+ITEM v=2147483648", "-ITEM", "-SKIN"},
     true,
     {}},
    {"template parameter before definition default before variable",
     {},
     R"(<SKIN><DEFINE><BIG base_type="ITEM" b="$x$"/></DEFINE><VARIABLE id="x" value="var"/>)"
     R"(<TEMPLATE id="T" x="def"><BIG a="$x$"/></TEMPLATE><T x="param"/><T/></SKIN>)",
     {"+SKIN", "+ITEM a=param b=var base_type=ITEM", "-ITEM", "+ITEM a=def b=var base_type=ITEM", "-ITEM", "-SKIN"},
     true,
     {}},
    {"a definition chain collects the nearer defaults first",
     {},
     R"(<SKIN><DEFINE><B base_type="IMAGE" w="b" h="2"/><A base_type="B" w="1"/></DEFINE><A/><A w="own"/></SKIN>)",
     {"+SKIN", "+IMAGE base_type=B h=2 w=1", "-IMAGE", "+IMAGE base_type=B h=2 w=own", "-IMAGE", "-SKIN"},
     true,
     {}},
    {"UNDEFINE removes a definition",
     {},
     R"(<SKIN><DEFINE><BIG base_type="IMAGE" w="40"/></DEFINE><UNDEFINE><BIG/><NEVER/></UNDEFINE><BIG/></SKIN>)",
     {"+SKIN", "-SKIN"},
     true,
     {}},
    {"TEMPLATE with inner content",
     {},
     R"(<SKIN><TEMPLATE id="T"><ROW><CELL/><TEMPLATE_INNER_CONTENT/></ROW></TEMPLATE><T><IMAGE/></T></SKIN>)",
     {"+SKIN", "+ROW", "+CELL", "-CELL", "+IMAGE", "-IMAGE", "-ROW", "-SKIN"},
     true,
     {}},
    {"TEMPLATE without inner content: the children follow",
     {},
     R"(<SKIN><TEMPLATE id="T"><ROW><CELL/></ROW></TEMPLATE><T><IMAGE/></T></SKIN>)",
     {"+SKIN", "+ROW", "+CELL", "-CELL", "-ROW", "+IMAGE", "-IMAGE", "-SKIN"},
     true,
     {}},
    {"an undeclared attribute of the instance is a parameter; unknown references stay",
     {},
     R"(<SKIN><TEMPLATE id="T" color="red"><TEXT text="$color$ $size$ $nothing$"/></TEMPLATE><T size="9"/><T color="green"/></SKIN>)",
     {"+SKIN", "+TEXT text=red 9 $nothing$", "-TEXT", "+TEXT text=green $size$ $nothing$", "-TEXT", "-SKIN"},
     true,
     {}},
    {"a template defined inside a template is defined by its first instance",
     {},
     R"(<SKIN><TEMPLATE id="OUTER"><TEMPLATE id="INNER"><ITEM/></TEMPLATE><INNER/></TEMPLATE><OUTER/><OUTER/></SKIN>)",
     {"+SKIN", "+ITEM", "-ITEM", "+ITEM", "-ITEM", "-SKIN"},
     false,
     {"E:'INNER': template already defined."}},
    {"a template element inside a definition does not resume the paused instance",
     {},
     R"(<SKIN><TEMPLATE id="T"><ROW><TEMPLATE_INNER_CONTENT/><CELL/></ROW></TEMPLATE>)"
     R"(<T><DEFINE><T base_type="IMAGE"/></DEFINE><ITEM/></T></SKIN>)",
     {"+SKIN", "+ROW", "+ITEM", "-ITEM", "+CELL", "-CELL", "-ROW", "-SKIN"},
     true,
     {}},
    {"LOCAL_VARIABLE lives until its parent ends; on an existing name it is a plain assignment",
     {},
     R"(<SKIN><VARIABLE id="g" value="1"/><ROW><LOCAL_VARIABLE id="t" value="T"/><LOCAL_VARIABLE id="g" value="2" override="true"/><ITEM v="$t$$g$"/></ROW><ITEM v="$t$$g$"/></SKIN>)",
     {"+SKIN", "+ROW", "+ITEM v=T2", "-ITEM", "-ROW", "+ITEM v=$t$2", "-ITEM", "-SKIN"},
     true,
     {}},
    {"VARIABLE formulas and texts",
     {},
     R"(<SKIN><VARIABLE id="a" formula="2*3"/><VARIABLE id="b" formula="1/2"/><VARIABLE id="c" formula="1/3"/>)"
     R"(<VARIABLE id="d" formula="10^10"/><VARIABLE id="e"/><VARIABLE id="f" formula="0/0"/><VARIABLE id="g" formula="-2^31"/>)"
     R"(<VARIABLE id="h" formula="2^31"/><VARIABLE id="i" formula="1/0"/><VARIABLE id="j" formula="-7.9" value="ignored"/>)"
     R"(<ITEM a="$a$" b="$b$" c="$c$" d="$d$" e="[$e$]" f="$f$" g="$g$" h="$h$" i="$i$" j="$j$"/></SKIN>)",
     {"+SKIN", "+ITEM a=6 b=0.5 c=0.33333333333333331483 d=10000000000 e=[] f=-2147483648 g=-2147483648 h=2147483648 i=inf j=-7.9000000000000003553", "-ITEM", "-SKIN"},
     true,
     {}},
    {"a variable defined twice warns unless overridden",
     {},
     R"(<SKIN><VARIABLE id="v" value="1"/><VARIABLE id="v" value="2"/><VARIABLE id="v" value="3" override="true"/><ITEM v="$v$"/></SKIN>)",
     {"+SKIN", "+ITEM v=3", "-ITEM", "-SKIN"},
     true,
     {"W:v variable already in use. New definition will overwrite previous one."}},
    {"INCLUDE_ONCE reads a file once, INCLUDE every time; paths are relative to the root folder",
     {{"sub/a.xml", R"(<ITEM from="a" dir="$_DIR_$"/>)"}, {"sub/b.xml", R"(<INCLUDE file="sub/a.xml"/>)"}},
     R"(<SKIN><INCLUDE_ONCE file="sub/a.xml"/><INCLUDE_ONCE file="sub\a.xml"/><INCLUDE file="sub/b.xml"/><INCLUDE file="$_DIR_$sub/a.xml"/></SKIN>)",
     {"+SKIN", "+ITEM dir=@DIR@sub/ from=a", "-ITEM", "+ITEM dir=@DIR@sub/ from=a", "-ITEM", "+ITEM dir=@DIR@sub/ from=a", "-ITEM", "-SKIN"},
     true,
     {}},
    {"built-in variables, and the file variables restored after an include",
     {{"inc.xml", R"(<ITEM f="$_FILE_$"/>)"}},
     R"(<SKIN><ITEM s="$_SYSTEM_TYPE_$" a="$_PROCESSOR_ARCHITECTURE_$" f="$_FILE_$" d="$_DIR_$"/><INCLUDE file="inc.xml"/><ITEM f="$_FILE_$"/></SKIN>)",
     {"+SKIN", "+ITEM a=x86 d=@DIR@ f=@DIR@main.xml s=Mac", "-ITEM", "+ITEM f=@DIR@inc.xml", "-ITEM", "+ITEM f=@DIR@main.xml", "-ITEM", "-SKIN"},
     true,
     {}},
    {"element text and comments never reach a handler; unknown elements are skipped",
     {},
     R"(<SKIN>text<!-- a comment --><UNKNOWN><ITEM/>more</UNKNOWN></SKIN>)",
     {"+SKIN", "+ITEM", "-ITEM", "-SKIN"},
     true,
     {}},
    {"a nested DEFINE is refused without ending the outer DEFINE",
     {},
     R"(<SKIN><DEFINE><DEFINE/><BIG base_type="IMAGE" w="4"/></DEFINE><BIG/></SKIN>)",
     {"+SKIN", "+IMAGE base_type=IMAGE w=4", "-IMAGE", "-SKIN"},
     false,
     {"E:DEFINE: you cannot redefine reserved elements. Please choose another name for your definition"}},
};

TEST(SkinParserEvents, DocumentsGiveTheirEvents)
{
    for (const CEventCase& c : kEventCases)
    {
        SCOPED_TRACE(c.title);
        CSkinFolder folder;
        for (const auto& [name, text] : c.files)
            folder.Write(name, text);
        // The document goes through a file and not through ParseText, because $_DIR_$, $_FILE_$
        // and relative includes need a folder to refer to.
        const std::string main = folder.Write("main.xml", c.document);
        CRecorder recorder;
        // BIG has no handler of its own. Once UNDEFINE has removed its definition it is an unknown
        // element and leaves no event, which is how that case shows that the definition is gone.
        recorder.Record({"SKIN", "ITEM", "IMAGE", "ROW", "CELL", "TEXT"});
        recorder.parser.SetRootElementName("SKIN");
        EXPECT_EQ(recorder.parser.ParseFile(main.c_str()), c.result);
        std::vector<std::string> expected;
        for (const std::string& event : c.events)
            expected.push_back(WithFolder(event, folder.Path()));
        EXPECT_EQ(recorder.events, expected);
        // An empty list is a check too: it requires the parser to stay silent, for example when
        // UNDEFINE names NEVER, which was not defined.
        EXPECT_EQ(recorder.Messages(), c.messages);
        EXPECT_EQ(recorder.parser.GetDepth(), 0);
    }
}

TEST(SkinParserEvents, TemplateInstancesPauseAtTheInnerContentAcrossNesting)
{
    // Two templates, the outer one placing the inner one around its inner content: the document's
    // children land inside both, and the rest of each template follows at the element's end.
    CRecorder recorder;
    recorder.Record({"ROW", "CELL", "ITEM", "TEXT"});
    // OUT starts ROW and then IN, whose n=from-out replaces the default 'i'. IN opens CELL and
    // pauses at its inner content, which is in turn the inner content of OUT, so both instances
    // are paused when the document's ITEM is handled. The end of OUT lets them finish from the
    // inside out: CELL closes, the TEXT of IN follows, and ROW closes last.
    const char* document = R"(<SKIN>
        <TEMPLATE id="IN" n="i"><CELL n="$n$"><TEMPLATE_INNER_CONTENT/></CELL><TEXT/></TEMPLATE>
        <TEMPLATE id="OUT"><ROW><IN n="from-out"><TEMPLATE_INNER_CONTENT/></IN></ROW></TEMPLATE>
        <OUT><ITEM/></OUT></SKIN>)";
    EXPECT_TRUE(recorder.parser.ParseText(document));
    const std::vector<std::string> expected = {"+ROW", "+CELL n=from-out", "+ITEM", "-ITEM", "-CELL", "+TEXT", "-TEXT", "-ROW"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(SkinParserEvents, CurrentElementNameDuringAReplayIsTheDocumentElement)
{
    CRecorder recorder;
    std::vector<std::string> seen;
    recorder.Record("ITEM", [&](const IConstNamedAttributes&) {
        // The answer depends on where the ITEM comes from: T while its template is replayed, ITEM
        // when the element stands in the document itself.
        seen.push_back(recorder.parser.GetCurrentElementName());
        return true;
    });
    EXPECT_TRUE(recorder.parser.ParseText(R"(<SKIN><TEMPLATE id="T"><ITEM/></TEMPLATE><T/><ITEM/></SKIN>)"));
    EXPECT_EQ(seen, (std::vector<std::string>{"T", "ITEM"}));
}

TEST(SkinParserEvents, ExpandTextAppliesTheActiveParametersThenVariables)
{
    CRecorder recorder;
    std::vector<std::string> texts;
    recorder.Record("SCRIPT", [&](const IConstNamedAttributes&) {
        // Starts as null and receives an array that the handler must free with delete[]; the
        // string in texts takes its copy before that.
        char* out = nullptr;
        recorder.parser.ExpandText("$p$|$index$|$v$", &out);
        texts.emplace_back(out);
        delete[] out;
        return true;
    });
    const char* document = R"(<SKIN><VARIABLE id="v" value="V"/>
        <TEMPLATE id="T" p="P"><REPEAT count="2"><SCRIPT/></REPEAT></TEMPLATE>
        <T/><SCRIPT/></SKIN>)";
    EXPECT_TRUE(recorder.parser.ParseText(document));
    // The first two texts come from T, where p is a parameter and REPEAT counts 0 and 1 from its
    // default start. The third SCRIPT stands outside T: no parameter or index is active there, so
    // both references stay as written and only the variable v is replaced.
    EXPECT_EQ(texts, (std::vector<std::string>{"P|0|V", "P|1|V", "$p$|$index$|V"}));
}

} // namespace
} // namespace SkinParserTest
