// Formula compiler costs:
//  - compile time per formula over 500 typical skin formulas (target: under 50 us each);
//  - evaluation of the compiled (a^2/sin(2*pi/b))-a/2, per evaluation, against the muparser
//    expression evaluator when it is installed (target: within 4x of it), and the allocations
//    made per evaluation (target: none);
//  - a surface formula over a 400 x 300 grid, evaluated a row at a time against asking it point by
//    point (the baseline), for a formula whose sine and cosine each depend on one variable and for
//    one whose sine depends on both.

#include "math/BinaryFunctionGrid.h"
#include "math/formula/FormulaCompiler.h"
#include "support/AllocationHook.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef TESSELLAR_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace
{

using namespace Velto::Math;

// With a = 2 and b = 4 this is 4 / sin(pi / 2) - 1 = 3. The text refers to a, b and pi by name, so
// a change of names here also affects the benchmarks that bind them.
constexpr const char* kEvaluated = "(a^2/sin(2*pi/b))-a/2";

// Typical formulas of skins: value mappings, decibel conversions, conditions, shapes.
const std::vector<std::string>& SkinFormulas()
{
    static const std::vector<std::string> formulas = []
    {
        // Each # is replaced by a number. The 25 templates give 500 formulas in exactly 20 passes,
        // so each appears equally often; adding or removing one can cut the last pass short.
        const char* const templates[] = {
            "x",
            "x*#+#",
            "1-x",
            "gain*#",
            "20*log(x)/log(10)",
            "exp(x*log(#))*#",
            "min(max(x,0),1)",
            "dsp.input1*(1-mix)",
            "round(x*#)",
            "x^#",
            "sqrt(x)",
            "(x-0.5)*#",
            "level>#",
            "bypass!=0 and solo==0",
            "abs(x-target)<0.01",
            "sin(2*pi*x*#)*0.5+0.5",
            "floor(x*#)/#",
            "start*(1-x)+end*x",
            "max(-60,20*log(abs(x)+0.000001)/log(10))",
            "x%#",
            "gain*x+offset",
            "1/(1+exp(-#*(x-0.5)))",
            "-x",
            "(x>0.5)*(x-0.5)*2",
            "tanh(x*#)/tanh(#)",
        };
        // The fixed seed repeats the same list in every run of a build, so compile times stay
        // comparable.
        std::mt19937 random(7);
        std::vector<std::string> result;
        while (result.size() < 500)
        {
            for (const char* pattern : templates)
            {
                std::string text;
                for (const char* c = pattern; *c != '\0'; ++c)
                {
                    // Gives 1.0 to 100.9, never zero, so a divisor such as the one in floor(x*#)/#
                    // cannot vanish. The two # there are drawn separately and usually differ.
                    if (*c == '#')
                        text += std::to_string(1 + random() % 100) + "." + std::to_string(random() % 10);
                    else
                        text += *c;
                }
                result.push_back(text);
                if (result.size() == 500)
                    break;
            }
        }
        return result;
    }();
    return formulas;
}

void BM_CompileSkinFormulas(benchmark::State& state)
{
    const std::vector<std::string>& formulas = SkinFormulas();
    for (auto _ : state)
    {
        for (const std::string& text : formulas)
        {
            // The formula is freed at the end of each turn, so the measured time covers building
            // and destroying it.
            std::unique_ptr<TIParametrizedFunction<IFunction>> formula(
                BuildParametrizedFunction(text.c_str(), "x"));
            if (formula == nullptr)
                state.SkipWithError("a skin formula did not compile");
            benchmark::DoNotOptimize(formula.get());
        }
    }
    // Spreads one pass over its 500 formulas: a pass of 25 ms reads as 50 us each, the stated
    // target.
    state.counters["per_formula"] =
        benchmark::Counter(static_cast<double>(formulas.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileSkinFormulas)->Unit(benchmark::kMillisecond);

void BM_CompileConstant(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<IConstant> constant(BuildConstant("2^10"));
        benchmark::DoNotOptimize(constant.get());
    }
}
BENCHMARK(BM_CompileConstant)->Unit(benchmark::kMicrosecond);

constexpr int kPoints = 4096;

struct SPoints
{
    std::vector<double> a;
    std::vector<double> b;
};

// Values are paired by index: a[i] goes with b[i]. Callers fetch the points before they open a
// CAllocationScope, so the growth of these vectors on the first call is not counted as an
// evaluation's allocation.
const SPoints& Points()
{
    static const SPoints points = []
    {
        SPoints p;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> a(0.5, 2.0);
        // With b from 3 to 5, 2*pi/b stays between about 1.26 and 2.09, where the sine is at least
        // 0.866, so the division in kEvaluated never comes near zero.
        std::uniform_real_distribution<double> b(3.0, 5.0);
        for (int i = 0; i < kPoints; ++i)
        {
            p.a.push_back(a(random));
            p.b.push_back(b(random));
        }
        return p;
    }();
    return points;
}

void SetEvaluationCounters(benchmark::State& state, long allocations)
{
    state.counters["per_eval"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
    // Call this after the timed loop: iterations() is 0 before it, and this divides by it. 4096
    // allocations over 10 iterations of 4096 points give 0.1.
    state.counters["allocs_per_eval"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPoints);
}

void BM_EvaluateCompiled(benchmark::State& state)
{
    std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(kEvaluated, "a", "b"));
    const SPoints& points = Points();
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
            sum += function->GetValue(points.a[i], points.b[i]);
        benchmark::DoNotOptimize(sum);
    }
    SetEvaluationCounters(state, allocations.GetAllocations());
}
BENCHMARK(BM_EvaluateCompiled);

// The same formula with a and b as named parameters, set before each evaluation.
void BM_EvaluateParametrized(benchmark::State& state)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> formula(BuildParametrizedConstant(kEvaluated));
    // Fetched once and reused, so the loop depends on SetConstant changing the values this same
    // object reads. The formula must stay alive while this bare pointer is in use.
    const IConstant* constant = formula->GetFunction();
    const SPoints& points = Points();
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
        {
            // Setting both values by name is inside the timed loop, so the result includes passing
            // the parameters as well as evaluating the formula.
            formula->SetConstant("a", points.a[i]);
            formula->SetConstant("b", points.b[i]);
            sum += constant->GetValue();
        }
        benchmark::DoNotOptimize(sum);
    }
    SetEvaluationCounters(state, allocations.GetAllocations());
}
BENCHMARK(BM_EvaluateParametrized);

void BM_EvaluateNative(benchmark::State& state)
{
    const SPoints& points = Points();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
        {
            const double a = points.a[i];
            const double b = points.b[i];
            sum += (std::pow(a, 2.0) / std::sin(2 * 3.141592653589793 / b)) - a / 2;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The zero is passed in, not measured: no allocation scope is open here.
    SetEvaluationCounters(state, 0);
}
BENCHMARK(BM_EvaluateNative);

#ifdef TESSELLAR_HAVE_MUPARSER
void BM_EvaluateMuparser(benchmark::State& state)
{
    double a = 0.0;
    double b = 0.0;
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    // muParser's built-in name is _pi, so the pi in kEvaluated has to be defined, with the same
    // value as in BM_EvaluateNative.
    parser.DefineConst("pi", 3.141592653589793);
    parser.SetExpr(kEvaluated);
    // The parser compiles its expression on the first evaluation; doing that here keeps it out of
    // both the time and the allocation count.
    parser.Eval();
    const SPoints& points = Points();
    Velto::Tests::CAllocationScope allocations;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kPoints; ++i)
        {
            a = points.a[i];
            b = points.b[i];
            sum += parser.Eval();
        }
        benchmark::DoNotOptimize(sum);
    }
    SetEvaluationCounters(state, allocations.GetAllocations());
}
BENCHMARK(BM_EvaluateMuparser);
#endif

// Both formulas bring a value between -1 and 1 into the range 0 to 1; at x = y = 0 each gives 0.5.
const char* const kGridFormulas[] = {"(sin(x*6.2832)*cos(y*3.1416)+1)/2", "(sin(x*y*12.566)+1)/2"};

struct CGridAxes
{
    CGridAxes()
    {
        // Dividing by 399 rather than 400 puts the last of the 400 columns exactly at 1; the rows
        // do the same with 299.
        for (int c = 0; c < 400; ++c)
            xs.push_back(c / 399.0);
        for (int r = 0; r < 300; ++r)
            ys.push_back(r / 299.0);
    }
    std::vector<double> xs;
    std::vector<double> ys;
};

// Argument: the formula's index in kGridFormulas.
void BM_SurfacePointByPoint400x300(benchmark::State& state)
{
    std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(kGridFormulas[state.range(0)], "x", "y"));
    const CGridAxes axes;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double y : axes.ys)
            for (double x : axes.xs)
                sum += function->GetValue(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(kGridFormulas[state.range(0)]);
}
BENCHMARK(BM_SurfacePointByPoint400x300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SurfaceGrid400x300(benchmark::State& state)
{
    std::unique_ptr<IBinaryFunction> function(BuildBinaryFunction(kGridFormulas[state.range(0)], "x", "y"));
    const CGridAxes axes;
    CBinaryFunctionGrid grid;
    // The same sum as the baseline: what is timed computes every value.
    double reference = 0.0;
    // Floating-point sums depend on order, so this adds row by row like the timed loop; another
    // order could fail the exact comparison there. It runs once, untimed.
    for (double y : axes.ys)
        for (double x : axes.xs)
            reference += function->GetValue(x, y);
    for (auto _ : state)
    {
        // Prepare is repeated in every iteration, so its work is timed along with reading the
        // rows, while the grid object itself is kept.
        grid.Prepare(*function, axes.xs, axes.ys, true);
        double sum = 0.0;
        // The bounds must match the sizes CGridAxes fills: 300 rows of 400 columns, 120000 values
        // in all.
        for (int r = 0; r < 300; ++r)
        {
            const double* row = grid.Row(r);
            for (int c = 0; c < 400; ++c)
                sum += row[c];
        }
        if (sum != reference)
            state.SkipWithError("the grid's values differ from the surface's");
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(kGridFormulas[state.range(0)]);
}
BENCHMARK(BM_SurfaceGrid400x300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
