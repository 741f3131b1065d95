/*
 * Links several source curves to target curves and checks that the targets receive the sources
 * combined by the current operation, which is a sum until another is set. The link writes when it
 * is enabled, when a source changes and when the operation is replaced. The fixture counts the
 * target's change events, which exposes writes that should not happen.
 */
#include "datamodel/MultipleCaptureCurveLink.h"

#include "datamodel/CaptureCurve.h"
#include "math/Constant.h"
#include "math/FunctionsAggregate.h"

#include "Counter.h"

#include <gtest/gtest.h>

using namespace Velto;
using namespace Velto::DataModel::Objects;
using Velto::Math::CConstantFunction;
using Velto::Tests::CCounter;

namespace
{

class MultipleCaptureCurveLinkTest : public testing::Test
{
protected:
    MultipleCaptureCurveLinkTest()
    {
        first.SetValue(CConstantFunction(1.0));
        second.SetValue(CConstantFunction(2.0));
        target.GetValueChangedEvent().AddListener(&targetChanged.command);
    }
    ~MultipleCaptureCurveLinkTest() override
    {
        link.Disconnect();
        // The counter is destroyed before target, since members go in reverse order, so its
        // command has to leave the event first.
        target.GetValueChangedEvent().DetachListener(&targetChanged.command);
    }

    CCaptureCurve first, second, target;
    CCounter targetChanged;
    CMultipleCaptureCurveLink link;
};

TEST_F(MultipleCaptureCurveLinkTest, TargetsReceiveTheSumOfTheSources)
{
    link.AddSource(&first);
    link.AddSource(&second);
    link.AddTarget(&target);
    link.SetEnabled(true);
    EXPECT_EQ(target.GetValue().GetValue(0.5), 3.0);
    EXPECT_EQ(link.GetOperation().GetCount(), 0) << "the operands are dropped after the update";

    second.SetValue(CConstantFunction(5.0));
    EXPECT_EQ(target.GetValue().GetValue(0.5), 6.0) << "the target keeps its own copy";

    // With sources 1 and 5 the product is 5 and the difference 1 - 5 = -4, which also shows that
    // the order of adding counts.
    link.SetOperation(Math::CFunctionsProduct());
    EXPECT_EQ(target.GetValue().GetValue(0.5), 5.0);
    link.SetOperation(Math::CFunctionsDiff());
    EXPECT_EQ(target.GetValue().GetValue(0.5), -4.0);
}

TEST_F(MultipleCaptureCurveLinkTest, WithoutSourcesTargetsReceiveTheEmptyOperation)
{
    link.AddTarget(&target);
    link.SetEnabled(true);
    // Enabling writes once even without sources, and the empty sum is 0.
    EXPECT_EQ(targetChanged.count, 1);
    EXPECT_EQ(target.GetValue().GetValue(0.5), 0.0);
}

TEST_F(MultipleCaptureCurveLinkTest, ASourceThatIsATargetIsNotWrittenByItsOwnChange)
{
    link.AddSource(&first);
    link.AddSource(&target);
    link.AddTarget(&target);
    link.AddTarget(&second);
    target.SetValue(CConstantFunction(4.0));
    link.SetEnabled(true); // refresh: 1 + 4 into both targets
    EXPECT_EQ(target.GetValue().GetValue(0.0), 5.0);
    EXPECT_EQ(second.GetValue().GetValue(0.0), 5.0);
    const int changes = targetChanged.count;
    // The sum 1 + 10 = 11 goes to second only. Written back into target, it would alter a source
    // and change the sum again.
    target.SetValue(CConstantFunction(10.0));
    EXPECT_EQ(targetChanged.count, changes + 1) << "only the test's own store";
    EXPECT_EQ(second.GetValue().GetValue(0.0), 11.0);
}

} // namespace
