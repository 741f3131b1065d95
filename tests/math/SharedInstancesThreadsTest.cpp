#include "math/LibraryFunction.h"
#include "math/MappingTypes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Velto::Math;

// First use of the shared instances from several threads at once: every thread gets the same,
// complete object (nothing else in this program touches them first).
TEST(SharedInstancesThreadsTest, FirstUseFromSeveralThreadsGivesOneInstance)
{
    constexpr int kThreads = 4;
    const IFunction* identity[kThreads] = {};
    const IBinaryFunction* average[kThreads] = {};
    double values[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                identity[i] = GetIdentityFunction();
                average[i] = GetAverageBinaryFunction();
                const IFunction* curve = nullptr;
                const IFunction* inverse = nullptr;
                GetMappingFunctionPair(0, curve, inverse);
                values[i] = inverse->GetValue(curve->GetValue(0.25)) + identity[i]->GetValue(1.0);
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 1; i < kThreads; ++i)
    {
        EXPECT_EQ(identity[i], identity[0]);
        EXPECT_EQ(average[i], average[0]);
    }
    for (double value : values)
        EXPECT_NEAR(value, 1.25, 1e-12);
}
