/*
 * Pins the table that turns a type number into a curve and its inverse, along with the name tables
 * and the range helpers that go with it. The pairs are compared by pointer, so the checks need
 * each library getter to return the same shared object on repeated calls. The pairs are first
 * checked row by row against literal getters, then numerically for symmetry and round trips.
 */
#include "math/MappingTypes.h"

#include "math/LibraryFunction.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Velto::Math;

namespace
{

struct Pair
{
    const IFunction* curve = nullptr;
    const IFunction* inverse = nullptr;
};

// Both pointers start as null, so an output that the call left unset fails the comparison instead
// of comparing garbage.
Pair PairOf(std::int32_t type)
{
    Pair pair;
    GetMappingFunctionPair(type, pair.curve, pair.inverse);
    return pair;
}

} // namespace

TEST(MappingTypesTest, PairsOfEveryType)
{
    struct Row
    {
        std::int32_t type;
        const IFunction* curve;
        const IFunction* inverse;
    };
    // The rows outside 0 to 12 pin the fallback to the identity for both outputs. The two integer
    // extremes would expose a table index or a subtraction done without a range check.
    const Row rows[] = {
        {0, GetNormLog3Function(), GetNormExp3Function()},
        {1, GetNormLog2Function(), GetNormExp2Function()},
        {2, GetNormLog1Function(), GetNormExp1Function()},
        {3, GetIdentityFunction(), GetIdentityFunction()},
        {4, GetSquareRootFunction(), GetSquareFunction()},
        {5, GetNormLogFunction(), GetNormExpFunction()},
        {6, GetIdentityFunction(), GetIdentityFunction()},
        {7, GetNormExpFunction(), GetNormLogFunction()},
        {8, GetSquareFunction(), GetSquareRootFunction()},
        {9, GetIdentityFunction(), GetIdentityFunction()},
        {10, GetNormExp1Function(), GetNormLog1Function()},
        {11, GetNormExp2Function(), GetNormLog2Function()},
        {12, GetNormExp3Function(), GetNormLog3Function()},
        {13, GetIdentityFunction(), GetIdentityFunction()},
        {-1, GetIdentityFunction(), GetIdentityFunction()},
        {INT32_MIN, GetIdentityFunction(), GetIdentityFunction()},
        {INT32_MAX, GetIdentityFunction(), GetIdentityFunction()},
    };
    for (const auto& row : rows)
    {
        const Pair pair = PairOf(row.type);
        EXPECT_EQ(pair.curve, row.curve) << "type " << row.type;
        EXPECT_EQ(pair.inverse, row.inverse) << "type " << row.type;
    }
}

// Type k and type 12 - k are mirrors, and each inverse undoes its curve over [0, 1], with the end
// points kept (0 to 0, 1 to 1 within the last bits).
TEST(MappingTypesTest, MirrorsAndRoundTrips)
{
    // Type 6 is its own mirror, so there the two expectations require its curve and its inverse to
    // be the same object.
    for (std::int32_t k = 0; k <= 12; ++k)
    {
        const Pair pair = PairOf(k);
        const Pair mirror = PairOf(12 - k);
        EXPECT_EQ(pair.curve, mirror.inverse) << "type " << k;
        EXPECT_EQ(pair.inverse, mirror.curve) << "type " << k;
        EXPECT_EQ(pair.curve->GetValue(0.0), 0.0) << "type " << k;
        EXPECT_NEAR(pair.curve->GetValue(1.0), 1.0, 1e-15) << "type " << k;
        for (int i = 0; i <= 64; ++i)
        {
            // Sixty-fourths are exact in binary, so the positions bring in no rounding of their
            // own, and the last one is exactly 1.0.
            const double position = i / 64.0;
            const double value = pair.curve->GetValue(position);
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0 + 1e-15);
            // The tolerance is wider than at the end points because the errors of two functions
            // add up here. For type 4, position 0.25 goes to 0.5 by the square root and back to
            // 0.25 by the square.
            EXPECT_NEAR(pair.inverse->GetValue(value), position, 1e-12) << "type " << k << " at " << position;
        }
    }
    // The midpoints fix the direction: if all curves were exchanged with their inverses, the
    // symmetry and round trip checks above would still hold.
    EXPECT_NEAR(PairOf(0).curve->GetValue(0.5), 0.8998, 1e-4);
    EXPECT_NEAR(PairOf(12).curve->GetValue(0.5), 0.0306, 1e-4);
}

TEST(MappingTypesTest, Names)
{
    const char* const types[] = {"Log3", "Log2",   "Log1", "Log0", "Square Root", "Log", "Linear",
                                 "Exp",  "Square", "Exp0", "Exp1", "Exp2",        "Exp3"};
    const char* const responses[] = {"Fast 5", "Fast 4", "Fast 3", "Fast 2", "Fast 1", "Fast",  "Linear",
                                     "Slow",   "Slow 1", "Slow 2", "Slow 3", "Slow 4", "Slow 5"};
    // The type number is the index into both tables. The bound comes from the library, so raising
    // that count requires longer lists above, or the loop reads past them.
    for (int i = 0; i < kMappingTypesCount; ++i)
    {
        EXPECT_STREQ(MappingTypeNames[i], types[i]);
        EXPECT_STREQ(MappingResponseNames[i], responses[i]);
    }
}

TEST(MappingTypesTest, NormalizeAndDenormalize)
{
    struct Case
    {
        double actual;
        double expected;
    };
    // Values outside the range are not clamped, so 15 in 0 to 10 gives 1.5. A descending range
    // works too: (2 - 10) / (0 - 10) is 0.8, and 10 + 0.5 * (0 - 10) is 5. A range of zero width
    // gives 1.0 rather than dividing by zero.
    const Case cases[] = {
        {NormalizeValue(5, 0, 10), 0.5},    {NormalizeValue(15, 0, 10), 1.5},
        {NormalizeValue(2, 10, 0), 0.8},    {NormalizeValue(3, 2, 2), 1.0},
        {DenormalizeValue(0.25, 0, 8), 2},  {DenormalizeValue(0.5, 10, 0), 5},
        {DenormalizeValue(1.5, 0, 10), 15},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.actual, c.expected);
}
