#include "math/formula/FormulaCompiler.h"

#include "math/FunctionComposition.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"
#include "math/formula/FormulaBuilder.h"
#include "math/formula/FormulaTestHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include "support/TestValues.h"

namespace
{

using namespace Velto::Math;

using TessellarTest::kPi;

struct ConstantCase
{
    const char* text;
    double value;
};

const ConstantCase kConstants[] = {
    {"2+3", 5.0},
    {"2^10", 1024.0},
    {"pi", kPi},
    {"-pi", -kPi},
    {"true + 1", 2.0},
    {"false", 0.0},
    {"1 + 2@", 3.0},
    {".5 + .25", 0.75},
    {"0.1", 0.1},
    {"12345678901234567890", 12345678901234567890.0},
    // Precedence and associativity.
    {"1 + 2 * 3", 7.0},
    {"(1 + 2) * 3", 9.0},
    {"2^3^2", 64.0},
    {"-2^2", 4.0},
    {"1-2-3", -4.0},
    {"12 / 3 / 2", 2.0},
    {"2 * -3", -6.0},
    {"2 - -3", 5.0},
    {"2 ^ -1", 0.5},
    {"-(-4)", 4.0},
    {"1 + 2 = 3", 1.0},
    {"3 > 2 > 1", 0.0},
    {"1 < 2 < 3", 1.0},
    {"not 0 and 0", 0.0},
    {"0 and 0 or 1", 1.0},
    // Operators.
    {"7 % 3", 1.0},
    {"7.9 % 2.5", 1.0},
    {"-7 % 2", -1.0},
    {"10 / 4", 2.5},
    {"1 < 2", 1.0},
    {"2 <= 2", 1.0},
    {"3 > 4", 0.0},
    {"3 >= 3", 1.0},
    {"1 = 1", 1.0},
    {"1 == 2", 0.0},
    {"1 <> 2", 1.0},
    {"1 != 1", 0.0},
    {"true and false", 0.0},
    {"true or false", 1.0},
    {"1 && 2", 1.0},
    {"0 || 0", 0.0},
    {"!0", 1.0},
    {"not 5", 0.0},
    // Calls.
    {"min(3, 2)", 2.0},
    {"max(3, 2)", 3.0},
    {"abs(-3)", 3.0},
    {"sqrt(16)", 4.0},
    {"sqrt(-4)", 0.0},
    {"floor(2.7)", 2.0},
    {"ceil(2.1)", 3.0},
    {"round(2.5)", 3.0},
    {"round(-2.5)", -3.0},
    {"exp(0)", 1.0},
    {"log(1)", 0.0},
    {"cos(0)", 1.0},
    {"sin(0)", 0.0},
    {"tan(0)", 0.0},
    {"cosh(0)", 1.0},
    {"sinh(0)", 0.0},
    {"tanh(0)", 0.0},
    {"max(min(5, 9), -abs(-7))", 5.0},
    {"exp (1)", std::exp(1.0)},
};

class ConstantFormulas : public testing::TestWithParam<ConstantCase>
{
};

TEST_P(ConstantFormulas, CompileToTheirValue)
{
    const ConstantCase& c = GetParam();
    MathFormulaTest::CStderrSilencer quiet;
    std::unique_ptr<IConstant> constant(BuildConstant(c.text));
    ASSERT_NE(constant, nullptr) << c.text;
    EXPECT_EQ(constant->GetValue(), c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ConstantFormulas, testing::ValuesIn(kConstants));

const char* const kInvalidConstants[] = {
    "x",      "PI",     "Pi",  "foo(1)", "if(1, 2, 3)", "min(1, 2, 3)", "f()", "sin()", "exp(1, 2)",
    "min(1)", "Sin(0)", "'a'", "#1#",    "1 + 'a'",     "sin(#1#)",     "",    "   ",   "1 +",
    "(1",     "1)",     "--1", "+1",     "1e3",         "5.",           "1 2", "x y",
};

TEST(FormulaCompiler, InvalidConstantFormulasGiveNull)
{
    MathFormulaTest::CStderrSilencer quiet;
    for (const char* text : kInvalidConstants)
        EXPECT_EQ(std::unique_ptr<IConstant>(BuildConstant(text)), nullptr) << text;
    EXPECT_EQ(BuildConstant(nullptr), nullptr);
    EXPECT_EQ(BuildFunction(nullptr, "x"), nullptr);
    EXPECT_EQ(BuildBinaryFunction(nullptr, "x", "y"), nullptr);
}

TEST(FormulaCompiler, PiIsTheNearestDouble)
{
    std::unique_ptr<IConstant> pi(BuildConstant("pi"));
    ASSERT_NE(pi, nullptr);
    const double value = pi->GetValue();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, 0x400921FB54442D18u);
}

TEST(FormulaCompiler, NumbersOutOfRangeGoToTheNearestDouble)
{
    const std::string huge = "1" + std::string(400, '0');
    std::unique_ptr<IConstant> big(BuildConstant(huge.c_str()));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetValue(), std::numeric_limits<double>::infinity());
    const std::string tiny = "0." + std::string(400, '0') + "1";
    std::unique_ptr<IConstant> small(BuildConstant(tiny.c_str()));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetValue(), 0.0);
}

// The number conversion must not follow the process locale (here one with a decimal comma).
TEST(FormulaCompiler, NumbersIgnoreTheProcessLocale)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    std::unique_ptr<IConstant> constant(BuildConstant("1.5 + .25"));
    std::unique_ptr<IFunction> function(BuildFunction("x * 2.5", "x"));
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_NE(constant, nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(constant->GetValue(), 1.75);
    EXPECT_EQ(function->GetValue(2.0), 5.0);
}

TEST(FormulaCompiler, FunctionsOfOneVariable)
{
    std::unique_ptr<IFunction> sine(BuildFunction("sin(x)", "x"));
    ASSERT_NE(sine, nullptr);
    EXPECT_NE(dynamic_cast<CFunctionsComposition*>(sine.get()), nullptr);
    std::unique_ptr<IFunction> square(BuildFunction("x*x", "x"));
    ASSERT_NE(square, nullptr);
    std::unique_ptr<IFunction> negatedSquare(BuildFunction("-x^2", "x"));
    ASSERT_NE(negatedSquare, nullptr);
    std::unique_ptr<IFunction> curve(BuildFunction("2*x^2 - 1 + pi", "x"));
    ASSERT_NE(curve, nullptr);
    for (double x : {-2.5, -1.0, 0.0, 0.3, 1.0, 4.0})
    {
        EXPECT_EQ(sine->GetValue(x), std::sin(x));
        EXPECT_EQ(square->GetValue(x), x * x);
        EXPECT_EQ(negatedSquare->GetValue(x), std::pow(-x, 2.0));
        EXPECT_EQ(curve->GetValue(x), 2 * std::pow(x, 2.0) - 1 + kPi);
    }
    MathFormulaTest::CStderrSilencer quiet;
    EXPECT_EQ(std::unique_ptr<IFunction>(BuildFunction("t", "x")), nullptr);
    EXPECT_EQ(std::unique_ptr<IFunction>(BuildFunction("x + y", "x")), nullptr);
}

TEST(FormulaCompiler, TheVariableNameIsTheCallersChoice)
{
    std::unique_ptr<IFunction> function(BuildFunction("t*2", "t"));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->GetValue(3.0), 6.0);
    EXPECT_EQ(std::unique_ptr<IFunction>(BuildFunction("x*2", "t")), nullptr);
    // "pi" is tried before the variable names.
    std::unique_ptr<IFunction> pi(BuildFunction("pi", "pi"));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->GetValue(1.0), kPi);
}

TEST(FormulaCompiler, FunctionsOfTwoVariables)
{
    std::unique_ptr<IBinaryFunction> minimum(BuildBinaryFunction("min(x, y)", "x", "y"));
    std::unique_ptr<IBinaryFunction> difference(BuildBinaryFunction("x - y", "x", "y"));
    std::unique_ptr<IBinaryFunction> mixed(BuildBinaryFunction("sqrt(x^2 + y^2) * (x >= y)", "x", "y"));
    ASSERT_NE(minimum, nullptr);
    ASSERT_NE(difference, nullptr);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(minimum->GetValue(3.0, 4.0), 3.0);
    EXPECT_EQ(minimum->GetValue(5.0, -4.0), -4.0);
    EXPECT_EQ(difference->GetValue(3.0, 4.0), -1.0);
    EXPECT_EQ(mixed->GetValue(4.0, 3.0), 5.0);
    EXPECT_EQ(mixed->GetValue(3.0, 4.0), 0.0);

    // Equal names mean the first variable.
    std::unique_ptr<IBinaryFunction> same(BuildBinaryFunction("a", "a", "a"));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetValue(3.0, 4.0), 3.0);
    std::unique_ptr<IBinaryFunction> named(BuildBinaryFunction("u / v", "u", "v"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetValue(1.0, 4.0), 0.25);
    MathFormulaTest::CStderrSilencer quiet;
    EXPECT_EQ(std::unique_ptr<IBinaryFunction>(BuildBinaryFunction("x + z", "x", "y")), nullptr);
}

TEST(FormulaCompiler, OperatorsUseClonesOfTheirLibraryFunctions)
{
    struct OperatorCase
    {
        const char* text;
        const IBinaryFunction* library;
    };
    const OperatorCase cases[] = {
        {"a % b", GetModuloBinaryFunction()},      {"a ^ b", GetPowerBinaryFunction()},
        {"a <> b", GetNotEqualBinaryFunction()},   {"a != b", GetNotEqualBinaryFunction()},
        {"a = b", GetEqualityBinaryFunction()},    {"a || b", GetOrBinaryFunction()},
        {"a and b", GetAndBinaryFunction()},       {"a <= b", GetLowerThanEqualBinaryFunction()},
        {"a > b", GetGreaterThanBinaryFunction()}, {"a - b", GetDifferenceBinaryFunction()},
        {"min(a, b)", GetMinBinaryFunction()},     {"max(a, b)", GetMaxBinaryFunction()},
    };
    for (const OperatorCase& c : cases)
    {
        std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(c.text, "a", "b"));
        auto* combination = dynamic_cast<CBinaryFunctionsCombination*>(function.get());
        ASSERT_NE(combination, nullptr) << c.text;
        EXPECT_STREQ(combination->GetCombineFunction()->GetTypeId(), c.library->GetTypeId()) << c.text;
        EXPECT_NE(combination->GetCombineFunction(), c.library) << c.text;
        EXPECT_EQ(combination->GetOwned(), 1) << c.text;
    }
    std::unique_ptr<IConstant> negated(BuildConstant("-1"));
    auto* composition = dynamic_cast<CConstantComposition*>(negated.get());
    ASSERT_NE(composition, nullptr);
    EXPECT_STREQ(composition->GetFunction()->GetTypeId(), GetNegateFunction()->GetTypeId());
    EXPECT_NE(composition->GetFunction(), GetNegateFunction());
}

TEST(FormulaCompiler, CompiledTreesAreIndependent)
{
    std::unique_ptr<IFunction> first(BuildFunction("sin(x) * 2 + min(x, 1)", "x"));
    std::unique_ptr<IFunction> second(BuildFunction("sin(x) * 2 + min(x, 1)", "x"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const double expected = first->GetValue(0.5);
    std::unique_ptr<IFunction> clone(first->Clone());
    first.reset();
    EXPECT_EQ(second->GetValue(0.5), expected);
    EXPECT_EQ(clone->GetValue(0.5), expected);
}

TEST(FormulaCompiler, LongChainsAreBoundedByTheTreeDepth)
{
    const auto chain = [](int terms)
    {
        std::string text = "x";
        for (int i = 1; i < terms; ++i)
            text += " + 1";
        return text;
    };
    std::unique_ptr<IFunction> allowed(
        BuildFunction(chain(TLocalFormulaBuilder<IFunction>::kMaxTreeDepth).c_str(), "x"));
    ASSERT_NE(allowed, nullptr);
    EXPECT_EQ(allowed->GetValue(1.0), TLocalFormulaBuilder<IFunction>::kMaxTreeDepth);
    EXPECT_EQ(std::unique_ptr<IFunction>(BuildFunction(chain(4000).c_str(), "x")), nullptr);
    const std::string nested =
        std::string(kMaxFormulaNesting + 1, '(') + "1" + std::string(kMaxFormulaNesting + 1, ')');
    EXPECT_EQ(std::unique_ptr<IConstant>(BuildConstant(nested.c_str())), nullptr);
}

TEST(FormulaCompiler, OutOfDomainValuesTravelOn)
{
    std::unique_ptr<IConstant> nan(BuildConstant("0/0"));
    std::unique_ptr<IConstant> infinity(BuildConstant("1/0"));
    std::unique_ptr<IConstant> logZero(BuildConstant("log(0)"));
    ASSERT_NE(nan, nullptr);
    EXPECT_TRUE(std::isnan(nan->GetValue()));
    EXPECT_EQ(infinity->GetValue(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(logZero->GetValue(), -std::numeric_limits<double>::infinity());
}

} // namespace
