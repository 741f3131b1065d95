// A surface evaluated over a grid gives, bit for bit, what the surface gives point by point, in
// both orientations, for compiled formulas, parametrized ones and trees of any math object.

#include "math/BinaryFunctionGrid.h"

#include "core/Ownership.h"
#include "math/Constant.h"
#include "math/FunctionComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"
#include "math/formula/FormulaCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace BinaryFunctionGridTest
{

using namespace Velto::Math;
using Velto::Core::kOwned;

// Both values go into the sample coordinates below, so that special cases of the arithmetic are
// compared too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Equal bits, or both not a number (which NaN an operation passes on is not a value).
bool Same(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    // Comparing bytes tells -0.0 from 0.0, which == treats as equal. The difference matters
    // because dividing by them gives infinities of opposite sign.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Checks every point of the grid in both orientations; returns the number of differences (the
// first few are reported).
int CompareGrid(const IBinaryFunction& function, const std::vector<double>& xs, const std::vector<double>& ys,
                const std::string& name)
{
    int differences = 0;
    // One grid object serves both orientations, so the second Prepare must fully replace what the
    // first one left behind.
    CBinaryFunctionGrid grid;
    for (bool firstAlongRow : {true, false})
    {
        // With firstAlongRow, x runs over the columns and y over the rows; otherwise they change
        // places. The references let the rest of the loop work in columns and rows only.
        const std::vector<double>& along = firstAlongRow ? xs : ys;
        const std::vector<double>& across = firstAlongRow ? ys : xs;
        grid.Prepare(function, along, across, firstAlongRow);
        EXPECT_EQ(grid.GetColumns(), static_cast<int>(along.size()));
        EXPECT_EQ(grid.GetRows(), static_cast<int>(across.size()));
        for (std::size_t r = 0; r < across.size(); ++r)
        {
            const double* row = grid.Row(static_cast<int>(r));
            for (std::size_t c = 0; c < along.size(); ++c)
            {
                // The grid position is turned back into (x, y), since the surface takes x first in
                // either orientation.
                const double x = firstAlongRow ? along[c] : across[r];
                const double y = firstAlongRow ? across[r] : along[c];
                const double expected = function.GetValue(x, y);
                // The counter grows only when the values differ, as the right side of && is not
                // evaluated otherwise. Every difference is counted, but no more than three are
                // printed for one surface.
                if (!Same(row[c], expected) && ++differences <= 3)
                    ADD_FAILURE() << name << " at (" << x << ", " << y << "): " << row[c] << " instead of " << expected
                                  << (firstAlongRow ? "" : " (exchanged)");
            }
        }
    }
    return differences;
}

// Both zeros, an infinity, a NaN and a very large value are included because shortcuts such as
// reordering or simplifying would change results there first. The lists have 12 and 9 entries, so
// confusing rows with columns changes the grid's size.
const std::vector<double> kXs = {-3.5, -1.0, -0.0, 0.0, 0.25, 0.5, 1.0, 2.0, 7.0, 1e6, kInfinity, kNaN};
const std::vector<double> kYs = {-2.0, -0.5, 0.0, 0.3, 1.0, 3.0, -kInfinity, kNaN, 123.456};

// Every surface formula of the random formula fixture, as written and minimally parenthesised.
TEST(BinaryFunctionGrid, RandomFormulasGiveThePointByPointValues)
{
    std::ifstream file(std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/formulas/formulas.txt");
    std::set<std::string> formulas;
    for (std::string line; std::getline(file, line);)
    {
        // This is a prefix test: only lines that begin with "B;" are taken.
        if (line.rfind("B;", 0) != 0)
            continue;
        std::stringstream stream(line.substr(2));
        std::string full;
        std::string minimal;
        // The two fields after the prefix are the full and the minimal text; anything after a
        // further semicolon is ignored. The set drops a formula whose two forms are identical.
        std::getline(stream, full, ';');
        std::getline(stream, minimal, ';');
        formulas.insert(full);
        formulas.insert(minimal);
    }
    // A fixture that is missing or cannot be read leaves the set empty, and the loop below would
    // then pass without comparing anything.
    ASSERT_GT(formulas.size(), 200u);
    // Several parts of one variable each meeting the other: every such part is kept per column
    // or per row while the others are computed.
    formulas.insert("sin(x) * y + cos(x) * y - sin(y) * x + cos(y) / x + (x - 1) * (y + 1) % 3");
    formulas.insert("max(sqrt(x), y) ^ min(exp(y / 4), x * pi) - (x < 2 or y >= 0.5) * -abs(x + y)");
    for (const std::string& text : formulas)
    {
        std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(text.c_str(), "x", "y"));
        ASSERT_NE(function, nullptr) << text;
        // The returned count is not needed here, as the comparison reports its own failures.
        CompareGrid(*function, kXs, kYs, text);
    }
}

// A function the grid cannot see into: it counts its calls.
class CCountingFunction final : public IFunction
{
public:
    // The counter belongs to the caller and must outlive this object and its clones. Clones share
    // the pointer, so calls made on a copy inside a formula are counted as well.
    explicit CCountingFunction(int* calls) : m_calls(calls) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "CCountingFunction"; }
    double GetValue(double x) const override
    {
        ++*m_calls;
        return x * 3.0 - 1.0;
    }
    IFunction* Clone() const override { return new CCountingFunction(m_calls); }

private:
    int* m_calls;
};

class COpaqueSurface final : public IBinaryFunction
{
public:
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "COpaqueSurface"; }
    // The two arguments have different weights, so passing them in the wrong order changes the
    // result: (1, 0) gives 1 and (0, 1) gives -2.
    double GetValue(double x, double y) const override { return x - 2.0 * y; }
    IBinaryFunction* Clone() const override { return new COpaqueSurface(); }
};

// Derived from a library class, yet another function: only exact classes are read into the list.
class CNotReallySum final : public TBinaryFunction<&FunctionsLibrary::Sum>
{
public:
    // At (1, 1) this gives 1.5 where a sum gives 2, so treating the object as its base class would
    // show. The type id is inherited from the base, which means it cannot be used to tell the two
    // apart.
    double GetValue(double x, double y) const override { return x * y + 0.5; }
    IBinaryFunction* Clone() const override { return new CNotReallySum(); }
};

// The new node takes ownership of all three parts, so callers pass fresh or released objects,
// never the shared library instances. The value is combine(a(x, y), b(x, y)).
IBinaryFunction* Combination(const IBinaryFunction* a, const IBinaryFunction* b, const IBinaryFunction* combine)
{
    return new CBinaryFunctionsCombination(a, b, combine, kOwned);
}

// The value is f(g(x, y)), and ownership passes to the new node in the same way.
IBinaryFunction* Composition(const IFunction* f, const IBinaryFunction* g)
{
    return new CBinaryFunctionComposition(f, g, kOwned);
}

TEST(BinaryFunctionGrid, TreesOfAnyMathObjectGiveThePointByPointValues)
{
    // The counter is declared before the cases, so it is destroyed after the functions that point
    // to it.
    int calls = 0;
    struct Case
    {
        const char* name;
        std::unique_ptr<IBinaryFunction> function;
    };
    std::vector<Case> cases;
    // The getter returns a shared instance that must not be deleted, so the owning pointer
    // receives a clone.
    cases.push_back({"a library surface", std::unique_ptr<IBinaryFunction>(GetModuloBinaryFunction()->Clone())});
    cases.push_back({"x", std::unique_ptr<IBinaryFunction>(GetXBinaryFunction()->Clone())});
    cases.push_back({"y", std::unique_ptr<IBinaryFunction>(GetYBinaryFunction()->Clone())});
    cases.push_back({"a constant", std::make_unique<CConstantBinaryFunction>(-2.5)});
    cases.push_back({"an unknown surface", std::make_unique<COpaqueSurface>()});
    cases.push_back({"an unknown surface combined with x",
                     std::unique_ptr<IBinaryFunction>(Combination(new COpaqueSurface(), GetXBinaryFunction()->Clone(),
                                                                  GetPowerBinaryFunction()->Clone()))});
    cases.push_back({"a derived library class",
                     std::unique_ptr<IBinaryFunction>(Combination(GetYBinaryFunction()->Clone(),
                                                                  GetXBinaryFunction()->Clone(), new CNotReallySum()))});
    // The inner combination receives the outer results as its own x and y. At (7, 3) it gets 7 and
    // 3 and divides its y by 2, giving 1.5, so its variables must not be mistaken for the grid's.
    cases.push_back({"a combination combining with a combination",
                     std::unique_ptr<IBinaryFunction>(
                         Combination(GetXBinaryFunction()->Clone(), GetYBinaryFunction()->Clone(),
                                     Combination(GetYBinaryFunction()->Clone(), new CConstantBinaryFunction(2.0),
                                                 GetDivisionBinaryFunction()->Clone())))});
    // Both operands are ignored and the result is 4 everywhere, even where x or y is NaN, so a NaN
    // from an operand must not leak into the result.
    cases.push_back({"a constant as combining function",
                     std::unique_ptr<IBinaryFunction>(Combination(GetXBinaryFunction()->Clone(),
                                                                  GetYBinaryFunction()->Clone(),
                                                                  new CConstantBinaryFunction(4.0)))});
    cases.push_back({"a flat curve applied", std::unique_ptr<IBinaryFunction>(
                                                 Composition(new CConstantFunction(9.0), GetYBinaryFunction()->Clone()))});
    // Slot 1 is never set, so the chain has a gap between two curves. The counting curve further
    // along makes the grid call a function it does not know in the middle of the chain.
    auto chain = std::make_unique<CFunctionsComposition>(4, true);
    chain->SetFunction(0, GetSinFunction()->Clone());
    chain->SetFunction(2, new CCountingFunction(&calls));
    chain->SetFunction(3, new CFunctionProxy(GetAbsFunction()->Clone(), kOwned));
    cases.push_back({"a chain of curves with a gap",
                     std::unique_ptr<IBinaryFunction>(Composition(
                         chain.release(), Combination(GetXBinaryFunction()->Clone(), GetYBinaryFunction()->Clone(),
                                                      GetDifferenceBinaryFunction()->Clone())))});
    cases.push_back({"a surface proxy's default, the average",
                     std::unique_ptr<IBinaryFunction>(new CBinaryFunctionProxy())});
    cases.push_back({"a curve combination applied (asked as a whole)",
                     std::unique_ptr<IBinaryFunction>(Composition(
                         new CFunctionsCombination(GetSquareFunction()->Clone(), GetExpFunction()->Clone(),
                                                   GetMinBinaryFunction()->Clone(), kOwned),
                         GetXBinaryFunction()->Clone()))});
    for (const Case& c : cases)
        CompareGrid(*c.function, kXs, kYs, c.name);
}

// Skins give formulas named parameters: constants, curves and surfaces set later, each a
// placeholder (a constant or a proxy) inside the tree.
TEST(BinaryFunctionGrid, ParametrizedFormulasGiveThePointByPointValues)
{
    // The formula object owns the tree that GetFunction returns, so it has to stay alive while a
    // grid works on that tree.
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> formula(
        BuildParametrizedBinaryFunction("shape(x * gain) + mix(x, y) * level - shape(y)", "x", "y"));
    ASSERT_NE(formula, nullptr);
    // The first comparison runs before any parameter is set, so the placeholders are evaluated
    // with their default contents.
    CompareGrid(*formula->GetFunction(), kXs, kYs, "the defaults");
    formula->SetConstant("gain", 2.5);
    formula->SetConstant("level", -0.75);
    int calls = 0;
    CCountingFunction shape(&calls);
    formula->SetFunction("shape", &shape);
    formula->SetBinaryFunction("mix", GetPowerBinaryFunction());
    // The grid is prepared again after the parameters change, and its values must follow the new
    // contents of the placeholders.
    CompareGrid(*formula->GetFunction(), kXs, kYs, "set parameters");
}

// What depends on one variable only is computed once per column or once per row; the values stay
// those of the surface.
TEST(BinaryFunctionGrid, PartsOfOneVariableAreComputedOncePerColumnOrRow)
{
    int calls = 0;
    // The part with shape depends on x alone and the sine on y alone, while 1 + 2 * 3 is the
    // constant 7. Only the sum of the two parts and the division by 7 need both variables.
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> formula(
        BuildParametrizedBinaryFunction("(shape(x * 2) + sin(y * pi)) / (1 + 2 * 3)", "x", "y"));
    ASSERT_NE(formula, nullptr);
    CCountingFunction shape(&calls);
    formula->SetFunction("shape", &shape);
    const std::vector<double> xs = {0.0, 0.1, 0.2, 0.3, 0.4};
    const std::vector<double> ys = {0.0, 0.5, 1.0};
    CBinaryFunctionGrid grid;
    grid.Prepare(*formula->GetFunction(), xs, ys, true);
    for (int r = 0; r < 3; ++r)
        grid.Row(r);
    // The grid has 5 columns and 3 rows, so 15 points. Calling shape for every point would give
    // 15; once per column gives 5.
    EXPECT_EQ(calls, 5);
    // The sum and the division by a folded constant.
    EXPECT_EQ(grid.GetPerPointStepCount(), 2u);

    // The counter keeps running across grids, so it is cleared before the second orientation is
    // measured.
    calls = 0;
    // Now y runs along the 3 columns and x over the 5 rows, so shape is needed once per row, which
    // is again 5 calls for 15 points.
    grid.Prepare(*formula->GetFunction(), ys, xs, false);
    for (int r = 0; r < 5; ++r)
        grid.Row(r);
    EXPECT_EQ(calls, 5);
    // The comparison also asks the surface point by point and so raises the counter, which is why
    // it comes after the counts have been checked.
    EXPECT_EQ(CompareGrid(*formula->GetFunction(), xs, ys, "counted"), 0);
}

// Trees deeper or larger than the list takes, and grids that would keep too many values per
// column, are still evaluated exactly (the rest through GetValue).
TEST(BinaryFunctionGrid, LargeTreesAndGridsGiveThePointByPointValues)
{
    // x + y + x + y ... nested 3000 deep.
    std::unique_ptr<IBinaryFunction> deep(GetXBinaryFunction()->Clone());
    // Each turn makes the whole tree so far the left operand of a new sum, so the depth grows by
    // one per turn instead of spreading out. Even turns add y and odd ones add x.
    for (int i = 0; i < 3000; ++i)
    {
        const IBinaryFunction* leaf = (i % 2 == 0 ? GetYBinaryFunction() : GetXBinaryFunction())->Clone();
        deep.reset(Combination(deep.release(), leaf, GetSumBinaryFunction()->Clone()));
    }
    CompareGrid(*deep, {0.5, 1.5, -2.0}, {0.25, 3.0}, "a deep tree");

    // A balanced tree of 2^15 leaves.
    std::vector<std::unique_ptr<IBinaryFunction>> level;
    for (int i = 0; i < (1 << 15); ++i)
        level.emplace_back(Composition(i % 3 == 0 ? GetCosFunction()->Clone() : GetNegateFunction()->Clone(),
                                       (i % 2 == 0 ? GetXBinaryFunction() : GetYBinaryFunction())->Clone()));
    // Neighbours are paired until one tree is left. The leaf count is a power of two, so 15 rounds
    // take 32768 down to 1 with nothing left over; an odd count would lose its last element in the
    // pairing.
    while (level.size() > 1)
    {
        std::vector<std::unique_ptr<IBinaryFunction>> next;
        // Since i advances by 2, the test on i % 4 makes neighbouring pairs alternate between sum
        // and product.
        for (std::size_t i = 0; i + 1 < level.size(); i += 2)
            next.emplace_back(Combination(level[i].release(), level[i + 1].release(),
                                          (i % 4 == 0 ? GetSumBinaryFunction() : GetProductBinaryFunction())->Clone()));
        level = std::move(next);
    }
    CompareGrid(*level[0], {0.5, 1.5, -2.0}, {0.25, 3.0}, "a large tree");

    // sin(x + i) * y summed over 600 terms on 8000 columns: 600 values kept per column is more
    // than the grid keeps.
    std::unique_ptr<IBinaryFunction> wide(new CConstantBinaryFunction(0.0));
    // Each term has its own sine of x alone, so none can share a stored value. Keeping them all
    // would take 600 * 8000, or 4.8 million, doubles.
    for (int i = 0; i < 600; ++i)
    {
        IBinaryFunction* term = Combination(
            Composition(GetSinFunction()->Clone(), Combination(GetXBinaryFunction()->Clone(), new CConstantBinaryFunction(i),
                                                                GetSumBinaryFunction()->Clone())),
            GetYBinaryFunction()->Clone(), GetProductBinaryFunction()->Clone());
        wide.reset(Combination(wide.release(), term, GetSumBinaryFunction()->Clone()));
    }
    std::vector<double> many;
    for (int i = 0; i < 8000; ++i)
        many.push_back(i * 0.001);
    const std::vector<double> one = {0.5};
    CBinaryFunctionGrid grid;
    grid.Prepare(*wide, many, one, true);
    const double* row = grid.Row(0);
    // Checking every column would walk the 600 terms each time, so a step of 997 samples 9 of
    // them, from column 0 to column 7976.
    for (std::size_t c = 0; c < many.size(); c += 997)
        EXPECT_TRUE(Same(row[c], wide->GetValue(many[c], 0.5))) << c;
    // Here the 8000 values of x lie along the rows and y is the single column. The rows are asked
    // for with gaps, so a row must not depend on the ones before it having been computed.
    grid.Prepare(*wide, one, many, false);
    for (std::size_t r = 0; r < many.size(); r += 997)
        EXPECT_TRUE(Same(grid.Row(static_cast<int>(r))[0], wide->GetValue(many[r], 0.5))) << r;
}

TEST(BinaryFunctionGrid, EmptyGridsAndRowsOutsideAreHarmless)
{
    std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction("x * y", "x", "y"));
    CBinaryFunctionGrid grid;
    const std::vector<double> none;
    const std::vector<double> two = {1.0, 2.0};
    const std::vector<double> three = {3.0};
    // With no columns a row has no values, so the call below only has to return; its result must
    // not be read.
    grid.Prepare(*function, none, two, true);
    EXPECT_EQ(grid.GetColumns(), 0);
    grid.Row(0);
    grid.Prepare(*function, two, none, true);
    grid.Row(0);
    // Negative indices and indices at or past the row count are accepted too, and again nothing is
    // read from the result.
    grid.Row(-1);
    // The same grid is prepared again after the empty ones, which shows that they leave nothing
    // behind: its single row is 1 * 3 and 2 * 3.
    grid.Prepare(*function, two, three, true);
    EXPECT_EQ(grid.Row(0)[1], 6.0);
    grid.Row(1);
    // Row 0 is asked for again after the call for row 1, which does not exist, so an index outside
    // the grid must not disturb its state.
    EXPECT_EQ(grid.Row(0)[0], 3.0);
}

} // namespace BinaryFunctionGridTest
