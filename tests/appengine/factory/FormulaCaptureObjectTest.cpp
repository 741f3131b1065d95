/*
 * Drives formula objects, which compute a value or a curve from an expression whose named
 * variables are fed by other capture params. The fixture compiles a text, hooks counters to the
 * formula's three events, and the tests then bind inputs through SetParamInput, move them or hold
 * gestures on them, and compare values and counts. Later tests reach the same binding through a
 * skin model, by linking commands or by ownership at teardown, and the last one records the input
 * names of a formula without binding them.
 */
#include "appengine/factory/ConnectByRefWithIdCommand.h"
#include "appengine/factory/FormulaReferences.h"
#include "appengine/factory/ParametrizedCaptureObject.h"
#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"
#include "math/formula/FormulaCompiler.h"
#include "support/CountingCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velto;
using namespace Velto::AppEngine;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::CoreUtilities::CMemMessageLog;

namespace
{

using TessellarTest::CCounter;

class CInput : public CCaptureParam
{
public:
    explicit CInput(double value = 0.0)
    {
        // The limits are set before the value is written, so values used below, such as 50.0 and
        // -1.0, lie inside the range.
        GetParamInfo().SetMin(-1000.0);
        GetParamInfo().SetMax(1000.0);
        SetValue(value);
    }
};

class FormulaTest : public testing::Test
{
protected:
    void Make(const char* text)
    {
        formula = std::make_unique<CFormulaParam>(Math::BuildParametrizedConstant(text));
        // Listening starts before an input can be bound, so the notifications caused by binding
        // itself are part of the counts the tests expect.
        formula->GetValueChangedEvent().AddListener(changed);
        formula->GetCaptureStartedEvent().AddListener(started);
        formula->GetCaptureEndedEvent().AddListener(ended);
    }

    CInput a{3.0};
    CInput b{1.0};
    CInput other{10.0};
    CCounter changed;
    CCounter started;
    CCounter ended;
    // Declared last and therefore destroyed first, while the inputs and counters it is connected
    // to still exist.
    std::unique_ptr<CFormulaParam> formula;
};

TEST_F(FormulaTest, BindingPushesTheInputAndChangesFlowThrough)
{
    Make("a * 2 + b");
    EXPECT_TRUE(formula->SetParamInput("a", a));
    EXPECT_TRUE(formula->SetParamInput("b", b));
    // Binding a name the formula uses notifies once by itself, so two bindings give two changes
    // before an input has moved.
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(formula->GetValue(), 7.0);
    a.SetValue(5.0);
    // With a at 5 and b at 1 the formula gives 5 * 2 + 1 = 11; before the write it was 3 * 2 + 1 =
    // 7.
    EXPECT_EQ(formula->GetValue(), 11.0);
    EXPECT_EQ(changed.count, 3);
}

TEST_F(FormulaTest, RebindingANameDropsTheFirstInput)
{
    Make("a + 0");
    formula->SetParamInput("a", a);
    // The second binding of the same name replaces the first, so the value now comes from other,
    // which holds 10.
    formula->SetParamInput("a", other);
    EXPECT_EQ(formula->GetValue(), 10.0);
    // Both bindings have already notified, so the count is sampled here and only later
    // notifications could move it.
    const int before = changed.count;
    a.SetValue(50.0);
    // The replaced input must lose its gesture events as well as its value events.
    a.StartCapture();
    EXPECT_EQ(changed.count, before);
    EXPECT_EQ(started.count, 0);
    EXPECT_EQ(formula->GetValue(), 10.0);
}

TEST_F(FormulaTest, OverlappingGesturesAreAnnouncedOnceAndIsCapturingStaysFalse)
{
    Make("a + b");
    formula->SetParamInput("a", a);
    formula->SetParamInput("b", b);
    a.StartCapture();
    b.StartCapture();
    // The formula forwards the gestures of its inputs as events but does not report itself as
    // capturing, even with two of them open.
    EXPECT_FALSE(formula->IsCapturing());
    a.StopCapture();
    // b is still held, so the gesture count only falls from 2 to 1; the end is announced when it
    // reaches 0.
    EXPECT_EQ(ended.count, 0);
    b.StopCapture();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(ended.count, 1);
}

// An input bound in the middle of its gesture ends a gesture the object never saw start; the
// count must not go below zero, or the next gesture would go unannounced.
TEST_F(FormulaTest, GestureCountNeverGoesBelowZero)
{
    Make("a + b");
    // Started before binding, so the formula counts no start; the later stop arrives while its
    // count is 0 and has to be swallowed.
    a.StartCapture();
    formula->SetParamInput("a", a);
    formula->SetParamInput("b", b);
    a.StopCapture();
    EXPECT_EQ(formula->GetGestureCount(), 0);
    EXPECT_EQ(ended.count, 0);
    b.StartCapture();
    EXPECT_EQ(started.count, 1);
    b.StopCapture();
    EXPECT_EQ(ended.count, 1);
}

TEST_F(FormulaTest, DisconnectReleasesEveryInput)
{
    Make("a + b");
    formula->SetParamInput("a", a);
    formula->SetParamInput("b", b);
    // Leaves a gesture open across Disconnect, which must put the count back to 0 without
    // announcing an end.
    a.StartCapture();
    formula->Disconnect();
    EXPECT_EQ(formula->GetGestureCount(), 0);
    const int before = changed.count;
    // Neither the stop nor the change below may reach the formula, since Disconnect has released
    // both inputs.
    a.StopCapture();
    b.SetValue(2.0);
    EXPECT_EQ(changed.count, before);
    EXPECT_EQ(ended.count, 0);
}

TEST_F(FormulaTest, EveryChangeOfAUsedInputNotifiesEvenWhenTheResultStays)
{
    Make("a * 0");
    formula->SetParamInput("a", a);
    a.SetValue(4.0);
    a.SetValue(5.0);
    EXPECT_EQ(formula->GetValue(), 0.0);
    // One notification from the binding and one from each of the two writes, although the result
    // is 0 throughout.
    EXPECT_EQ(changed.count, 3);
}

TEST_F(FormulaTest, UnusedNameCountsGesturesButNotChanges)
{
    Make("a");
    // The false result tells the caller that the formula has no such variable, yet the input is
    // still attached for its gestures.
    EXPECT_FALSE(formula->SetParamInput("zz", other));
    other.SetValue(1.0);
    EXPECT_EQ(changed.count, 0);
    other.StartCapture();
    EXPECT_EQ(started.count, 1);
}

TEST(FormulaCurve, ReadersEvaluateTheFunctionWithTheLastInputs)
{
    CInput k(3.0);
    CFormulaCurve curve(Math::BuildParametrizedFunction("x * k", "x"));
    EXPECT_TRUE(curve.SetParamInput("k", k));
    EXPECT_EQ(curve.GetValue().GetValue(2.0), 6.0);
    k.SetValue(-1.0);
    // The curve is fetched again after the input moved: at x = 2 it gave 2 * 3 = 6 and now gives 2
    // * -1 = -2.
    EXPECT_EQ(curve.GetValue().GetValue(2.0), -2.0);
}

// The link step of a FORMULA_PARAM: one command per variable; a variable that names nothing stays
// unbound, is reported by name, and fails the pass.
TEST(FormulaLinking, OnlyTheMissingVariableStaysUnbound)
{
    // The model only borrows these inputs, so they are declared before it and outlive it.
    CInput a(1.0);
    CInput b(2.0);
    CMemMessageLog log;
    CSkinModel model(nullptr, nullptr, &log);
    model.AddParam("a", &a, nullptr, Core::kBorrowed);
    model.AddParam("b", &b, nullptr, Core::kBorrowed);
    auto* formula = new CFormulaParam(Math::BuildParametrizedConstant("a + b + c"));
    // The model owns the formula from here on; the raw pointer stays usable below because the
    // model lives to the end of the test.
    ASSERT_TRUE(model.AddWrappedConstParam("sum", formula, nullptr, Core::kOwned));

    using CBind = TConnectByRefWithIdCommand<CFormulaParam, IConstCaptureParam>;
    bool result = true;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(
        formula->GetFormula()->GetParamNames());
    int commands = 0;
    for (names->GoToFirst(); !names->IsEnd(); names->GoToNext(), ++commands)
    {
        CBind bind(&model.GetObjects(), formula, &CFormulaParam::SetParamInput, names->GetValue());
        // Execute stands on the left of the && so that it runs even after a failure. The other way
        // round, one missing variable would keep those after it from being bound.
        result = bind.Execute() && result;
    }
    EXPECT_EQ(commands, 3);
    EXPECT_FALSE(result);
    ASSERT_EQ(log.GetEntryCount(), 1);
    EXPECT_STREQ(log.GetEntry(0)->GetText(), "c: Unknown identifier (object does not exist).");
    b.SetValue(5.0);
    // The unbound c counts as 0, so the sum is 1 + 5 + 0 = 6.
    EXPECT_EQ(FindTypedObject<IConstCaptureParam>(model.GetObjects(), "sum", false)->GetValue(), 6.0);
}

// A formula handed over before its inputs is disconnected before anything is deleted.
TEST(FormulaLinking, OwnedFormulaAndInputsTearDownInAnyOrder)
{
    auto model = std::make_unique<CSkinModel>(nullptr, nullptr, nullptr);
    auto* formula = new CFormulaParam(Math::BuildParametrizedConstant("a - b"));
    model->AddWrappedConstParam("f", formula, nullptr, Core::kOwned);
    auto* a = new CInput(1.0);
    auto* b = new CInput(2.0);
    model->AddParam("a", a, nullptr, Core::kOwned);
    model->AddParam("b", b, nullptr, Core::kOwned);
    formula->SetParamInput("a", *a);
    formula->SetParamInput("b", *b);
    // The gesture is left open on purpose, so the teardown also has to cope with a formula whose
    // gesture count is not 0.
    a->StartCapture();
    model.reset();
}

TEST(FormulaReferences, RecordsEveryInputNameOrReportsAnInvalidFormula)
{
    CMemMessageLog log;
    CSkinModelExposure refs;
    std::unique_ptr<Math::TIParametrizedFunction<Math::IFunction>> curve(
        Math::BuildParametrizedFunction("gain * shape(x) + offset", "x"));
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(RecordFormulaReferences(&log, refs, "c", curve.get()));
    EXPECT_TRUE(refs.Contains("gain"));
    EXPECT_TRUE(refs.Contains("offset"));
    // A name called like a function is an input too, while x is the curve's own argument and is
    // left out.
    EXPECT_TRUE(refs.Contains("shape"));
    EXPECT_FALSE(refs.Contains("x"));
    EXPECT_EQ(log.GetEntryCount(), 0);

    // The template argument is spelled out because it cannot be deduced from nullptr, which stands
    // for a formula that failed to compile.
    EXPECT_FALSE(RecordFormulaReferences<Math::IConstant>(&log, refs, "ACTION_TRIGGER", nullptr));
    ASSERT_EQ(log.GetEntryCount(), 1);
    EXPECT_STREQ(log.GetEntry(0)->GetText(), "ACTION_TRIGGER: cannot create object (invalid formula)");
}

} // namespace
