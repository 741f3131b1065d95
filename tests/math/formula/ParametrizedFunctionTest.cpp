/*
 * Compiles formula texts that contain unknown names, then checks which names become settable
 * constants, one-argument functions or two-argument functions and what the compiled formula
 * evaluates to. The Build functions return a new object or null, so the results go straight into a
 * unique_ptr. GetFunction gives access to a tree that stays with its formula, and a value set by
 * name shows up when that tree is next evaluated. TakeNames sorts the names and deletes the
 * iterator, so expected lists are written in alphabetical order. Two helper classes count
 * destructions and parameter builds, which evaluation alone would not reveal.
 */
#include "math/formula/FormulaCompiler.h"

#include "math/Constant.h"
#include "math/FunctionProxy.h"
#include "math/LibraryFunction.h"
#include "math/formula/FormulaTestHelpers.h"
#include "math/formula/ParametrizedFormulaBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "support/TestValues.h"

namespace
{

using namespace Velto::Math;
using MathFormulaTest::TakeNames;
using Names = std::vector<std::string>;

using TessellarTest::kPi;

// Counts its own destruction, so that a test can tell who deleted it.
class CCountedFunction final : public IFunction
{
public:
    // The counter is borrowed and must outlive the object and all its clones, since each
    // destructor writes through it.
    CCountedFunction(double factor, int* destroyed) : m_factor(factor), m_destroyed(destroyed) {}
    ~CCountedFunction() override { ++*m_destroyed; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-000000000001}"; }
    double GetValue(double x) const override { return m_factor * x; }
    // The clone gets the same counter, so destroying a clone counts exactly like destroying the
    // original.
    IFunction* Clone() const override { return new CCountedFunction(m_factor, m_destroyed); }

private:
    double m_factor;
    int* m_destroyed;
};

TEST(ParametrizedFormula, ConstantParametersAreSetByName)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> formula(BuildParametrizedConstant("a + b*2"));
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(TakeNames(formula->GetConstantNames()), (Names{"a", "b"}));
    EXPECT_EQ(TakeNames(formula->GetFunctionNames()), Names{});
    // Constants that were never set count as 0, so this is 0 + 0*2.
    EXPECT_EQ(formula->GetFunction()->GetValue(), 0.0);
    EXPECT_TRUE(formula->SetConstant("a", 1.0));
    EXPECT_TRUE(formula->SetConstant("b", 3.0));
    // 1 + 3*2 = 7, read from the tree without compiling again.
    EXPECT_EQ(formula->GetFunction()->GetValue(), 7.0);
    // A name the formula lacks, a null name and an empty name are all refused, and the value below
    // is still 7.
    EXPECT_FALSE(formula->SetConstant("c", 1.0));
    EXPECT_FALSE(formula->SetConstant(nullptr, 1.0));
    EXPECT_FALSE(formula->SetConstant("", 1.0));
    EXPECT_EQ(formula->GetFunction()->GetValue(), 7.0);
}

TEST(ParametrizedFormula, EveryOccurrenceOfANameIsSet)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> square(BuildParametrizedConstant("a * a"));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(TakeNames(square->GetConstantNames()), Names{"a"});
    // SetParamValue reaches the same constant as SetConstant. Both factors must change: with only
    // one of them set, the product would stay 0 instead of 9.
    EXPECT_TRUE(square->SetParamValue("a", 3.0));
    EXPECT_EQ(square->GetFunction()->GetValue(), 9.0);

    std::unique_ptr<TIParametrizedFunction<IConstant>> withPi(BuildParametrizedConstant("pi + p"));
    ASSERT_NE(withPi, nullptr);
    // The name pi is resolved as a known constant, so it is not offered as a parameter.
    EXPECT_EQ(TakeNames(withPi->GetConstantNames()), Names{"p"});
    EXPECT_TRUE(withPi->SetConstant("p", 1.0));
    EXPECT_EQ(withPi->GetFunction()->GetValue(), kPi + 1.0);
}

TEST(ParametrizedFormula, CurvesKeepTheirVariable)
{
    std::unique_ptr<TIParametrizedFunction<IFunction>> line(BuildParametrizedFunction("gain * x + k", "x"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(TakeNames(line->GetConstantNames()), (Names{"gain", "k"}));
    line->SetConstant("gain", 2.0);
    line->SetConstant("k", 0.5);
    // 2*3 + 0.5 = 6.5. The variable x is bound at evaluation and so is missing from the constant
    // names above.
    EXPECT_EQ(line->GetFunction()->GetValue(3.0), 6.5);

    // An unknown call forwards to the identity until its function is set.
    std::unique_ptr<TIParametrizedFunction<IFunction>> shaped(BuildParametrizedFunction("shape(x) + 1", "x"));
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(TakeNames(shaped->GetFunctionNames()), Names{"shape"});
    EXPECT_EQ(TakeNames(shaped->GetConstantNames()), Names{});
    EXPECT_EQ(shaped->GetFunction()->GetValue(4.0), 5.0);
    const CConstantFunction seven(7.0);
    EXPECT_TRUE(shaped->SetCurveFunction("shape", &seven));
    EXPECT_EQ(shaped->GetFunction()->GetValue(4.0), 8.0);
    // The formula has no call named "other", so there is nothing to set and the answer is false.
    EXPECT_FALSE(shaped->SetFunction("other", &seven));
}

TEST(ParametrizedFormula, SurfacesTakeBinaryFunctions)
{
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> mixed(
        BuildParametrizedBinaryFunction("mix(x, y) * level", "x", "y"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(TakeNames(mixed->GetBinaryFunctionNames()), Names{"mix"});
    EXPECT_EQ(TakeNames(mixed->GetConstantNames()), Names{"level"});
    // An unset constant is 0 and would hide whatever mix returns, so level is set first. Then (1 +
    // 3)/2 * 2 = 4, and with the product 2*3*2 = 12.
    mixed->SetConstant("level", 2.0);
    // The proxy's default is the average.
    EXPECT_EQ(mixed->GetFunction()->GetValue(1.0, 3.0), 4.0);
    EXPECT_TRUE(mixed->SetSurfaceFunction("mix", GetProductBinaryFunction()));
    EXPECT_EQ(mixed->GetFunction()->GetValue(2.0, 3.0), 12.0);
    // Kinds are kept apart: level exists, but only as a constant, so it can't take a function.
    EXPECT_FALSE(mixed->SetBinaryFunction("level", GetProductBinaryFunction()));
}

TEST(ParametrizedFormula, LibraryNamesKeepTheirMeaningOnlyWithTheirArgumentCount)
{
    struct Case
    {
        const char* text;
        Names constants;
        Names functions;
        Names binaryFunctions;
    };
    // The argument count decides the kind. The library's exp takes one argument, so exp(x, 1) is a
    // two-argument parameter, and min(x) is a one-argument one for the same reason. One name may
    // serve in two kinds at once, as f does in "f + f(1)".
    const Case cases[] = {
        {"exp(x)", {}, {}, {}},    {"exp(x, 1)", {}, {}, {"exp"}}, {"min(x)", {}, {"min"}, {}},
        {"min(x, 2)", {}, {}, {}}, {"f + f(1)", {"f"}, {"f"}, {}}, {"g(h(x), k)", {"k"}, {"h"}, {"g"}},
        {"x + pi", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> formula(BuildParametrizedFunction(c.text, "x"));
        ASSERT_NE(formula, nullptr) << c.text;
        EXPECT_EQ(TakeNames(formula->GetConstantNames()), c.constants) << c.text;
        EXPECT_EQ(TakeNames(formula->GetFunctionNames()), c.functions) << c.text;
        EXPECT_EQ(TakeNames(formula->GetBinaryFunctionNames()), c.binaryFunctions) << c.text;
    }
    std::unique_ptr<TIParametrizedFunction<IFunction>> exp(BuildParametrizedFunction("exp(x)", "x"));
    EXPECT_EQ(exp->GetFunction()->GetValue(1.0), std::exp(1.0));
}

TEST(ParametrizedFormula, FunctionParametersShareOneCloneOwnedByTheFormula)
{
    // Declared outside the block so that it outlives the formula, the local functions and the
    // cloned tree, which all count into it.
    int destroyed = 0;
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> formula(
            BuildParametrizedFunction("f(x) + f(2*x)", "x"));
        ASSERT_NE(formula, nullptr);
        CCountedFunction triple(3.0, &destroyed);
        ASSERT_TRUE(formula->SetFunction("f", &triple));
        // Both calls use the function just set: 3*1 + 3*2 = 9.
        EXPECT_EQ(formula->GetFunction()->GetValue(1.0), 9.0);
        // Setting again destroys the first clone only; the caller's function is never taken.
        CCountedFunction twice(2.0, &destroyed);
        ASSERT_TRUE(formula->SetFunction("f", &twice));
        // Exactly 1 shows that the two calls of f shared one clone; a clone for each call would
        // give 2 here.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(formula->GetFunction()->GetValue(1.0), 6.0);
        // A null function is refused and changes nothing.
        EXPECT_FALSE(formula->SetFunction("f", nullptr));
        EXPECT_FALSE(formula->SetBinaryFunction("f", nullptr));
        EXPECT_EQ(formula->GetFunction()->GetValue(1.0), 6.0);
        // A clone of the compiled tree owns its own copies.
        std::unique_ptr<IFunction> clone(formula->GetFunction()->Clone());
        // The cloned tree is evaluated after its formula is gone, so it must not point back into
        // the formula's parameters.
        formula.reset();
        EXPECT_EQ(clone->GetValue(1.0), 6.0);
    }
    // The two local functions and the two clones made by SetFunction give four. The cloned tree
    // adds its own copies, whose number is left open.
    EXPECT_GE(destroyed, 4);
}

TEST(ParametrizedFormula, InvalidFormulasLeaveNothing)
{
    MathFormulaTest::CStderrSilencer quiet;
    const char* const invalid[] = {"if(1, 2, 3)", "'a'", "x y", "f()", "a + #1#", "exp(#1#)", "", nullptr};
    for (const char* text : invalid)
    {
        // Wrapping the result in a temporary unique_ptr deletes an object that was returned
        // against expectation.
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IConstant>>(BuildParametrizedConstant(text)),
                  nullptr);
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IFunction>>(BuildParametrizedFunction(text, "x")),
                  nullptr);
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IBinaryFunction>>(
                      BuildParametrizedBinaryFunction(text, "x", "y")),
                  nullptr);
    }
}

// Counts how often a parameter is built.
class CCountingBuilder final : public TParametrizedFunctionFormulaBuilder<IConstant>
{
public:
    // Counts first and then delegates, so attempts that end in failure are counted as well.
    IConstant* BuildParameter(FormulaNode node) override
    {
        ++parameterBuilds;
        return TParametrizedFunctionFormulaBuilder<IConstant>::BuildParameter(node);
    }
    int parameterBuilds = 0;
};

// A library call whose argument cannot be built fails whatever its name then means: building the
// argument a second time as a parameter's would double the work at every level of nesting.
TEST(ParametrizedFormula, ALibraryCallWithAFailingArgumentBuildsItOnce)
{
    struct Case
    {
        const char* open;
        const char* close;
    };
    const Case cases[] = {{"exp(", ")"}, {"min(1, ", ")"}, {"max(", ", 2)"}};
    for (const Case& c : cases)
    {
        // The string can't be built as a number, so the whole text fails, while the name a before
        // it is the one parameter built.
        std::string text = "a + 'text'";
        // Sixteen levels make repetition visible: building the argument twice at each level would
        // build a 2^16 = 65536 times instead of once.
        for (int level = 0; level < 16; ++level)
            text = c.open + text + c.close;
        TParametrizedFunction<IConstant> target;
        CCountingBuilder builder;
        // Unknown names become parameters only while a target is set, so without this call a would
        // not be built as one.
        builder.SetTarget(&target);
        EXPECT_EQ(std::unique_ptr<IConstant>(builder.Compile(text.c_str())), nullptr) << text;
        builder.SetTarget(nullptr);
        EXPECT_EQ(builder.parameterBuilds, 1) << text;
    }
    // A library name with another number of arguments is still a parameter.
    std::unique_ptr<TIParametrizedFunction<IConstant>> formula(BuildParametrizedConstant("exp(1, 2) + min(3)"));
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(TakeNames(formula->GetBinaryFunctionNames()), Names{"exp"});
    EXPECT_EQ(TakeNames(formula->GetFunctionNames()), Names{"min"});
}

TEST(ParametrizedFormula, NameIteratorsStartAtTheEnd)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> plain(BuildParametrizedConstant("1 + 2"));
    ASSERT_NE(plain, nullptr);
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> empty(plain->GetConstantNames());
    // A fresh iterator stands at its end even when names exist, so GoToFirst has to come before
    // the first GetValue.
    EXPECT_TRUE(empty->IsEnd());
    empty->GoToFirst();
    EXPECT_TRUE(empty->IsEnd());

    std::unique_ptr<TIParametrizedFunction<IConstant>> named(BuildParametrizedConstant("level"));
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> names(named->GetConstantNames());
    EXPECT_TRUE(names->IsEnd());
    names->GoToFirst();
    ASSERT_FALSE(names->IsEnd());
    EXPECT_STREQ(names->GetValue(), "level");
    names->GoToNext();
    EXPECT_TRUE(names->IsEnd());
    // Stepping on from the end is allowed and stays at the end.
    names->GoToNext();
    EXPECT_TRUE(names->IsEnd());
}

// Without a target the parametrized builders build what the plain ones build.
TEST(ParametrizedFormula, BuildersWithoutATargetAreThePlainBuilders)
{
    MathFormulaTest::CStderrSilencer quiet;
    CParametrizedFunctionFormulaBuilder builder("x");
    EXPECT_EQ(std::unique_ptr<IFunction>(builder.Compile("x + k")), nullptr);
    EXPECT_EQ(std::unique_ptr<IFunction>(builder.Compile("shape(x)")), nullptr);
    // The same builder still compiles a valid formula after two failed ones.
    std::unique_ptr<IFunction> plain(builder.Compile("2 * x"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetValue(2.0), 4.0);
}

} // namespace
