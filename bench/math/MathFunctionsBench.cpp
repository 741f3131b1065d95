// Evaluation cost of math object trees as formulas compile them, per evaluation over 1e6 inputs:
// sin(x)*2+1 and a degree-5 polynomial in Horner form, against a native lambda (the floor) and,
// when installed, the muparser expression evaluator (the target is within 4x of it).

#include "core/Ownership.h"
#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef TESSELLAR_HAVE_MUPARSER
#include <muParser.h>
#endif

using namespace Velto::Math;
using Velto::Core::kOwned;

namespace
{

constexpr int kInputs = 1000000;

// A million evenly spaced values from -3 up to, but not including, 3: the step is 0.000006 and
// index 500000 gives 0. The list is built on the first call, which RunLoop makes before its timed
// loop.
const std::vector<double>& Inputs()
{
    static const std::vector<double> inputs = []
    {
        std::vector<double> values(kInputs);
        for (int i = 0; i < kInputs; ++i)
            values[i] = -3.0 + 6.0 * i / kInputs;
        return values;
    }();
    return inputs;
}

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kInputs);
    // The invariant rate multiplies kInputs by the iterations and divides by the time; kInvert
    // turns that into seconds per evaluation. An iteration of 5 ms gives 5 ns.
    state.counters["per_eval"] = benchmark::Counter(kInputs, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

// x, as the formula compiler makes a variable: a clone of the identity.
IFunction* X()
{
    return GetIdentityFunction()->Clone();
}

// The new node takes over a and b, so each call needs operands that are not used elsewhere in a
// tree. op is cloned because the caller passes the library's own object.
IFunction* Combine(IFunction* a, IFunction* b, const IBinaryFunction* op)
{
    return new CFunctionsCombination(a, b, op->Clone(), kOwned);
}

// f(argument) as a composition [argument, f].
IFunction* Apply(const IFunction* f, IFunction* argument)
{
    auto* composition = new CFunctionsComposition(2, true);
    // Slot 0 is evaluated first and its result becomes the input of slot 1.
    composition->SetFunction(0, argument);
    composition->SetFunction(1, f->Clone());
    return composition;
}

// sin(x)*2+1
std::unique_ptr<IFunction> SineTree()
{
    return std::unique_ptr<IFunction>(
        Combine(Combine(Apply(GetSinFunction(), X()), new CConstantFunction(2), GetProductBinaryFunction()),
                new CConstantFunction(1), GetSumBinaryFunction()));
}

constexpr double kCoefficients[] = {1.0, -2.0, 0.5, 3.0, -1.5, 0.25}; // a0 .. a5

// ((((a5*x+a4)*x+a3)*x+a2)*x+a1)*x+a0
std::unique_ptr<IFunction> PolynomialTree()
{
    IFunction* r = new CConstantFunction(kCoefficients[5]);
    // Builds from the innermost bracket outwards, each turn wrapping r in a product and a sum,
    // with a fresh X() because the tree takes over its nodes. At x = 1 the value starts at 0.25,
    // then goes through -1.25, 1.75, 2.25 and 0.25 to end at 1.25.
    for (int k = 4; k >= 0; --k)
        r = Combine(Combine(r, X(), GetProductBinaryFunction()), new CConstantFunction(kCoefficients[k]),
                    GetSumBinaryFunction());
    return std::unique_ptr<IFunction>(r);
}

template <class F> void RunLoop(benchmark::State& state, F&& evaluate)
{
    const std::vector<double>& xs = Inputs();
    for (auto _ : state)
    {
        double sum = 0;
        for (double x : xs)
            sum += evaluate(x);
        // An unused sum would let the compiler drop the evaluations that are being timed.
        benchmark::DoNotOptimize(sum);
    }
    SetCounters(state);
}

void BM_Sine_Native(benchmark::State& state)
{
    // Kept out of line so the loop cannot be vectorised into something no evaluator could do.
    auto f = [](double x) __attribute__((noinline))
    {
        return std::sin(x) * 2 + 1;
    };
    RunLoop(state, f);
}

void BM_Sine_MathObjects(benchmark::State& state)
{
    const auto tree = SineTree();
    // The comparison is exact, so the tree must reach the same double as the written expression,
    // down to the last bit. After SkipWithError the loop in RunLoop runs no iterations, so no
    // early return is needed.
    if (tree->GetValue(0.7) != std::sin(0.7) * 2 + 1)
        state.SkipWithError("tree disagrees with sin(x)*2+1");
    RunLoop(state, [&](double x) { return tree->GetValue(x); });
}

void BM_Polynomial_Native(benchmark::State& state)
{
    auto f = [](double x) __attribute__((noinline))
    {
        const double* a = kCoefficients;
        return ((((a[5] * x + a[4]) * x + a[3]) * x + a[2]) * x + a[1]) * x + a[0];
    };
    RunLoop(state, f);
}

void BM_Polynomial_MathObjects(benchmark::State& state)
{
    const auto tree = PolynomialTree();
    const double* a = kCoefficients;
    const double x = 1.3;
    if (tree->GetValue(x) != ((((a[5] * x + a[4]) * x + a[3]) * x + a[2]) * x + a[1]) * x + a[0])
        state.SkipWithError("tree disagrees with the polynomial");
    RunLoop(state, [&](double x) { return tree->GetValue(x); });
}

#ifdef TESSELLAR_HAVE_MUPARSER
void RunMuparser(benchmark::State& state, const char* expression)
{
    mu::Parser parser;
    double x = 0;
    // The parser keeps the address of x, so the assignment in the lambda below is all that Eval
    // needs to see a new input.
    parser.DefineVar("x", &x);
    parser.SetExpr(expression);
    RunLoop(state,
            [&](double value)
            {
                x = value;
                return parser.Eval();
            });
}

void BM_Sine_Muparser(benchmark::State& state)
{
    RunMuparser(state, "sin(x)*2+1");
}

void BM_Polynomial_Muparser(benchmark::State& state)
{
    // The coefficients are written out again here, a5 first, and must change together with
    // kCoefficients; "+-1.5" adds a negative number.
    RunMuparser(state, "((((0.25*x+-1.5)*x+3)*x+0.5)*x+-2)*x+1");
}
#endif

} // namespace

BENCHMARK(BM_Sine_Native)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sine_MathObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polynomial_Native)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polynomial_MathObjects)->Unit(benchmark::kMillisecond);
#ifdef TESSELLAR_HAVE_MUPARSER
BENCHMARK(BM_Sine_Muparser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polynomial_Muparser)->Unit(benchmark::kMillisecond);
#endif
