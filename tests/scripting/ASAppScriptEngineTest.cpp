#include "ScriptingTestSupport.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/ParamInfo.h"
#include "scripting/ASProxy.h"

#include <gtest/gtest.h>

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

} // namespace ASAppScriptEngineTest
