/*
 * Checks the conversions between parameter values and 32-bit control positions, with linear,
 * logarithmic and piecewise tapers, then the decibel, 24-bit fixed-point, rounding and channel
 * format helpers. The control range runs from kLowest to kHighest with 0 at its middle, and most
 * conversions are tested at both ends, in the middle and outside their bounds. Round trips use
 * tolerances because a control position is a whole number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "support/TestValues.h"

namespace
{

using TessellarTest::kLowest;
using TessellarTest::kHighest;

TEST(ControlValuesTest, IntegerRanges)
{
    const struct
    {
        // The last row spans the whole 32-bit range, where max - min does not fit in a 32-bit
        // integer.
        std::int32_t controlValue, min, max, expected;
    } toLong[] = {
        {kLowest, 0, 10, 0},  {kHighest, 0, 10, 10},
        {0, 0, 10, 5}, // just above the middle rounds to 5
        {kLowest, -5, 5, -5}, {kHighest, kLowest, kHighest, kHighest},
    };
    for (const auto& c : toLong)
    {
        EXPECT_EQ(ControlValueToLong(c.controlValue, c.min, c.max), c.expected) << c.controlValue;
    }
    const struct
    {
        // Values outside the range land on its nearest end: -3 acts as 0 and 99 as 10.
        std::int32_t value, min, max, expected;
    } toControl[] = {
        {0, 0, 10, kLowest},   {10, 0, 10, kHighest}, {-3, 0, 10, kLowest},
        {99, 0, 10, kHighest}, {5, 0, 10, 0},
    };
    for (const auto& c : toControl)
    {
        EXPECT_EQ(LongToControlValue(c.value, c.min, c.max), c.expected) << c.value;
    }
}

TEST(ControlValuesTest, RealRangesEitherWay)
{
    EXPECT_DOUBLE_EQ(ControlValueToDouble(kLowest, -1, 1), -1);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(kHighest, -1, 1), 1);
    EXPECT_DOUBLE_EQ(ControlValueToDouble(kLowest, 10, 0), 10);
    // Reversed bounds: 10 is the lowest position, 0 the highest, and values are clamped to [0, 10].
    EXPECT_EQ(DoubleToControlValue(10, 10, 0), kLowest);
    EXPECT_EQ(DoubleToControlValue(0, 10, 0), kHighest);
    EXPECT_EQ(DoubleToControlValue(-5, 10, 0), kHighest);
    EXPECT_EQ(DoubleToControlValue(20, 10, 0), kLowest);
    EXPECT_EQ(DoubleToControlValue(0.5, 0, 1), 0);
    for (const double v : {0.0, 0.25, 0.7, 1.0})
    {
        // One control step is 1 / 2^32 of the range, about 2.3e-10, so rounding stays inside the
        // tolerance.
        EXPECT_NEAR(ControlValueToDouble(DoubleToControlValue(v, 0, 1), 0, 1), v, 1e-9);
    }
}

TEST(ControlValuesTest, LogarithmicTaper)
{
    EXPECT_NEAR(LogControlValueToDouble(kLowest, 20, 20000), 20, 1e-9);
    EXPECT_NEAR(LogControlValueToDouble(kHighest, 20, 20000), 20000, 1e-9);
    // 632.455532 is the square root of 20 * 20000, the geometric middle, which a logarithmic taper
    // puts at the centre of the travel.
    EXPECT_NEAR(LogControlValueToDouble(LogDoubleToControlValue(632.455532, 20, 20000), 20, 20000),
                632.455532, 1e-3);
    EXPECT_EQ(LogDoubleToControlValue(1, 20, 20000), kLowest); // clamped first
}

TEST(ControlValuesTest, PiecewiseTaper)
{
    const double breakpoints[] = {0, 10, 100};
    // The share of the control travel given to each segment; two segments need three breakpoints.
    // The value 10 ends the first half, so it maps to about 0, and 55, halfway from 10 to 100,
    // sits at three quarters of the travel.
    const double shares[] = {0.5, 0.5};
    EXPECT_EQ(PiecewiseToControlValue(0, breakpoints, shares, 2), kLowest);
    EXPECT_EQ(PiecewiseToControlValue(100, breakpoints, shares, 2), kHighest);
    EXPECT_EQ(PiecewiseToControlValue(500, breakpoints, shares, 2), kHighest);
    EXPECT_NEAR(PiecewiseToControlValue(10, breakpoints, shares, 2), 0, 1);
    EXPECT_NEAR(ControlValueToPiecewise(0, breakpoints, shares, 2), 10, 1e-6);
    EXPECT_NEAR(ControlValueToPiecewise(kLowest, breakpoints, shares, 2), 0, 1e-9);
    EXPECT_NEAR(
        ControlValueToPiecewise(PiecewiseToControlValue(55, breakpoints, shares, 2), breakpoints, shares, 2),
        55, 1e-4);
    // Shares that do not cover the position.
    const double partial[] = {0.25, 0.25};
    // These shares cover only half the travel, so the top position falls in no segment and the
    // result is the number 2147483647 rather than a value from the breakpoints.
    EXPECT_EQ(ControlValueToPiecewise(kHighest, breakpoints, partial, 2), 2147483647.0);
}

TEST(ControlValuesTest, Decibels)
{
    const struct
    {
        // Decibels are 20 * log10(gain) with a floor of -144: a gain of 1e-9 would give -180, and
        // 0 has no finite logarithm.
        double gain, decibels;
    } cases[] = {{1, 0}, {0, -144}, {1e-9, -144}, {10, 20}, {0.5, -6.0205999}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(GainToDB(c.gain), c.decibels, 1e-6) << c.gain;
        EXPECT_NEAR(GainToDB(&c.gain), c.decibels, 1e-6) << c.gain;
    }
    // The literal must be 0.0: a plain 0 converts equally to double and to a null pointer, making
    // the overloads ambiguous.
    EXPECT_DOUBLE_EQ(DBToGain(0.0), 1);
    const double twenty = 20;
    EXPECT_DOUBLE_EQ(DBToGain(&twenty), 10);
}

TEST(ControlValuesTest, FixedPointLimits)
{
    // The largest 24-bit value over 2^23. Positive full scale falls one step short of 1, while
    // negative full scale reaches -1 exactly.
    const double top = 8388607.0 / 8388608.0;
    const struct
    {
        std::int32_t value;
        double expected;
    } toDouble[] = {{8388607, top},   {8388608, top}, {-8388608, -1.0},
                    {-8388609, -1.0}, {4194304, 0.5}, {0, 0}};
    for (const auto& c : toDouble)
    {
        EXPECT_DOUBLE_EQ(Fixed24ToDouble(c.value), c.expected) << c.value;
    }
    // Beyond a bound the result is full scale, not the bound itself: 100 against a limit of 50
    // gives top, not 50 / 2^23.
    EXPECT_DOUBLE_EQ(Fixed24ToDoubleBounded(100, 50, -50), top);
    EXPECT_DOUBLE_EQ(Fixed24ToDoubleBounded(-100, 50, -50), -1.0);
    EXPECT_DOUBLE_EQ(Fixed24ToDoubleUnclamped(16777216), 2.0);

    EXPECT_EQ(DoubleToFixed24(1.0), 8388607);
    // This conversion scales by 8388607, so both signs are symmetric. The clamped one below scales
    // by 8388608, which is why 0.5 gives 4194304 there and its low end is -8388608.
    EXPECT_EQ(DoubleToFixed24(-1.0), -8388607);
    EXPECT_EQ(DoubleToFixed24Clamped(1.0, 1.0, -1.0), 8388607);
    EXPECT_EQ(DoubleToFixed24Clamped(-1.5, 1.0, -1.0), -8388608);
    EXPECT_EQ(DoubleToFixed24Clamped(0.5, 1.0, -1.0), 4194304);
    EXPECT_EQ(DoubleToFixed24Rounded(2.5 / 8388608.0, 1.0, -1.0), 2); // ties to even
    EXPECT_EQ(DoubleToFixed24Rounded(3.5 / 8388608.0, 1.0, -1.0), 4);
    // The clamped form drops the fraction, so 1.6 steps become 1 where rounding would give 2.
    EXPECT_EQ(DoubleToFixed24Clamped(1.6 / 8388608.0, 1.0, -1.0), 1);
    EXPECT_EQ(DoubleToFixed24Wide(100.0), 838860800);
    // Out of 32 bits: saturated, not undefined.
    EXPECT_EQ(DoubleToFixed24Wide(1e6), 2147483647);
    EXPECT_EQ(DoubleToFixed24(-1e6), kLowest);
}

TEST(ControlValuesTest, NumericHelpers)
{
    const double bounds[] = {0, 10, 100};
    const double steps[] = {0.5, 5};
    const struct
    {
        // 3.3 is 6.6 steps of 0.5 and rounds to 7 steps, 3.5. In the second range 42 goes to 40,
        // and the tie at 47.5 goes up to 50. Values outside the bounds are left alone.
        double value, expected;
    } cases[] = {{3.3, 3.5}, {42, 40}, {47.5, 50}, {150, 150}, {-1, -1}};
    for (const auto& c : cases)
    {
        double v = c.value;
        QuantizeToRangeStep(v, bounds, steps, 2);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.value;
    }
    EXPECT_EQ(RoundExtendedToLong(2.5L), 3);
    // Halves go towards positive infinity, so -2.5 becomes -2, not -3.
    EXPECT_EQ(RoundExtendedToLong(-2.5L), -2);
    const double one = 1;
    const double other = 1;
    // Both helpers return a reference to one of their arguments, and on a tie it is the first.
    // Comparing addresses shows which.
    EXPECT_EQ(&MinDouble(one, other), &one);
    EXPECT_EQ(&MaxDouble(one, other), &one);
    const double two = 2;
    EXPECT_EQ(&MinDouble(two, one), &one);
    EXPECT_EQ(&MaxDouble(one, two), &two);
    EXPECT_DOUBLE_EQ(NumericConstants().pi, std::numbers::pi);
    EXPECT_DOUBLE_EQ(NumericConstants().invSqrt2, std::sqrt(0.5));
}

TEST(ControlValuesTest, ChannelFormats)
{
    // Indexed by format code. Some counts appear twice, so the count alone does not identify a
    // format.
    const std::int32_t channels[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8};
    for (std::int32_t code = 0; code <= 10; ++code)
    {
        EXPECT_EQ(ChannelCountOfFormat(code), channels[code]) << code;
        EXPECT_EQ(IsAlternateChannelFormat(code), code == 6 || code == 8 || code == 10) << code;
    }
    for (const std::int32_t code : {-1, 11})
    {
        try
        {
            ChannelCountOfFormat(code);
            // Records the failure without leaving the loop, so the other code is still tried.
            ADD_FAILURE() << code;
        }
        catch (const CDAEError& error)
        {
            EXPECT_EQ(error.GetCode(), -7401);
        }
    }
}

} // namespace
