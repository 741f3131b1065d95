/*
 * Checks the library of one- and two-variable math functions in each form it is offered: plain
 * function, shared instance, clone and object created from a type id. Two tables, expanded from
 * the library's own macro lists, tie these forms together by name. The reference tests look up a
 * table entry for each row of expected values and compare every form with it through SameDouble.
 * Further tests pin edge cases, integer limits, the inverse curve pairs, type registration and the
 * lifetime of shared instances.
 */
#include "math/LibraryFunction.h"

#include "core/ObjectsFactory.h"
#include "math/LibraryReferenceValues.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace Velto::Math;
using Velto::Runtime::TTypeInfo;

namespace
{

// One library function with the ways to reach it. The name links it to its reference row and to
// its type record, and the id is what the object factory is asked for.
struct UnaryEntry
{
    const char* name;
    UnaryLibraryFunction function;
    const IFunction* (*accessor)();
    const char* id;
};

struct BinaryEntry
{
    const char* name;
    BinaryLibraryFunction function;
    const IBinaryFunction* (*accessor)();
    const char* id;
};

// One token yields the name, the function and the accessor, so they cannot drift apart: Round
// gives "Round", &FunctionsLibrary::Round and &GetRoundFunction. The trailing comma separates the
// entries when the list macro expands them in a row.
#define UNARY_ENTRY(Name, Id) {#Name, &FunctionsLibrary::Name, &Get##Name##Function, Id},
// Accessors of two-variable functions carry an extra word: Modulo gives &GetModuloBinaryFunction.
#define BINARY_ENTRY(Name, Id) {#Name, &FunctionsLibrary::Name, &Get##Name##BinaryFunction, Id},
const UnaryEntry kUnary[] = {VELTO_MATH_UNARY_LIBRARY(UNARY_ENTRY)};
const BinaryEntry kBinary[] = {VELTO_MATH_BINARY_LIBRARY(BINARY_ENTRY)};
#undef UNARY_ENTRY
#undef BINARY_ENTRY

// Equal as IEEE values: both NaN, or the same value with the same sign of zero, allowing one unit in
// the last place for finite non-zero results (a libm routine may be inlined differently).
::testing::AssertionResult SameDouble(double expected, double actual)
{
    // NaN is dealt with first because it compares unequal to everything, itself included. One NaN
    // against a number falls through to the failure below.
    if (std::isnan(expected) || std::isnan(actual))
    {
        if (std::isnan(expected) && std::isnan(actual))
            return ::testing::AssertionSuccess();
    }
    else if (expected == 0.0 || actual == 0.0 || std::isinf(expected) || std::isinf(actual))
    {
        // 0.0 == -0.0 is true, so the sign bit has to be compared separately. A zero expected
        // against a tiny non-zero result fails here, even if they are neighbouring doubles.
        if (expected == actual && std::signbit(expected) == std::signbit(actual))
            return ::testing::AssertionSuccess();
    }
    else
    {
        // Neighbouring doubles of the same sign have bit patterns that differ by 1 when read as
        // integers, so the difference counts units in the last place. For example, 1.0 and the
        // next double above it differ by 1 and pass. The sign test comes first, which also keeps
        // the subtraction from overflowing.
        const auto a = std::bit_cast<std::int64_t>(expected);
        const auto b = std::bit_cast<std::int64_t>(actual);
        if ((a < 0) == (b < 0) && (a > b ? a - b : b - a) <= 1)
            return ::testing::AssertionSuccess();
    }
    // The hexadecimal form shows a difference in the last bits that the default six digits would
    // hide.
    return ::testing::AssertionFailure()
           << "expected " << expected << " (" << std::hexfloat << expected << std::defaultfloat << "), got "
           << actual << " (" << std::hexfloat << actual << ")";
}

// Returns a pointer into the static table, or null for an unknown name, so callers must check
// before using it.
const UnaryEntry* FindUnary(const char* name)
{
    for (const auto& entry : kUnary)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

const BinaryEntry* FindBinary(const char* name)
{
    for (const auto& entry : kBinary)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

} // namespace

TEST(FunctionsLibraryTest, LibraryHasTwentySevenAndTwentyOneFunctionsWithReferenceRows)
{
    // The loops below go from reference row to function, so a function without a row would go
    // unnoticed there. Comparing the sizes catches that; adding a function means changing these
    // numbers and the reference table together.
    EXPECT_EQ(std::size(kUnary), 27u);
    EXPECT_EQ(std::size(kBinary), 21u);
    EXPECT_EQ(std::size(LibraryReference::kUnaryRows), 27u);
    EXPECT_EQ(std::size(LibraryReference::kBinaryRows), 21u);
}

// Every function of one variable, as a plain function, through its shared instance and through a
// clone, against the reference table (signed zeros, NaN, infinities, huge and tiny values).
TEST(FunctionsLibraryTest, UnaryFunctionsAgreeWithReference)
{
    for (const auto& row : LibraryReference::kUnaryRows)
    {
        const UnaryEntry* entry = FindUnary(row.name);
        // An assertion that ends the test, since the entry is dereferenced next.
        ASSERT_NE(entry, nullptr) << row.name;
        std::unique_ptr<IFunction> clone(entry->accessor()->Clone());
        for (int i = 0; i < LibraryReference::kUnaryInputCount; ++i)
        {
            const double x = LibraryReference::kUnaryInputs[i];
            // to_string prints six decimals, so a tiny input appears as 0.000000 in a failure
            // message.
            SCOPED_TRACE(std::string(row.name) + "(" + std::to_string(x) + ")");
            EXPECT_TRUE(SameDouble(row.expected[i], entry->function(x)));
            EXPECT_TRUE(SameDouble(row.expected[i], entry->accessor()->GetValue(x)));
            EXPECT_TRUE(SameDouble(row.expected[i], clone->GetValue(x)));
        }
    }
}

TEST(FunctionsLibraryTest, BinaryFunctionsAgreeWithReference)
{
    constexpr int n = LibraryReference::kBinaryInputCount;
    for (const auto& row : LibraryReference::kBinaryRows)
    {
        const BinaryEntry* entry = FindBinary(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        std::unique_ptr<IBinaryFunction> clone(entry->accessor()->Clone());
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
            {
                const double x = LibraryReference::kBinaryInputs[i];
                const double y = LibraryReference::kBinaryInputs[j];
                SCOPED_TRACE(std::string(row.name) + "(" + std::to_string(x) + ", " + std::to_string(y) +
                             ")");
                // The expected values form a flat n by n table with x choosing the row and y the
                // column: i = 1, j = 2 is element n + 2. Swapping the indexes would test f(y, x),
                // which only symmetric functions would survive.
                EXPECT_TRUE(SameDouble(row.expected[i * n + j], entry->function(x, y)));
                EXPECT_TRUE(SameDouble(row.expected[i * n + j], entry->accessor()->GetValue(x, y)));
                EXPECT_TRUE(SameDouble(row.expected[i * n + j], clone->GetValue(x, y)));
            }
        }
    }
}

TEST(FunctionsLibraryTest, DocumentedEdgeCases)
{
    namespace L = FunctionsLibrary;
    const double nan = std::nan("");
    // The values are compared with SameDouble, so the sign of an expected zero matters: Negate(0)
    // must be -0, but Round(-0.4) must be +0.
    struct Case
    {
        const char* what;
        double actual;
        double expected;
    };
    // Some results look odd but are pinned on purpose. 0.49999999999999994 + 0.5 is exactly 1.0 in
    // double arithmetic, in line with the rounded result of 1. Average(max, max) is infinite
    // because the sum, 3.4e308, overflows before it is halved, and Module(1e200, 1e200) because
    // the squares do. Max and Min return their first argument when the two zeros tie. Modulo drops
    // the fractions first, so 7.9 and 2.5 give 7 % 2 = 1, and the sign follows the dividend.
    const Case cases[] = {
        {"Negate(0)", L::Negate(0.0), -0.0},
        {"Abs(-0)", L::Abs(-0.0), 0.0},
        {"SquareRoot(-4)", L::SquareRoot(-4.0), 0.0},
        {"SquareRoot(4)", L::SquareRoot(4.0), 2.0},
        {"Round(2.5)", L::Round(2.5), 3.0},
        {"Round(-2.5)", L::Round(-2.5), -3.0},
        {"Round(-0.4)", L::Round(-0.4), 0.0},
        {"Round(0.49999999999999994)", L::Round(0.49999999999999994), 1.0},
        {"Not(-0)", L::Not(-0.0), 1.0},
        {"Not(0.001)", L::Not(0.001), 0.0},
        {"TodB(1)", L::TodB(1.0), 0.0},
        {"FromdB(0)", L::FromdB(0.0), 1.0},
        {"NormExp(0)", L::NormExp(0.0), 0.0},
        {"NormLog3(0)", L::NormLog3(0.0), 0.0},
        {"Average(1, 2)", L::Average(1.0, 2.0), 1.5},
        {"Average(max, max)", L::Average(1.7e308, 1.7e308), INFINITY},
        {"Max(-0, +0)", L::Max(-0.0, 0.0), -0.0},
        {"Min(+0, -0)", L::Min(0.0, -0.0), 0.0},
        {"Max(1, NaN)", L::Max(1.0, nan), 1.0},
        {"Module(3, 4)", L::Module(3.0, 4.0), 5.0},
        {"Module(1e200, 1e200)", L::Module(1e200, 1e200), INFINITY},
        {"Distance(2, 5)", L::Distance(2.0, 5.0), 3.0},
        {"Division(-1, 0)", L::Division(-1.0, 0.0), -INFINITY},
        {"Equality(0.1 + 0.2, 0.3)", L::Equality(0.1 + 0.2, 0.3), 0.0},
        {"LowerThanEqual(2, 2)", L::LowerThanEqual(2.0, 2.0), 1.0},
        {"LowerThan(2, 2)", L::LowerThan(2.0, 2.0), 0.0},
        {"And(0.5, -2)", L::And(0.5, -2.0), 1.0},
        {"And(-0, 1)", L::And(-0.0, 1.0), 0.0},
        {"Or(0, -3)", L::Or(0.0, -3.0), 1.0},
        {"Modulo(7.9, 2.5)", L::Modulo(7.9, 2.5), 1.0},
        {"Modulo(-7, 2)", L::Modulo(-7.0, 2.0), -1.0},
        {"Modulo(7, -2)", L::Modulo(7.0, -2.0), 1.0},
        {"X(3, 4)", L::X(3.0, 4.0), 3.0},
        {"Y(3, 4)", L::Y(3.0, 4.0), 4.0},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameDouble(c.expected, c.actual)) << c.what;
    // The table has Max(1, NaN) giving 1, but with NaN first the result is NaN: the order of the
    // arguments decides.
    EXPECT_TRUE(std::isnan(L::Max(nan, 1.0)));
    // The decibel pair works on amplitudes: 10^(-6/20) is 0.501187 and 20 * log10(0.5) is -6.0206.
    // These expected values are rounded, hence the wider tolerances.
    EXPECT_NEAR(L::FromdB(-6.0), 0.501187, 1e-6);
    EXPECT_NEAR(L::TodB(0.5), -6.0206, 1e-4);
    EXPECT_NEAR(L::NormLog3(0.5), 0.8998, 1e-4);
    EXPECT_NEAR(L::NormLog(0.5), 0.5850, 1e-4);
    EXPECT_NEAR(L::NormExp3(0.5), 0.0306, 1e-4);
}

// "%" reaches Modulo from any formula: a divisor below 1 in magnitude, the one overflowing integer
// division and operands that are not 32-bit integers must answer, not trap.
TEST(FunctionsLibraryTest, ModuloNeverTraps)
{
    namespace L = FunctionsLibrary;
    // 0.5 is cut to the integer 0, as is -0.99 below, which leaves no divisor; the answer is NaN,
    // as for a true 0.
    EXPECT_TRUE(std::isnan(L::Modulo(5.0, 0.5)));
    EXPECT_TRUE(std::isnan(L::Modulo(5.0, -0.99)));
    EXPECT_TRUE(std::isnan(L::Modulo(5.0, 0.0)));
    // The quotient 2147483648 does not fit in 32 bits although the remainder is simply 0, so this
    // pair needs an answer of its own.
    EXPECT_EQ(L::Modulo(-2147483648.0, -1.0), 0.0);
    EXPECT_TRUE(std::isnan(L::Modulo(std::nan(""), 3.0)));
    EXPECT_TRUE(std::isnan(L::Modulo(3.0, std::nan(""))));
    EXPECT_TRUE(std::isnan(L::Modulo(1e10, 3.0)));
    EXPECT_TRUE(std::isnan(L::Modulo(INFINITY, 3.0)));
    // The range applies after the fraction is dropped: 2147483647.9 becomes 2147483647, which
    // still fits, and its remainder by 10 is 7.
    EXPECT_EQ(L::Modulo(2147483647.9, 10.0), 7.0);
    EXPECT_TRUE(std::isnan(GetModuloBinaryFunction()->GetValue(1.0, 0.25)));
}

// Round converts to a 32-bit integer; beyond that range it saturates rather than converting out of
// range, and NaN stays NaN.
TEST(FunctionsLibraryTest, RoundSaturatesOutsideInt32)
{
    namespace L = FunctionsLibrary;
    EXPECT_EQ(L::Round(1e300), 2147483647.0);
    EXPECT_EQ(L::Round(-1e300), -2147483648.0);
    EXPECT_EQ(L::Round(INFINITY), 2147483647.0);
    EXPECT_EQ(L::Round(-INFINITY), -2147483648.0);
    // These two inputs round exactly onto the ends of the range, so the limits themselves must be
    // reachable and not just the result of clamping.
    EXPECT_EQ(L::Round(2147483646.6), 2147483647.0);
    EXPECT_EQ(L::Round(-2147483647.6), -2147483648.0);
    EXPECT_TRUE(std::isnan(L::Round(std::nan(""))));
}

TEST(FunctionsLibraryTest, NormalisedCurvesAreInversePairs)
{
    namespace L = FunctionsLibrary;
    const std::pair<UnaryLibraryFunction, UnaryLibraryFunction> pairs[] = {{&L::NormExp, &L::NormLog},
                                                                           {&L::NormExp1, &L::NormLog1},
                                                                           {&L::NormExp2, &L::NormLog2},
                                                                           {&L::NormExp3, &L::NormLog3}};
    // Inside the loop exp and log name the two curves of the pair, not the standard math
    // functions.
    for (const auto& [exp, log] : pairs)
    {
        // Both curves must start at exactly 0, while at 1 a rounding error of 1e-15 is accepted.
        EXPECT_EQ(exp(0.0), 0.0);
        EXPECT_EQ(log(0.0), 0.0);
        EXPECT_NEAR(exp(1.0), 1.0, 1e-15);
        EXPECT_NEAR(log(1.0), 1.0, 1e-15);
        for (int i = 0; i <= 100; ++i)
        {
            const double x = i / 100.0;
            // Both orders are tried in steps of 0.01 across 0 to 1, so each curve is checked as
            // the inverse of the other.
            EXPECT_NEAR(log(exp(x)), x, 1e-12);
            EXPECT_NEAR(exp(log(x)), x, 1e-12);
        }
    }
}

TEST(FunctionsLibraryTest, TypeRecordsAndRegistration)
{
    for (const auto& entry : kUnary)
    {
        const IFunction* shared = entry.accessor();
        EXPECT_STREQ(shared->GetTypeId(), entry.id) << entry.name;
        const Velto::Runtime::IRTTypeInfo* info = Velto::Runtime::FindTypeInfo(entry.id);
        ASSERT_NE(info, nullptr) << entry.name;
        // The recorded name is spelled out in full, for example
        // "TFunction<&FunctionsLibrary::Round>", so renaming a library function changes it too.
        EXPECT_EQ(std::string(info->GetName()),
                  std::string("TFunction<&FunctionsLibrary::") + entry.name + ">");
        // The cast must name the same interface as the requested TypeId, because static_cast
        // checks nothing at run time. The caller owns the new object, which the unique_ptr then
        // deletes.
        std::unique_ptr<IFunction> created(
            static_cast<IFunction*>(Velto::Runtime::CreateObject(entry.id, TTypeInfo<IFunction>::TypeId)));
        ASSERT_NE(created, nullptr) << entry.name;
        EXPECT_STREQ(created->GetTypeId(), entry.id);
        EXPECT_TRUE(SameDouble(entry.function(0.3), created->GetValue(0.3)));
        // Registered for IFunction only.
        EXPECT_EQ(Velto::Runtime::CreateObject(entry.id, TTypeInfo<IBinaryFunction>::TypeId), nullptr);
    }
    for (const auto& entry : kBinary)
    {
        EXPECT_STREQ(entry.accessor()->GetTypeId(), entry.id) << entry.name;
        const Velto::Runtime::IRTTypeInfo* info = Velto::Runtime::FindTypeInfo(entry.id);
        ASSERT_NE(info, nullptr) << entry.name;
        EXPECT_EQ(std::string(info->GetName()),
                  std::string("TBinaryFunction<&FunctionsLibrary::") + entry.name + ">");
        std::unique_ptr<IBinaryFunction> created(static_cast<IBinaryFunction*>(
            Velto::Runtime::CreateObject(entry.id, TTypeInfo<IBinaryFunction>::TypeId)));
        ASSERT_NE(created, nullptr) << entry.name;
        EXPECT_TRUE(SameDouble(entry.function(0.3, -2.0), created->GetValue(0.3, -2.0)));
        // The reverse of the unary check: an id of a two-variable function yields null when a
        // one-variable interface is requested.
        EXPECT_EQ(Velto::Runtime::CreateObject(entry.id, TTypeInfo<IFunction>::TypeId), nullptr);
    }
}

TEST(FunctionsLibraryTest, SharedInstancesAreStableAndClonesIndependent)
{
    for (const auto& entry : kUnary)
    {
        const IFunction* shared = entry.accessor();
        EXPECT_EQ(shared, entry.accessor());
        IFunction* clone = shared->Clone();
        EXPECT_NE(clone, shared);
        EXPECT_STREQ(clone->GetTypeId(), shared->GetTypeId());
        // The shared instance is evaluated after its clone is gone, which would expose any state
        // the two had in common.
        delete clone;
        EXPECT_TRUE(SameDouble(entry.function(2.0), shared->GetValue(2.0)));
    }
    // Only the stable address is checked here; clones of the two-variable functions are evaluated
    // in the reference test.
    for (const auto& entry : kBinary)
        EXPECT_EQ(entry.accessor(), entry.accessor());
}
