// Compiles on several threads at once: each thread has its own recognizers and shares nothing but
// the library's shared instances, which compiles only clone.

#include "math/formula/FormulaCompiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Velto::Math;

TEST(FormulaCompilerThreads, ThreadsCompileIndependently)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &mismatches]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    const std::string text =
                        "x * " + std::to_string(t + 1) + " + min(x, " + std::to_string(i) + ")";
                    std::unique_ptr<IFunction> function(BuildFunction(text.c_str(), "x"));
                    std::unique_ptr<TIParametrizedFunction<IConstant>> formula(
                        BuildParametrizedConstant("a ^ 2 - b"));
                    if (function == nullptr || formula == nullptr)
                    {
                        ++mismatches;
                        continue;
                    }
                    formula->SetConstant("a", t);
                    formula->SetConstant("b", i);
                    const double x = 0.5 * i;
                    if (function->GetValue(x) != x * (t + 1) + (x < i ? x : i) ||
                        formula->GetFunction()->GetValue() != t * t - i)
                        ++mismatches;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
