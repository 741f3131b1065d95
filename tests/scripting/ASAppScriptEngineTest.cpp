#include "ScriptingTestSupport.h"
#include "core/ManualTimeSource.h"
#include "core/TimeSource.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/ParamInfo.h"
#include "math/FunctionInterfaces.h"
#include "scripting/proxies/ASCaptureProxies.h"
#include "scripting/proxies/ASEventProviderProxy.h"
#include "scripting/proxies/ASProxy.h"
#include "scripting/budgets/ScriptMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace ASAppScriptEngineTest
{

using namespace Velto;
using Velto::AppEngineAngelScript::CASAppScriptEngine;
using ScriptingTest::AnyStartsWith;
using ScriptingTest::CScriptedSkin;
using ScriptingTest::Texts;

TEST(ASAppScriptEngine, ReplaceThisTable)
{
    const struct
    {
        const char* code;
        const char* replaced;
    } cases[] = {
        {"this = 1;", "gain = 1;"},
        {"x = this", "x = gain"},
        {"this.min + thisValue + _this + this2", "gain.min + thisValue + _this + this2"},
        {"print(\"this\"); this++;", "print(\"this\"); gain++;"},
        {"print('this'); // this\nthis++;", "print('this'); // this\ngain++;"},
        {"/* this */ this /* this", "/* this */ gain /* this"},
        {"s = \"a \\\" this\" + this;", "s = \"a \\\" this\" + gain;"},
        {"s = \"\"\"this\"\"\" + this;", "s = \"\"\"this\"\"\" + gain;"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CASAppScriptEngine::ReplaceThis(c.code, "gain"), c.replaced) << c.code;
}

// The OpenGL module reaches skin scripts through the loader interface that the skin elements
// see: without the import a drawing snippet does not compile; with it, it does.
TEST(ASAppScriptEngine, TheLoaderImportsTheOpenGLModuleForLaterScripts)
{
    for (const bool import : {false, true})
    {
        CASAppScriptEngine engine;
        ASSERT_TRUE(engine.Initialize());
        AppEngine::IScriptLoader& loader = engine;
        if (import)
        {
            EXPECT_FALSE(loader.ImportModule("Metal"));
            EXPECT_TRUE(loader.ImportModule("OpenGL"));
        }
        std::unique_ptr<Core::ICommand> command(
            loader.AddCommand("glColor3f(1, 1, 0); glBegin(GL_QUADS); glEnd();", "marker", "skin.xml", 4));
        ASSERT_NE(command, nullptr);
        ScriptingTest::CMemMessageLog log;
        EXPECT_EQ(loader.Build(&log), import) << (Texts(log).empty() ? "" : Texts(log).front());
    }
}

constexpr const char* kSkin = R"(
<PARAM id="gain" min="0" max="10" default="1" exposed="true"/>
<STRING id="title" default="Hello" exposed="true"/>
<COLLECTION id="voices" count="3" max_count="8" exposed="true">
  <PARAM id="$item_id$.level" min="0" max="1" exposed="true"/>
</COLLECTION>
<ACTION id="touch" type="Script" script="gain = gain.min + 2;" requires="gain.min" exposed="true"/>
<PARAM id="echo" min="0" max="100" on_value_changed_script="gain = this / 10;" exposed="true"/>
)";

class ASAppScriptEngineSkinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(skin.Load(kSkin)) << testing::PrintToString(Texts(skin.log));
        ASSERT_NE(skin.Engine(), nullptr);
        skin.log.Clear();
    }

    DataModel::ICaptureParam* Param(const char* id) { return skin.Find<DataModel::ICaptureParam>(id); }
    DataModel::ICaptureParam* Count() { return Param("voices.count"); }
    double Number(const std::string& expression)
    {
        double value = -1.0;
        EXPECT_TRUE(skin.Engine()->GetEngine().ExecuteStringWithResult(("return " + expression + ";").c_str(),
                                                                       &value, AngelScript::asTYPEID_DOUBLE,
                                                                       &skin.log))
            << expression << "\n"
            << testing::PrintToString(Texts(skin.log));
        return value;
    }

    CScriptedSkin skin;
};

TEST_F(ASAppScriptEngineSkinTest, ScriptsReadAndWriteTheModel)
{
    EXPECT_EQ(Number("gain"), 1.0);
    EXPECT_EQ(Number("gain.min"), 0.0);
    ASSERT_TRUE(skin.Run("gain = 4; gain += 1.5; gain *= 2;"));
    EXPECT_EQ(Param("gain")->GetValue(), 10.0) << "clamped by the parameter";
    ASSERT_TRUE(skin.Run("gain = 3; double seen = gain++; gain--; gain /= 2;"));
    EXPECT_EQ(Param("gain")->GetValue(), 1.5);
    EXPECT_EQ(Number("gain + 1"), 2.5);
    EXPECT_EQ(Number("gain / 0"), std::numeric_limits<double>::infinity());
    ASSERT_TRUE(skin.Run("gain = true;"));
    EXPECT_EQ(Param("gain")->GetValue(), 1.0);

    // Read-only companions and conversions to the base types.
    ASSERT_TRUE(skin.Run("Vt::ConstParam@ c = gain; Vt::Object@ o = gain; Vt::Param@ p = gain; p = 2;"));
    EXPECT_EQ(Param("gain")->GetValue(), 2.0);

    // Strings.
    ASSERT_TRUE(skin.Run(R"(title = title + " world"; title += "!";)"));
    EXPECT_STREQ(skin.Find<DataModel::ICaptureString>("title")->GetValue(), "Hello world!");
}

TEST_F(ASAppScriptEngineSkinTest, CollectionElementsFollowTheCount)
{
    Param("voices[1].level")->SetValue(0.5);
    EXPECT_EQ(Number("voices[1].level"), 0.5);
    ASSERT_TRUE(skin.Run("voices[2].level = 0.25;"));
    EXPECT_EQ(Param("voices[2].level")->GetValue(), 0.25);

    // A handle kept across a shrink is dead, and the shrunk index is out of bounds.
    ASSERT_TRUE(skin.AddGlobal("Vt::Param@ kept;"));
    ASSERT_TRUE(skin.Run("@kept = voices[2].level;"));
    Count()->SetValue(2.0);
    skin.log.Clear();
    EXPECT_FALSE(skin.Run("double v = kept;"));
    EXPECT_TRUE(AnyStartsWith(skin.log, "Exception: Dead object access")) << testing::PrintToString(Texts(skin.log));
    skin.log.Clear();
    EXPECT_FALSE(skin.Run("voices[2].level = 1;"));
    EXPECT_TRUE(AnyStartsWith(skin.log, "Exception: Index out of bounds")) << testing::PrintToString(Texts(skin.log));
    ASSERT_TRUE(skin.Run("@kept = null;"));

    // Growing binds the new elements.
    Count()->SetValue(5.0);
    ASSERT_NE(Param("voices[4].level"), nullptr);
    ASSERT_TRUE(skin.Run("voices[4].level = 0.75; voices[1].level = 0.125;"));
    EXPECT_NEAR(Param("voices[4].level")->GetValue(), 0.75, 1e-9);
    EXPECT_NEAR(Param("voices[1].level")->GetValue(), 0.125, 1e-9);
}

TEST_F(ASAppScriptEngineSkinTest, ScriptCommandsRunWithThisReplaced)
{
    DataModel::ICaptureParam* echo = Param("echo");
    ASSERT_NE(echo, nullptr);
    echo->SetValue(40.0); // a user gesture: the change script runs on its own
    EXPECT_EQ(Param("gain")->GetValue(), 4.0);
    auto* touch = skin.Find<DataModel::IConstAction>("touch");
    ASSERT_NE(touch, nullptr);
    touch->Execute();
    EXPECT_EQ(Param("gain")->GetValue(), 2.0);
}

TEST(ASAppScriptEngineKinds, CurvesSurfacesAndActionsReachTheirObjects)
{
    CScriptedSkin skin;
    ASSERT_TRUE(skin.Load(R"(
<PARAM id="hits" min="0" max="10" exposed="true"/>
<CURVE id="c" exposed="true"/>
<CURVE id="d" exposed="true"/>
<SURFACE id="s" exposed="true"/>
<SURFACE id="t" exposed="true"/>
<ACTION id="touch" type="Script" script="hits += 1;" requires="hits" exposed="true"/>
)")) << testing::PrintToString(Texts(skin.log));
    ASSERT_NE(skin.Engine(), nullptr);
    skin.log.Clear();
    ASSERT_TRUE(skin.Run("Vt::Curve@ a = c; Vt::ConstCurve@ b = d; Vt::Surface@ u = s; Vt::Action@ x = touch;"
                         "double y = a(0.5) + b(0.5) + u(0.25, 0.75); c = d; s = t; touch(); x();"))
        << testing::PrintToString(Texts(skin.log));
    EXPECT_EQ(skin.Find<DataModel::ICaptureParam>("hits")->GetValue(), 2.0);
    EXPECT_FALSE(skin.Run("touch = touch;")) << "an action cannot be assigned";
}

TEST_F(ASAppScriptEngineSkinTest, DisconnectKillsEveryProxy)
{
    ASSERT_TRUE(skin.AddGlobal("Vt::Param@ held;"));
    ASSERT_TRUE(skin.Run("@held = gain;"));
    skin.Engine()->Disconnect();
    EXPECT_FALSE(skin.Run("gain = 1;")) << "no engine after a disconnect";
    skin.Engine()->Disconnect();
}

// Every kind of value a script can make an object of the skin hold: a text, a function of one or
// two variables that a formula of the skin builds from the object itself (it doubles, or nests one
// level deeper, at each assignment). An event's callbacks are bounded as well (ASObjectTreeTest).
constexpr const char* kGrowingSkin = R"~(
<STRING id="s" default="ab" exposed="true"/>
<CURVE id="c" exposed="true"/>
<FORMULA_CURVE id="twice" formula="c(x) + c(x)" exposed="true"/>
<FORMULA_CURVE id="deeper" formula="c(x) * 0.5" exposed="true"/>
<SURFACE id="u" exposed="true"/>
<FORMULA_SURFACE id="both" formula="u(x, y) + u(x, y)" exposed="true"/>
<ACTION id="look" type="Script" script="double v = c(0.5);" requires="c" exposed="true"/>
)~";

class ASAppScriptEngineGrowthTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(skin.Load(kGrowingSkin)) << testing::PrintToString(Texts(skin.log));
        ASSERT_NE(skin.Engine(), nullptr);
        skin.log.Clear();
    }

    AngelScriptEngine::CScriptMemoryBudget& Budget() { return *skin.Engine()->GetEngine().GetMemoryBudget(); }
    std::size_t TextLength() { return std::strlen(skin.Find<DataModel::ICaptureString>("s")->GetValue()); }
    std::string All() { return testing::PrintToString(Texts(skin.log)); }

    // Time stands still: only the bounds and the budget decide where a script ends.
    System::CManualTimeSource clock;
    System::CScopedTimeSource scopedClock{clock};
    CScriptedSkin skin;
};

// A text that doubles itself 24 times at every tick of a timer took gigabytes outside the budget.
// Each way a script grows what an object holds ends with the budget's message; the object keeps
// what it held last within the bounds, charged to the budget, and the engine runs on.
TEST_F(ASAppScriptEngineGrowthTest, WhatAScriptGrowsInTheSkinsObjectsIsBoundedAndCharged)
{
    using AppEngineAngelScript::CASConstCaptureStringProxy;
    const struct
    {
        const char* name;
        const char* code;
    } cases[] = {
        {"a text doubling itself", "for (int i = 0; i < 24; i++) s += s;"},
        {"a text summed with itself", "for (int i = 0; i < 24; i++) s = s + s;"},
        {"a script's growing string", R"(string t = "0123456789abcdef"; for (int i = 0; i < 24; i++) { t += t; s = t; })"},
        {"a growing string added", R"(string t = "0123456789abcdef"; for (int i = 0; i < 24; i++) { t += t; s += t; })"},
        {"a curve from a formula that nests it", "for (int i = 0; i < 1000; i++) c = deeper;"},
        {"a curve from a formula that doubles it", "for (int i = 0; i < 20; i++) c = twice;"},
        {"a surface from a formula that doubles it", "for (int i = 0; i < 20; i++) u = both;"},
    };
    for (const auto& c : cases)
    {
        skin.log.Clear();
        EXPECT_FALSE(skin.Run(c.code)) << c.name;
        EXPECT_TRUE(AnyStartsWith(skin.log, "Exception: Script exceeded its memory budget")) << c.name << "\n" << All();
        EXPECT_LE(Budget().GetUsed(), Budget().GetLimit()) << c.name;
        EXPECT_LE(TextLength(), CASConstCaptureStringProxy::kMaxText) << c.name;
        EXPECT_GE(Budget().GetUsed(), TextLength()) << c.name << ": the text is charged";
        // The curve and the surface still answer, however deep they grew before the refusal.
        skin.log.Clear();
        EXPECT_TRUE(skin.Run("double v = c(0.5) + twice(0.5) + deeper(0.5) + u(0.5, 0.5) + both(0.5, 0.5);"))
            << c.name << "\n" << All();
    }
    // Another text takes the place of the long one in the budget.
    const std::size_t used = Budget().GetUsed();
    ASSERT_TRUE(skin.Run("s = \"short\";")) << All();
    EXPECT_LT(Budget().GetUsed() + CASConstCaptureStringProxy::kMaxText / 2, used);
    EXPECT_STREQ(skin.Find<DataModel::ICaptureString>("s")->GetValue(), "short");
}

// The texts an object hands a script are freed by the script's own string type, which gives their
// characters back to the budget: they must have been charged when they were handed over, or every
// copy freed would lower the count below what the scripts hold.
TEST_F(ASAppScriptEngineGrowthTest, TextsHandedToScriptsAreCharged)
{
    ASSERT_TRUE(skin.Run(R"(string t = "0123456789abcdef"; for (int i = 0; i < 15; i++) t += t; s = t;)")) << All();
    ASSERT_EQ(TextLength(), std::size_t{16} << 15);
    // What the skin's scripts hold elsewhere.
    constexpr std::size_t kHeld = std::size_t{16} << 20;
    Budget().Charge(kHeld);
    const std::size_t before = Budget().GetUsed();
    ASSERT_TRUE(skin.Run(R"(for (int i = 0; i < 100; i++) { string a = s; string b = s + s; string c = s + "x"; })"))
        << All();
    EXPECT_GE(Budget().GetUsed() + 4096, before);
    EXPECT_LE(Budget().GetUsed(), before + 4096) << "and given back when the script lets them go";
    Budget().Give(kHeld);
}

} // namespace ASAppScriptEngineTest
