/*
 * Feeds small XML model texts to the skin model factory and checks what comes out: which objects
 * exist, what was logged and how values travel between the built objects. Most tests declare a new
 * rig that bundles parser, log, model and factory, call Load on it, then look objects up by
 * identifier and change source values to watch the destinations. Tables of cases drive the parts
 * where many inputs share one procedure. Tests that need a single parse step, custom actions or
 * script files make the factory themselves, and whatever they register or set on it has to come
 * before the parse call. Objects are looked up after the load, and several tests do so even after
 * a failed one, because a failure does not undo what was already built.
 */
#include "SkinFactorySupport.h"

#include "datamodel/CurveFromParamOverTime.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ParamValueToText.h"
#include "math/formula/SweptFunctions.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace SkinFactoryTest
{

using namespace Velto::DataModel;

// ---------------------------------------------------------------------------------------------
// Model documents and what they yield

struct SDocumentCase
{
    // Becomes the last part of the generated test name, so GoogleTest needs it to be unique in the
    // table and made of letters, digits and underscores.
    const char* name;
    const char* body;
    // Decides whether building is selective. The first two cases load the same PARAM: with true it
    // is left out because nothing refers to it, with false it is built.
    bool preParse;
    // Expected return value of the load. It also decides whether the fatal parsing message has to
    // be in the log.
    bool result;
    // Identifiers that must resolve after the load, also where result is false: UnknownLinkEnd
    // fails on its link but still has "a".
    std::vector<const char*> present;
    std::vector<const char*> absent;
    // Texts that must have been logged. An empty list makes no claim about the log beyond the
    // check on the fatal message.
    std::vector<const char*> messages;
};

class SkinFactoryDocumentTest : public testing::TestWithParam<SDocumentCase>
{
};

TEST_P(SkinFactoryDocumentTest, BuildsExactlyWhatIsReferencedAndReports)
{
    const SDocumentCase& c = GetParam();
    CModelRig rig;
    // A non-fatal check, so the lookups and log checks below still run and show more of the
    // picture when the result differs.
    EXPECT_EQ(rig.Load(c.body, c.preParse), c.result);
    for (const char* id : c.present)
        EXPECT_NE(rig.model.GetObjects().FindObject(id), nullptr) << id;
    for (const char* id : c.absent)
        EXPECT_EQ(rig.model.GetObjects().FindObject(id), nullptr) << id;
    for (const char* text : c.messages)
        EXPECT_TRUE(rig.Logged(text)) << text << testing::PrintToString(rig.Messages(Core::kSeverityError));
    // Comparing two booleans covers both directions: a failed load must log the fatal message, and
    // a successful one must not.
    EXPECT_EQ(rig.Logged("Fatal error: model parsing failed"), !c.result);
}

// Failures come at two stages. LinkWithoutTo and InvalidFormulaStopsBeforeTheBuild run with
// pre-parse and expect their objects to be absent, whereas UnknownLinkEnd and GroupWithEmptyAlias
// fail later and still find what they declared. A change that moves a check from one stage to the
// other therefore shows up in the present and absent lists, not just in the result.
INSTANTIATE_TEST_SUITE_P(
    SkinFactory, SkinFactoryDocumentTest,
    testing::Values(
        SDocumentCase{
            "UnnamedParamIsNotBuilt", R"(<PARAM id="gain" min="0" max="1"/>)", true, true, {}, {"gain"}, {}},
        SDocumentCase{"WithoutPreParseEverythingIsBuilt",
                      R"(<PARAM id="gain" min="0" max="1"/>)",
                      false,
                      true,
                      {"gain"},
                      {},
                      {}},
        SDocumentCase{"PersistentParamIsBuilt",
                      R"(<PARAM id="gain" persistent="true"/>)",
                      true,
                      true,
                      {"gain"},
                      {},
                      {}},
        SDocumentCase{"LinkEndsAreReferenced",
                      R"(<PARAM_LINK from="a" to="b"/><PARAM id="a"/><PARAM id="b"/><PARAM id="c"/>)",
                      true,
                      true,
                      {"a", "b"},
                      {"c"},
                      {}},
        SDocumentCase{"LinkWithoutTo",
                      R"(<PARAM_LINK from="a"/><PARAM id="a"/>)",
                      true,
                      false,
                      {},
                      {"a"},
                      {"PARAM_LINK: invalid link, missing to attribute."}},
        SDocumentCase{"ConnectionWithoutId1",
                      R"(<PARAM_CONNECTION id2="b"/>)",
                      true,
                      false,
                      {},
                      {},
                      {"PARAM_CONNECTION: invalid connection, missing id1 attribute."}},
        SDocumentCase{"InvalidFormulaStopsBeforeTheBuild",
                      R"(<FORMULA_PARAM id="f" formula="1 +* 2"/>)",
                      true,
                      false,
                      {},
                      {"f"},
                      {"f: cannot create object (invalid formula)"}},
        SDocumentCase{
            "FormulaInputsAreReferenced",
            R"(<FORMULA_PARAM id="sum" formula="a + b" exposed="true"/><PARAM id="a"/><PARAM id="b"/>)",
            true,
            true,
            {"sum", "a", "b"},
            {},
            {}},
        SDocumentCase{"UnknownActionType",
                      R"(<ACTION type="Nope" id="x"/>)",
                      true,
                      false,
                      {},
                      {},
                      {"Nope: unkown action type (line 1)"}},
        SDocumentCase{
            "ActionWithoutType", R"(<ACTION id="x"/>)", true, false, {}, {}, {": unkown action type (line 1)"}},
        SDocumentCase{"UnknownActionTypeNamesTheLineOfItsAction",
                      "<PARAM id=\"a\"/>\n\n<ACTION type=\"RunProgram\" id=\"x\"/>",
                      true,
                      false,
                      {},
                      {},
                      {"RunProgram: unkown action type (line 3)"}},
        SDocumentCase{"ParamWithoutId",
                      R"(<PARAM min="0"/>)",
                      false,
                      false,
                      {},
                      {},
                      {"Cannot create parameter, id field is empty."}},
        SDocumentCase{"AnimatorWithoutTarget",
                      R"(<PARAM_ANIMATOR id="anim"/>)",
                      false,
                      false,
                      {},
                      {"anim"},
                      {"Cannot create parameter animator, id or param_id field is empty."}},
        SDocumentCase{"StringTakenTwiceStillAnswersTrue",
                      R"(<STRING id="s" default="x"/><STRING id="s"/>)",
                      false,
                      true,
                      {"s"},
                      {},
                      {}},
        SDocumentCase{"CurveValueParamMissingX",
                      R"(<CURVE id="c"/><CURVE_VALUE_PARAM id="v" curve_id="c"/>)",
                      false,
                      false,
                      {"v", "c"},
                      {},
                      {"Cannot create curve, an id field is missing."}},
        SDocumentCase{"SurfaceRecorderWithoutIdIsSilent",
                      R"(<SURFACE_FROM_CURVE_OVER_TIME curve_id="c"/>)",
                      false,
                      false,
                      {},
                      {},
                      {}},
        SDocumentCase{"UnknownLinkEnd",
                      R"(<PARAM_LINK from="a" to="nowhere"/><PARAM id="a"/>)",
                      false,
                      false,
                      {"a"},
                      {},
                      {"nowhere: Unknown identifier (object does not exist)."}},
        SDocumentCase{"WrongKindLinkEnd",
                      R"(<PARAM_LINK from="a" to="s"/><PARAM id="a"/><STRING id="s"/>)",
                      false,
                      false,
                      {},
                      {},
                      {"s: Unknown parameter identifier (wrong object type)."}},
        SDocumentCase{"TimerIsAlwaysBuilt", R"(<TIMER id="t"/>)", true, true, {"t.elapsed"}, {}, {}},
        SDocumentCase{
            "GroupWithEmptyAlias",
            R"(<GROUP id="g" object_ids="a;b" object_aliases=";x" exposed="true"/><PARAM id="a"/><PARAM id="b"/>)",
            true,
            false,
            {"g", "a", "b"},
            {},
            {"Cannot create group with empty alias."}}),
    [](const testing::TestParamInfo<SDocumentCase>& info) { return std::string(info.param.name); });

TEST(SkinFactory, EndOfModelRunsItsStepsInOrder)
{
    CModelRig rig;
    // The persistent flag is what keeps "a" in a pre-parsed model, as nothing else refers to it.
    // Without it the last check of this test would find nothing.
    ASSERT_TRUE(rig.Load(R"(<PARAM id="a" persistent="true"/>)"));
    // The whole list is compared at once, so a step that is missing, added, renamed or moved makes
    // the test fail. A new info message in the load has to be added here at its place.
    const std::vector<std::string> expected = {"Pre-Parsing the model...",
                                               "Parsing the model...",
                                               "Pre-Linking objects (managing dynamic collections)...",
                                               "Pre-Compiling Collections...",
                                               "Storing objects information...",
                                               "Setting up collections count...",
                                               "Linking objects...",
                                               "Executing Post Build Commands",
                                               "Cleaning..."};
    std::vector<std::string> infos;
    // Steps that do not apply announce that they were skipped. Those notes are dropped so that the
    // list holds just the steps that ran.
    for (const std::string& text : rig.Messages(Core::kSeverityInfo))
        if (text.find("Skipping") == std::string::npos && text.find("skipped") == std::string::npos)
            infos.push_back(text);
    EXPECT_EQ(infos, expected);
    EXPECT_TRUE(rig.model.IsEnabled());
    EXPECT_NE(rig.model.GetPersistentObjects().FindObject("a"), nullptr);
}

TEST(SkinFactory, ScriptModelStepsRunWhenTheModelHasAnEngine)
{
    CModelRig rig;
    // Has to be set before Load, since the engine is created while the model is loaded.
    rig.withScripts = true;
    // The "~" delimiter is needed because the script text contains a closing bracket followed by a
    // quote, which would end a plain raw string early.
    ASSERT_TRUE(rig.Load(R"~(<PARAM id="a" on_value_changed_script="Changed()"/>)~", false));
    ASSERT_NE(rig.engines.last, nullptr);
    EXPECT_EQ(rig.engines.last->builds, 1);
    // The command is registered as the object's identifier, a colon and the script text, so the
    // engine can tell which object it belongs to.
    EXPECT_EQ(rig.engines.last->commands, std::vector<std::string>{"a:Changed()"});
    EXPECT_TRUE(rig.Logged("Compiling Scripts..."));
    EXPECT_TRUE(rig.Logged("Building Script Model..."));
    rig.Param("a")->SetValue(0.0); // unchanged: the script does not run
    EXPECT_EQ(rig.engines.last->scriptRuns, 0);
}

TEST(SkinFactory, PreParseAloneThenBuildMakesEveryObject)
{
    CModelRig rig;
    // The factory is made by hand because Load would run pre-parse and build together, and this
    // test needs the state between them. The last argument is the outer model of a collection
    // item, null for a model that stands alone.
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    const char* text = R"(<MODEL id="m"><PARAM id="a"/><PARAM id="b"/></MODEL>)";
    ASSERT_TRUE(rig.factory->PreParseText(text));
    EXPECT_STREQ(rig.model.GetName(), "m");
    // Declaring a parameter is not a reference to it: after the pre-parse "a" is known to the
    // document but not in the referenced set.
    EXPECT_FALSE(rig.model.GetReferencedIds().Contains("a"));
    ASSERT_TRUE(rig.factory->PreParseAndParseText(text, true));
    EXPECT_NE(rig.Param("a"), nullptr);
    EXPECT_NE(rig.Param("b"), nullptr);
}

// A curve's own variable is no object of the model: the pre-parse must not make it one.
TEST(SkinFactory, PreParseUsesTheFormulaVariablesOfTheElement)
{
    CModelRig rig;
    // The parameters t, u and v share their names with the curve's and surface's own variables. If
    // the pre-parse took those variables for model objects, the three would count as referenced
    // and be built. gain is reached through the formulas alone, so it proves that the formulas are
    // still searched.
    ASSERT_TRUE(rig.Load(R"(<FORMULA_CURVE id="c" variable="t" formula="t * gain" exposed="true"/>
                             <FORMULA_SURFACE id="s" x_variable="u" y_variable="v" formula="u * v + gain" exposed="true"/>
                             <PARAM id="gain"/><PARAM id="t"/><PARAM id="u"/><PARAM id="v"/>)"));
    EXPECT_NE(rig.model.GetObjects().FindObject("c"), nullptr);
    EXPECT_NE(rig.model.GetObjects().FindObject("s"), nullptr);
    EXPECT_NE(rig.Param("gain"), nullptr);
    EXPECT_EQ(rig.Param("t"), nullptr);
    EXPECT_EQ(rig.Param("u"), nullptr);
    EXPECT_EQ(rig.Param("v"), nullptr);
}

TEST(SkinFactory, CollectionContentIsReferencedForEveryItem)
{
    CModelRig rig;
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    // The text gives no item count, so at this point the pre-parse cannot know which items will
    // exist.
    ASSERT_TRUE(rig.factory->PreParseText(
        R"(<MODEL><COLLECTION id="voices"><PARAM_LINK from="$item_id$.value" to="out"/></COLLECTION></MODEL>)"));
    // Index 3 is an arbitrary choice: the reference written with the item placeholder has to match
    // by pattern, not by a list of known items.
    EXPECT_TRUE(rig.model.GetReferencedIds().Contains("voices[3].value"));
    EXPECT_TRUE(rig.model.GetReferencedIds().Contains("out"));
}

// ---------------------------------------------------------------------------------------------
// Descriptions and value formats

struct SFormatCase
{
    // The part that goes between "%" and "f": "+08.3" turns into "%+08.3f". It is pasted into an
    // XML attribute unescaped, so it must not hold quotes, ampersands or angle brackets.
    const char* valueFormat;
    const char* format; // null: the default stays and the warning is logged
};

class SkinFactoryValueFormatTest : public testing::TestWithParam<SFormatCase>
{
};

TEST_P(SkinFactoryValueFormatTest, AcceptsOnlyFlagsWidthAndPrecision)
{
    CModelRig rig;
    const std::string body =
        std::string(R"(<PARAM id="p" min="0" max="10" value_format=")") + GetParam().valueFormat + R"("/>)";
    // The return value is not looked at here. What counts is that the parameter exists afterwards
    // even when its format was refused.
    rig.Load(body, false);
    ICaptureParam* param = rig.Param("p");
    ASSERT_NE(param, nullptr);
    // The info hands out the converter through its interface, and the format string can be read
    // from the concrete class alone.
    auto* converter = dynamic_cast<const Objects::CParamValueToText*>(&param->GetInfo().GetValueToText());
    ASSERT_NE(converter, nullptr);
    const std::string warning =
        std::string("PARAM, '") + GetParam().valueFormat + "' : Invalid value format. Using default.";
    // The warning must appear exactly when the case expects the default, so an accepted format
    // that also warns fails the test.
    EXPECT_EQ(rig.Logged(warning), GetParam().format == nullptr);
    EXPECT_STREQ(converter->GetValueFormat(), GetParam().format != nullptr ? GetParam().format : "%.1f");
}

// The result goes to a printf-style conversion that receives one double, so anything able to
// change the conversion is refused. "1s%n" would give "%1s%nf", which asks for a string and a
// pointer instead. An empty text is accepted and gives "%f", but a lone "." without digits is not.
INSTANTIATE_TEST_SUITE_P(SkinFactory, SkinFactoryValueFormatTest,
                         testing::Values(SFormatCase{".2", "%.2f"}, SFormatCase{"", "%f"},
                                         SFormatCase{"+08.3", "%+08.3f"}, SFormatCase{"abc", nullptr},
                                         SFormatCase{"1s%n", nullptr}, SFormatCase{"2f%s", nullptr},
                                         SFormatCase{".", nullptr}, SFormatCase{"5.2l", nullptr}));

TEST(SkinFactory, EnumerationLengthWinsOverMax)
{
    CModelRig rig;
    // With three names the maximum becomes min + 3 - 1. For "e" that is 2, which contradicts the
    // given 5 and logs the warning. For "f" it is 1 + 2 = 3, and as no max was given there is
    // nothing to contradict.
    rig.Load(R"(<PARAM id="e" type="enumeration" enum_values="low;mid;high" min="0" max="5"/>
                <PARAM id="f" type="enumeration" enum_values="a;b;c" min="1"/>
                <PARAM id="b" type="boolean"/><PARAM id="d" min="0" max="1" default="7"/>)",
             false);
    const char* warning =
        "the number of values in the enumeration list is different from specified min/max range";
    // The exact count matters: "e" has to warn, while "f" and the boolean must stay quiet.
    EXPECT_EQ(rig.CountLogged(warning), 1);
    EXPECT_EQ(rig.Param("e")->GetInfo().GetMax(), 2.0);
    EXPECT_EQ(rig.Param("f")->GetInfo().GetMax(), 3.0);
    // ValueToText allocates the text and stores it in this pointer, so the caller has to release
    // it with delete[].
    char* text = nullptr;
    rig.Param("e")->SetValue(1.0);
    rig.Param("e")->GetInfo().GetValueToText().ValueToText(1.0, text);
    EXPECT_STREQ(text, "mid");
    delete[] text;
    EXPECT_EQ(rig.Param("b")->GetInfo().GetMax(), 1.0);
    // The default 7 lies above the maximum 1. The current value is clamped to the range, but the
    // info keeps the default as it was written.
    EXPECT_EQ(rig.Param("d")->GetValue(), 1.0);
    EXPECT_EQ(rig.Param("d")->GetInfo().GetDefault(), 7.0);
}

TEST(SkinFactory, PublishedSettingsExistOnlyWhenReferenced)
{
    CModelRig rig;
    // The links into "probe" serve to mention l.enabled, l.mode and n.enabled, and that mention is
    // what makes the factory publish them. l.reverse and m.enabled are mentioned nowhere and must
    // stay absent, although both links carry the attribute.
    rig.Load(
        R"(<PARAM id="a" min="0" max="1" persistent="true"/><PARAM id="b" min="0" max="1" persistent="true"/>
                <PARAM_LINK id="l" from="a" to="b" reverse="true"/>
                <PARAM_LINK id="m" from="a" to="b" enabled="false"/>
                <PARAM_LINK id="n" from="a" to="b" enabled="False"/>
                <PARAM_LINK from="l.enabled" to="probe"/><PARAM_LINK from="l.mode" to="probe"/>
                <PARAM_LINK from="n.enabled" to="probe"/>
                <PARAM id="probe" min="0" max="1"/>)");
    EXPECT_NE(rig.ConstParam("l.enabled"), nullptr);
    EXPECT_NE(rig.ConstParam("l.mode"), nullptr);
    EXPECT_EQ(rig.ConstParam("l.reverse"), nullptr);
    EXPECT_EQ(rig.ConstParam("m.enabled"), nullptr);
    ASSERT_NE(rig.ConstParam("n.enabled"), nullptr);
    EXPECT_EQ(rig.ConstParam("n.enabled")->GetValue(), 1.0); // only the exact text "false" disables
    ICaptureParam* enabled = rig.Param("l.enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->GetValue(), 1.0);
    // The link has to be off before "a" changes, or its write would mix with that of "n".
    enabled->SetValue(0.0);
    // Of the three links just "n" still acts, and it copies 1 to "b". The reversed "l" would turn
    // 1 into 0 in this range, so the value tells which link wrote it.
    rig.Param("a")->SetValue(1.0);
    EXPECT_EQ(rig.Param("b")->GetValue(), 1.0); // reversed link l is off; m was made disabled
}

// ---------------------------------------------------------------------------------------------
// Links: mapping, first synchronisation, multi links and connections

struct SLinkCase
{
    const char* name;
    // Pasted as it stands at the end of the PARAM_LINK element, so it must be valid XML attribute
    // text. An empty string tests the defaults.
    const char* attributes;
    // Written to the source, whose range is 0 to 10. It is a raw value, not a normalized one.
    double sourceValue;
    // Value read from the destination, whose range is 0 to 1, after mapping and clamping.
    double expected;
};

class SkinFactoryLinkMappingTest : public testing::TestWithParam<SLinkCase>
{
};

TEST_P(SkinFactoryLinkMappingTest, MapsTheSourceIntoTheDestination)
{
    CModelRig rig;
    const std::string body = std::string(R"(<PARAM id="src" min="0" max="10" default="0"/>)") +
                             R"(<PARAM id="dst" min="0" max="1" default="0"/>)" +
                             R"(<PARAM_LINK from="src" to="dst" )" + GetParam().attributes + "/>";
    ASSERT_TRUE(rig.Load(body));
    // The source starts at 0 and the links in the table synchronise on enabling, so the
    // destination may already have been written. The check relies on this change alone.
    rig.Param("src")->SetValue(GetParam().sourceValue);
    EXPECT_NEAR(rig.Param("dst")->GetValue(), GetParam().expected, 1e-9);
}

// Normalized links first map 0..10 to 0..1: 5 gives 0.5, its square 0.25, and 2.5 gives 0.25,
// whose root is 0.5 and whose reverse is 0.75. Without normalizing, the source value arrives as it
// is, so 5 is clamped to the destination's 1, and reversing 0.25 mirrors it inside the
// destination's range to 0.75.
INSTANTIATE_TEST_SUITE_P(
    SkinFactory, SkinFactoryLinkMappingTest,
    testing::Values(SLinkCase{"Normalized", R"(normalized="true")", 5, 0.5},
                    SLinkCase{"NormalizedReversed", R"(normalized="true" reverse="true")", 2.5, 0.75},
                    SLinkCase{"Square", R"(normalized="true" response_curve="square")", 5, 0.25},
                    SLinkCase{"SquareRoot", R"(normalized="true" response_curve="square_root")", 2.5, 0.5},
                    SLinkCase{"Log", R"(normalized="true" response_curve="log")", 10, 1.0},
                    SLinkCase{"FormulaBeforeCurve",
                              R"(normalized="true" formula="x / 2" response_curve="square")", 10, 0.5},
                    SLinkCase{"FormulaVariable", R"(normalized="true" formula="v * v" variable="v")", 5,
                              0.25},
                    SLinkCase{"RawClampedByTheDestination", "", 5, 1.0},
                    SLinkCase{"RawReversed", R"(reverse="true")", 0.25, 0.75}),
    [](const testing::TestParamInfo<SLinkCase>& info) { return std::string(info.param.name); });

TEST(SkinFactory, DifferenceModeMovesByTheChange)
{
    CModelRig rig;
    ASSERT_TRUE(rig.Load(
        R"(<PARAM id="src" min="0" max="10" default="2"/><PARAM id="dst" min="0" max="100" default="50"/>
                             <PARAM_LINK from="src" to="dst" mode="diff" trigger_condition="modify"/>)"));
    // With the modify trigger, enabling the model does not fire the link, so the destination keeps
    // its own default.
    EXPECT_EQ(rig.Param("dst")->GetValue(), 50.0);
    rig.Param("src")->SetValue(5.0);
    // The change of the source is added, not its value: 5 - 2 = 3, and 50 + 3 = 53.
    EXPECT_EQ(rig.Param("dst")->GetValue(), 53.0);
}

TEST(SkinFactory, LinksSynchroniseOnceTheModelIsEnabledUnlessModifyOnly)
{
    CModelRig rig;
    // The links stand ahead of the parameters they name. That works because linking happens after
    // the whole document has been built.
    ASSERT_TRUE(rig.Load(
        R"(<PARAM_LINK from="src" to="synced"/><PARAM_LINK from="src" to="kept" trigger_condition="modify"/>
                             <PARAM id="src" min="0" max="10" default="4"/>
                             <PARAM id="synced" min="0" max="10" default="1"/><PARAM id="kept" min="0" max="10" default="1"/>)"));
    // "synced" took the source's 4 when the model was enabled, and "kept" did not. From the next
    // change on both kinds of link behave alike.
    EXPECT_EQ(rig.Param("synced")->GetValue(), 4.0);
    EXPECT_EQ(rig.Param("kept")->GetValue(), 1.0);
    rig.Param("src")->SetValue(6.0);
    EXPECT_EQ(rig.Param("kept")->GetValue(), 6.0);
}

TEST(SkinFactory, DisabledModelLeavesLinksPausedUntilEnabled)
{
    CModelRig rig;
    ASSERT_TRUE(rig.Load(
        R"(<PARAM_LINK from="src" to="dst"/><PARAM id="src" min="0" max="10"/><PARAM id="dst" min="0" max="10"/>)"));
    rig.model.SetEnabled(false);
    rig.Param("src")->SetValue(3.0);
    // The change made while the model is disabled does not reach the destination, but it is not
    // lost: enabling synchronises the link with the source's present value.
    EXPECT_EQ(rig.Param("dst")->GetValue(), 0.0);
    rig.model.SetEnabled(true);
    EXPECT_EQ(rig.Param("dst")->GetValue(), 3.0);
}

struct SMuxCase
{
    const char* name;
    const char* attributes;
    // One source parameter is created per entry, named s0, s1 and so on, and the values are
    // written in this order.
    std::vector<double> sources;
    double expected;
};

class SkinFactoryMultiLinkTest : public testing::TestWithParam<SMuxCase>
{
};

TEST_P(SkinFactoryMultiLinkTest, CombinesTheSources)
{
    CModelRig rig;
    std::string body;
    std::string from;
    // Builds the declarations and the from list side by side. Two sources give "s0;s1", without a
    // trailing separator, because an empty piece would be looked up as an identifier.
    for (std::size_t i = 0; i < GetParam().sources.size(); ++i)
    {
        const std::string id = "s" + std::to_string(i);
        body += "<PARAM id=\"" + id + "\" min=\"0\" max=\"1\"/>";
        from += (i == 0 ? "" : ";") + id;
    }
    // The default -1 lies outside what most functions give for sources in 0..1, so a link that did
    // not write is easy to see. The range reaches down to -1 to leave room for the negated
    // maximum.
    body += R"(<PARAM id="dst" min="-1" max="1" default="-1"/><PARAM_MULTI_LINK from=")" + from +
            R"(" to="dst" )" + GetParam().attributes + "/>";
    ASSERT_TRUE(rig.Load(body));
    // Each write can fire the link with a half-updated set of sources, so the destination passes
    // through other values. What is checked is the state after the last write.
    for (std::size_t i = 0; i < GetParam().sources.size(); ++i)
        rig.Param(("s" + std::to_string(i)).c_str())->SetValue(GetParam().sources[i]);
    EXPECT_NEAR(rig.Param("dst")->GetValue(), GetParam().expected, 1e-12);
}

// The comparison functions answer 1 or 0: 0.2 before 0.5 is increasing and gives 1, the swapped
// pair gives 0, and a single source counts as increasing. "<" has to be written as an entity
// inside an XML attribute. No function and an unknown one both fall back to the mean, (0.2 + 0.6)
// / 2 = 0.4.
INSTANTIATE_TEST_SUITE_P(
    SkinFactory, SkinFactoryMultiLinkTest,
    testing::Values(SMuxCase{"Increasing", R"(mux_function="&lt;")", {0.2, 0.5}, 1.0},
                    SMuxCase{"NotIncreasing", R"(mux_function="&lt;")", {0.5, 0.2}, 0.0},
                    SMuxCase{"SingleSourceIncreasing", R"(mux_function="&lt;")", {0.3}, 1.0},
                    SMuxCase{"Mean", "", {0.2, 0.6}, 0.4},
                    SMuxCase{"NegatedMax", R"(mux_function="-max")", {0.2, 0.6}, -0.6},
                    SMuxCase{"Equal", R"(mux_function="=")", {0.5, 0.5}, 1.0},
                    // The last change (0.1) sits exactly on the window's lower bound and must pass.
                    SMuxCase{"WindowBoundInDoublePrecision",
                             R"(mux_function="max" trigger_min="0.1" trigger_max="0.3")",
                             {0.05, 0.1},
                             0.1},
                    SMuxCase{"UnknownNameIsTheMean", R"(mux_function="median")", {0.2, 0.6}, 0.4},
                    // Enabling wrote the destination (outside the window) once; changes outside it do not.
                    SMuxCase{"OutsideTheWindowOnlyTheFirstSyncWrites",
                             R"(mux_function="max" trigger_min="0.5")",
                             {0.2, 0.3},
                             0.0}),
    [](const testing::TestParamInfo<SMuxCase>& info) { return std::string(info.param.name); });

TEST(SkinFactory, MultiLinkWithAnEmptyPieceFailsAtLinkTime)
{
    CModelRig rig;
    // "a;;b" splits into three pieces, and the empty middle one is kept and looked up like the
    // others. The message therefore starts with the colon, as the identifier ahead of it is empty.
    EXPECT_FALSE(rig.Load(
        R"(<PARAM id="a"/><PARAM id="b"/><PARAM id="d"/><PARAM_MULTI_LINK from="a;;b" to="d"/>)", false));
    EXPECT_TRUE(rig.Logged(": Unknown identifier (object does not exist)."));
    // A link that cannot be made fails the load, but the end-of-model steps still run and leave
    // the model enabled.
    EXPECT_TRUE(rig.model.IsEnabled());
}

struct SConnectionCase
{
    const char* constraint;
    // Value of the wide end after 2 was written to it and the narrow end took what it could.
    double firstAfter;
};

class SkinFactoryConnectionTest : public testing::TestWithParam<SConnectionCase>
{
};

TEST_P(SkinFactoryConnectionTest, WritesBackWhatTheOtherEndCannotTake)
{
    CModelRig rig;
    const std::string body =
        std::string(R"(<PARAM id="wide" min="0" max="10"/><PARAM id="narrow" min="0" max="1"/>)") +
        R"(<PARAM_CONNECTION id1="wide" id2="narrow" )" + GetParam().constraint + "/>";
    ASSERT_TRUE(rig.Load(body));
    // The narrow end clamps 2 to its maximum of 1. By default that 1 is written back, so both ends
    // agree; with constraint="false" the wide end keeps its 2.
    rig.Param("wide")->SetValue(2.0);
    EXPECT_EQ(rig.Param("narrow")->GetValue(), 1.0);
    EXPECT_EQ(rig.Param("wide")->GetValue(), GetParam().firstAfter);
}

INSTANTIATE_TEST_SUITE_P(SkinFactory, SkinFactoryConnectionTest,
                         testing::Values(SConnectionCase{"", 1.0},
                                         SConnectionCase{R"(constraint="false")", 2.0}));

TEST(SkinFactory, StringAndParamToStringLinks)
{
    CModelRig rig;
    // "copy" is fed from "shown", which is itself fed from "p", so the text has to pass through
    // two links during the first synchronisation. The format ".2" turns 2.5 into "2.50" before the
    // unit is put in.
    ASSERT_TRUE(rig.Load(R"(<PARAM id="p" min="0" max="10" default="2.5" unit="dB"/>
                             <STRING id="shown"/><STRING id="copy" default="x"/>
                             <PARAM_TO_STRING_LINK from="p" to="shown" value_format=".2" content="{value} {unit}"/>
                             <STRING_LINK from="shown" to="copy"/>
                             <STRING id="a" default="L"/><STRING id="b" default="R"/><STRING id="joined"/>
                             <STRING_MULTI_LINK from="a;b" to="joined" separator="+"/>)"));
    EXPECT_STREQ(rig.Find<IConstCaptureString>("shown")->GetValue(), "2.50 dB");
    EXPECT_STREQ(rig.Find<IConstCaptureString>("copy")->GetValue(), "2.50 dB");
    EXPECT_STREQ(rig.Find<IConstCaptureString>("joined")->GetValue(), "L+R");
}

TEST(SkinFactory, FormulaParamFollowsItsInputs)
{
    CModelRig rig;
    // The exposed flag keeps the formula parameter, and the formula in turn refers to "a" and "b",
    // so the three survive the pre-parse.
    ASSERT_TRUE(rig.Load(R"(<FORMULA_PARAM id="sum" formula="a + b" exposed="true"/>
                             <PARAM id="a" min="0" max="10" default="1"/><PARAM id="b" min="0" max="10" default="2"/>)"));
    EXPECT_EQ(rig.ConstParam("sum")->GetValue(), 3.0);
    rig.Param("b")->SetValue(5.0);
    EXPECT_EQ(rig.ConstParam("sum")->GetValue(), 6.0);
}

// ---------------------------------------------------------------------------------------------
// Recorders

TEST(SkinFactory, RecorderDefaultsAndPausedSetting)
{
    CModelRig rig;
    // The link from h.paused is there to have the paused setting published, as no parameter of
    // that name would exist otherwise.
    ASSERT_TRUE(rig.Load(R"(<PARAM id="p" min="0" max="1"/>
                             <CURVE_FROM_PARAM_OVER_TIME id="h" param_id="p" paused="true" exposed="true"/>
                             <PARAM_LINK from="h.paused" to="probe"/><PARAM id="probe" min="0" max="1"/>)"));
    auto* recorder = dynamic_cast<Objects::CCurveFromParamOverTime*>(rig.Find<IConstCaptureCurve>("h"));
    ASSERT_NE(recorder, nullptr);
    // Neither duration nor refresh time is given, so this fixes the defaults: a ring sized for 100
    // samples and an axis that starts 5 seconds back.
    EXPECT_EQ(recorder->GetHistory().GetRingSize(), Math::CSweptRing::GetRingSize(100));
    EXPECT_EQ(recorder->GetInfo().GetXInfo().GetMin(), -5.0);
    EXPECT_STREQ(recorder->GetInfo().GetName(), "") << "no name given";
    ICaptureParam* paused = rig.Param("h.paused");
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->GetValue(), 1.0);
    // The published parameter controls the recorder, not just reports it: writing 0 resumes
    // recording.
    paused->SetValue(0.0);
    EXPECT_FALSE(recorder->IsPaused());
}

TEST(SkinFactory, RecordersCarryTheirOwnNameAndComment)
{
    CModelRig rig;
    // Nothing in the text refers to the recorders, hence the load without pre-parse, which builds
    // them regardless.
    ASSERT_TRUE(rig.Load(R"(<PARAM id="p" name="Level"/><CURVE id="c"/>
                             <CURVE_FROM_PARAM_OVER_TIME id="h" param_id="p" name="History" comment="Last seconds"/>
                             <SURFACE_FROM_CURVE_OVER_TIME id="s" curve_id="c" name="Waterfall" comment="Spectra"/>)",
                         false));
    const IConstCaptureCurve* curve = rig.Find<IConstCaptureCurve>("h");
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->GetInfo().GetName(), "History");
    EXPECT_STREQ(curve->GetInfo().GetComment(), "Last seconds");
    EXPECT_STREQ(curve->GetInfo().GetYInfo().GetName(), "Level") << "the value axis follows the source";
    const IConstCaptureSurface* surface = rig.Find<IConstCaptureSurface>("s");
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->GetInfo().GetName(), "Waterfall");
    EXPECT_STREQ(surface->GetInfo().GetComment(), "Spectra");
}

TEST(SkinFactory, RecorderSampleCountIsBounded)
{
    CModelRig rig;
    // Two billion milliseconds at one sample per millisecond asks for two billion samples, which
    // has to end at the ring's upper limit rather than in a huge allocation. The negative duration
    // checks the other end, where the count must not wrap round to a large number.
    ASSERT_TRUE(
        rig.Load(R"(<PARAM id="p"/><CURVE_FROM_PARAM_OVER_TIME id="h" param_id="p" duration_ms="2000000000"
                             refresh_time_ms="1"/><CURVE_FROM_PARAM_OVER_TIME id="n" param_id="p" duration_ms="-5"/>)",
                 false));
    auto* huge = dynamic_cast<Objects::CCurveFromParamOverTime*>(rig.Find<IConstCaptureCurve>("h"));
    auto* negative = dynamic_cast<Objects::CCurveFromParamOverTime*>(rig.Find<IConstCaptureCurve>("n"));
    ASSERT_NE(huge, nullptr);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(huge->GetHistory().GetRingSize(), Math::CSweptRing::kMaxRingSize);
    EXPECT_LE(negative->GetHistory().GetRingSize(), 1);
}

// ---------------------------------------------------------------------------------------------
// Groups, persistence lists, custom actions

TEST(SkinFactory, GroupMembersUnderAliasesOrIdentifiers)
{
    CModelRig rig;
    // Aliases are matched by position. The single alias goes to "a", and "b" and "c", which have
    // none, appear under their identifiers.
    ASSERT_TRUE(rig.Load(R"(<GROUP id="g" object_ids="a;b;c" object_aliases="first" exposed="true"/>
                             <PARAM id="a"/><PARAM id="b"/><PARAM id="c"/>
                             <PERSISTENT_OBJECTS param_ids="a" object_ids="b"/>)"));
    auto* group = rig.Find<IObjectsGroup>("g");
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->GetMembers().FindObject("first"), nullptr);
    EXPECT_NE(group->GetMembers().FindObject("b"), nullptr);
    EXPECT_NE(group->GetMembers().FindObject("c"), nullptr);
    // An alias replaces the identifier inside the group, so the member is not reachable under both
    // names.
    EXPECT_EQ(group->GetMembers().FindObject("a"), nullptr);
    EXPECT_NE(rig.model.GetPersistentObjects().FindObject("a"), nullptr);
    EXPECT_EQ(rig.model.GetPersistentObjects().FindObject("b"), nullptr);
}

TEST(SkinFactory, CustomActionFactoriesAreKeptFirstComeAndAskedAtPreParse)
{
    CModelRig rig;
    int runs = 0;
    int deleted = 0;
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    EXPECT_TRUE(
        rig.factory->RegisterCustomActionFactory("Count", new CCountActionFactory(runs, &deleted), true));
    // The name is taken, so the first factory stays and the new one is deleted at once. A caller
    // must not use a pointer it passed in after a refusal.
    EXPECT_FALSE(
        rig.factory->RegisterCustomActionFactory("Count", new CCountActionFactory(runs, &deleted), true));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(rig.factory->RegisterCustomActionFactory("", new CCountActionFactory(runs, &deleted), true));
    EXPECT_EQ(deleted, 2);
    // The custom type has to be registered by now, or the element would be an unknown action type.
    // "target" is mentioned just in the needs attribute, so it gets built because the action's
    // factory is asked for references during the pre-parse.
    ASSERT_TRUE(rig.factory->PreParseAndParseText(
        R"(<MODEL><ACTION type="Count" id="go" needs="target" persistent="true"/><PARAM id="target"/></MODEL>)",
        true));
    EXPECT_NE(rig.Param("target"), nullptr);
    auto* action = rig.Find<IConstAction>("go");
    ASSERT_NE(action, nullptr);
    action->Execute();
    EXPECT_EQ(runs, 1);
    // Unregistering deletes the kept factory, the third of the three created here. The counters
    // are declared after the rig and so are destroyed before it; removing the factory now means
    // its deletion still finds them alive.
    EXPECT_TRUE(rig.factory->UnregisterCustomActionFactory("Count"));
    EXPECT_EQ(deleted, 3);
    EXPECT_FALSE(rig.factory->UnregisterCustomActionFactory("Count"));
}

// ---------------------------------------------------------------------------------------------
// Scripts

class SkinFactoryScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process number keeps test processes running at the same time out of each other's
        // folder. Tests within one process share the name, which works because TearDown removes
        // the folder after each of them.
        folder = std::filesystem::temp_directory_path() / ("skinfactory-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a test reads it.
        std::ofstream(folder / "main.js") << "var gain = $GAIN$;";
    }
    // Symbolic links in the folder are removed themselves, not followed, so a file they point to
    // outside has to be removed by its test.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the skin next to the scripts, since src attributes are resolved against the skin
    // file's folder, and loads it from disk. The engine factory and the GAIN variable must be set
    // before the parse call, which is where the scripts are read and their placeholders replaced.
    bool LoadFile(const std::string& body)
    {
        const std::filesystem::path skin = folder / "skin.xml";
        std::ofstream(skin) << "<MODEL>" << body << "</MODEL>";
        rig.withScripts = true;
        rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
        rig.factory->SetScriptEngineFactory(&rig.engines);
        rig.factory->SetVariable("GAIN", "0.5");
        return rig.factory->PreParseAndParseFile(skin.c_str(), false);
    }

    std::filesystem::path folder;
    CModelRig rig;
};

TEST_F(SkinFactoryScriptTest, PreprocessedSectionsAreNumberedPerFile)
{
    // The same file is used three times. The two preprocessed uses get the suffixes #1 and #2,
    // which keeps their section names apart, and GAIN becomes 0.5 in them. The third keeps both
    // the bare path and the placeholder.
    ASSERT_TRUE(LoadFile(R"(<SCRIPT src="main.js" preprocess="true"/><SCRIPT src="main.js" preprocess="true"/>
                            <SCRIPT src="main.js"/>)"));
    const std::string path = (folder / "main.js").string();
    ASSERT_NE(rig.engines.last, nullptr);
    // The file without preprocessing is read by the skin's rule and added as its text, under the
    // file's path.
    EXPECT_EQ(rig.engines.last->sections, (std::vector<std::string>{path + "#1=var gain = 0.5;",
                                                                     path + "#2=var gain = 0.5;",
                                                                     path + "=var gain = $GAIN$;"}));
    // Both kinds of script reach the engine as text, so it is not asked to open a file itself.
    EXPECT_TRUE(rig.engines.last->files.empty());
}

TEST_F(SkinFactoryScriptTest, SourcesOutsideTheSkinFolderAreRefused)
{
    // A link leading out of the skin folder and a FIFO (which would block the reader) are refused
    // with their reasons, preprocessed or not.
    const std::filesystem::path outside = folder.parent_path() / ("skinfactory-out-" + std::to_string(::getpid()) + ".js");
    std::ofstream(outside) << "var secret = 1;";
    std::filesystem::create_symlink(outside, folder / "link.js");
    ASSERT_EQ(::mkfifo((folder / "fifo.js").c_str(), 0600), 0);
    // The elements cover a plain step upwards, one hidden behind a subfolder, a link, and a FIFO
    // with and without preprocessing. They share one load, so a refused script must not stop the
    // later ones from being examined.
    EXPECT_FALSE(LoadFile(R"(<SCRIPT src="../secret.js"/><SCRIPT src="lib/../../x.js" preprocess="true"/>
                             <SCRIPT src="link.js"/><SCRIPT src="fifo.js"/><SCRIPT src="fifo.js" preprocess="true"/>)"));
    // Lies outside the test folder, so TearDown does not reach it. It goes before the ASSERT
    // below, which would leave the function on failure.
    std::filesystem::remove(outside);
    ASSERT_NE(rig.engines.last, nullptr);
    EXPECT_TRUE(rig.engines.last->files.empty());
    EXPECT_TRUE(rig.engines.last->sections.empty());
    EXPECT_TRUE(rig.Logged((folder / "link.js").string() +
                           ": a skin may use only files of its own folder or of the skin folders"));
    EXPECT_TRUE(rig.Logged((folder / "fifo.js").string() + ": not a regular file"));
}

TEST_F(SkinFactoryScriptTest, MissingPreprocessedFileIsReportedButAccepted)
{
    // Unlike a refused source, a missing file that was to be preprocessed does not fail the load;
    // the log is the sole sign of it.
    EXPECT_TRUE(LoadFile(R"(<SCRIPT src="none.js" preprocess="true"/>)"));
    EXPECT_TRUE(rig.Logged("Failed to open file '" + (folder / "none.js").string() + "'"));
}

TEST_F(SkinFactoryScriptTest, OversizedScriptFilesAreRefused)
{
    const std::filesystem::path big = folder / "big.js";
    std::ofstream(big).close();
    // Sets the size without writing the content, which gives a file one byte above the limit
    // cheaply.
    std::filesystem::resize_file(big, CSkinModelFactory::kMaxTextFileSize + 1);
    char* text = nullptr;
    EXPECT_FALSE(CSkinModelFactory::LoadTextFile(big.c_str(), text, &rig.log));
    // A refused file leaves the caller's pointer untouched, so there is nothing to release.
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(::mkfifo((folder / "fifo.js").c_str(), 0600), 0);
    EXPECT_FALSE(CSkinModelFactory::LoadTextFile((folder / "fifo.js").c_str(), text, &rig.log)) << "refused, not waited on";
    // The same limit has to hold when the file comes in through a SCRIPT element, not just in a
    // direct call.
    EXPECT_FALSE(LoadFile(R"(<SCRIPT src="big.js"/>)"));
    EXPECT_TRUE(rig.engines.last->files.empty());

    const std::filesystem::path empty = folder / "empty.js";
    std::ofstream(empty).close();
    // An empty file is a success that yields a null text. Callers must go by the return value, not
    // the pointer, to tell it from a failure.
    EXPECT_TRUE(CSkinModelFactory::LoadTextFile(empty.c_str(), text, &rig.log));
    EXPECT_EQ(text, nullptr);
}

TEST(SkinFactory, ScriptActionsNeedAnEngine)
{
    CModelRig rig;
    EXPECT_FALSE(rig.Load(R"~(<ACTION type="Script" id="go" script="Run()"/>)~", false));
    EXPECT_TRUE(rig.Logged("no script engine available, cannot use script actions."));

    CModelRig scripted;
    scripted.withScripts = true;
    EXPECT_TRUE(scripted.Load(R"~(<ACTION type="Script" id="go" script="Run()" requires="gain"/>)~", false));
    // The identifier in the requires attribute is exposed although no parameter "gain" is
    // declared. A script's text is not searched for references, so this attribute is how it names
    // what it uses.
    EXPECT_TRUE(scripted.model.GetExposedIds().Contains("gain"));
    ASSERT_NE(scripted.Find<IConstAction>("go"), nullptr);
    scripted.Find<IConstAction>("go")->Execute();
    EXPECT_EQ(scripted.engines.last->scriptRuns, 1);
}

TEST(SkinFactory, AliveFollowsTheModelsEnabledState)
{
    CModelRig rig;
    // "alive" is not declared in the text; the model supplies it because the link mentions it.
    ASSERT_TRUE(rig.Load(R"(<PARAM_LINK from="alive" to="awake"/><PARAM id="awake" type="boolean"/>)"));
    ICaptureParam* alive = rig.Param("alive");
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive->GetValue(), 1.0);
    EXPECT_EQ(rig.Param("awake")->GetValue(), 1.0);
    // The connection works in both directions: the parameter shows the enabled state, and writing
    // 0 to it disables the model.
    alive->SetValue(0.0);
    EXPECT_FALSE(rig.model.IsEnabled());
}

// A collection item: its objects join the outer model's dictionary; scripts belong to the outer one.
TEST(SkinFactory, ItemModelPublishesIntoTheOuterModel)
{
    CModelRig rig;
    rig.model.SetScriptEngineFactory(&rig.engines);
    CSkinModel item(&rig.timers, &rig.invoker, &rig.log);
    {
        // The item is the model to fill and the rig's model is the outer one. The inner scope
        // destroys the factory before the checks, so the objects have to outlive it.
        CSkinModelFactory factory(&rig.log, &rig.parser, &item, &rig.model);
        // The refused SCRIPT makes the load fail, even though the rest of the item is built,
        // published and enabled.
        EXPECT_FALSE(factory.PreParseAndParseText(
            R"(<MODEL><PARAM id="voice.gain" persistent="true"/><SCRIPT src="voice.js"/></MODEL>)", false));
    }
    EXPECT_TRUE(rig.Logged("cannot use SCRIPT tag inside of a collection - tag is ignored."));
    // Without pre-parse there is no list of references to go by, so an identifier found nowhere in
    // the text counts as referenced too.
    EXPECT_TRUE(rig.model.GetReferencedIds().Contains("anything"));
    EXPECT_NE(rig.model.GetObjects().FindObject("voice.gain"), nullptr);
    EXPECT_NE(rig.model.GetPersistentObjects().FindObject("voice.gain"), nullptr);
    EXPECT_TRUE(item.IsEnabled());
    // The outer dictionary holds an object built for the item, and the item, declared later, is
    // destroyed first. Clearing the outer model before the item drops that entry while the
    // object's own model still exists.
    rig.model.Clear();
    item.Clear();
}

TEST(SkinFactory, ParamMaxVariableIsTheLargestDouble)
{
    CModelRig rig;
    CSkinModelFactory factory(&rig.log, &rig.parser, &rig.model, nullptr);
    const std::string value = factory.GetVariables().GetValue("_PARAM_MAX_");
    // The largest double has 309 digits before the point; with the point and six decimals that
    // makes 316 characters. A shorter text would mean an exponent or a cut-off number.
    EXPECT_EQ(value.size(), 316u);
    EXPECT_EQ(value.substr(value.size() - 7), ".000000");
}

} // namespace SkinFactoryTest
