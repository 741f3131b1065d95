/*
 * Pins down how a raw parameter value is fitted to its type, rounded to a number of digits, and
 * turned into a position along its range and back. Tables of cases feed parameterised tests, so a
 * new rule is mostly a new row. The mapper tests go through the common interface for both the
 * linear and the logarithmic mapper, while the last test reads the scale factor that each
 * recomputes when its range changes.
 */
#include "datamodel/ParamPositionMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include "support/TestValues.h"

using namespace Velto::DataModel::Objects;

namespace
{

using TessellarTest::kNaN;
using TessellarTest::kInf;

// One call of ConformValue and its exact result. Types 0 and 3 snap to an end of the range, 1
// rounds to a whole number, and other codes leave the value as it is.
struct SConformCase
{
    double value, min, max;
    int type;
    double expected;
};

class ConformValueTest : public testing::TestWithParam<SConformCase>
{
};

TEST_P(ConformValueTest, SnapsRoundsOrKeeps)
{
    const SConformCase& c = GetParam();
    // Exact comparison works because each expected value is an end of the range, a whole number or
    // the input itself. A NaN could not be expected here, since it does not equal itself.
    EXPECT_EQ(ConformValue(c.value, c.min, c.max, c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ConformValueTest,
    testing::Values(SConformCase{0.5, 0, 1, 0, 0.0},        // the midpoint gives min
                    SConformCase{0.5000001, 0, 1, 0, 1.0},  // just above gives max
                    SConformCase{-3.0, 0, 1, 0, 0.0},       // boolean snaps, never clamps beyond
                    SConformCase{0.7, 0, 1, 3, 1.0},        // trigger behaves as boolean
                    SConformCase{kNaN, 0, 1, 0, 0.0},       // NaN snaps to min
                    SConformCase{0.7, 1, 0, 0, 1.0},        // inverted: the nearer end, here min
                    SConformCase{0.2, 1, 0, 3, 0.0},        // inverted: here max
                    SConformCase{0.5, 1, 0, 0, 1.0},        // inverted: the midpoint still gives min
                    SConformCase{-3.0, 1, 0, 0, 0.0},       // inverted: beyond max snaps to max
                    SConformCase{9.0, 8, 2, 0, 8.0},        // inverted, away from zero
                    SConformCase{kNaN, 1, 0, 0, 1.0},       // inverted: NaN snaps to min
                    SConformCase{3.0, 2, 2, 0, 2.0},        // empty range
                    SConformCase{2.5, 0, 10, 1, 3.0},       // halves away from zero
                    SConformCase{-2.5, -10, 10, 1, -3.0},   //
                    SConformCase{2.49, 0, 10, 1, 2.0},      //
                    SConformCase{12.0, 0, 1, 2, 12.0},      // real: unchanged, even out of range
                    SConformCase{12.0, 0, 1, 7, 12.0},      // unknown codes are real
                    SConformCase{0.123, 0, 1, -1, 0.123})); // negative codes too

struct SRoundCase
{
    double value;
    int digits;
    double expected;
};

class RoundToSignificantDigitsTest : public testing::TestWithParam<SRoundCase>
{
};

TEST_P(RoundToSignificantDigitsTest, Rounds)
{
    const SRoundCase& c = GetParam();
    EXPECT_DOUBLE_EQ(RoundToSignificantDigits(c.value, c.digits), c.expected);
}

// Digits are counted from the front for values above one: 1234.5 with 2 gives 1200. Below one they
// act as decimal places in these rows, so 0.01234 with 2 gives 0.01 and not 0.012. A negative
// count gives the same as 0 would, -0.5 becoming -1, and NaN becomes 0.
INSTANTIATE_TEST_SUITE_P(Table, RoundToSignificantDigitsTest,
                         testing::Values(SRoundCase{123.456, 3, 123.0}, SRoundCase{-0.5, -1, -1.0},
                                         SRoundCase{1234.5, 2, 1200.0}, SRoundCase{0.01234, 2, 0.01},
                                         SRoundCase{0.1234, 2, 0.12}, SRoundCase{1234.5, 3, 1230.0},
                                         SRoundCase{0.0, 3, 0.0}, SRoundCase{kNaN, 3, 0.0},
                                         SRoundCase{0.5, 0, 1.0}, SRoundCase{-1234.5, 2, -1200.0},
                                         SRoundCase{9.96, 2, 10.0}, SRoundCase{1e300, 5, 1e300}));

TEST(RoundToSignificantDigitsTest, ExtremesStayFinite)
{
    // Infinities pass through with their sign, unlike NaN, which the table above expects as 0.
    EXPECT_EQ(RoundToSignificantDigits(kInf, 3), kInf);
    EXPECT_EQ(RoundToSignificantDigits(-kInf, 3), -kInf);
    // 10^(digits - e) would overflow: the value comes back unchanged rather than NaN.
    EXPECT_EQ(RoundToSignificantDigits(1e-300, 30), 1e-300);
    // The same guard at the other end: the value is huge, yet 1000 digits still ask for a power of
    // ten beyond the range of double.
    EXPECT_EQ(RoundToSignificantDigits(1.7e308, 1000), 1.7e308);
}

// ---------------------------------------------------------------------------------------------

struct SMapperCase
{
    // Printed with a failure, because the numbers alone do not tell which row broke.
    const char* name;
    bool log;
    int type;
    double min, max;
    double value, position;   // ValueToPosition(value) == position
    // A separate pair for the way back, since conforming loses information: with type 1 on 0 to
    // 10, 2.6 maps to 0.3, but 0.3 maps back to 3.
    double position2, value2; // PositionToValue(position2) == value2
};

class PositionMapperTest : public testing::TestWithParam<SMapperCase>
{
};

TEST_P(PositionMapperTest, MapsBothWays)
{
    const SMapperCase& c = GetParam();
    std::unique_ptr<IParamPositionMapper> mapper;
    if (c.log)
        mapper = std::make_unique<CLogPositionMapper>(c.type, c.min, c.max);
    else
        mapper = std::make_unique<CLinearPositionMapper>(c.type, c.min, c.max);
    // The tolerance is absolute and absorbs the rounding of logarithms and exponentials.
    EXPECT_NEAR(mapper->ValueToPosition(c.value), c.position, 1e-9) << c.name;
    EXPECT_NEAR(mapper->PositionToValue(c.position2), c.value2, 1e-9) << c.name;

    // A clone maps the same.
    const std::unique_ptr<IParamPositionMapper> clone(mapper->Clone());
    EXPECT_NEAR(clone->ValueToPosition(c.value), c.position, 1e-9) << c.name;
}

// The integer row rounds before mapping: 2.6 becomes 3, position 0.3, and position 0.44 is 4.4,
// which becomes 4. An empty range maps with scale 1, so 6 on 5 to 5 gives 1.0, while each position
// leads back to 5. On a log scale the middle is the geometric mean, about 632.46 for 20 to 20000.
// With min 0 there is no logarithm to use, so just the maximum reaches position 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PositionMapperTest,
    testing::Values(SMapperCase{"default range", false, 2, 0, 0, 0.7, 0.7, 0.3, 0.0},
                    SMapperCase{"empty range", false, 2, 5, 5, 6, 1.0, 0.3, 5.0},
                    SMapperCase{"linear", false, 2, -10, 10, 5, 0.75, 0.25, -5.0},
                    SMapperCase{"not clamped", false, 2, 0, 10, 20, 2.0, -0.5, -5.0},
                    SMapperCase{"integer conforms", false, 1, 0, 10, 2.6, 0.3, 0.44, 4.0},
                    SMapperCase{"boolean conforms", false, 0, 0, 1, 0.4, 0.0, 0.6, 1.0},
                    // A switch whose range runs downwards: 0.7 lies nearer its min (1).
                    SMapperCase{"inverted boolean", false, 0, 1, 0, 0.7, 0.0, 0.6, 0.0},
                    SMapperCase{"inverted boolean, low", false, 0, 1, 0, 0.2, 1.0, 0.4, 1.0},
                    SMapperCase{"inverted log boolean", true, 0, 100, 1, 90, 0.0, 0.9, 1.0},
                    SMapperCase{"log min", true, 2, 20, 20000, 20, 0.0, 0.0, 20.0},
                    SMapperCase{"log max", true, 2, 20, 20000, 20000, 1.0, 1.0, 20000.0},
                    SMapperCase{"log middle", true, 2, 20, 20000, std::sqrt(20.0 * 20000.0), 0.5, 0.5,
                                632.4555320336759},
                    SMapperCase{"log from 0: max", true, 2, 0, 100, 100, 1.0, 1.0, 100.0},
                    SMapperCase{"log from 0: below max", true, 2, 0, 100, 99.9, 0.0, 0.99, 0.0}));

TEST(PositionMapperTest, ScalesFollowTheRange)
{
    CLinearPositionMapper linear(2, 0.0, 4.0);
    // The scale is one over the span, here 1 / (4 - 0). Once the span is zero or NaN it falls back
    // to 1, which keeps a division by zero out of the mapping.
    EXPECT_DOUBLE_EQ(linear.GetScale(), 0.25);
    linear.SetMax(0.0);
    EXPECT_DOUBLE_EQ(linear.GetScale(), 1.0);
    linear.SetMin(kNaN);
    EXPECT_DOUBLE_EQ(linear.GetScale(), 1.0);

    // The log scale is one over the logarithm of max / min: ln(e^2 / 1) is 2, hence 0.5. A min of
    // 0 or NaN has no usable ratio and gives 1.
    CLogPositionMapper log(2, 1.0, std::exp(2.0));
    EXPECT_DOUBLE_EQ(log.GetScale(), 0.5);
    log.SetMin(0.0);
    EXPECT_DOUBLE_EQ(log.GetScale(), 1.0);
    log.SetMin(kNaN);
    EXPECT_DOUBLE_EQ(log.GetScale(), 1.0);
    EXPECT_EQ(log.ValueToPosition(3.0), 0.0); // NaN min behaves as min 0
}

} // namespace
