/*
 * Checks a list of doubles whose length is fixed at construction. Indexes outside it are harmless
 * to read or write, and operations that take a second list do nothing when the lengths differ.
 */
#include "datamodel/ParamsValues.h"

#include <gtest/gtest.h>

#include <limits>

using Velto::Audio::DSP::CParamsValues;

namespace
{

TEST(ParamsValuesTest, FixedLengthAndBounds)
{
    CParamsValues values(3, nullptr);
    EXPECT_EQ(values.GetCount(), 3);
    // Index 3 is one past the end; the write is dropped and the list does not grow.
    values.SetValue(3, 1.0);
    values.SetValue(-1, 1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(values.GetValue(i), 0.0);
    EXPECT_EQ(values.GetValue(5), 0.0);
    EXPECT_EQ(values.GetValue(-1), 0.0);

    const double source[] = {1.0, 2.0};
    EXPECT_EQ(CParamsValues(0, source).GetCount(), 0);
    EXPECT_EQ(CParamsValues(-2, nullptr).GetCount(), 0);

    const CParamsValues copied(2, source);
    const CParamsValues copy(copied);
    EXPECT_EQ(copy.GetValue(1), 2.0);
    // The reference to the interface selects the constructor that copies from a view instead of
    // the copy constructor.
    const Velto::Containers::IConstValueVector<double>& view = copied;
    const CParamsValues fromView(view);
    EXPECT_TRUE(fromView.IsEqual(copied));
}

TEST(ParamsValuesTest, EqualityCopyAndIncrement)
{
    const double a[] = {10.0, 20.0};
    const double b[] = {0.0, 10.0};
    const double prefix[] = {10.0, 20.0, 30.0};
    CParamsValues values(2, a);
    // The first two values agree, so only the length tells them apart.
    EXPECT_FALSE(values.IsEqual(CParamsValues(3, prefix)));
    EXPECT_FALSE(values.IsEqual(CParamsValues(2, b)));
    const double withNaN[] = {std::numeric_limits<double>::quiet_NaN(), 20.0};
    EXPECT_TRUE(values.IsEqual(CParamsValues(2, withNaN))) << "NaN matches anything";

    CParamsValues increment(2, a);
    // Each element becomes the difference divided by the steps: (10 - 0) / 4 and (20 - 10) / 4 are
    // both 2.5.
    increment.MakeIncrement(CParamsValues(2, b), 4);
    EXPECT_EQ(increment.GetValue(0), 2.5);
    EXPECT_EQ(increment.GetValue(1), 2.5);
    CParamsValues zeroSteps(2, a);
    // Zero steps give a zero increment instead of a division by zero.
    zeroSteps.MakeIncrement(CParamsValues(2, b), 0);
    EXPECT_EQ(zeroSteps.GetValue(0), 0.0);
    EXPECT_EQ(zeroSteps.GetValue(1), 0.0);
    CParamsValues otherLength(2, a);
    otherLength.MakeIncrement(CParamsValues(3, prefix), 1);
    // Had the step been computed, 10 - 10 would have left 0 here.
    EXPECT_EQ(otherLength.GetValue(0), 10.0);

    values.CopyValues(CParamsValues(2, b));
    EXPECT_EQ(values.GetValue(1), 10.0);
    values.CopyValues(CParamsValues(3, prefix));
    EXPECT_EQ(values.GetValue(1), 10.0);
}

} // namespace
